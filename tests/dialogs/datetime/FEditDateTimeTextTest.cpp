// Drives the date/time format editor as a user would: the dialog runs modally, and steps
// scheduled on the event loop find it and its controls by name, click, type and close it.
#include "dialogs/datetime/FEditDateTimeText.h"

#include "Accessibility.h"
#include "DialogDriver.h"
#include "FakeClock.h"
#include "ItemViews.h"
#include "ScopedRegistry.h"
#include "TestMoments.h"
#include "core/resources/MResources.h"
#include "forms/Application.h"
#include "forms/Controls.h"
#include "forms/HelpWindow.h"
#include "forms/Services.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/DateTimeFormat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace KRSCommonDialog;
using datetime::FEditDateTimeText;
using forms::ListView;
using forms::TextBox;
using krstest::child;
using krstest::click;
using krstest::clickRow;
using krstest::rowCentre;
using krstest::rowOf;
using krstest::whenModal;

namespace {

// 7 April 2002, 09:08, a Sunday. Day, month, hour and minute all differ, so a preview that takes
// one for another shows a wrong number.
const DateTime kNow = krstest::kSunday;

// Gives the editor tests German texts, a fixed clock and a counted beep. The registry and the
// clock are members, so they are in place before SetUp loads the texts and last until after
// TearDown.
class DateTimeEditorTest : public ::testing::Test {
protected:
    // The application comes first, because Qt allows no widget without one. The texts are loaded
    // anew since the table stays with the thread: an earlier test may have left it in English.
    void SetUp() override {
        forms::ensureApplication();
        resources::InitResources();
        // The handler holds a pointer to this fixture, which lives for one test only, so TearDown
        // has to put the former one back.
        m_previousBeep = forms::setBeepHandler([this] { ++m_beeps; });
    }
    void TearDown() override { forms::setBeepHandler(m_previousBeep); }

    // Opens the editor on `text`, runs `step` in it, and returns ShowDialog's result.
    bool run(std::u16string& text, std::function<void(QWidget&)> step) {
        // The step has to be scheduled before ShowDialog, which blocks until the dialog closes. It
        // then runs from the event loop and must itself close the dialog, or this call never
        // returns. As it is finished by then, steps may capture the caller's locals by reference.
        whenModal("FEditDateTimeText", std::move(step));
        FEditDateTimeText form;
        // text is both input and result: it is changed only when the dialog is left with OK.
        return form.ShowDialog(text, 0);
    }

    krstest::ScopedRegistry m_registry{krstest::ScopedRegistry::lcidFile(1031)};
    krstest::ScopedClock m_clock{kNow};
    forms::BeepHandler m_previousBeep;
    int m_beeps = 0;
};

// One insertion: the pattern and selection before it, the token to insert, and the pattern and
// caret afterwards. Positions count UTF-16 units from 0.
struct InsertCase {
    const char* name;
    const char16_t* text;
    int selStart;
    int selLength;
    // Serves as the index of the Insert button too: cmdInsert(0) belongs to lvwDate, cmdInsert(1)
    // to lvwTime.
    int list; // 0 date, 1 time
    const char16_t* token;
    const char16_t* expected;
    int caretAfter;
    bool refused;
};

// A refusal is expected where the token's first character equals the one left of the caret, or its
// last character the one right of it. So "dd" after "dd" is refused, as is "am/pm" before "mm",
// where m meets m; "mm" after "AM/PM" passes because the case differs. In the last row the
// selection is the point at 2: the token goes in at 2, the point stays, and the caret ends at 2 +
// 2 = 4.
const InsertCase kInsertCases[] = {
    {"empty text takes the token", u"", 0, 0, 0, u"dd", u"dd", 2, false},
    {"day after day is refused", u"dd", 2, 0, 0, u"dd", u"dd", 2, true},
    {"marker ending in m before m is refused", u"mm", 0, 0, 1, u"am/pm", u"mm", 0, true},
    {"day before year", u"yyyy", 0, 0, 0, u"dd", u"ddyyyy", 2, false},
    {"case-sensitive neighbour", u"AM/PM", 5, 0, 0, u"mm", u"AM/PMmm", 7, false},
    {"minutes after the colon", u"hh:", 3, 0, 1, u"nn", u"hh:nn", 5, false},
    {"selection is kept right of the token", u"dd.mm", 2, 1, 0, u"mm", u"ddmm.mm", 4, false},
};

} // namespace

