// The multiple item picker: several items of the project, chosen in a hosted KRMultiItems
// control.
#pragma once

#include "forms/Controls.h"
#include "forms/Form.h"
#include "forms/HostedControl.h"

namespace KRSCommonDialog::select {

class FMultiSelectItems : public forms::Form {
public:
    FMultiSelectItems();

    // Shows the picker modally with the items of `InitItems` chosen (its value is handed to the
    // control unchanged and never written). After OK `ChoosedItems` receives the control's list
    // of chosen items (an array of names in the chosen order) and the result is true; after
    // Cancel, Esc or the close box it is left as it was and the result is false. The mouse
    // pointer shows the hourglass only while the items are handed over.
    bool ShowDialog(Variant& InitItems, Variant& ChoosedItems);

protected:
    void createControls() override;
    void Form_Load() override;
    void Form_Activate() override;

private:
    void krMI_SelectionChanged();
    void cmdOk_Click();
    void cmdCancel_Click();
    void cmdHelp_Click();

    bool m_ok = false;
    bool m_activated = false;

    forms::Frame* fraVarDialog = nullptr;
    forms::HostedControl* krMI = nullptr;
    forms::CommandButton* cmdOk = nullptr;
    forms::CommandButton* cmdCancel = nullptr;
    forms::CommandButton* cmdHelp = nullptr;
};

} // namespace KRSCommonDialog::select
