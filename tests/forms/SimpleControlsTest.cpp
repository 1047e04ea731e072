// Option buttons, check boxes, colours, captions, label access keys and accessible names.
#include "FormsTestFixture.h"

#include "Accessibility.h"

#include <QAccessible>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <qdrawutil.h>

namespace {

using namespace KRSCommonDialog;
using krstest::child;
using krstest::entriesStartingWith;
using krstest::FormsTest;
using krstest::FTestForm;
using krstest::whenTestFormModal;

// --- Option buttons, check box ---

TEST_F(FormsTest, OptionClickRunsOnlyWhenAButtonBecomesSelected) {
    showLoaded();
    EXPECT_EQ(entriesStartingWith(form.log, "optKind_Click"),
              std::vector<std::string>{"optKind_Click 0"})
        << "selected by Form_Load";
    form.log.clear();
    // Neither the mouse nor code raises Click on a button that is already selected, since nothing
    // changes.
    QTest::mouseClick(form.optKind[0], Qt::LeftButton);
    form.optKind[0]->setValue(true);
    EXPECT_TRUE(entriesStartingWith(form.log, "optKind_Click").empty())
        << "already selected: no Click";
    // Unlike the list view, an option button also raises Click when code selects it: the mouse
    // gives "2", setValue gives "1". Selecting button 1 clears button 2.
    QTest::mouseClick(form.optKind[2], Qt::LeftButton);
    form.optKind[1]->setValue(true);
    EXPECT_EQ(entriesStartingWith(form.log, "optKind_Click"),
              (std::vector<std::string>{"optKind_Click 2", "optKind_Click 1"}));
    EXPECT_FALSE(form.optKind[2]->Value());
    EXPECT_EQ(form.optKind[1]->Index(), 1);
}

TEST_F(FormsTest, CheckBoxValueIsZeroOrOne) {
    showLoaded();
    EXPECT_EQ(form.chkLeading0->Value(), 0);
    QTest::mouseClick(form.chkLeading0, Qt::LeftButton);
    EXPECT_EQ(form.chkLeading0->Value(), 1);
    form.chkLeading0->setValue(0);
    EXPECT_EQ(form.chkLeading0->Value(), 0);
    // The box has two states, so 2 is rejected with an error and not rounded to checked.
    EXPECT_THROW(form.chkLeading0->setValue(2), AutomationError);
}

TEST_F(FormsTest, BackColorsMapSystemColoursToThePalette) {
    form.load();
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(forms::colorFromOle(forms::kWindowBackground), palette.color(QPalette::Base));
    EXPECT_EQ(forms::colorFromOle(forms::kButtonFace), palette.color(QPalette::Button));
    EXPECT_EQ(forms::colorFromOle(forms::kWindowText), palette.color(QPalette::Text));
    // An OLE colour holds its bytes as blue, green, red from the top: in 0x00336699 blue is 0x33,
    // green 0x66 and red 0x99, the reverse of QColor's argument order. A top byte of 01 is neither
    // a plain nor a system colour and throws.
    EXPECT_EQ(forms::colorFromOle(0x00336699), QColor(0x99, 0x66, 0x33));
    EXPECT_THROW(forms::colorFromOle(0x01000000), AutomationError);

    // A switched-off field shows the button face also while it is disabled.
    form.lvwItems->setEnabled(false);
    // The colour is set after disabling, so it has to reach the palette's Disabled group too;
    // otherwise the field would keep the style's own disabled background.
    form.lvwItems->setBackColor(forms::kButtonFace);
    form.txtDigits->setEnabled(false);
    form.txtDigits->setBackColor(forms::kButtonFace);
    for (QWidget* w : {static_cast<QWidget*>(form.lvwItems), static_cast<QWidget*>(form.txtDigits)})
        EXPECT_EQ(w->palette().color(QPalette::Disabled, QPalette::Base),
                  palette.color(QPalette::Button));
    // BackColor returns the OLE value that was set, not the colour it resolves to, so a system
    // colour stays a system colour.
    EXPECT_EQ(form.txtDigits->BackColor(), forms::kButtonFace);
    EXPECT_EQ(form.pctMarker->palette().color(QPalette::Window), palette.color(QPalette::Text));
}

// --- Labels, names, accessibility ---

TEST_F(FormsTest, CaptionsFitTheirDesignedWidthsInTheDialogFont) {
    form.load();
    // The longest captions of the dialogs, at their designed widths (see TestForm.h).
    for (QAbstractButton* button : form.window().findChildren<QAbstractButton*>()) {
        QString caption = button->text();
        if (caption.isEmpty() || button->objectName() == QStringLiteral("cmdMove"))
            continue; // pictures and glyphs
        // The ampersand marks the access key and is not drawn, so it must not count towards the
        // width.
        caption.remove(QLatin1Char('&'));
        // The option is filled by hand because the button's own initStyleOption is protected. From
        // it the style works out the room left for the caption.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // Option buttons and check boxes lose part of their width to the indicator, so each kind
        // asks for its own contents rectangle.
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<QRadioButton*>(button))
            contents = QStyle::SE_RadioButtonContents;
        else if (qobject_cast<QCheckBox*>(button))
            contents = QStyle::SE_CheckBoxContents;
        const int room = button->style()->subElementRect(contents, &option, button).width();
        EXPECT_LE(QFontMetricsF(button->font()).horizontalAdvance(caption), room)
            << qPrintable(button->objectName()) << " \"" << qPrintable(caption) << "\"";
    }
    // Labels have no indicator, so their whole width is available to the caption.
    for (forms::Label* label : {form.lblText, form.lblDigits}) {
        const QString caption = label->text().remove(QLatin1Char('&'));
        EXPECT_LE(QFontMetricsF(label->font()).horizontalAdvance(caption), label->width())
            << qPrintable(caption);
    }
}

