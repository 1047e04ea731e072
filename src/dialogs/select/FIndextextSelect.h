// The index text picker: an index text, an index group or an index prefix of the project, by
// type, from the KRIndextexts control on the form.
#pragma once

#include "forms/Controls.h"
#include "forms/Form.h"
#include "forms/HostedControl.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace KRSCommonDialog::select {

// What the control reports (SelectedIndextext, in its reference form) turned into the picker's
// result for the type 256: a single leading "@" removed.
std::u16string withoutReferenceMark(std::u16string text);

class FIndextextSelect : public forms::Form {
public:
    FIndextextSelect();

    // Shows the picker modally for `IndextextType` (EIndexTextType: 256 index text, 16 index
    // group, 64 index prefix; other values open it titled "Form1" and give ""), `InitText`
    // preselected. The control gets copies: neither argument is written. After OK the chosen
    // name (an index text without its leading "@"); "" after Cancel, Esc or the close box.
    std::u16string ShowDialog(std::u16string& InitText, int32_t& IndextextType);
    std::u16string ShowDialog(std::u16string_view InitText, int32_t IndextextType);

protected:
    void createControls() override;
    void Form_Load() override;
    void Form_Activate() override;

private:
    void krit_SelectionChanged();
    void krit_DblClick();
    void cmdOk_Click();
    void cmdCancel_Click();
    void cmdHelp_Click();

    bool m_ok = false;
    bool m_activated = false;

    forms::Frame* fraVarDialog = nullptr;
    forms::HostedControl* krit = nullptr;
    forms::CommandButton* cmdOk = nullptr;
    forms::CommandButton* cmdCancel = nullptr;
    forms::CommandButton* cmdHelp = nullptr;
};

} // namespace KRSCommonDialog::select
