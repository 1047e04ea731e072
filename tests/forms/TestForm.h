// A small form built on the forms layer the way the dialogs are: a control table in twips,
// Form_Load, ShowDialog and handlers that record what they saw. Its captions are the longest
// ones of the real dialogs at their designed widths, so its screenshot shows whether the
// dialog font fits them.
#pragma once

#include "forms/Controls.h"
#include "forms/Form.h"
#include "forms/Services.h"
#include "forms/Twips.h"

#include <QPainter>
#include <QPixmap>
#include <functional>
#include <string>
#include <vector>

namespace krstest {

namespace forms = KRSCommonDialog::forms;

// A form whose handlers write what happens to `log`, while public callbacks let a test add its own
// behaviour to some of them. Loading runs createControls(), which places the controls and connects
// the handlers, and then Form_Load(), which fills in captions, list rows and the up-down control.
// ShowDialog() does a whole round: load, set the text, show modally, and hand the text back if OK
// was pressed. The control pointers are null until the form is loaded and again after it is
// unloaded, so they must be used in between.
class FTestForm : public forms::Form {
public:
    FTestForm() : Form("FTestForm") {}

    // Returns true when closed with OK; the edited text comes back in `text`.
    bool ShowDialog(std::u16string& text) {
        // Keeps the form loaded until this method returns. The text has to be set after this line
        // and read back before the end of the scope, since txtText exists only in between.
        const Loaded loaded(*this);
        txtText->setText(text);
        // Reset for each show; otherwise an OK from an earlier round would make a later Cancel
        // count as confirmed.
        m_confirmed = false;
        showModal();
        if (m_confirmed)
            text = txtText->Text();
        return m_confirmed;
    }

    // Entries in the order they happened. The form never clears it, so a test that compares
    // entries clears it after loading or filters by prefix.
    std::vector<std::string> log;
    // Run by cmdAddItem_Click, e.g. to open a nested form.
    std::function<void()> addItemAction;
    // Run by Form_Activate.
    std::function<void()> activateAction;
    // Decides what txtText_KeyDown does with a key (default: nothing).
    std::function<void(int& KeyCode, int Shift)> keyDownAction;

