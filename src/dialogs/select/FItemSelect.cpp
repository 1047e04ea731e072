/*
 * Lets the user choose one item in a hosted control, or asks the same control for an item's data
 * type without a dialog. Both paths load the form for the length of the call and prepare the
 * control through initSelection. The modal path then waits for a button handler to set m_ok and
 * hide the form, while the silent path reads its answer at once.
 */
#include "dialogs/select/FItemSelect.h"

#include "core/resources/MResources.h"
#include "dialogs/select/SelectionControl.h"
#include "forms/Services.h"

#include <KRSCommonDialog/SelectionTypes.h>

#include <array>

namespace KRSCommonDialog::select {

using resources::GetResString;

FItemSelect::FItemSelect() : Form("FItemSelect") {}

void FItemSelect::createControls() {
    setClientSize(7155, 4425);
    setStartUpPosition(forms::StartUpPosition::CenterOwner);

    // The size comes from the frame, so the frame must be added first: 7035 - 240 = 6795 wide and
    // 3855 - 240 = 3615 high, a margin of 120 on each side.
    add(fraVarDialog, "fraVarDialog", nullptr, {60, 0, 7035, 3855}, 0);
    // The control is added at load under the name "kri" and fills the frame within its margins.
    add(kri, "kri", fraVarDialog,
        {120, 120, fraVarDialog->Width() - 240, fraVarDialog->Height() - 240}, 0);
    kri->create(propertypages::kProgIdKRItems);
    kri->setVisible(true);
    add(cmdOk, "cmdOk", nullptr, {2820, 3960, 1335, 375}, 1);
    add(cmdCancel, "cmdCancel", nullptr, {4200, 3960, 1335, 375}, 2);
    add(cmdHelp, "cmdHelp", nullptr, {5640, 3960, 1335, 375}, 3);
    cmdOk->setEnabled(false);
    setDefaultButton(cmdOk);
    setCancelButton(cmdCancel);

    kri->onEvent(u"SelectionChanged", [this](std::span<Variant>) { kri_SelectionChanged(); });
    kri->onEvent(u"DblClick", [this](std::span<Variant>) { kri_DblClick(); });
    cmdOk->onClick([this] { cmdOk_Click(); });
    cmdCancel->onClick([this] { cmdCancel_Click(); });
    cmdHelp->onClick([this] { cmdHelp_Click(); });
}

void FItemSelect::Form_Load() {
    cmdOk->setCaption(GetResString(10));
    cmdCancel->setCaption(GetResString(11));
    cmdHelp->setCaption(GetResString(12));
    setCaption(GetResString(100));
}

// Shared by the modal and the silent path. Both parameters are in and out: the caller's variables
// may hold other values afterwards.
void FItemSelect::initSelection(int32_t& ItemType, std::u16string& ItemName) {
    std::array<Variant, 3> args{Variant(u"Item"), Variant(ItemType), Variant(ItemName)};
    kri->object()->invoke(propertypages::kri::InitSelection, dispatch::kMethod, args);
    // By reference: what the control leaves in them reaches the caller.
    const int32_t type = args[1].toInt32();
    // Both values are converted before either is assigned, so a conversion that throws leaves the
    // caller's variables as they were.
    std::u16string name = args[2].toString();
    ItemType = type;
    ItemName = std::move(name);
    putProperty(*kri->object(), propertypages::kri::SelectionKind, Variant(u"Item"));
}

std::u16string FItemSelect::ShowDialog(std::u16string& InitItem, int32_t& ItemType) {
    const Loaded loaded(*this);
    m_ok = false;
    initSelection(ItemType, InitItem);
    showModal();
    // The result is built before `loaded` goes out of scope, so the control still exists when it
    // is asked.
    return m_ok ? getProperty(*kri->object(), propertypages::kri::SelectedItemName).toString()
                : std::u16string();
}

std::u16string FItemSelect::ShowDialog(std::u16string_view InitItem, int32_t ItemType) {
    std::u16string item(InitItem);
    // Whatever the control writes back ends in the local copy and the by-value parameter, and is
    // dropped here.
    return ShowDialog(item, ItemType);
}

int32_t FItemSelect::GetSilentItemDataType(std::u16string& ItemName) {
    const Loaded loaded(*this);
    // Outside every screen: live for the hosted control, never seen, no loop waits for input.
    Move(-10000, -10000, 15, 15);
    show();
    // A variable and not a constant, because initSelection writes the control's value back into
    // it. ItemName is written back in the same way, into the caller's string.
    int32_t all = static_cast<int32_t>(EItemType::itAll);
    initSelection(all, ItemName);
    const Variant code = getProperty(*kri->object(), propertypages::kri::SelectedDataType);
    try {
        // A code of -1 comes back as -1; 40000 lies above 32767 and ends in the handler below.
        return code.toInt16();
    } catch (const AutomationError& e) {
        // Keeps the original error code, so callers can still test for it, and adds the code and
        // the item name to the text.
        throw AutomationError(e.hresult(), e.description() + ": the data type code " +
                                               toUtf8(code.toString()) + " of item '" +
                                               toUtf8(ItemName) + "' does not fit 16 bits");
    }
}

void FItemSelect::kri_SelectionChanged() {
    cmdOk->setEnabled(true);
}

// A double click on an item chooses it and confirms, as OK does.
void FItemSelect::kri_DblClick() {
    cmdOk->setEnabled(true);
    cmdOk_Click();
}

void FItemSelect::cmdOk_Click() {
    // Must be set before ShowDialog resumes, since it decides between the selected name and an
    // empty string.
    m_ok = true;
    hide();
}

void FItemSelect::cmdCancel_Click() {
    hide();
}

void FItemSelect::cmdHelp_Click() {
    forms::SendKeys(u"{F1}");
}

} // namespace KRSCommonDialog::select