TEST_F(DateTimeEditorTest, InsertButtonAppliesTheNeighbourRule) {
    for (const auto& c : kInsertCases) {
        SCOPED_TRACE(c.name);
        std::u16string text = c.text;
        std::u16string message;
        const bool ok = run(text, [&](QWidget& w) {
            auto* txt = child<TextBox>(w, "txtDateTimeText");
            auto* list = child<ListView>(w, c.list == 0 ? "lvwDate" : "lvwTime");
            txt->setSelStart(c.selStart);
            txt->setSelLength(c.selLength);
            // Clicking the row takes the focus from the text box, so the insertion has to work
            // with the caret and selection the box had before.
            clickRow(*list, c.token);
            if (c.refused) {
                // Armed before the click on Insert, because that click doesn't return until the
                // message box is closed.
                whenModal("MsgBox", [&](QWidget& box) {
                    // The box shows the two lines of the text; it displays CR LF as one break.
                    message = forms::fromQString(static_cast<QMessageBox&>(box).text());
                    EXPECT_EQ(static_cast<QMessageBox&>(box).buttons().size(), 1);
                    click(static_cast<QMessageBox&>(box).buttons().front());
                });
            }
            click(child<forms::CommandButton>(w, "cmdInsert", c.list));
            EXPECT_EQ(toUtf8(txt->Text()), toUtf8(c.expected));
            EXPECT_EQ(txt->SelStart(), c.caretAfter);
            // An accepted token leaves a bare caret behind it and the focus in the box, so that
            // the user can go on typing.
            if (!c.refused) {
                EXPECT_EQ(txt->SelLength(), 0);
                EXPECT_TRUE(txt->hasFocus());
            }
            click(child<forms::CommandButton>(w, "cmdOk"));
        });
        EXPECT_TRUE(ok);
        EXPECT_EQ(toUtf8(text), toUtf8(c.expected));
        EXPECT_EQ(toUtf8(message),
                  c.refused
                      ? "Die Formatierung wird direkt vor/nach der aktuellen Position bereits "
                        "verwendet\nDiese Formatierung kann an dieser Stelle nicht "
                        "eingefügt werden"
                      : "");
    }
}

TEST_F(DateTimeEditorTest, InsertWithoutSelectedRowDoesNothing) {
    std::u16string text = u"dd";
    run(text, [&](QWidget& w) {
        auto* txt = child<TextBox>(w, "txtDateTimeText");
        // Rows count from 1, so index 0 means that no row is selected.
        child<ListView>(w, "lvwTime")->setSelectedIndex(0);
        click(child<forms::CommandButton>(w, "cmdInsert", 1));
        EXPECT_EQ(toUtf8(txt->Text()), "dd");
        click(child<forms::CommandButton>(w, "cmdCancel"));
    });
}

TEST_F(DateTimeEditorTest, EachInsertButtonUsesItsOwnList) {
    std::u16string text;
    run(text, [&](QWidget& w) {
        clickRow(*child<ListView>(w, "lvwDate"), u"yyyy");
        clickRow(*child<ListView>(w, "lvwTime"), u"ss");
        click(child<forms::CommandButton>(w, "cmdInsert", 1));
        click(child<forms::CommandButton>(w, "cmdOk"));
    });
    EXPECT_EQ(toUtf8(text), "ss");
}

TEST_F(DateTimeEditorTest, DoubleClickInsertsTheRow) {
    std::u16string text = u"dd.";
    run(text, [&](QWidget& w) {
        auto* txt = child<TextBox>(w, "txtDateTimeText");
        txt->setSelStart(3);
        auto& list = *child<ListView>(w, "lvwDate");
        // The viewport receives the mouse events, not the view itself, so the point is given in
        // its coordinates. No button is used: the double click alone inserts.
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {},
                           rowCentre(list, rowOf(list, u"mm")));
        click(child<forms::CommandButton>(w, "cmdOk"));
    });
    EXPECT_EQ(toUtf8(text), "dd.mm");
}