    forms::Frame* fraMain = nullptr;
    forms::Label* lblText = nullptr;
    forms::TextBox* txtText = nullptr;
    forms::Label* lblDigits = nullptr;
    forms::TextBox* txtDigits = nullptr;
    forms::UpDown* updDigits = nullptr;
    forms::CheckBox* chkLeading0 = nullptr;
    forms::Label* lblItems = nullptr;
    forms::ListView* lvwItems = nullptr;
    forms::CommandButton* cmdAddItem = nullptr;
    // Holds the indexes 0 and 2 only; there is no element 1, so loops must not assume consecutive
    // indexes.
    forms::ControlArray<forms::CommandButton> cmdMove;
    forms::PictureBox* pctMarker = nullptr;
    forms::Frame* fraKind = nullptr;
    forms::ControlArray<forms::OptionButton> optKind;
    forms::Label* lblPreview = nullptr;
    forms::CommandButton* cmdOk = nullptr;
    forms::CommandButton* cmdCancel = nullptr;
    forms::CommandButton* cmdHelp = nullptr;

protected:
    void createControls() override {
        // In twips, like all positions below. At 96 dpi a pixel is 15 twips, which makes the
        // client area 480 x 320 pixels.
        setClientSize(7200, 4800);
        setStartUpPosition(forms::StartUpPosition::CenterScreen);
        setHelpContextID(10014);
        add(fraMain, "fraMain", nullptr, {60, 0, 7080, 4140}, 0);
        fraMain->setHelpContextID(10014);
        add(lblText, "lblText", fraMain, {180, 180, 3615, 195}, 1);
        add(txtText, "txtText", fraMain, {120, 420, 3900, 510}, 2);
        txtText->setMultiLine(true);
        // Just enough for the screenshot program's text "Motor @1v@", which has exactly 10
        // characters.
        txtText->setMaxLength(10);
        add(lblDigits, "lblDigits", fraMain, {180, 1020, 1455, 195}, 3);
        add(txtDigits, "txtDigits", fraMain, {1680, 975, 375, 285}, 4);
        add(chkLeading0, "chkLeading0", fraMain, {2400, 975, 1575, 315}, 5);
        add(lblItems, "lblItems", fraMain, {4200, 2460, 2760, 195}, 18);
        add(lvwItems, "lvwItems", fraMain, {120, 1440, 3900, 1455}, 6);
        // Last in tab order, as in the index text editor: the label names the list it captions.
        lblItems->setCaptionedControl(lvwItems);
        lvwItems->addColumnHeader(u"No", 400);
        lvwItems->addColumnHeader(u"Item", 3000);
        add(cmdAddItem, "cmdAddItem", fraMain, {120, 3000, 330, 315}, 7);
        cmdAddItem->setHelpContextID(20055);
        add(cmdMove, 0, "cmdMove", fraMain, {540, 3000, 330, 315}, 8);
        add(cmdMove, 2, "cmdMove", fraMain, {960, 3000, 330, 315}, 9);
        add(pctMarker, "pctMarker", fraMain, {1500, 3060, 30, 225}, -1);
        pctMarker->setBackColor(forms::kWindowText);
        add(fraKind, "fraKind", fraMain, {4200, 360, 2760, 1380}, 10);
        // The three options get the tops 300, 600 and 900 and the tab positions 11, 12 and 13, so
        // 14 is the next free one for lblPreview.
        for (int i = 0; i < 3; ++i)
            add(optKind, i, "optKind", fraKind,
                {120, 300.0f * static_cast<float>(i + 1), i == 0 ? 1275.0f : 2445.0f, 195}, 11 + i);
        add(lblPreview, "lblPreview", fraMain, {4200, 1860, 2760, 510}, 14);
        // The preview repeats typed text; an & in it must show as a character instead of marking
        // an access key.
        lblPreview->setUseMnemonic(false);
        add(cmdOk, "cmdOk", nullptr, {2880, 4260, 1335, 375}, 15);
        add(cmdCancel, "cmdCancel", nullptr, {4260, 4260, 1335, 375}, 16);
        add(cmdHelp, "cmdHelp", nullptr, {5700, 4260, 1335, 375}, 17);
        for (auto* button : {cmdOk, cmdCancel, cmdHelp})
            button->setHelpContextID(10014);
        setDefaultButton(cmdOk);
        setCancelButton(cmdCancel);

        // Connected before any text is set, so the text that ShowDialog() puts in already reaches
        // the log and the preview.
        txtText->onChange([this] { txtText_Change(); });
        txtText->onKeyDown([this](int& KeyCode, int Shift) { txtText_KeyDown(KeyCode, Shift); });
        txtText->onGotFocus([this] { log.push_back("txtText_GotFocus"); });
        txtText->onLostFocus([this] { log.push_back("txtText_LostFocus"); });
        txtDigits->onChange([this] { txtDigits_Change(); });
        // One handler serves the whole array and learns from Index which button it was.
        optKind.onClick([this](int Index) { optKind_Click(Index); });
        lvwItems->onItemClick([this](int Index) { lvwItems_ItemClick(Index); });
        lvwItems->onDblClick([this] { log.push_back("lvwItems_DblClick"); });
        cmdAddItem->onClick([this] { cmdAddItem_Click(); });
        cmdMove.onClick(
            [this](int Index) { log.push_back("cmdMove_Click " + std::to_string(Index)); });
        cmdOk->onClick([this] { cmdOk_Click(); });
        cmdCancel->onClick([this] { cmdCancel_Click(); });
        // Sends the key instead of opening help directly, so the button and a pressed F1 take the
        // same path.
        cmdHelp->onClick([] { forms::SendKeys(u"{F1}"); });
    }

