/*
 * Runs a modal form around a hosted control and turns the selection made there into a string.
 * ShowDialog loads the form, passes the preselection to the control, picks the caption by type and
 * waits in showModal. The button handlers only record the outcome in m_ok and hide the form, so
 * the result is read from the control afterwards, while the form is still loaded.
 */
#include "dialogs/select/FIndextextSelect.h"

#include "core/resources/MResources.h"
#include "dialogs/select/SelectionControl.h"
#include "forms/Services.h"

#include <KRSCommonDialog/SelectionTypes.h>

#include <array>

namespace KRSCommonDialog::select {

using resources::GetResString;

// Only one mark goes: "@Pump" gives "Pump", "@@Pump" gives "@Pump", and an empty text stays empty.
std::u16string withoutReferenceMark(std::u16string text) {
    if (!text.empty() && text.front() == u'@')
        text.erase(0, 1);
    return text;
}

FIndextextSelect::FIndextextSelect() : Form("FIndextextSelect") {}

void FIndextextSelect::createControls() {
    setCaption(u"Form1");
    setClientSize(7155, 4425);
    setStartUpPosition(forms::StartUpPosition::CenterOwner);

    add(fraVarDialog, "fraVarDialog", nullptr, {60, 0, 7035, 3855}, 3);
    add(krit, "krit", fraVarDialog, {120, 240, 6795, 3495}, 4);
    krit->create(propertypages::kProgIdKRIndextexts);
    add(cmdOk, "cmdOk", nullptr, {2820, 3960, 1335, 375}, 2);
    add(cmdCancel, "cmdCancel", nullptr, {4200, 3960, 1335, 375}, 1);
    add(cmdHelp, "cmdHelp", nullptr, {5640, 3960, 1335, 375}, 0);
    // OK stays disabled until the control reports a selection change or a double click.
    cmdOk->setEnabled(false);
    setDefaultButton(cmdOk);
    setCancelButton(cmdCancel);

    krit->onEvent(u"SelectionChanged", [this](std::span<Variant>) { krit_SelectionChanged(); });
    krit->onEvent(u"DblClick", [this](std::span<Variant>) { krit_DblClick(); });
    cmdOk->onClick([this] { cmdOk_Click(); });
    cmdCancel->onClick([this] { cmdCancel_Click(); });
    cmdHelp->onClick([this] { cmdHelp_Click(); });
}

void FIndextextSelect::Form_Load() {
    cmdOk->setCaption(GetResString(10));
    cmdCancel->setCaption(GetResString(11));
    cmdHelp->setCaption(GetResString(12));
}

std::u16string FIndextextSelect::ShowDialog(std::u16string& InitText, int32_t& IndextextType) {
    const Loaded loaded(*this);
    m_ok = false;
    m_activated = false;
    // Taken once, so that the caption and the property read after OK follow the same type.
    const int32_t type = IndextextType;
    // Each argument travels as an array of one element that holds a copy, so what the control does
    // to them cannot reach InitText or IndextextType.
    std::array<Variant, 3> args{Variant(Variant::Array{Variant(u"Text")}),
                                Variant(Variant::Array{Variant(type)}),
                                Variant(Variant::Array{Variant(InitText)})};
    krit->object()->invoke(propertypages::krit::InitSelection, dispatch::kMethod, args);
    putProperty(*krit->object(), propertypages::krit::SelectionKind, Variant(u"Text"));
    switch (static_cast<EIndexTextType>(type)) {
    case EIndexTextType::ittGroup:
        setCaption(GetResString(201));
        break;
    case EIndexTextType::ittPrefix:
        setCaption(GetResString(202));
        break;
    case EIndexTextType::ittText:
        setCaption(GetResString(200));
        break;
    default:
        break; // stays "Form1"
    }
    showModal();
    // Still false unless cmdOk_Click ran, which covers Cancel and the close box alike.
    if (!m_ok)
        return {};
    switch (static_cast<EIndexTextType>(type)) {
    case EIndexTextType::ittGroup:
        return getProperty(*krit->object(), propertypages::krit::SelectedGroup).toString();
    case EIndexTextType::ittPrefix:
        return getProperty(*krit->object(), propertypages::krit::SelectedPrefix).toString();
    case EIndexTextType::ittText:
        // Only this type is stripped of the mark; group and prefix names are returned as the
        // control gives them.
        return withoutReferenceMark(
            getProperty(*krit->object(), propertypages::krit::SelectedIndextext).toString());
    default:
        return {};
    }
}

std::u16string FIndextextSelect::ShowDialog(std::u16string_view InitText, int32_t IndextextType) {
    std::u16string text(InitText);
    // The local string and the parameter are modifiable variables of the exact types, so this
    // picks the reference overload and does not call itself.
    return ShowDialog(text, IndextextType);
}

// The Help button comes first in the tab order; the user starts in the list's filter box.
void FIndextextSelect::Form_Activate() {
    // The exchange yields false only on the first activation after ShowDialog reset the flag;
    // later activations leave the focus where the user put it.
    if (std::exchange(m_activated, true))
        return;
    krit->setFocus();
}

void FIndextextSelect::krit_SelectionChanged() {
    cmdOk->setEnabled(true);
}

void FIndextextSelect::krit_DblClick() {
    cmdOk->setEnabled(true);
    cmdOk_Click();
}

void FIndextextSelect::cmdOk_Click() {
    // Hiding does not unload: ShowDialog still needs the control to read the selection.
    m_ok = true;
    hide();
}

void FIndextextSelect::cmdCancel_Click() {
    hide();
}

void FIndextextSelect::cmdHelp_Click() {
    forms::SendKeys(u"{F1}");
}

} // namespace KRSCommonDialog::select