TEST_F(DateTimeEditorTest, OkReturnsTheTextAndEveryOtherWayOutLeavesIt) {
    enum class Close { Ok, Cancel, Escape, CloseBox };
    for (Close how : {Close::Ok, Close::Cancel, Close::Escape, Close::CloseBox}) {
        SCOPED_TRACE(static_cast<int>(how));
        std::u16string text = u"dd";
        const bool ok = run(text, [&](QWidget& w) {
            auto* txt = child<TextBox>(w, "txtDateTimeText");
            EXPECT_TRUE(txt->hasFocus());
            // End removes any selection the box opened with and puts the caret behind "dd";
            // otherwise typing could replace the text.
            QTest::keyClick(txt, Qt::Key_End);
            QTest::keyClicks(txt, ".mm");
            switch (how) {
            case Close::Ok:
                QTest::keyClick(txt, Qt::Key_Return);
                break;
            case Close::Cancel:
                click(child<forms::CommandButton>(w, "cmdCancel"));
                break;
            case Close::Escape:
                QTest::keyClick(txt, Qt::Key_Escape);
                break;
            case Close::CloseBox:
                w.close();
                break;
            }
        });
        EXPECT_EQ(ok, how == Close::Ok);
        EXPECT_EQ(toUtf8(text), how == Close::Ok ? "dd.mm" : "dd");
    }
}

// Typing adds to the box, so each expectation contains the earlier ones. The slashes come out as
// typed although German dates use points.
TEST_F(DateTimeEditorTest, PreviewFollowsTyping) {
    std::u16string text;
    run(text, [&](QWidget& w) {
        auto* txt = child<TextBox>(w, "txtDateTimeText");
        auto* preview = child<forms::Label>(w, "lblPreview");
        QTest::keyClicks(txt, "dd/mm/yyyy");
        EXPECT_EQ(toUtf8(preview->Caption()), "07/04/2002");
        QTest::keyClicks(txt, " hh:nn AM/PM");
        // The preview escapes every slash, so the marker is text and the hour stays 24-hour.
        EXPECT_EQ(toUtf8(preview->Caption()), "07/04/2002 09:08 AM/PM");
        // "mm" after an hour is the minute (8), not the month (4).
        QTest::keyClicks(txt, " hh:mm");
        EXPECT_EQ(toUtf8(preview->Caption()), "07/04/2002 09:08 AM/PM 09:08");
        QTest::keyClick(txt, Qt::Key_Escape);
    });
}

TEST_F(DateTimeEditorTest, FormShowsBothListsAndItsTexts) {
    std::u16string text = u"dd.mm.yyyy";
    run(text, [&](QWidget& w) {
        EXPECT_EQ(w.windowTitle().toStdString(), "Datums-/Zeitformatierung bearbeiten");
        auto& date = *child<ListView>(w, "lvwDate");
        auto& time = *child<ListView>(w, "lvwTime");
        // Ids 620 to 629 fill the date list and 640 to 649 the time list, ten rows each. Rows
        // count from 1, and the second number of SubItem counts the fields after the token: row 3
        // is "ddd|So|...", so SubItem(3, 1) is "So".
        ASSERT_EQ(date.ItemCount(), 10);
        ASSERT_EQ(time.ItemCount(), 10);
        EXPECT_EQ(toUtf8(date.ItemText(1)), "d");
        EXPECT_EQ(toUtf8(date.ItemKey(10)), "yyyy");
        EXPECT_EQ(toUtf8(date.SubItem(3, 1)), "So");
        EXPECT_EQ(toUtf8(time.SubItem(10, 2)), "12-Stunden-Anzeige (Kleinbuchstaben)");
        EXPECT_EQ(toUtf8(date.ColumnHeaderText(2)), "Beispiel");
        EXPECT_EQ(toUtf8(child<forms::Label>(w, "lblPreview")->Caption()), "07.04.2002");
        EXPECT_EQ(toUtf8(child<forms::CommandButton>(w, "cmdInsert", 1)->Caption()), "&Einfügen");
        EXPECT_EQ(toUtf8(child<forms::CommandButton>(w, "cmdCancel")->Caption()), "Abbrechen");
        EXPECT_EQ(child<TextBox>(w, "txtDateTimeText")->HelpContextID(), 10014);
        // The marker stands in for the caret while the box lacks the focus; here the box has it.
        EXPECT_FALSE(child<forms::PictureBox>(w, "pctCursor")->isVisible());
        click(child<forms::CommandButton>(w, "cmdCancel"));
    });
    // A beep would mean that an entry of the table does not split into three fields.
    EXPECT_EQ(m_beeps, 0);
}

