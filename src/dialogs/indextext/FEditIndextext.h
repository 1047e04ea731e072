// The index text editor: one index text in a two-line edit box with a live preview, the list of
// parameter items its placeholders refer to, and a builder that composes placeholders and
// inserts them at the caret. The arrow keys treat a placeholder as one unit.
#pragma once

#include "core/indextext/ProjectNames.h"
#include "dialogs/indextext/EditorDispatch.h"
#include "forms/Controls.h"
#include "forms/Form.h"

#include <KRSCommonDialog/Automation.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace KRSCommonDialog::indextext {

class PlaceholderMarks;

class FEditIndextext : public forms::Form {
public:
    FEditIndextext();

    // Shows the editor modally. On OK `Indextext` receives the edited text, `ParamNames` the
    // ";"-joined parameter names (a string, also for an empty list), and the result is true.
    // Otherwise, and on any failure (a ParamNames that is no string: type mismatch; more than
    // 32,767 names: overflow; both before the dialog shows), both are left as they were.
    // `Font` is applied to the edit box and the preview and not replaced; LCID and
    // Authorization have no effect.
    bool ShowDialog(std::u16string& Indextext, Variant& ParamNames, int32_t& LCID, FontPtr& Font,
                    int32_t& Authorization);

    // The pickers the editor opens: the item picker for Add (initial item, item type) and the
    // index text picker for the browse button (initial text, index text type). Each returns the
    // chosen name, empty on Cancel. By default FItemSelect and FIndextextSelect; tests hand in
    // their own.
    using Picker = std::function<std::u16string(std::u16string, int32_t)>;
    void setItemPicker(Picker picker) { m_selectItem = std::move(picker); }
    void setIndextextPicker(Picker picker) { m_selectIndextext = std::move(picker); }

protected:
    void createControls() override;
    void Form_Load() override;
    void Form_Activate() override;

private:
    void txtEditIndextext_Change();
    void txtEditIndextext_KeyDown(int& KeyCode, int Shift);
    void cmdOk_Click();
    void cmdCancel_Click();
    void cmdHelp_Click();
    void SetParamNames(const Variant& ParamNames);
    std::u16string GetParamNames() const;
    void optFormatString_Click(int Index);
    void digitBox_Change(forms::TextBox& box);
    void cmdAddItem_Click();
    void cmdDeleteItem_Click();
    void cmdMove_Click(int Index);
    void lvwItems_ItemClick(int Item);
    void cmdBrowseIndex_Click();
    std::u16string BuildFormatString();
    void cmdInsert_Click();
    void applyFont(const FontPtr& font);
    void layOutVertically();
    void fitFontToScreen();
    std::u16string textBoxDescription() const;
    int selectedOption() const;
    void checkIndextext();
    void readProjectNames();

    bool m_ok = false;
    Picker m_selectItem;
    Picker m_selectIndextext;
    PlaceholderMarks* m_marks = nullptr;
    // The project's index texts and groups for the checker; none when they can't be read.
    std::optional<ProjectNames> m_projectNames;
    // Why there are none: the failure of reading them.
    std::u16string m_namesNotChecked;

    forms::Frame* fraEditIndextext = nullptr;
    forms::Label* lblEditIndextext = nullptr;
    forms::TextBox* txtEditIndextext = nullptr;
    forms::Label* lblPreviewLabel = nullptr;
    forms::Label* lblPreview = nullptr;
    forms::Frame* fraParameter = nullptr;
    forms::Label* lblVorkomma = nullptr;
    forms::TextBox* txtVorkomma = nullptr;
    forms::Label* lblNachkomma = nullptr;
    forms::TextBox* txtNachkomma = nullptr;
    forms::CheckBox* chkLeading0 = nullptr;
    forms::CommandButton* cmdAddItem = nullptr;
    forms::CommandButton* cmdDeleteItem = nullptr;
    forms::ControlArray<forms::CommandButton> cmdMove;
    forms::ListView* lvwItems = nullptr;
    forms::CommandButton* cmdBrowseIndex = nullptr;
    forms::Label* lblIndex = nullptr;
    forms::TextBox* txtIndex = nullptr;
    forms::Label* lblParamList = nullptr;
    forms::Frame* fraFormat = nullptr;
    forms::ControlArray<forms::OptionButton> optFormatString;
    forms::CommandButton* cmdInsert = nullptr;
    forms::CommandButton* cmdOk = nullptr;
    forms::CommandButton* cmdCancel = nullptr;
    forms::CommandButton* cmdHelp = nullptr;
    forms::UpDown* updVorkomma = nullptr;
    forms::UpDown* updNachkomma = nullptr;
};

// The editor's dispatch entry: "ShowDialog" by name with the five arguments by reference
// (Indextext string, ParamNames variant, LCID, Font object or Empty, Authorization), returning
// the Boolean result. The form is created for the call.
using FEditIndextextObject = EditorDispatch<FEditIndextext>;

} // namespace KRSCommonDialog::indextext
