// The forms layer driven as a user would: the test form is shown offscreen, its controls are
// found by objectName and operated with QTest; modal shows are driven from zero-delay timers.
#include "TestForm.h"

#include "KRSCommonDialog/Automation.h"
#include "platform/forms/Application.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

namespace {

using namespace KRSCommonDialog;
using krstest::FTestForm;

// Keeps the order of the log, so callers can compare whole sequences of events. A prefix such as
// "txtText_" gathers all the events of one control, and an empty prefix returns the whole log.
std::vector<std::string> entriesStartingWith(const std::vector<std::string>& log,
                                             const std::string& prefix) {
    std::vector<std::string> found;
    // rfind with position 0 can match at the start of the entry only, so a prefix found further
    // inside does not count.
    for (const auto& entry : log)
        if (entry.rfind(prefix, 0) == 0)
            found.push_back(entry);
    return found;
}

// Runs `action` on the active modal widget once the modal show that follows has started.
void whenModal(std::function<void(QWidget&)> action) {
    // Must be called before the blocking show: the timer fires once an event loop runs, which is
    // then the loop of the modal window. The action is captured by value because this function has
    // returned by that time. If no modal window is up, a failure is recorded and the action is
    // skipped.
    QTimer::singleShot(0, [action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            ADD_FAILURE() << "no modal widget is shown";
            return;
        }
        action(*modal);
    });
}

// Finds a control by objectName. Members of a control array share one name, so index picks among
// them; the default of -1 takes the first match. When nothing matches, a failure is recorded and
// null is returned, which does not stop the test.
template <class T = QWidget> T* child(QWidget& root, const char* name, int index = -1) {
    for (T* candidate : root.findChildren<T*>(QString::fromLatin1(name))) {
        // The validity check matters for index 0: toInt() of a missing property is 0 too, so a
        // control without an Index would pass for member 0.
        const QVariant value = candidate->property("Index");
        if (index < 0 || (value.isValid() && value.toInt() == index))
            return candidate;
    }
    ADD_FAILURE() << "no child " << name << " index " << index;
    return nullptr;
}

