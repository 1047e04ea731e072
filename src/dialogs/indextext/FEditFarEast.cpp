/*
 * Shows a modal editor for one index text in a hosted text box, addressed through its dispatch
 * properties. ShowDialog passes language, font and text to the box, fits the form to the font, and
 * reads the text back after OK. The button handlers only hide the form; m_ok carries the outcome
 * to ShowDialog.
 */
#include "dialogs/indextext/FEditFarEast.h"

#include "core/automation/DispatchHelpers.h"
#include "core/contracts/KRTools.h"

namespace KRSCommonDialog::indextext {

namespace {

using automation::getProperty;
using automation::putProperty;

constexpr int kHelpContext = 10014;
constexpr float kTextBoxTop = 60;
constexpr float kButtonHeight = 375;
} // namespace

// Stacks a box two text lines high, the button row and equal margins of 60. With h = 240 the box
// is 540 high, the buttons start at 120 + 540 = 660 and the client height is 660 + 375 + 60 =
// 1095.
FarEastLayout farEastLayout(float h) {
    FarEastLayout layout{};
    layout.textBoxHeight = 2 * h + 60;
    layout.buttonsTop = 2 * kTextBoxTop + layout.textBoxHeight;
    layout.clientHeight = layout.buttonsTop + kButtonHeight + kTextBoxTop;
    return layout;
}

FEditFarEast::FEditFarEast() : Form("FEditFarEast") {}

void FEditFarEast::createControls() {
    setCaption(u"Indextext bearbeiten");
    setClientSize(8010, 2100);
    setStartUpPosition(forms::StartUpPosition::CenterScreen);

    add(txtUnicode, "txtUnicode", nullptr, {60, kTextBoxTop, 7815, 435}, 0);
    txtUnicode->create(krtools::kProgIdKRTextBox);
    // The box has no label; screen readers announce it by what it holds.
    txtUnicode->widget()->setAccessibleName(QStringLiteral("Indextext"));
    add(cmdOk, "cmdOk", nullptr, {5160, 660, 1335, kButtonHeight}, 1);
    add(cmdCancel, "cmdCancel", nullptr, {6540, 660, 1335, kButtonHeight}, 2);
    cmdOk->setCaption(u"OK");
    cmdCancel->setCaption(u"Abbrechen");
    cmdOk->setHelpContextID(kHelpContext);
    cmdCancel->setHelpContextID(kHelpContext);
    setDefaultButton(cmdOk);
    setCancelButton(cmdCancel);

    cmdOk->onClick([this] { cmdOk_Click(); });
    cmdCancel->onClick([this] { cmdCancel_Click(); });
}

bool FEditFarEast::ShowDialog(std::u16string& Indextext, [[maybe_unused]] Variant& ParamNames,
                              int32_t LCID, FontPtr& Font, [[maybe_unused]] int32_t Authorization) {
    const Loaded loaded(*this);
    putProperty(*txtUnicode->object(), krtools::dispid::kLcid, Variant(LCID));
    if (Font) {
        putProperty(*txtUnicode->object(), krtools::dispid::kFont, Variant(DispatchPtr(Font)));
        // The form measures in the font the box now draws with: the caller's font.
        setFont(txtUnicode->widget()->font());
    }
    putProperty(*txtUnicode->object(), krtools::dispid::kText, Variant(Indextext));

    // Measured only after the caller's font has been taken over, or the box would be sized for the
    // wrong line height.
    const FarEastLayout layout = farEastLayout(TextHeight(u"M"));
    txtUnicode->setHeight(layout.textBoxHeight);
    cmdOk->setTop(layout.buttonsTop);
    cmdCancel->setTop(layout.buttonsTop);
    // Height less ScaleHeight is what the window needs around its client area, so the sum gives
    // the outer height.
    setHeight(Height() - ScaleHeight() + layout.clientHeight);

    // Cleared before each showing, since cancelling leaves the flag untouched and an earlier OK
    // would otherwise still count.
    m_ok = false;
    showModal();
    if (m_ok)
        Indextext = getProperty(*txtUnicode->object(), krtools::dispid::kText).toString();
    return m_ok;
}

void FEditFarEast::cmdOk_Click() {
    m_ok = true;
    hide();
}

void FEditFarEast::cmdCancel_Click() {
    hide();
}

} // namespace KRSCommonDialog::indextext