// The token and example columns keep their designed widths; the description takes what is left
// of its list, however wide the list's frame and scroll bar are.
TEST_F(DateTimeEditorTest, DescriptionsTakeTheRestOfTheirList) {
    std::u16string text = u"hh:mm";
    run(text, [&](QWidget& w) {
        for (const auto& [name, token, example, description] :
             {std::tuple{"lvwDate", 800.f, 825.f, 3500.f},
              std::tuple{"lvwTime", 850.f, 870.f, 2370.f}}) {
            SCOPED_TRACE(name);
            auto& list = *child<ListView>(w, name);
            EXPECT_NEAR(list.ColumnHeaderWidth(1), token, 15);
            EXPECT_NEAR(list.ColumnHeaderWidth(2), example, 15);
            EXPECT_GE(list.ColumnHeaderWidth(3), description - 15);
            const QHeaderView& header = *list.header();
            // Qt counts sections from 0, ColumnHeaderWidth from 1, so section 2 is the description
            // column. Its right edge has to meet the viewport's edge exactly: less leaves a gap,
            // more reaches beyond the visible part.
            EXPECT_EQ(header.sectionPosition(2) + header.sectionSize(2), list.viewport()->width());
        }
        click(child<forms::CommandButton>(w, "cmdCancel"));
    });
}

// 300 characters go in and 255 are left; a key typed at the limit is dropped. Cancel then leaves
// the caller's 300 characters whole, as the cut happens only in the box.
TEST_F(DateTimeEditorTest, LongTextIsCutTo255Characters) {
    const std::u16string original(300, u'd');
    std::u16string text = original;
    run(text, [&](QWidget& w) {
        auto* txt = child<TextBox>(w, "txtDateTimeText");
        EXPECT_EQ(txt->Text().size(), 255u);
        QTest::keyClick(txt, Qt::Key_End);
        QTest::keyClicks(txt, "x");
        EXPECT_EQ(txt->Text().size(), 255u);
        click(child<forms::CommandButton>(w, "cmdCancel"));
    });
    EXPECT_EQ(text, original);
}

// The marker is placed by the width of the text before the caret, measured in the box's own font.
// The carets tried are the start, the end of "dd.mm" and the end of the 16 characters.
TEST_F(DateTimeEditorTest, CaretMarkerFollowsTheTextBeforeTheCaret) {
    std::u16string text = u"dd.mm.yyyy hh:nn";
    run(text, [&](QWidget& w) {
        auto* txt = child<TextBox>(w, "txtDateTimeText");
        auto* marker = child<forms::PictureBox>(w, "pctCursor");
        auto& list = *child<ListView>(w, "lvwDate");
        const QFontMetricsF metrics(txt->font());
        const int leftPixels = txt->x();
        // A twip is 1/1440 inch: at 96 dpi a pixel has 15 twips, so the inset of 30 twips used
        // below is 2 pixels.
        const double twipsPerPixel = 1440.0 / w.logicalDpiX();

        std::vector<int> xs;
        for (int caret : {0, 5, 16}) {
            // With the focus back in the box the marker has to vanish again, before the next caret
            // is set and clickRow takes the focus away.
            txt->setFocus();
            EXPECT_FALSE(marker->isVisible());
            txt->setSelStart(caret);
            clickRow(list, u"d"); // the focus leaves the text box
            EXPECT_TRUE(marker->isVisible());
            const QString prefix = forms::toQString(txt->Text().substr(0, caret));
            const double expected =
                leftPixels + (30 / twipsPerPixel) + metrics.horizontalAdvance(prefix);
            EXPECT_NEAR(marker->x(), expected, 1.5) << "caret " << caret;
            EXPECT_EQ(marker->y(), txt->y() + 2);
            xs.push_back(marker->x());
        }
        EXPECT_LT(xs[0], xs[1]);
        EXPECT_LT(xs[1], xs[2]);
        click(child<forms::CommandButton>(w, "cmdCancel"));
    });
}

