// The text box: Change, MaxLength, selection, line breaks, keys and focus events.
#include "FormsTestFixture.h"

#include <QClipboard>
#include <limits>

namespace {

using namespace KRSCommonDialog;
using krstest::child;
using krstest::entriesStartingWith;
using krstest::FormsTest;
using krstest::FTestForm;

// --- Text box ---

TEST_F(FormsTest, ChangeRunsOncePerRealChangeByCodeOrTyping) {
    showLoaded();
    forms::TextBox* box = form.txtText;
    form.log.clear();
    // The second call sets the text the box already has and must not raise Change, so one entry is
    // expected for two calls.
    box->setText(u"ab");
    box->setText(u"ab");
    EXPECT_EQ(entriesStartingWith(form.log, "txtText_Change"),
              std::vector<std::string>{"txtText_Change ab"});

    form.log.clear();
    // Text set by code leaves the caret at 0, so it is moved behind "ab" before typing.
    box->setSelStart(2);
    QTest::keyClicks(box, "cd");
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(entriesStartingWith(form.log, "txtText_Change"),
              (std::vector<std::string>{"txtText_Change abc", "txtText_Change abcd",
                                        "txtText_Change abc"}));
    form.log.clear();
    QTest::keyClick(box, Qt::Key_Left); // caret moves, text stays
    box->setSelStart(0);
    box->setSelLength(3);
    // The first key replaces the whole selection, so the text passes through "a" and "ab" on its
    // way back to "abc". Only the last entry is compared.
    QTest::keyClicks(box, "abc"); // the selection replaced by the same text
    EXPECT_EQ(entriesStartingWith(form.log, "txtText_Change").back(), "txtText_Change abc");
    EXPECT_EQ(form.lblPreview->Caption(), u"abc");
}

TEST_F(FormsTest, MaxLengthCutsCodeTypingAndPasting) {
    showLoaded();
    forms::TextBox* box = form.txtText; // MaxLength 10
    // Thirteen characters are given and the first ten stay; the rest is dropped without an error.
    box->setText(u"0123456789abc");
    EXPECT_EQ(box->Text(), u"0123456789");
    form.log.clear();
    box->setText(u"0123456789xyz"); // cut to the same text: no change
    EXPECT_TRUE(entriesStartingWith(form.log, "txtText_Change").empty());

    box->setText(u"01234567");
    box->setSelStart(8);
    // Eight characters are in the box, so a and b still fit, while c and d are ignored.
    QTest::keyClicks(box, "abcd");
    EXPECT_EQ(box->Text(), u"01234567ab");

    box->setText(u"0123456");
    box->setSelStart(1);
    box->setSelLength(2); // "12" is replaced, so five characters fit
    QApplication::clipboard()->setText(QStringLiteral("ABCDEFG"));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    // F and G find no room. The caret stands behind the last pasted character: 1 + 5 = 6.
    EXPECT_EQ(box->Text(), u"0ABCDE3456");
    EXPECT_EQ(box->SelStart(), 6);
}

TEST_F(FormsTest, TypingIntoABoxWithMaxLengthKeepsTheCaretInView) {
    showLoaded();
    forms::TextBox* box = form.txtDigits; // single line, 25 pixels wide
    // Thirty digits are typed, so a limit of 40 is set but never reached; the test is about
    // scrolling and not about cutting.
    box->setMaxLength(40);
    box->setFocus();
    QTest::keyClicks(box, "012345678901234567890123456789");
    // cursorRect is given in the viewport's coordinates, so it can be held against the viewport's
    // own rectangle directly.
    EXPECT_TRUE(box->viewport()->rect().contains(box->cursorRect()))
        << "the box scrolls with the caret as it does without a limit";
}

TEST_F(FormsTest, SelStartIsZeroBasedAndSettingItDropsTheSelection) {
    form.load();
    forms::TextBox* box = form.txtText;
    box->setText(u"abcdef");
    EXPECT_EQ(box->SelStart(), 0) << "text set by code puts the caret at 0";
    // The text has six characters. Start 4 with length 10 leaves two to select, and start 99
    // becomes 6, where no length can select anything.
    struct Case {
        const char* name;
        int start;
        int length;
        int expectedStart;
        int expectedLength;
    } cases[] = {
        {"caret inside", 2, 0, 2, 0},
        {"selection inside", 1, 3, 1, 3},
        {"selection cut at the end", 4, 10, 4, 2},
        {"start beyond the end goes to the end", 99, 0, 6, 0},
        {"start beyond the end with a length", 99, 2, 6, 0},
        {"largest length selects to the end", 4, std::numeric_limits<int>::max(), 4, 2},
    };
    for (const auto& c : cases) {
        // Selects all six characters before each case, so there is a selection for setSelStart to
        // remove.
        box->setSelStart(0);
        box->setSelLength(6);
        box->setSelStart(c.start);
        EXPECT_EQ(box->SelLength(), 0) << c.name << ": SelStart removes the selection";
        // The length has to follow the start, because setting the start drops any selection.
        box->setSelLength(c.length);
        EXPECT_EQ(box->SelStart(), c.expectedStart) << c.name;
        EXPECT_EQ(box->SelLength(), c.expectedLength) << c.name;
    }
    box->setSelStart(1);
    box->setSelLength(2);
    EXPECT_EQ(box->SelText(), u"bc");
    // Values that are too large are cut to the text, as the cases show, but negative ones raise an
    // error.
    EXPECT_THROW(box->setSelStart(-1), AutomationError);
    EXPECT_THROW(box->setSelLength(-1), AutomationError);
}

TEST_F(FormsTest, LineBreaksReadAsCrLfAndCountTwo) {
    showLoaded();
    forms::TextBox* box = form.txtText; // multi-line, MaxLength 10
    box->setText(u"ab\r\ncd");
    EXPECT_EQ(box->Text(), u"ab\r\ncd");
    // CR and LF count as two positions, which puts c at 4 in "ab\r\ncd".
    box->setSelStart(4);
    box->setSelLength(1);
    EXPECT_EQ(box->SelText(), u"c");
    box->setSelStart(2);
    QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(box->Text(), u"ab\r\n\r\ncd") << "Ctrl+Enter breaks the line";
    // The new break went in at 2 and is two characters long, so the caret moves to 4.
    EXPECT_EQ(box->SelStart(), 4);
    box->setText(u"012345678");
    box->setSelStart(9);
    // Nine characters plus CR LF would make eleven. The break is refused as a whole and no single
    // CR is left behind.
    QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(box->Text(), u"012345678") << "a break needs two characters of room";
}

TEST_F(FormsTest, LineBreaksComeBackAsTheCallerGaveThem) {
    showLoaded();
    forms::TextBox* box = form.txtText; // multi-line, MaxLength 10
    // In the mixed case the characters a, LF, b, CR, LF, c, CR fill the positions 0 to 6, so z is
    // at 7.
    struct Case {
        const char* name;
        const char16_t* given;
        int selStart; // the caret before "z", in the given text's characters
    } cases[] = {
        {"bare LF", u"a\nz", 2},       {"bare CR", u"a\rz", 2},       {"CR LF", u"a\r\nz", 3},
        {"mixed", u"a\nb\r\nc\rz", 7}, {"breaks only", u"\n\r\n", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box->setText(c.given);
        EXPECT_EQ(toUtf8(box->Text()), toUtf8(c.given));
        box->setSelStart(c.selStart);
        EXPECT_EQ(box->SelStart(), c.selStart);
        // For "breaks only" the caret is at the very end, so there is nothing to select and both
        // sides of the comparison are empty.
        box->setSelLength(1);
        EXPECT_EQ(toUtf8(box->SelText()), toUtf8(std::u16string(c.given).substr(c.selStart, 1)));
    }
    // What the user adds reads CR LF; the caller's breaks stay as they were.
    box->setText(u"ab\ncd");
    box->setSelStart(1);
    QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(toUtf8(box->Text()), toUtf8(u"a\r\nb\ncd"));
    // The text is now a, CR, LF, b, LF, c, d. Position 5 is in front of c, so Backspace takes the
    // bare LF and leaves the CR LF alone.
    box->setSelStart(5);
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(toUtf8(box->Text()), toUtf8(u"a\r\nbcd")) << "a break removed as a whole";
    // A bare LF costs one character of MaxLength.
    box->setText(u"012345678\n");
    // Nine digits and one LF make exactly ten, so nothing is cut; with CR LF the same text would
    // be one too long.
    EXPECT_EQ(toUtf8(box->Text()), toUtf8(u"012345678\n"));
}

TEST_F(FormsTest, KeyDownGetsVirtualKeysAndCanCancelThem) {
    showLoaded();
    forms::TextBox* box = form.txtText;
    form.keyDownAction = [](int& KeyCode, int Shift) {
        // 37 is Left and 39 is Right. Setting KeyCode to 0 cancels the key; with Shift held the
        // condition fails and the key goes through.
        if ((KeyCode == 37 || KeyCode == 39) && Shift == 0)
            KeyCode = 0;
    };
    box->setText(u"abcd");
    box->setSelStart(2);
    form.log.clear();
    QTest::keyClick(box, Qt::Key_Left);
    EXPECT_EQ(box->SelStart(), 2) << "Left cancelled";
    QTest::keyClick(box, Qt::Key_Right);
    EXPECT_EQ(box->SelStart(), 2) << "Right cancelled";
    QTest::keyClick(box, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(box->SelStart(), 1);
    EXPECT_EQ(box->SelLength(), 1) << "Shift+Left reaches the box";
    // Removes the character that Shift+Left selected; here only the key code 46 in the log is of
    // interest.
    QTest::keyClick(box, Qt::Key_Delete);
    // The second number in an entry is a sum of 1 for Shift, 2 for Ctrl and 4 for Alt. Ctrl goes
    // down first and logs 2, then Alt logs 6, and Left arrives with 6.
    QTest::keyClick(box, Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_A, Qt::ShiftModifier);
    // The modifier keys themselves arrive too (16 Shift, 17 Ctrl, 18 Alt), as on Windows.
    EXPECT_EQ(entriesStartingWith(form.log, "txtText_KeyDown"),
              (std::vector<std::string>{
                  "txtText_KeyDown 37 0", "txtText_KeyDown 39 0", "txtText_KeyDown 16 1",
                  "txtText_KeyDown 37 1", "txtText_KeyDown 46 0", "txtText_KeyDown 17 2",
                  "txtText_KeyDown 18 6", "txtText_KeyDown 37 6", "txtText_KeyDown 8 0",
                  "txtText_KeyDown 16 1", "txtText_KeyDown 65 1"}));
}

TEST_F(FormsTest, GotFocusAndLostFocusFollowTheFocusWithinTheForm) {
    showLoaded();
    // The box takes the focus before the log is cleared, so the first entry recorded afterwards is
    // its LostFocus. txtDigits has no focus handlers and adds nothing.
    form.txtText->setFocus();
    form.log.clear();
    form.txtDigits->setFocus();
    form.txtText->setFocus();
    EXPECT_EQ(entriesStartingWith(form.log, "txtText_"),
              (std::vector<std::string>{"txtText_LostFocus", "txtText_GotFocus"}));
}

} // namespace