// Gives each test an unloaded form and turns beeps and help requests into data the test can read,
// so that no sound is made and no help window opens.
class FormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        forms::ensureApplication();
        // A failing step must not leave a modal loop waiting for ever.
        m_watchdog.setInterval(10000);
        // Modal windows can be nested, for example a message box over a form, so the loop goes on
        // closing until none is active. The recorded failure makes the test fail even if the later
        // checks pass.
        QObject::connect(&m_watchdog, &QTimer::timeout, [] {
            ADD_FAILURE() << "watchdog closed a modal window";
            while (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        m_watchdog.start();
        // The new handlers capture this fixture, which is destroyed after its test, so the
        // previous ones are kept and TearDown puts them back.
        m_oldBeep = forms::setBeepHandler([this] { ++beeps; });
        m_oldHelp = forms::setHelpHandler([this](const std::u16string& file, int32_t id) {
            helpCalls.emplace_back(toUtf8(file), id);
        });
    }
    void TearDown() override {
        forms::setBeepHandler(m_oldBeep);
        forms::setHelpHandler(m_oldHelp);
    }

    // The form loaded and shown without waiting, active, for tests that need no modal loop.
    void showLoaded() {
        // Loading comes first, so what Form_Load writes to the log is there before the test
        // starts; tests that count events clear the log afterwards. processEvents then delivers
        // what the show has queued, so that focus and activation are settled.
        form.load();
        form.show();
        QApplication::processEvents();
    }

    FTestForm form;
    int beeps = 0;
    // One entry per request, in order: the help file as UTF-8 and the context number.
    std::vector<std::pair<std::string, int32_t>> helpCalls;

private:
    QTimer m_watchdog;
    forms::BeepHandler m_oldBeep;
    forms::HelpHandler m_oldHelp;
};

// --- Twips ---

TEST(Twips, RoundsHalfToEven) {
    // Ties go to the even neighbour: 2.5 gives 2, but 3.5 gives 4. Halves are exact in a float, so
    // these are true ties; 2.49 and 2.51 show that other values go to the nearest whole number.
    struct Case {
        const char* name;
        float value;
        int expected;
    } cases[] = {
        {"half up to even", 2.5f, 2},
        {"half down to even", 3.5f, 4},
        {"half of one", 0.5f, 0},
        {"negative half", -1.5f, -2},
        {"negative half to even", -2.5f, -2},
        {"below half", 2.49f, 2},
        {"above half", 2.51f, 3},
        {"whole", 7.0f, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(forms::roundHalfEven(c.value), c.expected) << c.name;
}

TEST(Twips, ConvertsAtFifteenTwipsPerPixel) {
    // Each value is divided by 15 and then rounded half to even: 1935 / 15 is exactly 129, 37.5 /
    // 15 is 2.5 and gives 2, 52.5 / 15 is 3.5 and gives 4, and -10000 / 15 is -666.67 and gives
    // -667.
    struct Case {
        const char* name;
        float twips;
        int pixels;
    } cases[] = {
        {"up-down x of the integral digits", 1935, 129},
        {"up-down x of the fractional digits", 4095, 273},
        {"one and a half pixels", 22.5f, 2},
        {"two and a half pixels", 37.5f, 2},
        {"three and a half pixels", 52.5f, 4},
        {"off every screen", -10000, -667},
    };
    for (const auto& c : cases)
        EXPECT_EQ(forms::twipsToPixels(c.twips, 15.0f), c.pixels) << c.name;
}

TEST_F(FormsTest, ControlGeometryRoundTripsInTwipsAt96Dpi) {
    form.load();
    // The numbers below hold at 96 dpi only, where 1440 twips per inch make 15 per pixel. At
    // another resolution the test stops here instead of failing in every case.
    ASSERT_FLOAT_EQ(forms::twipsPerPixelX(), 15.0f);
    ASSERT_FLOAT_EQ(forms::twipsPerPixelY(), 15.0f);
    forms::PictureBox* box = form.pctMarker;
    // A control lies on whole pixels, so readBack is the rounded pixel count times 15: 22.5 twips
    // are 1.5 pixels, become 2 and read as 30. 7 twips are less than half a pixel and read as 0.
    struct Case {
        const char* name;
        float set;
        float readBack;
    } cases[] = {
        {"whole pixels", 225, 225},        {"1.5 px rounds to 2", 22.5f, 30},
        {"2.5 px rounds to 2", 37.5f, 30}, {"3.5 px rounds to 4", 52.5f, 60},
        {"less than half a pixel", 7, 0},
    };
    for (const auto& c : cases) {
        // One value for all four arguments checks both axes, for position and for size, in a
        // single call.
        box->Move(c.set, c.set, c.set, c.set);
        EXPECT_FLOAT_EQ(box->Left(), c.readBack) << c.name;
        EXPECT_FLOAT_EQ(box->Top(), c.readBack) << c.name;
        EXPECT_FLOAT_EQ(box->Width(), c.readBack) << c.name;
        EXPECT_FLOAT_EQ(box->Height(), c.readBack) << c.name;
    }
    // 7200 by 4800 twips are 480 by 320 pixels, the size the screenshot test expects of its image.
    EXPECT_FLOAT_EQ(form.ScaleWidth(), 7200);
    EXPECT_FLOAT_EQ(form.ScaleHeight(), 4800);
}

TEST_F(FormsTest, TextBoxReportsItsLeastHeightForOneLine) {
    form.load();
    forms::TextBox* box = form.txtText;
    // A height of 0 is not taken as it is: the box stops at the least height that shows one line,
    // and Height() reports that real value.
    box->setHeight(0);
    const float least = box->Height();
    EXPECT_GT(least, 0);
    EXPECT_FLOAT_EQ(least, forms::twipsY(box->minimumHeightPixels()));
    // Above the least height the wish is met exactly. 60 twips are four whole pixels, so no
    // rounding disturbs the comparison.
    box->setHeight(2 * least - 60);
    EXPECT_FLOAT_EQ(box->Height(), 2 * least - 60);
    QFont big = box->font();
    big.setPointSizeF(16);
    box->setFont(big);
    // Asking for 0 again makes the box settle at its least height for the new font, so the two
    // minimums can be compared.
    box->setHeight(0);
    EXPECT_GT(box->Height(), least) << "a larger font needs a taller box";
}

TEST_F(FormsTest, TextExtentInTheFormsFont) {
    form.load();
    const float one = form.TextWidth(u"M");
    EXPECT_GT(one, 0);
    // The tolerance of 15 twips is one pixel, since the width of two letters need not be exactly
    // twice the rounded width of one.
    EXPECT_NEAR(form.TextWidth(u"MM"), 2 * one, 15);
    // The width of a text with line breaks is that of its widest line, here "MM", while the height
    // grows with the number of lines. CR LF counts as one break, so "a\r\nb" is two lines high and
    // not three.
    EXPECT_FLOAT_EQ(form.TextWidth(u"MM\r\nM"), form.TextWidth(u"MM"));
    EXPECT_FLOAT_EQ(form.TextHeight(u"a\r\nb"), 2 * form.TextHeight(u"M"));
    QFont big = form.Font();
    big.setPointSizeF(16);
    form.setFont(big);
    EXPECT_GT(form.TextWidth(u"M"), one);
}

// --- Text box ---

TEST_F(FormsTest, ChangeRunsOncePerRealChangeByCodeOrTyping) {
    showLoaded();
    forms::TextBox* box = form.txtText;
    form.log.clear();
    // The second call sets the text that is already there and must raise nothing, which is why one
    // entry is expected and not two.
    box->setText(u"ab");
    box->setText(u"ab");
    EXPECT_EQ(entriesStartingWith(form.log, "txtText_Change"),
              std::vector<std::string>{"txtText_Change ab"});

    form.log.clear();
    // Setting the text by code leaves the caret at 0; without this line "cd" would be typed in
    // front of "ab".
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
    QTest::keyClicks(box, "abc"); // the selection replaced by the same text
    // Only the last entry is compared, which leaves open how many Changes it takes to replace the
    // selection; what counts is that the last one reports the final text.
    EXPECT_EQ(entriesStartingWith(form.log, "txtText_Change").back(), "txtText_Change abc");
    EXPECT_EQ(form.lblPreview->Caption(), u"abc");
}

TEST_F(FormsTest, MaxLengthCutsCodeTypingAndPasting) {
    showLoaded();
    forms::TextBox* box = form.txtText; // MaxLength 10
    // 13 characters are cut to the first 10. Code is held to the limit in the same way as typing
    // and pasting.
    box->setText(u"0123456789abc");
    EXPECT_EQ(box->Text(), u"0123456789");
    form.log.clear();
    box->setText(u"0123456789xyz"); // cut to the same text: no change
    EXPECT_TRUE(entriesStartingWith(form.log, "txtText_Change").empty());

    box->setText(u"01234567");
    box->setSelStart(8);
    // Eight characters leave room for two, so "a" and "b" are taken and "c" and "d" are dropped.
    QTest::keyClicks(box, "abcd");
    EXPECT_EQ(box->Text(), u"01234567ab");

    box->setText(u"0123456");
    box->setSelStart(1);
    box->setSelLength(2); // "12" is replaced, so five characters fit
    QApplication::clipboard()->setText(QStringLiteral("ABCDEFG"));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->Text(), u"0ABCDE3456");
    // The five pasted characters start at position 1, so the caret ends behind them at 6.
    EXPECT_EQ(box->SelStart(), 6);
}

TEST_F(FormsTest, TypingIntoABoxWithMaxLengthKeepsTheCaretInView) {
    showLoaded();
    forms::TextBox* box = form.txtDigits; // single line, 25 pixels wide
    // The limit of 40 is set but not reached by the 30 characters typed. They are far wider than
    // the box, so the caret stays visible only if the box scrolls.
    box->setMaxLength(40);
    box->setFocus();
    QTest::keyClicks(box, "012345678901234567890123456789");
    // cursorRect() is in the viewport's coordinates, so it is compared with the viewport's own
    // rectangle and not with that of the box.
    EXPECT_TRUE(box->viewport()->rect().contains(box->cursorRect()))
        << "the box scrolls with the caret as it does without a limit";
}

TEST_F(FormsTest, SelStartIsZeroBasedAndSettingItDropsTheSelection) {
    form.load();
    forms::TextBox* box = form.txtText;
    box->setText(u"abcdef");
    EXPECT_EQ(box->SelStart(), 0) << "text set by code puts the caret at 0";
    // Values that are too large are cut to the text, which is 6 long: start 99 becomes 6, and
    // length 10 from start 4 becomes 2. The largest int is a case of its own because adding it to
    // the start would overflow.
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
        // The whole text is selected first, so that the following setSelStart has a selection to
        // remove.
        box->setSelStart(0);
        box->setSelLength(6);
        box->setSelStart(c.start);
        EXPECT_EQ(box->SelLength(), 0) << c.name << ": SelStart removes the selection";
        box->setSelLength(c.length);
        EXPECT_EQ(box->SelStart(), c.expectedStart) << c.name;
        EXPECT_EQ(box->SelLength(), c.expectedLength) << c.name;
    }
    box->setSelStart(1);
    box->setSelLength(2);
    EXPECT_EQ(box->SelText(), u"bc");
    // Negative values are refused with an error, unlike those beyond the end, which are cut.
    EXPECT_THROW(box->setSelStart(-1), AutomationError);
    EXPECT_THROW(box->setSelLength(-1), AutomationError);
}

TEST_F(FormsTest, LineBreaksReadAsCrLfAndCountTwo) {
    showLoaded();
    forms::TextBox* box = form.txtText; // multi-line, MaxLength 10
    box->setText(u"ab\r\ncd");
    EXPECT_EQ(box->Text(), u"ab\r\ncd");
    // CR and LF each take a position: a is 0, b is 1, the break is 2 and 3, so c is at 4.
    box->setSelStart(4);
    box->setSelLength(1);
    EXPECT_EQ(box->SelText(), u"c");
    box->setSelStart(2);
    // Ctrl is needed because Enter alone presses the default button in a modal show. The break
    // goes in at 2 and moves the caret by two, to 4.
    QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(box->Text(), u"ab\r\n\r\ncd") << "Ctrl+Enter breaks the line";
    EXPECT_EQ(box->SelStart(), 4);
    // Nine characters leave room for one of the ten. A break takes two, so it is refused whole and
    // not cut to half a break.
    box->setText(u"012345678");
    box->setSelStart(9);
    QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(box->Text(), u"012345678") << "a break needs two characters of room";
}

TEST_F(FormsTest, KeyDownGetsVirtualKeysAndCanCancelThem) {
    showLoaded();
    forms::TextBox* box = form.txtText;
    // The handler gets KeyCode by reference, and setting it to 0 swallows the key. 37 and 39 are
    // the Windows codes of Left and Right; asking for Shift == 0 lets the same keys through when a
    // modifier is held.
    form.keyDownAction = [](int& KeyCode, int Shift) {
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
    // The selection now runs from 1 to 2. SelStart reports its lower end, although the selection
    // was made from right to left.
    EXPECT_EQ(box->SelStart(), 1);
    EXPECT_EQ(box->SelLength(), 1) << "Shift+Left reaches the box";
    QTest::keyClick(box, Qt::Key_Delete);
    // The second number in the log is a mask: 1 for Shift, 2 for Ctrl, 4 for Alt. QTest presses
    // the modifiers one after the other, so Ctrl arrives with 2, then Alt with 6, then Left with
    // 6, which the handler does not cancel.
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
    // The focus is put on txtText before the log is cleared, so just the two moves that follow are
    // recorded: one away from the box and one back.
    form.txtText->setFocus();
    form.log.clear();
    form.txtDigits->setFocus();
    form.txtText->setFocus();
    EXPECT_EQ(entriesStartingWith(form.log, "txtText_"),
              (std::vector<std::string>{"txtText_LostFocus", "txtText_GotFocus"}));
}

// --- Modal show ---

TEST_F(FormsTest, EnterEscAndCloseBoxEndTheModalShow) {
    // act is the user's last step. confirmed is the expected result of ShowDialog; cancelRan tells
    // apart the two ways to get false, since closing the window ends the show without running
    // cmdCancel_Click.
    struct Case {
        const char* name;
        std::function<void(QWidget&)> act;
        bool confirmed;
        bool cancelRan;
    } cases[] = {
        {"Enter in the multi-line box presses OK",
         [](QWidget& w) { QTest::keyClick(child(w, "txtText"), Qt::Key_Return); }, true, false},
        {"Enter in the list presses OK",
         [](QWidget& w) { QTest::keyClick(child(w, "lvwItems"), Qt::Key_Return); }, true, false},
        {"Esc presses Cancel",
         [](QWidget& w) { QTest::keyClick(child(w, "txtText"), Qt::Key_Escape); }, false, true},
        {"Enter on the focused Cancel button presses it",
         [](QWidget& w) {
             QWidget* cancel = child(w, "cmdCancel");
             cancel->setFocus();
             QTest::keyClick(cancel, Qt::Key_Return);
         },
         false, true},
        {"the close box acts as Cancel", [](QWidget& w) { w.close(); }, false, false},
    };
    for (const auto& c : cases) {
        FTestForm dialog;
        std::u16string text = u"before";
        // The lambda can hold c by reference: the timer fires inside the ShowDialog call below,
        // while the loop variable still exists.
        whenModal([&](QWidget& w) {
            QTest::keyClicks(child(w, "txtText"), "x");
            c.act(w);
        });
        EXPECT_EQ(dialog.ShowDialog(text), c.confirmed) << c.name;
        // The typed x stands in front because the caret starts at 0. After a cancelled show the
        // caller's string must be untouched, although the box already held "xbefore".
        EXPECT_EQ(text, c.confirmed ? u"xbefore" : u"before") << c.name;
        EXPECT_EQ(!entriesStartingWith(dialog.log, "cmdCancel_Click").empty(), c.cancelRan)
            << c.name;
        EXPECT_FALSE(dialog.isLoaded()) << c.name;
    }
}

TEST_F(FormsTest, DisabledDefaultButtonIsNotPressedByEnter) {
    whenModal([](QWidget& w) {
        child(w, "cmdOk")->setEnabled(false);
        QTest::keyClick(child(w, "txtText"), Qt::Key_Return);
        // The key has been handled when keyClick returns, so a window that is still visible shows
        // that Enter did not end the dialog. close() then ends it, or ShowDialog would not return.
        EXPECT_TRUE(w.isVisible());
        w.close();
    });
    std::u16string text;
    EXPECT_FALSE(form.ShowDialog(text));
}

TEST_F(FormsTest, ModalFormIsNamedAndHasAFixedDialogBorder) {
    whenModal([](QWidget& w) {
        EXPECT_EQ(w.objectName(), QStringLiteral("FTestForm"));
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Indextext bearbeiten"));
        // The form offers neither a minimize nor a maximize button, and the equal size limits
        // below keep the user from resizing it.
        EXPECT_FALSE(w.windowFlags() & Qt::WindowMinMaxButtonsHint);
        EXPECT_EQ(w.minimumSize(), w.maximumSize());
        EXPECT_EQ(w.font().pointSizeF(), 8.0);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_LE((w.frameGeometry().center() - screen.center()).manhattanLength(), 2)
            << "centred on the screen";
        EXPECT_EQ(QApplication::focusWidget(), child(w, "txtText"))
            << "the first control in tab order has the focus";
        w.close();
    });
    std::u16string text;
    form.ShowDialog(text);
}

TEST_F(FormsTest, ActivateRunsOnShowAndAfterANestedFormClosesButNotAfterAMessageBox) {
    FTestForm nested;
    // Runs from the click on cmdAddItem, so nested is shown while form is still in its own modal
    // show. The timer armed here fires in the loop of nested, which is then the active modal
    // widget.
    form.addItemAction = [&] {
        std::u16string text;
        whenModal([](QWidget& w) {
            EXPECT_EQ(w.objectName(), QStringLiteral("FTestForm"));
            QTest::keyClick(child(w, "txtText"), Qt::Key_Escape);
        });
        nested.ShowDialog(text);
    };
    whenModal([&](QWidget& w) {
        EXPECT_EQ(entriesStartingWith(form.log, "Form_Activate").size(), 1u);
        // Returns after nested has closed again. The log of form goes from one activation to two:
        // the first from its own show, the second from getting the control back.
        QTest::mouseClick(child(w, "cmdAddItem"), Qt::LeftButton);
        EXPECT_EQ(entriesStartingWith(nested.log, "Form_Activate").size(), 1u);
        EXPECT_EQ(entriesStartingWith(form.log, "Form_Activate").size(), 2u)
            << "the layer re-activates the form the nested one came from";
        EXPECT_EQ(QApplication::activeWindow(), &w);

        QWidget* focus = child(w, "txtDigits");
        // The focus is moved off txtText, where the show had put it, so that a form which merely
        // focused its first control again would be noticed.
        focus->setFocus();
        // MsgBox blocks, so the key that closes it has to be scheduled beforehand; it goes to
        // whatever modal widget is active then, which is the box.
        QTimer::singleShot(
            0, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
        forms::MsgBox(u"message");
        EXPECT_EQ(entriesStartingWith(form.log, "Form_Activate").size(), 2u);
        EXPECT_EQ(QApplication::focusWidget(), focus) << "the focus stays where it was";
        w.close();
    });
    std::u16string text;
    form.ShowDialog(text);
}

TEST_F(FormsTest, MessageBoxShowsTheTextWithOnlyAnOkButton) {
    showLoaded();
    form.txtText->setText(u"abcd");
    form.txtText->setFocus();
    // Selects "bc" so that the checks after the box can tell whether it disturbed the caret or the
    // selection.
    form.txtText->setSelStart(1);
    form.txtText->setSelLength(2);
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // The text is passed with CR LF below and is expected here with LF alone.
        EXPECT_EQ(box->text(), QStringLiteral("This format string is already in use\n"
                                              "You cannot place this format string here"));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("KRSCommonDialog"));
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        const auto buttons = box->findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 1);
        // The single button is identified by its role, not by its caption, which may depend on the
        // language.
        EXPECT_EQ(box->standardButton(buttons.front()), QMessageBox::Ok);
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(forms::MsgBox(u"This format string is already in use\r\n"
                            u"You cannot place this format string here"),
              1);
    EXPECT_EQ(form.txtText->SelStart(), 1);
    EXPECT_EQ(form.txtText->SelLength(), 2);
    EXPECT_TRUE(entriesStartingWith(form.log, "txtText_LostFocus").empty());
}

TEST_F(FormsTest, HandlerFailuresReachTheCaller) {
    // From user input: the modal show ends and rethrows.
    form.addItemAction = [] { throw AutomationError(hr::CTL_E_OVERFLOW, "Overflow"); };
    // The handler throws inside Qt's event loop, which exceptions must not cross. The layer has to
    // hold the error, end the loop and throw it from ShowDialog, where the catch below receives it
    // with its code intact.
    whenModal([](QWidget& w) { QTest::mouseClick(child(w, "cmdAddItem"), Qt::LeftButton); });
    std::u16string text;
    try {
        form.ShowDialog(text);
        ADD_FAILURE() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.hresult(), hr::CTL_E_OVERFLOW);
    }
    // After a show that ended in an exception the form is unloaded here, so the next part starts
    // from a fresh load.
    form.unload();
    // While the form is being shown: the show ends at once instead of waiting.
    form.activateAction = [] { throw AutomationError(hr::E_FAIL, "activation failed"); };
    // Nothing is scheduled to close the form in this part, so a show that waited despite the
    // failed activation would hang until the watchdog steps in.
    EXPECT_THROW(form.ShowDialog(text), AutomationError);
    form.unload();
    form.activateAction = nullptr;
    // From code: the setter that raised the event rethrows.
    form.load();
    form.txtText->onChange([] { throw AutomationError(hr::CTL_E_TYPEMISMATCH, "Type mismatch"); });
    EXPECT_THROW(form.txtText->setText(u"x"), AutomationError);
    // Option 0 is the one selected at load, so setting option 1 is a change and runs this handler
    // inside setValue, which has to pass the error on.
    form.optKind[1]->onClick([] { throw AutomationError(hr::E_FAIL, "failed"); });
    EXPECT_THROW(form.optKind[1]->setValue(true), AutomationError);
}

