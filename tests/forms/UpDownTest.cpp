// The up-down control and its buddy text box.
#include "FormsTestFixture.h"

#include <QAccessible>
#include <QToolButton>

namespace {

using namespace KRSCommonDialog;
using krstest::child;
using krstest::entriesStartingWith;
using krstest::FormsTest;
using krstest::FTestForm;

// --- Up-down control ---

TEST_F(FormsTest, UpDownWritesDigitsIntoItsBuddyAlsoWhenTheBuddyIsDisabled) {
    // Drives the up-down control of the test form by mouse, arrow keys and the accessibility
    // interface, and checks the number it writes into its buddy box. Each test calls showLoaded()
    // first, because the form's control pointers are null before that. The range is 0 to 3, and
    // FTestForm's own Change handler empties the box when 0 is written, so an empty box at the
    // lower limit is expected here.
    showLoaded();
    auto* upDown = form.window().findChild<forms::UpDown*>(QStringLiteral("updDigits"));
    ASSERT_NE(upDown, nullptr);
    EXPECT_EQ(upDown->parentWidget(), form.fraMain);
    // From the box in twips at 15 per pixel: (1680 + 375) / 15 = 137, 975 / 15 = 65, and the
    // height 285 / 15 = 19 serves as the width too.
    EXPECT_EQ(upDown->geometry(), QRect(137, 65, 19, 19)) << "at the box's right edge, square";
    auto* up = upDown->findChild<QToolButton*>(QStringLiteral("up"));
    auto* down = upDown->findChild<QToolButton*>(QStringLiteral("down"));
    forms::TextBox* buddy = form.txtDigits;
    buddy->setEnabled(false);
    form.log.clear();
    QTest::mouseClick(up, Qt::LeftButton);
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(buddy->Text(), u"2");
    QTest::mouseClick(down, Qt::LeftButton);
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(buddy->Text(), u"") << "0 is written, and the buddy's Change empties it";
    // The position is already 0 although the box is empty, so this click adds no sixth entry to
    // the log.
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(
        entriesStartingWith(form.log, "txtDigits_Change"),
        (std::vector<std::string>{"txtDigits_Change 1", "txtDigits_Change 2", "txtDigits_Change 1",
                                  "txtDigits_Change 0", "txtDigits_Change "}))
        << "nothing written at the lower limit";

    buddy->setEnabled(true);
    buddy->setText(u"2");
    // The typed 2 is the starting point, not the 0 left by the clicks: the first key gives 3, the
    // other two change nothing.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(buddy, Qt::Key_Up);
    EXPECT_EQ(buddy->Text(), u"3") << "the arrow keys step from the typed number, up to 3";
    QTest::keyClick(buddy, Qt::Key_Down);
    EXPECT_EQ(buddy->Text(), u"2");
    EXPECT_EQ(upDown->Position(), 2);
}

// A screen reader meets the box and its arrows as one spin button: its value is the number in
// the box within the up-down's range, an empty box has none and reads as "leer", and the arrows
// are not in the tree.
TEST_F(FormsTest, BoxWithUpDownIsASpinButtonWithItsValue) {
    showLoaded();
    forms::TextBox* box = form.txtDigits;
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::SpinBox);
    EXPECT_FALSE(node->state().multiLine);
    box->setText(u"2");
    ASSERT_NE(node->valueInterface(), nullptr);
    EXPECT_EQ(node->valueInterface()->currentValue(), QVariant(2));
    EXPECT_EQ(node->valueInterface()->maximumValue(), QVariant(3));
    EXPECT_EQ(node->valueInterface()->minimumValue(), QVariant(0));
    ASSERT_NE(node->textInterface(), nullptr);
    EXPECT_EQ(node->textInterface()->text(0, node->textInterface()->characterCount()), "2");
    node->valueInterface()->setCurrentValue(3);
    EXPECT_EQ(box->Text(), u"3") << "setting the value steps the up-down";
    box->setText(u"");
    // Asked for anew instead of kept from above, since the node offers a value interface only
    // while the box holds a number.
    EXPECT_EQ(node->valueInterface(), nullptr) << "an empty box has no value, not 0";
    QAccessibleTextInterface* text = node->textInterface();
    EXPECT_EQ(text->text(0, text->characterCount()), "leer") << "what a screen reader says of it";
    // Position 3 would lie within the four letters of "leer", but the real text is empty and
    // allows only 0.
    text->setCursorPosition(3);
    EXPECT_EQ(text->cursorPosition(), 0) << "the caret stays in the real text";
    EXPECT_EQ(box->Text(), u"");

    QAccessibleInterface* arrows = QAccessible::queryAccessibleInterface(form.updDigits);
    ASSERT_NE(arrows, nullptr);
    EXPECT_EQ(arrows->childCount(), 0);
    EXPECT_TRUE(arrows->state().invisible);
}

TEST_F(FormsTest, UpDownTakesItsRangeUpperFirstAndOutlivesItsBuddy) {
    showLoaded();
    forms::UpDown* upDown = form.updDigits;
    ASSERT_NE(upDown, nullptr);
    EXPECT_EQ(upDown->Upper(), 3);
    EXPECT_EQ(upDown->Lower(), 0);
    // The smaller limit comes first here, the larger one first in setRange() below; both must end
    // up sorted.
    forms::UpDown swapped(nullptr, nullptr, 0, 20, 0);
    EXPECT_EQ(swapped.Upper(), 20) << "either order of the limits gives the same range";
    swapped.setRange(5, 1);
    EXPECT_EQ(swapped.Lower(), 1);

    delete form.txtDigits; // the buddy goes first
    EXPECT_EQ(upDown->buddy(), nullptr);
    // With no text to start from, the step goes from the control's own position, 0, to 1.
    QTest::mouseClick(upDown->findChild<QToolButton*>(QStringLiteral("up")), Qt::LeftButton);
    EXPECT_EQ(upDown->Position(), 1) << "steps on without a buddy";

    // Unloading must clear pointers set by add() and by track() alike, and empty the control
    // arrays.
    form.unload();
    EXPECT_EQ(form.updDigits, nullptr) << "the form forgets what it tracked";
    EXPECT_EQ(form.txtText, nullptr);
    EXPECT_FALSE(form.cmdMove.contains(0));
}

} // namespace