// Runs without the fixture, since it needs English texts and its own beep count. The second
// argument is the distance to the last id, not a count: 99000 and 4 cover the five ids 99000 to
// 99004. Two rows arrive, 99000 and 99003, and three ids beep: 99001 has two fields, 99002 has
// four, and 99004 is missing.
TEST(FillFormatList, EntriesThatDoNotSplitIntoThreeFieldsBeepAndAreSkipped) {
    forms::ensureApplication();
    krstest::ScopedRegistry registry(krstest::ScopedRegistry::lcidFile(1033));
    resources::InitResources();
    resources::AddResource(99000, {u"a|1|first", u"a|1|first"});
    resources::AddResource(99001, {u"b|2", u"b|2"});
    resources::AddResource(99002, {u"c|3|x|y", u"c|3|x|y"});
    // Three empty fields are still three fields, so this gives a row with empty text and no beep.
    resources::AddResource(99003, {u"||", u"||"});
    int beeps = 0;
    const auto previous = forms::setBeepHandler([&] { ++beeps; });
    ListView list(nullptr);
    for (int i = 0; i < 3; ++i)
        list.addColumnHeader(u"", 800);
    // 99004 is not in the table: its not-found text has no "|".
    datetime::FillFormatList(99000, 4, list);
    // Restored before the checks, because a failing ASSERT leaves the test at once and the handler
    // refers to the local counter.
    forms::setBeepHandler(previous);
    EXPECT_EQ(beeps, 3);
    ASSERT_EQ(list.ItemCount(), 2);
    EXPECT_EQ(toUtf8(list.ItemText(1)), "a");
    EXPECT_EQ(toUtf8(list.SubItem(1, 2)), "first");
    EXPECT_EQ(toUtf8(list.ItemText(2)), "");

    ListView english(nullptr);
    for (int i = 0; i < 3; ++i)
        english.addColumnHeader(u"", 800);
    datetime::FillFormatList(640, 9, english);
    ASSERT_EQ(english.ItemCount(), 10);
    // The blank before "Hour" stands in the table itself (id 641); splitting must not trim the
    // fields.
    EXPECT_EQ(toUtf8(english.SubItem(2, 2)), " Hour (always two digits)");
    EXPECT_EQ(toUtf8(english.ItemText(10)), "a/p");
}

TEST_F(DateTimeEditorTest, TabOrderFollowsTheDesign) {
    std::u16string text;
    run(text, [&](QWidget& w) {
        std::vector<std::string> order;
        // Focus starts in the text box and moves on by Tab, so eight rounds visit the eight
        // controls once. The Insert buttons share a name, so their Index is appended to tell them
        // apart.
        for (int i = 0; i < 8; ++i) {
            QWidget* focused = QApplication::focusWidget();
            const QVariant index = focused->property("Index");
            order.push_back(focused->objectName().toStdString() +
                            (index.isValid() ? "(" + std::to_string(index.toInt()) + ")" : ""));
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        EXPECT_EQ(order, (std::vector<std::string>{"txtDateTimeText", "cmdInsert(0)", "lvwDate",
                                                   "cmdInsert(1)", "lvwTime", "cmdOk", "cmdCancel",
                                                   "cmdHelp"}));
        click(child<forms::CommandButton>(w, "cmdCancel"));
    });
}

TEST_F(DateTimeEditorTest, HelpShowsTheDialogsTopic) {
    std::vector<std::pair<std::u16string, int32_t>> requests;
    // Records the requests instead of showing help. F1 in the box and the Help button must each
    // ask once for the same topic, hence two requests.
    const auto previous = forms::setHelpHandler(
        [&](const std::u16string& file, int32_t id) { requests.emplace_back(file, id); });
    std::u16string text;
    run(text, [&](QWidget& w) {
        QTest::keyClick(child<TextBox>(w, "txtDateTimeText"), Qt::Key_F1);
        click(child<forms::CommandButton>(w, "cmdHelp"));
        // The key the Help button sends is handled after its click; close after that.
        QTimer::singleShot(0, &w, [&w] { click(child<forms::CommandButton>(w, "cmdCancel")); });
    });
    forms::setHelpHandler(previous);
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& [file, id] : requests) {
        EXPECT_EQ(toUtf8(file), "Indextextsystem.chm");
        EXPECT_EQ(id, 10014);
    }
}

