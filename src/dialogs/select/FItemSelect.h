// The item picker: one item of the project from a hosted KRItems control, filtered by item type;
// and the data type of a named item, answered without showing anything.
#pragma once

#include "forms/Controls.h"
#include "forms/Form.h"
#include "forms/HostedControl.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace KRSCommonDialog::select {

class FItemSelect : public forms::Form {
public:
    FItemSelect();

    // Shows the picker modally with `InitItem` preselected and the items of the type filter
    // `ItemType` (EItemType values; any value is accepted). Both are handed to the control by
    // reference; the dialog itself writes neither. The chosen item's name after OK, "" after
    // Cancel, Esc or the close box.
    std::u16string ShowDialog(std::u16string& InitItem, int32_t& ItemType);
    // The same for callers without variables of their own, e.g. ShowDialog(u"", 256).
    std::u16string ShowDialog(std::u16string_view InitItem, int32_t ItemType);

    // The data type code of `ItemName` (0 when the project has no such item), sign-extended
    // from 16 bits. The form is loaded off-screen, never shown to the user, and unloaded
    // before returning, also when the code does not fit 16 bits (CTL_E_OVERFLOW).
    int32_t GetSilentItemDataType(std::u16string& ItemName);

protected:
    void createControls() override;
    void Form_Load() override;

private:
    void kri_SelectionChanged();
    void kri_DblClick();
    void cmdOk_Click();
    void cmdCancel_Click();
    void cmdHelp_Click();
    // InitSelection("Item", ItemType, ItemName) and SelectionKind = "Item".
    void initSelection(int32_t& ItemType, std::u16string& ItemName);

    bool m_ok = false;

    forms::Frame* fraVarDialog = nullptr;
    forms::HostedControl* kri = nullptr;
    forms::CommandButton* cmdOk = nullptr;
    forms::CommandButton* cmdCancel = nullptr;
    forms::CommandButton* cmdHelp = nullptr;
};

} // namespace KRSCommonDialog::select