// --- Option buttons, check box ---

TEST_F(FormsTest, OptionClickRunsOnlyWhenAButtonBecomesSelected) {
    showLoaded();
    EXPECT_EQ(entriesStartingWith(form.log, "optKind_Click"),
              std::vector<std::string>{"optKind_Click 0"})
        << "selected by Form_Load";
    form.log.clear();
    // Clicking the selected button and setting it to True by code are both tried, and neither
    // changes the selection.
    QTest::mouseClick(form.optKind[0], Qt::LeftButton);
    form.optKind[0]->setValue(true);
    EXPECT_TRUE(entriesStartingWith(form.log, "optKind_Click").empty())
        << "already selected: no Click";
    // One selection by mouse and one by code, and each is logged once for the button that becomes
    // selected. The button that loses the selection raises nothing, so no further entries appear.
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
    // A value of 2 is refused and not taken as ticked.
    EXPECT_THROW(form.chkLeading0->setValue(2), AutomationError);
}

// --- List view ---

TEST_F(FormsTest, ListViewRaisesItemClickForTheUserNotForCode) {
    showLoaded();
    forms::ListView* list = form.lvwItems;
    // Rows are counted from 1, which leaves 0 free for no selection; the list starts with three
    // rows and none of them selected.
    ASSERT_EQ(list->ItemCount(), 3);
    EXPECT_EQ(list->SubItem(2, 1), u"ItemB");
    EXPECT_EQ(list->SelectedIndex(), 0);
    form.log.clear();
    list->setSelectedIndex(1);
    EXPECT_EQ(list->SelectedIndex(), 1);
    EXPECT_TRUE(entriesStartingWith(form.log, "lvwItems_").empty()) << "code selects silently";

    // Qt's own index counts from 0, so topLevelItem(1) is the row that SelectedIndex calls 2.
    const QRect second = list->visualItemRect(list->topLevelItem(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(list->SelectedIndex(), 2);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->SelectedIndex(), 3);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
    const auto events = entriesStartingWith(form.log, "lvwItems_");
    // Stops the test if there are too few events, since the next check reads the first four by
    // iterator.
    ASSERT_GE(events.size(), 5u);
    // The four entries are the click on row 2, the Down key to row 3 and the two clicks on row 2.
    // What the double click adds before its DblClick is left open, so just the start and the end
    // of the log are compared.
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 4),
              (std::vector<std::string>{"lvwItems_ItemClick 2", "lvwItems_ItemClick 3",
                                        "lvwItems_ItemClick 2", "lvwItems_ItemClick 2"}))
        << "one ItemClick per click, also on the selected row";
    EXPECT_EQ(events.back(), "lvwItems_DblClick");
    EXPECT_EQ(list->selectedItems().size(), 1);
}