TEST_F(DateTimeEditorTest, CaretMarkerIsSeenAboveThePatternBoxOnceTheFocusLeavesIt) {
    std::u16string text = u"dd.mm.yyyy";
    run(text, [&](QWidget& w) {
        auto* txt = child<TextBox>(w, "txtDateTimeText");
        auto* marker = child<forms::PictureBox>(w, "pctCursor");
        txt->setSelStart(3);
        clickRow(*child<ListView>(w, "lvwDate"), u"d");
        ASSERT_TRUE(marker->isVisible());
        ASSERT_TRUE(txt->geometry().contains(marker->geometry())) << "the marker lies on the box";
        // Grabbing the frame draws it with its children in their stacking order, so a marker
        // hidden behind the text box would be missing from the picture. The marker's geometry is
        // used on the picture directly, as both count from the frame's corner.
        const QImage shot = child<forms::Frame>(w, "Frame1")->grab().toImage();
        const QColor ink = forms::colorFromOle(forms::kWindowText);
        EXPECT_EQ(shot.pixelColor(marker->geometry().center()), ink);
        EXPECT_EQ(shot.pixelColor(marker->geometry().bottomLeft() - QPoint(0, 2)), ink);
        EXPECT_NE(shot.pixelColor(marker->geometry().center() + QPoint(2, 0)), ink)
            << "a thin bar, not a block";
        click(child<forms::CommandButton>(w, "cmdCancel"));
    });
}

TEST_F(DateTimeEditorTest, AccessKeysOfTheLabelsReachThePatternBox) {
    std::u16string text;
    run(text, [&](QWidget& w) {
        auto* txt = child<TextBox>(w, "txtDateTimeText");
        // F belongs to "&Formatierungstext" and V to "&Vorschau". The preview takes no focus, so
        // its key leads to the box as well. The list gets the focus first, so that a key without
        // effect is noticed.
        for (Qt::Key key : {Qt::Key_F, Qt::Key_V}) {
            child<ListView>(w, "lvwTime")->setFocus();
            QTest::keyClick(&w, key, Qt::AltModifier);
            EXPECT_EQ(QApplication::focusWidget(), txt)
                << QKeySequence(key).toString().toStdString();
        }
        click(child<forms::CommandButton>(w, "cmdCancel"));
    });
}

TEST_F(DateTimeEditorTest, EveryFocusableControlIsAnnouncedByName) {
    std::u16string text;
    run(text, [&](QWidget& w) {
        // The two Insert buttons have the same caption, so their names add the caption of the
        // group they belong to. The access-key mark & is left out of a name.
        EXPECT_EQ(krstest::unnamedFocusableControls(w), std::vector<std::string>{});
        // Every control by its own caption, label or frame, checked against the captions.
        EXPECT_EQ(krstest::focusableControlNames(w),
                  (std::map<std::string, std::string>{
                      {"txtDateTimeText", "Formatierungstext"},
                      {"lvwDate", "Datumsformate"},
                      {"cmdInsert(0)", "Einfügen \u2013 Datumsformate"},
                      {"lvwTime", "Zeitformate"},
                      {"cmdInsert(1)", "Einfügen \u2013 Zeitformate"},
                      {"cmdOk", "OK"},
                      {"cmdCancel", "Abbrechen"},
                      {"cmdHelp", "Hilfe"},
                  }));
        struct Case {
            QWidget* control;
            const char* name;
        } cases[] = {
            {child(w, "txtDateTimeText"), "Formatierungstext"},
            {child(w, "lvwDate"), "Datumsformate"},
            {child(w, "lvwTime"), "Zeitformate"},
            {child(w, "cmdInsert", 0), "Einfügen \u2013 Datumsformate"},
            {child(w, "cmdInsert", 1), "Einfügen \u2013 Zeitformate"},
            {child(w, "cmdHelp"), "Hilfe"},
        };
        for (const auto& c : cases)
            EXPECT_EQ(krstest::accessibleName(c.control).toStdString(), c.name);
        // The clock gives 2002 for "yyyy". The preview reaches a screen reader through the
        // description of the box, which has to follow the typing.
        QTest::keyClicks(child(w, "txtDateTimeText"), "yyyy");
        QAccessibleInterface* box =
            QAccessible::queryAccessibleInterface(child(w, "txtDateTimeText"));
        EXPECT_EQ(box->text(QAccessible::Description).toStdString(), "Vorschau: 2002")
            << "the preview, which takes no focus, is read with the box";
        click(child<forms::CommandButton>(w, "cmdCancel"));
    });
}

