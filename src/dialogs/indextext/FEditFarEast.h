// The index text editor for East Asian locales: the whole index text, placeholders included, in
// one Unicode text box (the KRTools.KRTextBox component) that takes the caller's font and
// locale. No preview, no parameter list, no format builder, and fixed German captions.
#pragma once

#include "dialogs/indextext/EditorDispatch.h"
#include "forms/Controls.h"
#include "forms/Form.h"
#include "forms/HostedControl.h"

#include <KRSCommonDialog/Automation.h>

#include <cstdint>
#include <string>

namespace KRSCommonDialog::indextext {

// The vertical layout for a font in which "M" is h twips high: the text box (top 60) is
// 2 × h + 60 high, the buttons (375 high) stand one top margin below it, and the client area
// ends one top margin below them.
struct FarEastLayout {
    float textBoxHeight;
    float buttonsTop;
    float clientHeight;
};
FarEastLayout farEastLayout(float h);

class FEditFarEast : public forms::Form {
public:
    FEditFarEast();

    // Shows the editor modally; on OK `Indextext` receives the edited text and the result is
    // true. `ParamNames` is never changed; `LCID` and `Font` go to the text box (a null font
    // keeps the design font); `Authorization` has no effect. On Cancel, the close box and any
    // failure `Indextext` is left as it was.
    bool ShowDialog(std::u16string& Indextext, Variant& ParamNames, int32_t LCID, FontPtr& Font,
                    int32_t Authorization);

protected:
    void createControls() override;

private:
    void cmdOk_Click();
    void cmdCancel_Click();

    bool m_ok = false;

    forms::HostedControl* txtUnicode = nullptr;
    forms::CommandButton* cmdOk = nullptr;
    forms::CommandButton* cmdCancel = nullptr;
};

// FEditFarEast's dispatch entry, as Global addresses it.
using FEditFarEastObject = EditorDispatch<FEditFarEast>;

} // namespace KRSCommonDialog::indextext