TEST_F(FormsTest, LabelAccessKeyReachesTheControlItCaptions) {
    showLoaded();
    QWidget& w = form.window();
    QTest::keyClick(&w, Qt::Key_M, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), form.lvwItems) << "named by the form, not the next";
    // By default Alt+N leads from lblDigits to txtDigits; naming another control has to override
    // that.
    form.lblDigits->setCaptionedControl(form.chkLeading0);
    QTest::keyClick(&w, Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), form.chkLeading0);
}

TEST_F(FormsTest, EveryFocusableControlHasANameFromItsCaptionLabelOrFrame) {
    showLoaded();
    QWidget& w = form.window();
    // The walk returns the object names of focusable controls without an accessible name, so an
    // empty list is the good result and a failure prints the culprits.
    EXPECT_EQ(krstest::unnamedFocusableControls(w), std::vector<std::string>{});
    struct Case {
        QWidget* control;
        const char* name;
    } cases[] = {
        {form.txtText, "Indextext"},
        {form.txtDigits, "Nachkommastellen"},
        {form.lvwItems, "Items"},
        {form.chkLeading0, "F\u00fchrende Nullen"},
        {form.optKind[1], "Datums-/Zeitformat (System)"},
        {form.cmdMove[2], "Move down Item"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(krstest::accessibleName(c.control).toStdString(), c.name)
            << c.control->objectName().toStdString();

    // A name the form gives stays; an unnamed control is reported by the walk.
    form.txtDigits->setAccessibleName(QStringLiteral("Digits"));
    // Added behind the form's back, with no caption or label to take a name from. fraMain owns it
    // and deletes it.
    auto* stray = new forms::TextBox(form.fraMain);
    stray->setObjectName(QStringLiteral("txtStray"));
    stray->show();
    // Showing the form a second time must neither overwrite the name given above nor invent one
    // for the stray box.
    form.hide();
    form.show();
    EXPECT_EQ(krstest::accessibleName(form.txtDigits), QStringLiteral("Digits"));
    EXPECT_EQ(krstest::unnamedFocusableControls(w), std::vector<std::string>{"txtStray"});
}

TEST_F(FormsTest, ACaretMarkerShowsAboveControlsCreatedAfterIt) {
    showLoaded();
    // An opaque control created after the marker, where the marker then goes.
    auto* later = new forms::TextBox(form.fraMain);
    // In twips the box covers 1200 to 2700 across and 3000 to 3510 down. The marker at 1500, 3060
    // with size 30 x 225 lies wholly inside it, so its centre pixel shows which of the two is on
    // top.
    later->Move(1200, 3000, 1500, 510);
    later->show();
    forms::PictureBox* marker = form.pctMarker;
    marker->Move(1500, 3060, 30, 225);
    // Qt stacks later siblings above earlier ones, so the marker has to come to the front when it
    // is shown again.
    marker->hide();
    marker->show();
    // Grabbing the parent paints its children in stacking order; grabbing the marker alone would
    // not show whether it is covered.
    const QImage shot = form.fraMain->grab().toImage();
    const QPoint centre = marker->geometry().center();
    EXPECT_EQ(shot.pixelColor(centre), forms::colorFromOle(forms::kWindowText))
        << "the marker's own colour, not the box's background";
}

TEST_F(FormsTest, AFramesCaptionLineLeavesItsControlsUncovered) {
    showLoaded();
    // A control at the designed 210 twips below the frame's top, as the dialogs' lists are.
    auto* frame = new forms::Frame(form.client());
    frame->Move(60, 4200, 3000, 600);
    frame->setCaption(u"&Datumsformate");
    auto* inside = new forms::PictureBox(frame);
    inside->Move(120, 210, 2760, 300);
    frame->show();
    const QImage shot = frame->grab().toImage();
    // The border's top line, right of the caption: the first row that is not background.
    const int x = frame->width() - 20;
    // The border line runs below the frame's top edge, beside the caption, so row 0 still has the
    // background colour to compare with.
    const QColor background = shot.pixelColor(x, 0);
    int border = -1;
    for (int y = 0; y < shot.height() && border < 0; ++y)
        if (shot.pixelColor(x, y) != background)
            border = y;
    // border stays -1 if the column is background all the way down; without this check a frame
    // with no line at all would pass the comparison below.
    ASSERT_GE(border, 0);
    EXPECT_LT(border, inside->y()) << "the caption line ends above the control";
    EXPECT_LE(frame->captionLinePixels(), inside->y() + 1);
}

TEST_F(FormsTest, AFramesBorderIsTheStylesEtchedRectangle) {
    showLoaded();
    // Captionless frames from the smallest sizes up, with an opaque control across the left
    // edge (the frame's paint region is then cut around it).
    for (const QSize size : {QSize(3, 3), QSize(4, 6), QSize(5, 5), QSize(6, 9), QSize(347, 211)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        auto* frame = new forms::Frame(form.client());
        // Set in pixels and not with Move, whose twips would be rounded; the smallest sizes have
        // to be exact.
        frame->setGeometry(QRect(QPoint(4, 4), size));
        auto* inside = new forms::PictureBox(frame);
        // At x 0 and y 1, two pixels wide and high, the control lies across the left border even
        // in the 3 x 3 frame.
        inside->setGeometry(0, 1, 2, 2);
        frame->show();
        const QImage shot = frame->grab().toImage();
        // Size, format and pixel ratio are taken from the grab, so the two images can differ in
        // their pixels alone.
        QImage expected(shot.size(), shot.format());
        expected.setDevicePixelRatio(shot.devicePixelRatio());
        expected.fill(frame->palette().color(QPalette::Window));
        {
            // The inner block ends the painter before the image is compared.
            QPainter painter(&expected);
            // Sunken with a line width of 1 and no middle line gives the etched look: a dark and a
            // light line side by side.
            qDrawShadeRect(&painter, frame->rect(), frame->palette(), true, 1, 0);
            // Painted last, as a child widget is drawn over its parent's border.
            painter.fillRect(inside->geometry(), inside->palette().color(QPalette::Window));
        }
        EXPECT_EQ(shot, expected);
        // Deletes the control inside as well and clears the place for the next size.
        delete frame;
    }
}

TEST_F(FormsTest, LabelMnemonicFocusesTheNextControlInTabOrder) {
    whenTestFormModal([](QWidget& w) {
        QTest::keyClick(&w, Qt::Key_N, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), child(w, "txtDigits"));
        QTest::keyClick(&w, Qt::Key_I, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), child(w, "txtText"));
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), child(w, "txtDigits")) << "tab order by TabIndex";
        w.close();
    });
    std::u16string text;
    form.ShowDialog(text);
}