TEST_F(DateTimeEditorTest, F1OpensTheEditorsHelpPageInTheDialogLanguage) {
    // Without a handler the request opens the built-in help window, which is what this test looks
    // at.
    const auto previous = forms::setHelpHandler(nullptr);
    struct Case {
        int lcid;
        const char* page;
        const char* title;
    } cases[] = {
        // The title names the help topic, told apart from the dialog's own title.
        {1031, "qrc:/KRSCommonDialog/help/de/FEditDateTimeText.html",
         "Hilfe \u2013 Datums-/Zeitformatierung bearbeiten"},
        {1033, "qrc:/KRSCommonDialog/help/en/FEditDateTimeText.html",
         "Help \u2013 Edit date/time formatting"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lcid);
        // Takes the place of the fixture's German setting for this round, and has to be alive
        // while InitResources reads the language.
        krstest::ScopedRegistry language(krstest::ScopedRegistry::lcidFile(c.lcid));
        resources::InitResources();
        std::u16string text;
        run(text, [&](QWidget& w) {
            // Both controls lead to the same page, as the topic belongs to the dialog and not to
            // the control.
            for (const char* control : {"txtDateTimeText", "lvwDate"}) {
                QWidget* target = child(w, control);
                target->setFocus();
                QTest::keyClick(target, Qt::Key_F1);
                auto* help = w.findChild<QWidget*>(QStringLiteral("HelpWindow"));
                ASSERT_NE(help, nullptr) << control;
                EXPECT_TRUE(help->isVisible()) << control;
                auto* browser = help->findChild<QTextBrowser*>(QStringLiteral("txtHelp"));
                ASSERT_NE(browser, nullptr);
                EXPECT_EQ(browser->source().toString().toStdString(), c.page) << control;
                EXPECT_EQ(help->windowTitle().toStdString(), c.title) << control;
                // Closed so that the visibility check for the next control proves that F1 opened
                // it again.
                help->close();
            }
            click(child<forms::CommandButton>(w, "cmdCancel"));
        });
    }
    forms::setHelpHandler(previous);
    // The last round left English on this thread, so the texts are loaded once more after its
    // registry has gone.
    resources::InitResources();
}

TEST_F(DateTimeEditorTest, LineBreaksOfThePatternComeBackAsGiven) {
    // A text control may hold line breaks in a form of its own, so a pattern with LF, CR or CR LF
    // has to be turned back to the form it came in.
    for (const char16_t* given : {u"dd\nmm", u"dd\rmm", u"dd\r\nmm"}) {
        std::u16string text = given;
        EXPECT_TRUE(run(text, [&](QWidget& w) { click(child<forms::CommandButton>(w, "cmdOk")); }));
        EXPECT_EQ(toUtf8(text), toUtf8(given));
    }
}

// The two "&Einfügen" buttons share their access key, as the string table gives it: each press
// of Alt+E moves on to the next of them, round again, and presses none of them.
TEST_F(DateTimeEditorTest, ASharedAccessKeyMovesOnToTheNextControlWithIt) {
    std::u16string text = u"dd";
    std::vector<std::string> focused;
    run(text, [&](QWidget& w) {
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(&w, Qt::Key_E, Qt::AltModifier);
            // focusWidget gives null if nothing has the focus; that is recorded as a name of its
            // own, so it shows up in the comparison.
            const QWidget* focus = QApplication::focusWidget();
            focused.push_back(focus ? krstest::detail::controlName(focus) : "(none)");
        }
        click(child<forms::CommandButton>(w, "cmdCancel"));
    });
    EXPECT_EQ(focused, (std::vector<std::string>{"cmdInsert(0)", "cmdInsert(1)", "cmdInsert(0)"}));
    EXPECT_EQ(text, u"dd") << "no button was pressed";
}
