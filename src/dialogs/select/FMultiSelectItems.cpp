/*
 * Lets the user put together a list of items in a hosted control and hands the whole list back as
 * one Variant. ShowDialog loads the form, sets the type filter and the initial list, and waits in
 * showModal. The same ItemList property carries the list in and out, and m_ok, set only by the OK
 * handler, decides whether it is read back.
 */
#include "dialogs/select/FMultiSelectItems.h"

#include "core/resources/MResources.h"
#include "dialogs/select/SelectionControl.h"
#include "forms/Services.h"

#include <KRSCommonDialog/SelectionTypes.h>

namespace KRSCommonDialog::select {

using resources::GetResString;

namespace {
// Shared by the form and its three buttons, so help opens on the same topic whichever of them has
// the focus.
constexpr int kHelpContext = 100011;

// The hourglass while it lives; the default pointer again however the scope ends.
class Hourglass {
public:
    Hourglass() { forms::setScreenMousePointer(forms::kHourglass); }
    ~Hourglass() { forms::setScreenMousePointer(forms::kDefaultPointer); }
    // A copy would reset the pointer when it is destroyed, while the original is still meant to
    // show the hourglass.
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};
} // namespace

FMultiSelectItems::FMultiSelectItems() : Form("FMultiSelectItems") {}

void FMultiSelectItems::createControls() {
    setClientSize(5790, 5805);
    setStartUpPosition(forms::StartUpPosition::WindowsDefault);
    setHelpContextID(kHelpContext);

    add(fraVarDialog, "fraVarDialog", nullptr, {0, -30, 5775, 5175}, 3);
    // Sized from the frame, which must exist by now: 5775 - 240 = 5535 wide and 5175 - 240 = 4935
    // high.
    add(krMI, "krmi", fraVarDialog,
        {120, 120, fraVarDialog->Width() - 240, fraVarDialog->Height() - 240}, 3);
    krMI->create(propertypages::kProgIdKRMultiItems);
    krMI->setVisible(true);
    add(cmdOk, "cmdOk", nullptr, {1530, 5250, 1335, 375}, 2);
    add(cmdCancel, "cmdCancel", nullptr, {2910, 5250, 1335, 375}, 1);
    add(cmdHelp, "cmdHelp", nullptr, {4350, 5250, 1335, 375}, 0);
    for (forms::CommandButton* button : {cmdOk, cmdCancel, cmdHelp})
        button->setHelpContextID(kHelpContext);
    setDefaultButton(cmdOk);
    setCancelButton(cmdCancel);

    krMI->onEvent(u"SelectionChanged", [this](std::span<Variant>) { krMI_SelectionChanged(); });
    cmdOk->onClick([this] { cmdOk_Click(); });
    cmdCancel->onClick([this] { cmdCancel_Click(); });
    cmdHelp->onClick([this] { cmdHelp_Click(); });
}

void FMultiSelectItems::Form_Load() {
    cmdOk->setCaption(GetResString(10));
    cmdCancel->setCaption(GetResString(11));
    cmdHelp->setCaption(GetResString(12));
    setCaption(GetResString(700));
}

bool FMultiSelectItems::ShowDialog(Variant& InitItems, Variant& ChoosedItems) {
    const Loaded loaded(*this);
    m_ok = false;
    m_activated = false;
    putProperty(*krMI->object(), propertypages::krmi::ItemTypeFilter,
                Variant(static_cast<int32_t>(EItemType::itAll)));
    {
        // The inner block ends before showModal; without it the hourglass would stay for as long
        // as the dialog is open.
        const Hourglass hourglass;
        putProperty(*krMI->object(), propertypages::krmi::ItemList, InitItems);
    }
    showModal();
    if (!m_ok)
        return false;
    // The only write to ChoosedItems, reached after OK alone. InitItems is no longer needed here,
    // so a caller may pass the same Variant for both.
    ChoosedItems = getProperty(*krMI->object(), propertypages::krmi::ItemList);
    return true;
}

// The Help button comes first in the tab order; the user starts in the list's filter box.
void FMultiSelectItems::Form_Activate() {
    // True from the second activation on, so returning to the form does not pull the focus back to
    // the list.
    if (std::exchange(m_activated, true))
        return;
    krMI->setFocus();
}

void FMultiSelectItems::krMI_SelectionChanged() {
    cmdOk->setEnabled(true);
}

void FMultiSelectItems::cmdOk_Click() {
    m_ok = true;
    hide();
}

void FMultiSelectItems::cmdCancel_Click() {
    // m_ok keeps the false that ShowDialog gave it, which makes the call return false.
    hide();
}

void FMultiSelectItems::cmdHelp_Click() {
    forms::SendKeys(u"{F1}");
}

} // namespace KRSCommonDialog::select