TEST_F(FormsTest, ListViewRowStaysSelectedWhenTheItemClickSaysSo) {
    // ItemClick tells the form which row is now selected, so no click or key may leave that
    // row unselected.
    showLoaded();
    forms::ListView* list = form.lvwItems;
    const QPoint second = list->visualItemRect(list->topLevelItem(1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
    form.log.clear();
    // In a Qt list Ctrl+click and Ctrl+Space would normally toggle the selected row off. Here the
    // row must stay selected, or the form would hold a row from ItemClick that the list no longer
    // shows as chosen.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, second);
    EXPECT_EQ(list->SelectedIndex(), 2) << "Ctrl+click";
    QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(list->SelectedIndex(), 2) << "Ctrl+Space";
    // Ctrl+click still counts as a click and raises one ItemClick; Ctrl+Space on the selected row
    // raises none.
    EXPECT_EQ(entriesStartingWith(form.log, "lvwItems_"),
              std::vector<std::string>{"lvwItems_ItemClick 2"});
}

TEST_F(FormsTest, ListViewRowsColumnsAndKeys) {
    form.load();
    forms::ListView* list = form.lvwItems;
    EXPECT_EQ(list->ColumnHeaderCount(), 2);
    EXPECT_FLOAT_EQ(list->ColumnHeaderWidth(2), 3000);
    // Columns count from 1 here and from 0 in Qt, so column 2 is text(1) of the header item.
    list->setColumnHeaderText(2, u"Name");
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("Name"));
    // addItem returns the 1-based row of the new item: three rows were there, so it is 4.
    const int row = list->addItem(u"dd", u"dd");
    EXPECT_EQ(row, 4);
    EXPECT_EQ(list->ItemKey(row), u"dd");
    EXPECT_THROW(list->addItem(u"other", u"dd"), AutomationError) << "keys are unique";
    list->addItem(u"", u"");
    list->addItem(u"", u""); // empty keys may repeat
    // Row 2 is selected and row 1 removed, so the same item is now row 1. The selection has to
    // follow the item and not stay at number 2.
    list->setSelectedIndex(2);
    list->removeItem(1);
    EXPECT_EQ(list->ItemText(1), u"2");
    EXPECT_EQ(list->SelectedIndex(), 1);
    // Valid rows run from 1 to ItemCount(), so the first number outside at either end must throw.
    EXPECT_THROW(list->ItemText(0), AutomationError);
    EXPECT_THROW(list->ItemText(list->ItemCount() + 1), AutomationError);
}

TEST_F(FormsTest, BackColorsMapSystemColoursToThePalette) {
    form.load();
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(forms::colorFromOle(forms::kWindowBackground), palette.color(QPalette::Base));
    EXPECT_EQ(forms::colorFromOle(forms::kButtonFace), palette.color(QPalette::Button));
    EXPECT_EQ(forms::colorFromOle(forms::kWindowText), palette.color(QPalette::Text));
    // An OLE colour has its bytes in the order blue, green, red: 0x336699 has red 0x99, green 0x66
    // and blue 0x33, the reverse of the usual RGB notation.
    EXPECT_EQ(forms::colorFromOle(0x00336699), QColor(0x99, 0x66, 0x33));
    EXPECT_THROW(forms::colorFromOle(0x01000000), AutomationError);

    // A switched-off field shows the button face also while it is disabled.
    form.lvwItems->setEnabled(false);
    // Qt paints a disabled widget with a separate group of palette colours, so setBackColor has to
    // fill that group as well. Otherwise the field would keep the standard disabled colour.
    form.lvwItems->setBackColor(forms::kButtonFace);
    form.txtDigits->setEnabled(false);
    form.txtDigits->setBackColor(forms::kButtonFace);
    for (QWidget* w : {static_cast<QWidget*>(form.lvwItems), static_cast<QWidget*>(form.txtDigits)})
        EXPECT_EQ(w->palette().color(QPalette::Disabled, QPalette::Base),
                  palette.color(QPalette::Button));
    // BackColor returns the system colour code that was set, not the palette colour it was turned
    // into.
    EXPECT_EQ(form.txtDigits->BackColor(), forms::kButtonFace);
    EXPECT_EQ(form.pctMarker->palette().color(QPalette::Window), palette.color(QPalette::Text));
}

// --- Up-down control ---

TEST_F(FormsTest, UpDownWritesDigitsIntoItsBuddyAlsoWhenTheBuddyIsDisabled) {
    showLoaded();
    auto* upDown = form.window().findChild<forms::UpDown*>(QStringLiteral("updDigits"));
    ASSERT_NE(upDown, nullptr);
    EXPECT_EQ(upDown->parentWidget(), form.fraMain);
    EXPECT_EQ(upDown->geometry(), QRect(137, 65, 19, 19)) << "at the box's right edge, square";
    auto* up = upDown->findChild<QToolButton*>(QStringLiteral("up"));
    auto* down = upDown->findChild<QToolButton*>(QStringLiteral("down"));
    forms::TextBox* buddy = form.txtDigits;
    // A disabled box takes no input from the user, yet the arrow buttons must still be able to
    // write into it.
    buddy->setEnabled(false);
    form.log.clear();
    QTest::mouseClick(up, Qt::LeftButton);
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(buddy->Text(), u"2");
    // The text goes 1, 2, 1, 0, and the box's own Change then empties it, which raises a fifth
    // Change with no text. The next click on down finds the position at its lower limit and writes
    // nothing, so the count stays at five.
    QTest::mouseClick(down, Qt::LeftButton);
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(buddy->Text(), u"") << "0 is written, and the buddy's Change empties it";
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(
        entriesStartingWith(form.log, "txtDigits_Change"),
        (std::vector<std::string>{"txtDigits_Change 1", "txtDigits_Change 2", "txtDigits_Change 1",
                                  "txtDigits_Change 0", "txtDigits_Change "}))
        << "nothing written at the lower limit";

    buddy->setEnabled(true);
    // The position was last at 0, so reaching 3 from here shows that stepping starts from the
    // typed 2. The first Up gives 3, and the other two change nothing.
    buddy->setText(u"2");
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(buddy, Qt::Key_Up);
    EXPECT_EQ(buddy->Text(), u"3") << "the arrow keys step from the typed number, up to 3";
    QTest::keyClick(buddy, Qt::Key_Down);
    EXPECT_EQ(buddy->Text(), u"2");
    EXPECT_EQ(upDown->Position(), 2);
}

// --- Labels, names, accessibility ---

TEST_F(FormsTest, CaptionsFitTheirDesignedWidthsInTheDialogFont) {
    form.load();
    // The longest captions of the dialogs, at their designed widths (see TestForm.h).
    for (QAbstractButton* button : form.window().findChildren<QAbstractButton*>()) {
        QString caption = button->text();
        if (caption.isEmpty() || button->objectName() == QStringLiteral("cmdMove"))
            continue; // pictures and glyphs
        // The ampersand marks the access key and is not drawn, so it must not be measured.
        caption.remove(QLatin1Char('&'));
        QStyleOptionButton option;
        // The style is asked for the room inside the button, and its answer depends on the
        // button's size, state and font, which initFrom copies into the option.
        option.initFrom(button);
        option.text = button->text();
        // Radio buttons and check boxes lose part of their width to the indicator, so each kind
        // needs its own sub-element; the push button's serves for the rest.
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<QRadioButton*>(button))
            contents = QStyle::SE_RadioButtonContents;
        else if (qobject_cast<QCheckBox*>(button))
            contents = QStyle::SE_CheckBoxContents;
        const int room = button->style()->subElementRect(contents, &option, button).width();
        EXPECT_LE(QFontMetricsF(button->font()).horizontalAdvance(caption), room)
            << qPrintable(button->objectName()) << " \"" << qPrintable(caption) << "\"";
    }
    for (forms::Label* label : {form.lblText, form.lblDigits}) {
        // A label has no indicator, so its whole width is taken as room for the text.
        const QString caption = label->text().remove(QLatin1Char('&'));
        EXPECT_LE(QFontMetricsF(label->font()).horizontalAdvance(caption), label->width())
            << qPrintable(caption);
    }
}