    void Form_Load() override {
        setCaption(u"Indextext bearbeiten");
        lblText->setCaption(u"&Indextext");
        lblDigits->setCaption(u"&Nachkommastellen");
        lblItems->setCaption(u"Ite&ms");
        chkLeading0->setCaption(u"F\u00fchrende N&ullen");
        fraKind->setCaption(u"Formatierung");
        optKind[0]->setCaption(u"&Dezimal");
        optKind[1]->setCaption(u"Dat&ums-/Zeitformat (System)");
        optKind[2]->setCaption(u"Datu&ms-/Zeitformat (variabel)");
        cmdOk->setCaption(u"OK");
        cmdCancel->setCaption(u"Abbrechen");
        cmdHelp->setCaption(u"&Hilfe");
        cmdAddItem->setToolTipText(u"Add Item");
        cmdAddItem->setPicture(crossPicture());
        cmdMove[0]->setToolTipText(u"Move up Item");
        cmdMove[2]->setToolTipText(u"Move down Item");
        QFont glyphFont = forms::dialogFont();
        glyphFont.setPointSizeF(11.25);
        cmdMove[0]->setGlyph(u"\u25B2", glyphFont);
        cmdMove[2]->setGlyph(u"\u25BC", glyphFont);
        for (int row = 1; row <= 3; ++row) {
            // Row 1 becomes "1" and "ItemA", row 3 "3" and "ItemC". The character arithmetic
            // limits this to single digits. The returned index, not the row number, addresses the
            // sub-item.
            const int index = lvwItems->addItem(std::u16string(1, u'0' + row));
            lvwItems->setSubItem(index, 1, std::u16string(u"Item") + char16_t(u'A' + row - 1));
        }
        optKind[0]->setValue(true);
        // As the index text editor does: the up-down control sits at the box's right edge.
        track(updDigits,
              forms::CreateUpDownControl(
                  "updDigits", fraMain, forms::pixelsX(txtDigits->Left() + txtDigits->Width()),
                  forms::pixelsY(txtDigits->Top()), forms::pixelsY(txtDigits->Height()),
                  forms::pixelsY(txtDigits->Height()), txtDigits, 3, 0, 0));
    }

    void Form_Activate() override {
        // Logged before the action runs, so entries caused by the action, such as those of a
        // nested form, follow this one.
        log.push_back("Form_Activate");
        if (activateAction)
            activateAction();
    }

private:
    static QPixmap crossPicture() {
        QPixmap picture(16, 16);
        // A new QPixmap has undefined contents; the fill gives the cross a transparent background.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setPen(QPen(Qt::black, 2));
        painter.drawLine(3, 3, 12, 12);
        painter.drawLine(12, 3, 3, 12);
        return picture;
    }

    void txtText_Change() {
        log.push_back("txtText_Change " + KRSCommonDialog::toUtf8(txtText->Text()));
        lblPreview->setCaption(txtText->Text());
    }
    void txtText_KeyDown(int& KeyCode, int Shift) {
        // The log keeps the key as it arrived; keyDownAction gets it by reference and may change
        // it afterwards.
        log.push_back("txtText_KeyDown " + std::to_string(KeyCode) + " " + std::to_string(Shift));
        if (keyDownAction)
            keyDownAction(KeyCode, Shift);
    }
    void txtDigits_Change() {
        log.push_back("txtDigits_Change " + KRSCommonDialog::toUtf8(txtDigits->Text()));
        // Setting the text raises Change again from within this handler. Writing "0" therefore
        // logs "txtDigits_Change 0" and then "txtDigits_Change " with nothing behind it; the inner
        // call sees an empty text and stops there.
        if (txtDigits->Text() == u"0")
            txtDigits->setText(u"");
    }
    void optKind_Click(int Index) { log.push_back("optKind_Click " + std::to_string(Index)); }
    void lvwItems_ItemClick(int Index) {
        log.push_back("lvwItems_ItemClick " + std::to_string(Index));
    }
    void cmdAddItem_Click() {
        log.push_back("cmdAddItem_Click");
        if (addItemAction)
            addItemAction();
    }
    void cmdOk_Click() {
        // ShowDialog() reads this once showModal() has returned. Cancel leaves it false, so the
        // caller's text stays untouched.
        m_confirmed = true;
        hide();
    }
    void cmdCancel_Click() {
        log.push_back("cmdCancel_Click");
        hide();
    }

    bool m_confirmed = false;
};

} // namespace krstest
