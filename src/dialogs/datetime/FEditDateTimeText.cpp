#include "dialogs/datetime/FEditDateTimeText.h"

#include "core/datetime/TokenInsertion.h"
#include "core/resources/MResources.h"
#include "forms/Services.h"

#include <KRSCommonDialog/DateTimeFormat.h>

#include <QHeaderView>

namespace KRSCommonDialog::datetime {

using resources::GetResString;

namespace {
constexpr int kHelpContext = 10014;
constexpr float kMarkerWidth = 30;
constexpr float kMarkerHeight = 225;
constexpr float kMarkerOffset = 30;
} // namespace

// `lastOffset` is inclusive: a `first` of 620 with an offset of 9 covers 620 to 629. The 64-bit
// counter keeps the sum and the last increment from overflowing near the int32_t limit.
void FillFormatList(int32_t first, int32_t lastOffset, forms::ListView& list) {
    for (int64_t id = first; id <= int64_t{first} + lastOffset; ++id) {
        const auto entry = catalogueEntry(static_cast<int32_t>(id));
        if (!entry) {
            // A missing entry is signalled but does not stop the rest of the list from filling.
            forms::Beep();
            continue;
        }
        // The token has to be the row's main text, because cmdInsert_Click reads it back from
        // there.
        const int row = list.addItem(entry->token, entry->token);
        list.setSubItem(row, 1, entry->example);
        list.setSubItem(row, 2, entry->description);
    }
}

FEditDateTimeText::FEditDateTimeText() : Form("FEditDateTimeText") {}

void FEditDateTimeText::createControls() {
    using forms::CommandButton;
    using forms::Frame;
    using forms::Label;
    using forms::ListView;

    setCaption(u"Form1");
    setClientSize(10320, 6765);
    setStartUpPosition(forms::StartUpPosition::WindowsDefault);
    // The dialog's topic also for F1 on the lists and the Insert buttons, whose own id is 0.
    setHelpContextID(kHelpContext);

    add(Frame1, "Frame1", nullptr, {60, 0, 10155, 6165}, 3);
    add(lblEditIndextext, "lblEditIndextext", Frame1, {180, 270, 3615, 195}, 5);
    add(pctCursor, "pctCursor", Frame1, {4680, 270, 30, 225}, 14);
    pctCursor->setBackColor(forms::kWindowText);
    add(txtDateTimeText, "txtDateTimeText", Frame1, {90, 510, 9945, 510}, 4);
    txtDateTimeText->setMultiLine(true);
    txtDateTimeText->setHideSelection(false);
    txtDateTimeText->setMaxLength(255);
    txtDateTimeText->setHelpContextID(kHelpContext);
    add(lblPreviewLabel, "lblPreviewLabel", Frame1, {180, 1080, 3435, 195}, 6);
    // The label captions the box: Alt+F reaches it, and a screen reader names the box by it.
    lblEditIndextext->setCaptionedControl(txtDateTimeText);
    add(lblPreview, "lblPreview", Frame1, {120, 1320, 9945, 510}, 7);
    // The preview takes no focus; its access key reaches the pattern it shows, where the user
    // changes it (the next control in tab order would be the date list's Insert button).
    lblPreviewLabel->setCaptionedControl(txtDateTimeText);
    // The preview shows the rendered text as it is: an "&" in it is no mnemonic.
    lblPreview->setUseMnemonic(false);
    lblPreview->setWordWrap(true);
    lblPreview->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    add(fraDateFormat, "fraDateFormat", Frame1, {120, 2070, 5445, 3975}, 8);
    add(lvwDate, "lvwDate", fraDateFormat, {120, 210, 5190, 3165}, 10);
    for (float width : {800.f, 825.f, 3500.f})
        lvwDate->addColumnHeader(u"", width);
    add(cmdInsert, 0, "cmdInsert", fraDateFormat, {150, 3450, 1335, 375}, 9);

    add(fraTimeFormat, "fraTimeFormat", Frame1, {5670, 2070, 4395, 3975}, 11);
    add(lvwTime, "lvwTime", fraTimeFormat, {120, 210, 4155, 3165}, 13);
    for (float width : {850.f, 870.f, 2370.f})
        lvwTime->addColumnHeader(u"", width);
    add(cmdInsert, 1, "cmdInsert", fraTimeFormat, {150, 3450, 1335, 375}, 12);
    // The descriptions take what the list has left beside its columns (the whole of a cut one
    // is its cell's tooltip).
    for (forms::ListView* list : {lvwDate, lvwTime})
        list->header()->setStretchLastSection(true);

    add(cmdOk, "cmdOk", nullptr, {5910, 6240, 1335, 375}, 0);
    add(cmdCancel, "cmdCancel", nullptr, {7290, 6240, 1335, 375}, 1);
    add(cmdHelp, "cmdHelp", nullptr, {8730, 6240, 1335, 375}, 2);
    // The bottom buttons keep their designed captions in both languages.
    cmdOk->setCaption(u"OK");
    cmdCancel->setCaption(u"Abbrechen");
    cmdHelp->setCaption(u"&Hilfe");
    for (CommandButton* button : {cmdOk, cmdCancel, cmdHelp})
        button->setHelpContextID(kHelpContext);
    setDefaultButton(cmdOk);
    setCancelButton(cmdCancel);

    txtDateTimeText->onChange([this] { txtDateTimeText_Change(); });
    txtDateTimeText->onGotFocus([this] { txtDateTimeText_GotFocus(); });
    txtDateTimeText->onLostFocus([this] { txtDateTimeText_LostFocus(); });
    cmdInsert.onClick([this](int Index) { cmdInsert_Click(Index); });
    lvwDate->onDblClick([this] { lvwDate_DblClick(); });
    lvwTime->onDblClick([this] { lvwTime_DblClick(); });
    cmdOk->onClick([this] { cmdOk_Click(); });
    cmdCancel->onClick([this] { cmdCancel_Click(); });
    cmdHelp->onClick([this] { cmdHelp_Click(); });
}

// `DateTimeText` is both input and output; it keeps its old value unless the user confirms. The
// return value tells whether it was confirmed.
bool FEditDateTimeText::ShowDialog(std::u16string& DateTimeText, int32_t Authorization) {
    m_authorization = Authorization;
    const Loaded loaded(*this);
    txtDateTimeText->setText(DateTimeText);
    // Clears the result of an earlier showing, so that closing without OK counts as cancelled.
    m_ok = false;
    showModal();
    if (m_ok)
        DateTimeText = txtDateTimeText->Text();
    return m_ok;
}

void FEditDateTimeText::Form_Load() {
    FillFormatList(kDateTokensFirstId, kTokenListLastOffset, *lvwDate);
    FillFormatList(kTimeTokensFirstId, kTokenListLastOffset, *lvwTime);

    setCaption(GetResString(600));
    lblEditIndextext->setCaption(GetResString(601));
    lblPreviewLabel->setCaption(GetResString(602));
    fraDateFormat->setCaption(GetResString(603));
    fraTimeFormat->setCaption(GetResString(604));

    // Both lists share the headings 605, 606 and 607 for columns 1 to 3.
    for (int i = 1; i <= 3; ++i) {
        lvwDate->setColumnHeaderText(i, GetResString(604 + i));
        lvwTime->setColumnHeaderText(i, GetResString(604 + i));
    }
    cmdInsert[0]->setCaption(GetResString(608));
    cmdInsert[1]->setCaption(GetResString(608));

    // Text widths measured in the form's font (the caret marker) must match the text box.
    QFont font = Font();
    font.setFamily(txtDateTimeText->font().family());
    setFont(font);
}

void FEditDateTimeText::Form_Activate() {
    txtDateTimeText->setFocus();
}

void FEditDateTimeText::txtDateTimeText_Change() {
    // Rendered with the time of this edit; the preview does not tick on while the text stays
    // unchanged.
    lblPreview->setCaption(FormatPreview(txtDateTimeText->Text()));
    // The preview takes no focus: a screen reader hears it as the pattern box's description.
    txtDateTimeText->setAccessibleDescription(
        forms::toQString(lblPreviewLabel->Caption() + u": " + lblPreview->Caption())
            .remove(QLatin1Char('&')));
}

void FEditDateTimeText::txtDateTimeText_GotFocus() {
    // The real caret is visible again, so the substitute goes.
    pctCursor->setVisible(false);
}

void FEditDateTimeText::txtDateTimeText_LostFocus() {
    ShowCursorMarker();
}

// Inserts the selected token at the caret. Without a selected row, or with an unknown index,
// nothing happens.
void FEditDateTimeText::cmdInsert_Click(int Index) {
    forms::ListView* list = Index == 0 ? lvwDate : Index == 1 ? lvwTime : nullptr;
    if (!list)
        return;
    const int row = list->SelectedIndex();
    // Rows count from 1, so 0 means no selection.
    if (row == 0)
        return;
    const std::u16string token = list->ItemText(row);
    const int caret = txtDateTimeText->SelStart();
    const TokenInsertion insertion =
        insertToken(txtDateTimeText->Text(), static_cast<size_t>(caret), token);
    // A refusal leaves the text and the caret as they were.
    if (insertion.refused) {
        forms::MsgBox(GetResString(660));
        return;
    }
    txtDateTimeText->setText(insertion.text);
    // The caret position refers to the new text, so it is set after the text has been replaced.
    txtDateTimeText->setSelStart(static_cast<int>(insertion.caret));
    // Comes before setFocus, whose focus event hides the marker again; the other way round it
    // would stay visible beside the real caret.
    ShowCursorMarker();
    txtDateTimeText->setFocus();
}

void FEditDateTimeText::lvwDate_DblClick() {
    cmdInsert_Click(0);
}

void FEditDateTimeText::lvwTime_DblClick() {
    cmdInsert_Click(1);
}

void FEditDateTimeText::cmdOk_Click() {
    // Set before hiding, since ShowDialog reads it once the modal loop ends. Cancel leaves it
    // false.
    m_ok = true;
    hide();
}

void FEditDateTimeText::cmdCancel_Click() {
    hide();
}

// Help shows the topic of the dialog, as the pickers' Help buttons do.
void FEditDateTimeText::cmdHelp_Click() {
    forms::SendKeys(u"{F1}");
}

// Places the marker behind the text that precedes the caret, measured in the form's font. With the
// box at 90, 510 and the caret at the start, the width is 0 and the marker lands at 120, 540.
void FEditDateTimeText::ShowCursorMarker() {
    const std::u16string prefix =
        txtDateTimeText->Text().substr(0, static_cast<size_t>(txtDateTimeText->SelStart()));
    const float x = TextWidth(prefix) + kMarkerOffset + txtDateTimeText->Left();
    const float y = txtDateTimeText->Top() + kMarkerOffset;
    pctCursor->Move(x, y, kMarkerWidth, kMarkerHeight);
    pctCursor->setVisible(true);
}

} // namespace KRSCommonDialog::datetime