TEST_F(FormsTest, LabelMnemonicFocusesTheNextControlInTabOrder) {
    whenModal([](QWidget& w) {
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
    // The array cmdMove has the members 0 and 2 only. Both carry the same objectName and are told
    // apart by Index; asking for the gap at 1 throws instead of returning null.
    EXPECT_EQ(w.findChildren<QWidget*>(QStringLiteral("cmdMove")).size(), 2);
    EXPECT_EQ(child(w, "cmdMove", 2), form.cmdMove[2]);
    EXPECT_THROW(form.cmdMove[1], AutomationError) << "no member 1";

    // Buttons with a picture or a glyph have no caption a screen reader could speak, so they need
    // a name of their own, while cmdHelp is announced by its caption.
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
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(c.button);
        ASSERT_NE(iface, nullptr) << c.name;
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(c.accessibleName)) << c.name;
    }
}

// --- Help ---

TEST_F(FormsTest, F1AsksForTheHelpOfTheFocusedControlOrItsContainer) {
    whenModal([&](QWidget& w) {
        QTest::keyClick(child(w, "txtText"), Qt::Key_F1); // 0 on the box: the frame's 10014
        QWidget* add = child(w, "cmdAddItem");
        // Clicking is avoided because it would run the button's action; F1 looks at the control it
        // is sent to, and cmdAddItem has the number 20055 of its own.
        add->setFocus();
        QTest::keyClick(add, Qt::Key_F1);
        QTest::mouseClick(child(w, "cmdHelp"), Qt::LeftButton); // sends {F1}
        // Closing waits for another turn of the event loop, which leaves time for the {F1} sent by
        // the Help button. With w as context the timer is dropped if the window is gone first.
        QTimer::singleShot(0, &w, [&w] { w.close(); });
    });
    std::u16string text;
    form.ShowDialog(text);
    EXPECT_EQ(helpCalls,
              (std::vector<std::pair<std::string, int32_t>>{{"Indextextsystem.chm", 10014},
                                                            {"Indextextsystem.chm", 20055},
                                                            {"Indextextsystem.chm", 10014}}));
    EXPECT_EQ(forms::helpContextIdFor(nullptr), 0);
    EXPECT_THROW(forms::SendKeys(u"{F2}"), AutomationError);
}