TEST_F(FormsTest, ControlsAreNamedAndPictureButtonsSayWhatTheyDo) {
    form.load();
    QWidget& w = form.window();
    for (const char* name :
         {"fraMain", "lblText", "txtText", "txtDigits", "chkLeading0", "lvwItems", "cmdAddItem",
          "pctMarker", "fraKind", "cmdOk", "cmdCancel", "cmdHelp", "updDigits"})
        EXPECT_NE(w.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    // Members of a control array share one object name, so findChild alone cannot tell them apart;
    // child() takes the index as well. The array has members 0 and 2, and asking for the gap at 1
    // throws instead of giving null.
    EXPECT_EQ(w.findChildren<QWidget*>(QStringLiteral("cmdMove")).size(), 2);
    EXPECT_EQ(child(w, "cmdMove", 2), form.cmdMove[2]);
    EXPECT_THROW(form.cmdMove[1], AutomationError) << "no member 1";

    struct Case {
        const char* name;
        QWidget* button;
        const char* accessibleName;
    } cases[] = {
        {"picture button", form.cmdAddItem, "Add Item"},
        {"glyph button", form.cmdMove[0], "Move up Item"},
        {"caption button", form.cmdHelp, "Hilfe"},
    };
    for (const auto& c : cases) {
        // Asks through the accessibility interface, as a screen reader does, so a name derived
        // from the caption counts too, not just one set on the widget.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(c.button);
        // The interface is used on the next line, so a missing one has to end the test here.
        ASSERT_NE(iface, nullptr) << c.name;
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(c.accessibleName)) << c.name;
    }
}

} // namespace