TEST_F(FormsTest, DefaultHelpSaysWhenTheTopicIsNotInstalled) {
    // A null handler selects the built-in help, which this test needs in place of the recording
    // one; TearDown puts the earlier handler back.
    forms::setHelpHandler(nullptr);
    // The topic is looked up as a page in a folder named after the help file without its
    // extension, so number 10014 of Indextextsystem.chm becomes Indextextsystem/10014.html.
    const std::string path = forms::helpTopicPath(u"Indextextsystem.chm", 10014);
    EXPECT_NE(path.find("/KRSCommonDialog/help/Indextextsystem/10014.html"), std::string::npos);
    ASSERT_FALSE(std::filesystem::exists(path)) << "this test wants no installed help";
    showLoaded();
    form.cmdAddItem->setFocus();
    QString shown;
    QTimer::singleShot(0, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // The text is copied before the box is closed, because the box may no longer exist when
        // showContextHelp returns and the text is compared.
        shown = box->text();
        box->close();
    });
    forms::showContextHelp(QApplication::focusWidget());
    EXPECT_EQ(shown,
              QStringLiteral("The help topic 20055 of Indextextsystem.chm is not installed."));
}

// --- Services ---

TEST_F(FormsTest, BeepGoesThroughTheReplaceableHandler) {
    // The handler from SetUp adds one per call, so two beeps must give exactly 2.
    forms::Beep();
    forms::Beep();
    EXPECT_EQ(beeps, 2);
}

TEST_F(FormsTest, ScreenMousePointerShowsTheHourglassAndBack) {
    forms::setScreenMousePointer(forms::kHourglass);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Override cursors form a stack in Qt. A repeated hourglass must not add a second entry,
    // because the one reset that follows would take off just that one.
    forms::setScreenMousePointer(forms::kHourglass);
    forms::setScreenMousePointer(forms::kDefaultPointer);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "set twice, restored once";
    EXPECT_EQ(forms::ScreenMousePointer(), 0);
    EXPECT_THROW(forms::setScreenMousePointer(5), AutomationError);
}

TEST_F(FormsTest, DialogCallsFromAnotherThreadFailClearly) {
    HRESULT seen = hr::S_OK;
    std::thread([&] {
        FTestForm other;
        // The errors are caught inside the thread: an exception that leaves a thread's function
        // ends the whole program.
        try {
            other.load();
        } catch (const AutomationError& e) {
            seen = e.hresult();
        }
        try {
            forms::MsgBox(u"x");
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.hresult(), hr::RPC_E_WRONG_THREAD);
        }
    }).join();
    // Read after join(), so the thread has finished writing. If load() had thrown nothing, seen
    // would still be S_OK and the comparison would fail.
    EXPECT_EQ(seen, hr::RPC_E_WRONG_THREAD);
}

TEST_F(FormsTest, ScreenshotOfTheNextFormIsWrittenThenTheFormClosesAsCancel) {
    // The process number in the name keeps test runs at the same time from writing to the same
    // picture.
    const std::filesystem::path png =
        std::filesystem::temp_directory_path() /
        ("krs-forms-test-shot-" + std::to_string(QCoreApplication::applicationPid()) + ".png");
    // A picture left by an earlier run is removed first, so the one loaded below can only come
    // from this show.
    std::filesystem::remove(png);
    forms::ScreenshotOnShow shot(png.string());
    std::u16string text = u"abc";
    // No action is scheduled for this show; the form closes because the screenshot object ends it,
    // and the result is that of Cancel.
    EXPECT_FALSE(form.ShowDialog(text));
    EXPECT_NO_THROW(shot.check());
    const QImage image(QString::fromStdString(png.string()));
    EXPECT_EQ(image.size(), QSize(480, 320));
    std::filesystem::remove(png);
}

TEST_F(FormsTest, NonWaitingShowOffEveryScreenIsNeverMapped) {
    form.load();
    form.move(-10000, -10000, 15, 15);
    form.show();
    EXPECT_TRUE(form.window().testAttribute(Qt::WA_DontShowOnScreen));
    // Positions are kept in whole pixels: -10000 twips are -666.67 pixels, rounded to -667, which
    // read back as -10005.
    EXPECT_FLOAT_EQ(form.Left(), -10005); // -667 pixels
    EXPECT_FLOAT_EQ(form.Height(), 15);
    form.unload();
    EXPECT_FALSE(form.isLoaded());
}

} // namespace
