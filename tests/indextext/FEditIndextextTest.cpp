// Drives the index text editor as a user would: the dialog runs modally, and steps scheduled on
// the event loop find it and its controls by name, type, click and close it.
#include "indextext/FEditIndextext.h"

#include "Accessibility.h"
#include "DialogDriver.h"
#include "MResources.h"
#include "PickerDriver.h"
#include "ScopedRegistry.h"
#include "platform/forms/Application.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Services.h"
#include "platform/forms/Twips.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/IndexText.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

using namespace KRSCommonDialog;
using forms::CheckBox;
using forms::CommandButton;
using forms::Label;
using forms::ListView;
using forms::OptionButton;
using forms::TextBox;
using indextext::FEditIndextext;
using krstest::child;
using krstest::click;
using krstest::whenModal;

namespace {

// Runs the index text editor in its real modal loop and checks both what it shows and what it
// hands back. A test passes a step to run, which schedules it and then blocks in ShowDialog; the
// step finds controls by object name, works them with clicks and keys, and has to close the dialog
// so that ShowDialog can return. After that the test compares the text and the names, which go in
// and out by reference. The names travel as one string separated by semicolons and appear in the
// dialog as numbered rows, to which the placeholders between @ signs refer.
class IndexEditorTest : public ::testing::Test {
protected:
    // Members are constructed before SetUp, so m_registry is already in place when the texts are
    // loaded here. The application object comes first because widgets need it.
    void SetUp() override {
        forms::ensureApplication();
        resources::InitResources();
    }

    // Opens the editor on `text` and `names`, runs `step` in it, returns ShowDialog's result.
    bool run(std::u16string& text, Variant& names, std::function<void(QWidget&)> step,
             FontPtr font = nullptr) {
        // Has to be scheduled before ShowDialog, which does not return until the dialog is closed.
        whenModal("FEditIndextext", std::move(step));
        // ShowDialog takes the language and the authorization as variables, so each run gets fresh
        // ones.
        int32_t lcid = 1031;
        int32_t authorization = 0;
        return m_form.ShowDialog(text, names, lcid, font, authorization);
    }
    // For tests that look at the dialog only: it starts with an empty text and the rows x, y and
    // z, and whatever comes back is dropped.
    bool run(std::function<void(QWidget&)> step) {
        std::u16string text;
        Variant names = Variant(u"x;y;z");
        return run(text, names, std::move(step));
    }

    // Declared before m_form, so it is set up earlier and torn down later than the form.
    krstest::ScopedRegistry m_registry{krstest::ScopedRegistry::lcidFile(1031)};
    FEditIndextext m_form;
};

TextBox* editBox(QWidget& w) {
    return child<TextBox>(w, "txtEditIndextext");
}

std::u16string previewOf(QWidget& w) {
    return child<Label>(w, "lblPreview")->Caption();
}

// The start must be set first, because setting it removes the selection that the length makes.
void select(TextBox* box, int start, int length) {
    box->setSelStart(start);
    box->setSelLength(length);
}

// Returns the second column and checks on the way that the first one still counts 1, 2, 3 without
// gaps, which moving or deleting rows could break. Rows are numbered from 1.
std::vector<std::u16string> names(ListView& list) {
    std::vector<std::u16string> out;
    for (int i = 1; i <= list.ItemCount(); ++i) {
        EXPECT_EQ(toUtf8(list.ItemText(i)), std::to_string(i));
        out.push_back(list.SubItem(i, 1));
    }
    return out;
}

// Clicks the middle of the row with the mouse, so selection and its events run as for a user. Rows
// count from 1 here and topLevelItem counts from 0. A switched-off list does not react to it.
void clickRow(ListView& list, int row) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(list.topLevelItem(row - 1)).center());
}

// Clicks OK of the message box that the next step raises, keeping its text.
void answerMessage(std::u16string& message) {
    // The message box blocks the click that raises it, so this has to be scheduled before that
    // click, and the string must live until the box is answered.
    whenModal("MsgBox", [&message](QWidget& box) {
        message = forms::fromQString(static_cast<QMessageBox&>(box).text());
        click(static_cast<QMessageBox&>(box).buttons().front());
    });
}

} // namespace

TEST_F(IndexEditorTest, PreviewIsSetBeforeShowingAndFollowsTyping) {
    // The 5.2 in the placeholder asks for five digits before the point and two after it, which the
    // preview shows as 00000.00.
    std::u16string text = u"Level @1v5.2@ m";
    Variant params = Variant(u"Tank1.Level;Tank1.Temp");
    std::u16string before;
    std::u16string typed;
    run(text, params, [&](QWidget& w) {
        before = previewOf(w);
        // The whole text is selected when the editor opens, so typing at once would replace it;
        // End puts the caret behind it.
        QTest::keyClick(editBox(w), Qt::Key_End);
        // The placeholder @2r3@ shows as a 0 filled up with blanks to three places. With the typed
        // blank in front this makes the three blanks before the last 0.
        QTest::keyClicks(editBox(w), " @2r3@");
        typed = previewOf(w);
        auto& list = *child<ListView>(w, "lvwItems");
        EXPECT_EQ(names(list), (std::vector<std::u16string>{u"Tank1.Level", u"Tank1.Temp"}));
        click(child<CommandButton>(w, "cmdCancel"));
    });
    EXPECT_EQ(toUtf8(before), "Level 00000.00 m");
    EXPECT_EQ(toUtf8(typed), "Level 00000.00 m   0");
}

TEST_F(IndexEditorTest, EmptyTextLeavesThePreviewEmpty) {
    std::u16string text;
    // Null stands for no names at all, so the editor also has to open without any row.
    Variant params = Variant::null();
    run(text, params, [](QWidget& w) {
        EXPECT_TRUE(previewOf(w).empty());
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

TEST_F(IndexEditorTest, LongPreviewWrapsInsideItsLabel) {
    std::u16string text;
    Variant params = Variant::null();
    run(text, params, [](QWidget& w) {
        auto* preview = child<Label>(w, "lblPreview");
        // Both sizes are taken before typing, to show afterwards that neither the label nor the
        // dialog has grown with the text.
        const QRect label = preview->geometry();
        const QSize dialog = w.size();
        QTest::keyClicks(editBox(w), "@1v200@ and @1t120@ end");
        // The placeholders show 200 and 120 characters, " and " adds 5 and " end" adds 4, so the
        // preview has 329.
        EXPECT_EQ(previewOf(w).size(), 200u + 5 + 120 + 4);
        EXPECT_EQ(preview->geometry(), label);
        EXPECT_EQ(w.size(), dialog);
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

TEST_F(IndexEditorTest, WholeTextSelectedOnFirstShow) {
    std::u16string text = u"ab@1v@cd";
    Variant params = Variant::null();
    run(text, params, [](QWidget& w) {
        EXPECT_EQ(editBox(w)->SelStart(), 0);
        // A placeholder counts with all its characters: ab, @1v@ and cd make 2 + 4 + 2 = 8.
        EXPECT_EQ(editBox(w)->SelLength(), 8);
        EXPECT_TRUE(editBox(w)->hasFocus());
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

TEST_F(IndexEditorTest, ArrowKeysTreatAPlaceholderAsOneUnit) {
    // In "ab@1v@cd" the placeholder covers the positions 2 to 5. Right at 2 selects it whole,
    // giving 2,4; a second Right leaves it and steps over c to 7. Left on the selected placeholder
    // goes to 1. From 3 to the left and from 5 to the right the caret just moves to the edge,
    // while at 4 either key selects the placeholder.
    struct Case {
        const char16_t* text;
        int start, length;
        Qt::Key key;
        int wantStart, wantLength;
    };
    // In "@1v@@2h@" two placeholders touch, so the selection jumps from one to the other. The
    // single @ in "a@b" opens no placeholder and is passed like a letter. At the end of the text
    // Right does nothing.
    const Case cases[] = {
        {u"ab@1v@cd", 2, 0, Qt::Key_Right, 2, 4}, {u"ab@1v@cd", 2, 4, Qt::Key_Right, 7, 0},
        {u"ab@1v@cd", 6, 0, Qt::Key_Left, 2, 4},  {u"ab@1v@cd", 2, 4, Qt::Key_Left, 1, 0},
        {u"ab@1v@cd", 3, 0, Qt::Key_Left, 2, 0},  {u"ab@1v@cd", 4, 0, Qt::Key_Left, 2, 4},
        {u"ab@1v@cd", 4, 0, Qt::Key_Right, 2, 4}, {u"ab@1v@cd", 5, 0, Qt::Key_Right, 6, 0},
        {u"ab@1v@cd", 0, 3, Qt::Key_Left, 0, 0},  {u"ab@1v@cd", 8, 0, Qt::Key_Right, 8, 0},
        {u"@1v@@2h@", 0, 4, Qt::Key_Right, 4, 4}, {u"@1v@@2h@", 4, 4, Qt::Key_Left, 0, 4},
        {u"a@b", 1, 0, Qt::Key_Right, 2, 0},
    };
    run([&](QWidget& w) {
        TextBox* box = editBox(w);
        for (const Case& c : cases) {
            // The trace names text, position and key, since the rows of the table differ only in
            // these.
            SCOPED_TRACE(toUtf8(c.text) + " " + std::to_string(c.start) + "," +
                         std::to_string(c.length) + (c.key == Qt::Key_Left ? " Left" : " Right"));
            box->setText(c.text);
            select(box, c.start, c.length);
            QTest::keyClick(box, c.key);
            EXPECT_EQ(box->SelStart(), c.wantStart);
            EXPECT_EQ(box->SelLength(), c.wantLength);
        }
        // With a modifier the box moves as it always does.
        box->setText(u"ab@1v@cd");
        select(box, 2, 0);
        // Selects the @ alone, one character, where the key without Shift would take all four.
        QTest::keyClick(box, Qt::Key_Right, Qt::ShiftModifier);
        EXPECT_EQ(box->SelStart(), 2);
        EXPECT_EQ(box->SelLength(), 1);
        select(box, 6, 0);
        QTest::keyClick(box, Qt::Key_Left, Qt::ControlModifier);
        // Where the caret lands is up to the box; what counts is that no placeholder gets
        // selected.
        EXPECT_EQ(box->SelLength(), 0);
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

TEST_F(IndexEditorTest, DeleteAndBackspaceRemoveASelectedPlaceholder) {
    run([](QWidget& w) {
        TextBox* box = editBox(w);
        for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
            box->setText(u"ab@1v@cd");
            select(box, 2, 0);
            // This first key selects the four characters of the placeholder, so the next key
            // removes them together, and the preview follows.
            QTest::keyClick(box, Qt::Key_Right);
            QTest::keyClick(box, key);
            EXPECT_EQ(toUtf8(box->Text()), "abcd");
            EXPECT_EQ(toUtf8(previewOf(w)), "abcd");
        }
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

TEST_F(IndexEditorTest, OkHandsBackTextAndNamesEveryOtherCloseLeavesThem) {
    enum class Close { Ok, Cancel, Escape, CloseBox };
    // Shows how names become rows: "A;;B" gives three with an empty one in the middle, "A;" gives
    // two, and the number 42 gives one. Null and an empty Variant give no rows, and both come back
    // from OK as an empty string.
    const struct {
        Variant in;
        size_t rows;
        const char* out;
    } lists[] = {{Variant::null(), 0, ""},
                 {Variant(u"A;;B"), 3, "A;;B"},
                 {Variant(u"A;"), 2, "A;"},
                 {Variant(int32_t{42}), 1, "42"},
                 {Variant(), 0, ""}};
    for (const auto& list : lists) {
        for (Close how : {Close::Ok, Close::Cancel, Close::Escape, Close::CloseBox}) {
            SCOPED_TRACE(std::string(list.out) + " close " + std::to_string(int(how)));
            // Set again for each run, because a run that ends with OK changes both variables.
            std::u16string text = u"T @1d@";
            Variant params = list.in;
            const bool ok = run(text, params, [&](QWidget& w) {
                EXPECT_EQ(child<ListView>(w, "lvwItems")->ItemCount(), int(list.rows));
                // Appends one character so that every way of closing has an edit to hand back or
                // to drop.
                QTest::keyClick(editBox(w), Qt::Key_End);
                QTest::keyClicks(editBox(w), "!");
                switch (how) {
                case Close::Ok:
                    click(child<CommandButton>(w, "cmdOk"));
                    break;
                case Close::Cancel:
                    click(child<CommandButton>(w, "cmdCancel"));
                    break;
                case Close::Escape:
                    QTest::keyClick(editBox(w), Qt::Key_Escape);
                    break;
                case Close::CloseBox:
                    // Closes the window itself, without a key or button, and has to count as a
                    // cancel.
                    w.close();
                    break;
                }
            });
            EXPECT_EQ(ok, how == Close::Ok);
            if (ok) {
                EXPECT_EQ(toUtf8(text), "T @1d@!");
                // After OK the names are a string whatever type went in, so Null and 42 change
                // their type here.
                ASSERT_TRUE(params.isString());
                EXPECT_EQ(toUtf8(params.asString()), list.out);
            } else {
                EXPECT_EQ(toUtf8(text), "T @1d@");
                // Compares the whole Variant, so a cancelled run must keep the type as well as the
                // value.
                EXPECT_EQ(params, list.in);
            }
        }
    }
}

TEST_F(IndexEditorTest, TextsLongerThan255AreCutOnlyInTheDialog) {
    const std::u16string whole(300, u'a');
    // OK and Cancel get the same 300 characters, so the two results can be told apart by their
    // length.
    for (bool ok : {true, false}) {
        std::u16string text = whole;
        Variant params = Variant::null();
        run(text, params, [ok](QWidget& w) {
            EXPECT_EQ(editBox(w)->Text().size(), 255u);
            QTest::keyClick(editBox(w), Qt::Key_End);
            QTest::keyClicks(editBox(w), "b"); // typing stops at the limit
            EXPECT_EQ(editBox(w)->Text().size(), 255u);
            click(child<CommandButton>(w, ok ? "cmdOk" : "cmdCancel"));
        });
        // After OK the caller gets the 255 characters the box held; after Cancel all 300 are still
        // there.
        EXPECT_EQ(text, ok ? whole.substr(0, 255) : whole);
    }
}

TEST_F(IndexEditorTest, ParamNamesThatCannotBeReadFailBeforeTheDialogShows) {
    // An array is not accepted as names at all. The second value is a string of 32767 semicolons,
    // which splits into 32768 names, one more than a signed 16-bit number can count.
    const struct {
        Variant names;
        HRESULT hresult;
    } cases[] = {
        {Variant(Variant::Array{Variant(u"A")}), hr::CTL_E_TYPEMISMATCH},
        {Variant(std::u16string(32767, u';')), hr::CTL_E_OVERFLOW},
    };
    for (const auto& c : cases) {
        std::u16string text = u"keep";
        Variant params = c.names;
        int32_t lcid = 0;
        int32_t authorization = 0;
        FontPtr font;
        try {
            // No step is scheduled, as the call must fail before the dialog is shown; a dialog
            // that did open would have nothing here to close it.
            m_form.ShowDialog(text, params, lcid, font, authorization);
            ADD_FAILURE() << "no failure";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.hresult(), c.hresult);
        }
        // A failed call must leave both variables as they were and must not leave the form loaded,
        // or the next call would start from a half-built dialog.
        EXPECT_EQ(toUtf8(text), "keep");
        EXPECT_EQ(params, c.names);
        EXPECT_FALSE(m_form.isLoaded());
    }
}

TEST_F(IndexEditorTest, LargeCallerFontReLaysTheDialogWithNothingCut) {
    std::u16string text = u"Level @1v5.2@ m";
    Variant params = Variant(u"Tank1.Level;Tank1.Temp");
    const FontPtr font = StdFont::create(u"DejaVu Sans", 20);
    // Keeps the pointer as it was passed, to show at the end that ShowDialog did not put another
    // font into the caller's variable.
    const FontPtr same = font;
    FontPtr passed = font;
    run(
        text, params,
        [](QWidget& w) {
            auto* box = editBox(w);
            auto* previewLabel = child<Label>(w, "lblPreviewLabel");
            auto* preview = child<Label>(w, "lblPreview");
            auto* format = child<forms::Frame>(w, "fraFormat");
            auto* parameter = child<forms::Frame>(w, "fraParameter");
            auto* outer = child<forms::Frame>(w, "fraEditIndextext");
            auto* ok = child<CommandButton>(w, "cmdOk");
            EXPECT_EQ(box->font().pointSizeF(), 20);
            EXPECT_EQ(preview->font().pointSizeF(), 20);
            // h is the least height for one line in the new font, and the box is expected to hold
            // two of these less 60 twips.
            const float h = forms::twipsY(box->minimumHeightPixels());
            // One pixel of tolerance, since positions are rounded to whole pixels and the sums
            // below are not.
            const float px = forms::twipsPerPixelY();
            EXPECT_NEAR(box->Height(), 2 * h - 60, px);
            EXPECT_NEAR(preview->Height(), box->Height(), px);
            // From here each control is measured from the one above it, with gaps of 60, 45, 90
            // and 120 twips. An error in one height would therefore move everything below, down to
            // the buttons and the window's own height.
            EXPECT_NEAR(previewLabel->Top(), box->Top() + box->Height() + 60, px);
            EXPECT_NEAR(preview->Top(), previewLabel->Top() + previewLabel->Height() + 45, px);
            EXPECT_NEAR(format->Top(), preview->Top() + preview->Height() + 90, px);
            // The two frames stand side by side and have to move down together.
            EXPECT_EQ(parameter->Top(), format->Top());
            EXPECT_NEAR(outer->Height(), format->Top() + format->Height() + 120, px);
            EXPECT_NEAR(ok->Top(), outer->Height() + 120, px);
            EXPECT_NEAR(forms::twipsY(w.height()), ok->Top() + ok->Height() + 120, px);
            for (const char* name : {"cmdCancel", "cmdHelp"})
                EXPECT_EQ(child<CommandButton>(w, name)->Top(), ok->Top());
            // No control reaches out of its container.
            for (QWidget* c : w.findChildren<QWidget*>()) {
                // Leaves out unnamed widgets, such as the inner parts of Qt's own controls, and
                // those that would stay hidden even with the dialog shown.
                if (c->objectName().isEmpty() || !c->isVisibleTo(&w) || !c->parentWidget())
                    continue;
                // geometry is relative to the parent, so it can be compared with the parent's rect
                // without mapping.
                EXPECT_TRUE(c->parentWidget()->rect().contains(c->geometry()))
                    << c->objectName().toStdString();
            }
            click(child<CommandButton>(w, "cmdCancel"));
        },
        passed);
    EXPECT_EQ(passed, same);
}

TEST_F(IndexEditorTest, HelpTopics) {
    std::vector<int32_t> ids;
    // The handler stands in for the help viewer and notes each topic. It refers to the local ids,
    // so the previous handler must be put back before the test ends.
    const auto previous = forms::setHelpHandler([&](const std::u16string& file, int32_t id) {
        EXPECT_EQ(toUtf8(file), "Indextextsystem.chm");
        ids.push_back(id);
    });
    run([&](QWidget& w) {
        auto* add = child<CommandButton>(w, "cmdAddItem");
        add->setFocus();
        // The button with the focus has a topic of its own, so F1 gives 20055 and not the dialog's
        // 10014.
        QTest::keyClick(add, Qt::Key_F1);
        for (const char* name : {"cmdAddItem", "cmdDeleteItem", "cmdBrowseIndex"})
            EXPECT_EQ(forms::helpContextIdFor(child<CommandButton>(w, name)), 20055) << name;
        for (int index : {0, 2})
            EXPECT_EQ(forms::helpContextIdFor(child<CommandButton>(w, "cmdMove", index)), 20055);
        for (const char* name : {"lvwItems", "txtIndex", "lblPreview"})
            EXPECT_EQ(forms::helpContextIdFor(w.findChild<QWidget*>(name)), 10014) << name;
        // Expected to add 10014, the topic of the dialog, as the second entry.
        click(child<CommandButton>(w, "cmdHelp"));
        // Cancel is clicked from the event loop and not right here, so a help key that the button
        // has put in the queue can be handled before the dialog closes.
        QTimer::singleShot(0, &w, [&w] { click(child<CommandButton>(w, "cmdCancel")); });
    });
    forms::setHelpHandler(previous);
    // Two topics in this order: F1 on cmdAddItem, then the Help button. The calls of
    // helpContextIdFor only look ids up and open nothing.
    EXPECT_EQ(ids, (std::vector<int32_t>{20055, 10014}));
}

TEST_F(IndexEditorTest, LoadSelectsOptionZeroWithItsInputs) {
    run([](QWidget& w) {
        // Option 0 works with the digit boxes, so these start enabled, while the index box and its
        // browse button start switched off and grey.
        EXPECT_TRUE(child<OptionButton>(w, "optFormatString", 0)->Value());
        EXPECT_TRUE(child<TextBox>(w, "txtVorkomma")->isEnabled());
        EXPECT_FALSE(child<TextBox>(w, "txtIndex")->isEnabled());
        EXPECT_EQ(child<TextBox>(w, "txtIndex")->BackColor(), forms::kButtonFace);
        EXPECT_FALSE(child<CommandButton>(w, "cmdBrowseIndex")->isEnabled());
        // No row is selected after loading, so there is nothing to delete yet.
        for (const char* name : {"cmdDeleteItem"})
            EXPECT_FALSE(child<CommandButton>(w, name)->isEnabled());
        auto* upper = w.findChild<forms::UpDown*>("updVorkomma");
        auto* lower = w.findChild<forms::UpDown*>("updNachkomma");
        ASSERT_TRUE(upper && lower);
        // The pixel positions hold at 15 twips per pixel only: 1935 / 15 = 129 and 4095 / 15 =
        // 273. On other scales the check is left out.
        if (forms::twipsPerPixelX() == 15 && forms::twipsPerPixelY() == 15) {
            EXPECT_EQ(upper->geometry(), QRect(129, 16, 19, 19));
            EXPECT_EQ(lower->geometry(), QRect(273, 16, 19, 19));
        }
        EXPECT_EQ(toUtf8(w.windowTitle().toStdU16String()), "Indextext bearbeiten");
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

namespace {

OptionButton* option(QWidget& w, int index) {
    return child<OptionButton>(w, "optFormatString", index);
}

} // namespace

TEST_F(IndexEditorTest, OptionsSwitchTheBuilderInputs) {
    run([](QWidget& w) {
        auto* vorkomma = child<TextBox>(w, "txtVorkomma");
        auto* nachkomma = child<TextBox>(w, "txtNachkomma");
        auto* index = child<TextBox>(w, "txtIndex");
        auto* list = child<ListView>(w, "lvwItems");
        auto* browse = child<CommandButton>(w, "cmdBrowseIndex");
        auto* label = child<Label>(w, "lblIndex");
        const auto colour = [](bool on) {
            return on ? forms::kWindowBackground : forms::kButtonFace;
        };
        // The order of the rows matters, as they run in one dialog. Options that do not use the
        // index box leave its caption and tip as they were: 5 comes after 8 and is expected to
        // show the date and time caption still, while 1 and 3 show the one from loading.
        const struct {
            int k;
            bool vor, nach, lead, items, idx;
            const char* caption;
            const char* tip;
        } rows[] = {
            {1, true, true, true, true, false, "Inde&xtext", "Indextext suchen"},
            {3, true, false, true, true, false, "Inde&xtext", "Indextext suchen"},
            {7, false, false, false, true, true, "Inde&xgruppe", "Indexgruppe suchen"},
            {6, false, false, false, false, true, "Inde&xtext", "Indextext suchen"},
            {9, false, false, false, true, true, "Dat&ums-/Zeitformat (System)",
             "Datums-/Zeitformat auswählen"},
            {8, false, false, false, false, true, "Dat&ums-/Zeitformat (System)",
             "Datums-/Zeitformat auswählen"},
            {5, true, false, true, true, false, "Dat&ums-/Zeitformat (System)",
             "Datums-/Zeitformat auswählen"},
        };
        for (const auto& r : rows) {
            SCOPED_TRACE(r.k);
            // Gives the box something to lose, so that the check for an empty box below proves
            // that choosing an option clears it.
            index->setText(u"left over");
            click(option(w, r.k));
            // Stops when the click did not arrive, since all later checks would then describe the
            // previous option.
            ASSERT_TRUE(option(w, r.k)->Value());
            EXPECT_EQ(vorkomma->isEnabled(), r.vor);
            // The colour has to change along with the enabled state, so both are compared for each
            // box.
            EXPECT_EQ(vorkomma->BackColor(), colour(r.vor));
            EXPECT_EQ(nachkomma->isEnabled(), r.nach);
            EXPECT_EQ(nachkomma->BackColor(), colour(r.nach));
            EXPECT_EQ(child<CheckBox>(w, "chkLeading0")->isEnabled(), r.lead);
            EXPECT_EQ(list->isEnabled(), r.items);
            EXPECT_EQ(list->BackColor(), colour(r.items));
            EXPECT_EQ(child<CommandButton>(w, "cmdAddItem")->isEnabled(), r.items);
            EXPECT_EQ(index->isEnabled(), r.idx);
            EXPECT_EQ(index->BackColor(), colour(r.idx));
            EXPECT_EQ(browse->isEnabled(), r.idx);
            EXPECT_TRUE(index->Text().empty());
            EXPECT_EQ(toUtf8(label->Caption()), r.caption);
            EXPECT_EQ(toUtf8(browse->ToolTipText()), r.tip);
        }
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

TEST_F(IndexEditorTest, InsertBuildsEveryKindOfPlaceholder) {
    // A placeholder is put together from row, letter, digits or index text. Row 3 with 4 and 2
    // digits gives @3v4.2@. Option 2 does not use the 5 in txtNachkomma and gives @1h8@, and
    // option 6 writes @iMotor@ without a row number although a row was given.
    const struct {
        int k;
        int row; // 0: none selected
        const char16_t *vorkomma, *nachkomma;
        int leading;
        const char16_t* index;
        const char* expected;
    } cases[] = {
        {0, 3, u"4", u"2", 1, u"", "@3v4.2@"},     {1, 1, u"", u"3", 0, u"", "@1r.3@"},
        {2, 1, u"8", u"5", 1, u"", "@1h8@"},       {5, 2, u"", u"", 0, u"", "@2s@"},
        {6, 2, u"", u"", 0, u"Motor", "@iMotor@"}, {7, 2, u"", u"", 0, u"States", "@2gStates@"},
        {8, 0, u"", u"", 0, u"hh:nn", "@ahh:nn@"}, {9, 1, u"", u"", 0, u"hh:nn", "@1ahh:nn@"},
        {4, 1, u"", u"", 1, u"", "@1b@"},          {3, 3, u"0x", u"", 0, u"", "@3o0x@"},
    };
    run([&](QWidget& w) {
        auto* box = editBox(w);
        auto* list = child<ListView>(w, "lvwItems");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.expected);
            box->setText(u"");
            // The option comes before the inputs, because choosing one empties txtIndex.
            click(option(w, c.k));
            child<TextBox>(w, "txtVorkomma")->setText(c.vorkomma);
            // Some options switch this box off, but text set by code still gets in, which shows
            // that a disabled input is left out of the result.
            child<TextBox>(w, "txtNachkomma")->setText(c.nachkomma);
            child<CheckBox>(w, "chkLeading0")->setValue(c.leading);
            child<TextBox>(w, "txtIndex")->setText(c.index);
            // A row of 0 makes no click here, so a row chosen in an earlier case can still be
            // selected; option 8 writes no row number either way.
            if (c.row)
                clickRow(*list, c.row);
            click(child<CommandButton>(w, "cmdInsert"));
            EXPECT_EQ(toUtf8(box->Text()), c.expected);
            // The box was empty, so the caret behind the new placeholder is at the end of the
            // text.
            EXPECT_EQ(box->SelStart(), int(box->Text().size()));
            if (std::string(c.expected) == "@1r.3@") {
                // With no digits given before the point, the preview shows four blanks and a 0,
                // five places, and then the three decimals.
                EXPECT_EQ(toUtf8(previewOf(w)), "    0.000");
            }
        }
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

TEST_F(IndexEditorTest, InsertStandsAtTheCaretAndKeepsTheSelection) {
    // In the last case "abc" is selected in "xabcx". The placeholder goes in at 1, in front of the
    // selection and not in its place, and the caret ends at 1 + 4 = 5.
    const struct {
        const char16_t* text;
        int start, length;
        const char* expected;
        int caret;
    } cases[] = {
        {u"abc", 0, 0, "@1d@abc", 4},
        {u"abc", 3, 0, "abc@1d@", 7},
        {u"xabcx", 1, 3, "x@1d@abcx", 5},
    };
    run([&](QWidget& w) {
        auto* box = editBox(w);
        // One click serves all cases, since inserting leaves the selected row as it is.
        clickRow(*child<ListView>(w, "lvwItems"), 1);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.expected);
            box->setText(c.text);
            select(box, c.start, c.length);
            click(child<CommandButton>(w, "cmdInsert"));
            EXPECT_EQ(toUtf8(box->Text()), c.expected);
            EXPECT_EQ(box->SelStart(), c.caret);
            EXPECT_EQ(box->SelLength(), 0);
            // The dialog has to show the same as the public Preview function makes of this text.
            EXPECT_EQ(toUtf8(previewOf(w)), toUtf8(Preview(box->Text())));
        }
        // The box keeps its first 255 characters.
        box->setText(std::u16string(253, u'a'));
        // 253 characters and the four of @1d@ would make 257, so only "@1" fits and the caret
        // stops at 255.
        select(box, 253, 0);
        click(child<CommandButton>(w, "cmdInsert"));
        EXPECT_EQ(toUtf8(box->Text().substr(250)), "aaa@1");
        EXPECT_EQ(box->SelStart(), 255);
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

TEST_F(IndexEditorTest, MissingInputsAreNamedAndFocused) {
    struct Case {
        int k;
        bool row;
        const char* german;
        const char* english;
        const char* focus;
    };
    // Option 0 needs a row, options 8 and 6 need an index text, and option 9 needs both. With both
    // missing, option 9 asks for the row first; with a row chosen, it goes on to the index text.
    const Case cases[] = {
        {0, false, "Es ist kein Item zum Einfügen ausgewählt!",
         "There is no Item selected for insertion!", "lvwItems"},
        {8, false, "Es ist kein Indextext zum Einfügen angegeben!",
         "There is no Index Text given for insertion!", "txtIndex"},
        {6, true, "Es ist kein Indextext zum Einfügen angegeben!",
         "There is no Index Text given for insertion!", "txtIndex"},
        {9, false, "Es ist kein Item zum Einfügen ausgewählt!",
         "There is no Item selected for insertion!", "lvwItems"},
        {9, true, "Es ist keinw Indexgruppe zum Einfügen angegeben!",
         "There is no Index Group given for insertion!", "txtIndex"},
    };
    for (int lcid : {1031, 1033}) {
        // Switches the language for this pass. The texts are loaded again right after it, as those
        // from SetUp belong to 1031.
        krstest::ScopedRegistry language(krstest::ScopedRegistry::lcidFile(lcid));
        resources::InitResources();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(lcid) + " option " + std::to_string(c.k));
            std::u16string message;
            // A form of its own for each case, so no option, row or text from the case before can
            // supply the missing input.
            FEditIndextext form;
            whenModal("FEditIndextext", [&](QWidget& w) {
                auto* box = editBox(w);
                click(option(w, c.k));
                if (c.row)
                    clickRow(*child<ListView>(w, "lvwItems"), 2);
                box->setFocus();
                // Selects "bc", to show below that a refused insert changes the selection but not
                // the text.
                select(box, 1, 2);
                // Scheduled before the click, which does not come back until the message box has
                // been answered.
                answerMessage(message);
                click(child<CommandButton>(w, "cmdInsert"));
                // The focus goes to the control whose input is missing, so the user can supply it
                // at once.
                EXPECT_EQ(QApplication::focusWidget(), w.findChild<QWidget*>(c.focus));
                // Nothing inserted; the selection collapses to its start.
                EXPECT_EQ(toUtf8(box->Text()), "abc");
                EXPECT_EQ(box->SelStart(), 1);
                EXPECT_EQ(box->SelLength(), 0);
                click(child<CommandButton>(w, "cmdCancel"));
            });
            std::u16string text = u"abc";
            Variant params = Variant(u"x;y");
            int32_t lcidArg = lcid;
            int32_t authorization = 0;
            FontPtr font;
            form.ShowDialog(text, params, lcidArg, font, authorization);
            // Compared after the dialog has closed; if no message came up, the string is still
            // empty and the test fails here.
            EXPECT_EQ(toUtf8(message), lcid == 1031 ? c.german : c.english);
        }
    }
}

TEST_F(IndexEditorTest, DigitBoxesDropALoneZeroAndTheirUpDownsWriteWhileDisabled) {
    run([](QWidget& w) {
        auto* vorkomma = child<TextBox>(w, "txtVorkomma");
        auto* nachkomma = child<TextBox>(w, "txtNachkomma");
        // A single 0 disappears as soon as it is typed, whereas "00" below stays, so only a text
        // of exactly one zero is dropped.
        QTest::keyClicks(vorkomma, "0");
        EXPECT_TRUE(vorkomma->Text().empty());
        vorkomma->setText(u"00");
        EXPECT_EQ(toUtf8(vorkomma->Text()), "00");
        vorkomma->setText(u"");
        QTest::keyClicks(vorkomma, "12");
        EXPECT_EQ(toUtf8(vorkomma->Text()), "12");

        click(option(w, 2)); // switches the fractional digits off
        ASSERT_FALSE(nachkomma->isEnabled());
        auto* updown = w.findChild<forms::UpDown*>("updNachkomma");
        ASSERT_TRUE(updown);
        auto* up = updown->findChild<QAbstractButton*>("up");
        auto* down = updown->findChild<QAbstractButton*>("down");
        // The box is disabled now, yet two steps up from empty must write 2 into it.
        click(up);
        click(up);
        EXPECT_EQ(toUtf8(nachkomma->Text()), "2");
        click(down);
        click(down);
        EXPECT_TRUE(nachkomma->Text().empty()); // stepping down to 0 empties the box
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

TEST_F(IndexEditorTest, ParameterListButtonsFollowTheSelectedRow) {
    std::u16string text = u"@2d@ @3d@";
    Variant params = Variant(u"x;y;z");
    const bool ok = run(text, params, [](QWidget& w) {
        auto& list = *child<ListView>(w, "lvwItems");
        auto* remove = child<CommandButton>(w, "cmdDeleteItem");
        auto* up = child<CommandButton>(w, "cmdMove", 0);
        auto* down = child<CommandButton>(w, "cmdMove", 2);
        // Reads the three buttons together, in the order delete, up, down.
        const auto states = [&] {
            return std::vector<bool>{remove->isEnabled(), up->isEnabled(), down->isEnabled()};
        };
        using S = std::vector<bool>;
        EXPECT_EQ(states(), (S{false, false, false}));
        // The first row cannot go up, so the middle value is false; for the last row below it is
        // the down button.
        clickRow(list, 1);
        EXPECT_EQ(states(), (S{true, false, true}));
        clickRow(list, 3);
        EXPECT_EQ(states(), (S{true, true, false}));
        // Row 3 trades places with row 2, and the selection goes along, so a second click would
        // move the same name again.
        click(up);
        EXPECT_EQ(names(list), (std::vector<std::u16string>{u"x", u"z", u"y"}));
        EXPECT_EQ(list.SelectedIndex(), 2);
        EXPECT_EQ(states(), (S{true, true, true}));
        click(down);
        EXPECT_EQ(names(list), (std::vector<std::u16string>{u"x", u"y", u"z"}));
        EXPECT_EQ(list.SelectedIndex(), 3);
        EXPECT_EQ(states(), (S{true, true, false}));
        clickRow(list, 2);
        // Deleting leaves no row selected, so all three buttons go off and a second click cannot
        // delete another name by accident.
        click(remove);
        EXPECT_EQ(names(list), (std::vector<std::u16string>{u"x", u"z"}));
        EXPECT_EQ(states(), (S{false, false, false}));
        // The switched-off list keeps its buttons working.
        clickRow(list, 2);
        // Option 6 uses no row and switches the list off, but the row selected before still counts
        // for the buttons.
        click(option(w, 6));
        EXPECT_FALSE(list.isEnabled());
        EXPECT_TRUE(up->isEnabled());
        click(up);
        EXPECT_EQ(names(list), (std::vector<std::u16string>{u"z", u"x"}));
        // Moving names does not renumber the placeholders in the text: @2d@ keeps its number even
        // though another name now stands in that row.
        EXPECT_EQ(toUtf8(editBox(w)->Text()), "@2d@ @3d@");
        click(child<CommandButton>(w, "cmdOk"));
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(toUtf8(text), "@2d@ @3d@");
    // The names come back in the order of the rows as last shown, with the deleted one left out.
    EXPECT_EQ(toUtf8(params.toString()), "z;x");
}

TEST_F(IndexEditorTest, AddAppendsWhatTheItemPickerReturns) {
    std::vector<std::pair<std::u16string, int32_t>> calls;
    // One answer for each click. The empty one stands for a picker closed with Cancel.
    std::vector<std::u16string> answers{u"Tank2.Level", u"x", u""};
    // Replaces the picker window, so each click gets its answer at once. The lambda refers to the
    // local vectors, which outlive the run below.
    m_form.setItemPicker([&](std::u16string init, int32_t type) {
        calls.emplace_back(init, type);
        std::u16string answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    });
    std::u16string text;
    Variant params = Variant(u"x;y;z");
    run(text, params, [](QWidget& w) {
        auto& list = *child<ListView>(w, "lvwItems");
        clickRow(list, 1);
        for (int i = 0; i < 3; ++i)
            click(child<CommandButton>(w, "cmdAddItem"));
        // The names are added at the end and not after the selected row 1, and "x" goes in a
        // second time. The empty answer adds nothing.
        EXPECT_EQ(names(list),
                  (std::vector<std::u16string>{u"x", u"y", u"z", u"Tank2.Level", u"x"}));
        // Row 1 stays selected, and its up button stays off, although rows were added.
        EXPECT_EQ(list.SelectedIndex(), 1);
        EXPECT_FALSE(child<CommandButton>(w, "cmdMove", 0)->isEnabled());
        click(child<CommandButton>(w, "cmdOk"));
    });
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& [init, type] : calls) {
        // The picker starts with an empty choice each time and does not get the selected name.
        EXPECT_TRUE(init.empty());
        EXPECT_EQ(type, 256);
    }
    EXPECT_EQ(toUtf8(params.toString()), "x;y;z;Tank2.Level;x");
}

// Chooses `name` in the picker window `picker` that the next step opens (empty: Cancel).
void chooseInPicker(const char* picker, std::u16string name) {
    // The name is captured by value, because the step runs after this function has returned.
    whenModal(picker, [name](QWidget& w) {
        if (name.empty()) {
            click(child<CommandButton>(w, "cmdCancel"));
            return;
        }
        krstest::doubleClickRow(*child<QTableView>(w, "lvwItems"), name);
    });
}

TEST_F(IndexEditorTest, AddThroughTheItemPickerAppendsEvenADuplicateAndNothingOnCancel) {
    std::u16string text = u"@4v@";
    Variant params = Variant(u"x;y;z");
    EXPECT_TRUE(run(text, params, [](QWidget& w) {
        auto* add = child<CommandButton>(w, "cmdAddItem");
        for (const char16_t* chosen : {u"Tank1.Level", u"Tank1.Level", u""}) {
            // Scheduled before each click, as the click opens the picker and waits in it. No
            // replacement is set with setItemPicker here, so the picker window itself opens.
            chooseInPicker("FItemSelect", chosen);
            click(add);
        }
        click(child<CommandButton>(w, "cmdOk"));
    }));
    // The name chosen twice appears twice, and the cancelled third try leaves no empty entry at
    // the end.
    EXPECT_EQ(params, Variant(u"x;y;z;Tank1.Level;Tank1.Level"));
    EXPECT_EQ(text, u"@4v@");
}

TEST_F(IndexEditorTest, BrowseForAnIndexGroupOpensTheGroupPicker) {
    run([](QWidget& w) {
        click(option(w, 7));
        QString caption;
        // Capturing the local caption by reference works because the click below does not return
        // before the picker has closed.
        whenModal("FIndextextSelect", [&caption](QWidget& picker) {
            caption = picker.windowTitle();
            krstest::doubleClickRow(*child<QTableView>(picker, "lvwIndextexts"), u"Valves");
        });
        click(child<CommandButton>(w, "cmdBrowseIndex"));
        EXPECT_EQ(toUtf8(child<TextBox>(w, "txtIndex")->Text()), "Valves");
        // The caption is only checked for being there, as its wording depends on the language.
        EXPECT_FALSE(caption.isEmpty());
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

TEST_F(IndexEditorTest, BrowseAsksTheIndexTextPickerForTextsOrGroups) {
    std::vector<std::pair<std::u16string, int32_t>> calls;
    // The picker returns whatever this holds at the moment of the click, so the step sets it
    // before each browse.
    std::u16string answer;
    m_form.setIndextextPicker([&](std::u16string init, int32_t type) {
        calls.emplace_back(init, type);
        return answer;
    });
    run([&](QWidget& w) {
        auto* index = child<TextBox>(w, "txtIndex");
        auto* browse = child<CommandButton>(w, "cmdBrowseIndex");
        click(option(w, 7));
        index->setText(u"Sta");
        answer = u"States";
        click(browse);
        EXPECT_EQ(toUtf8(index->Text()), "States");
        answer = u"";
        // An empty answer keeps the text in the box instead of clearing it.
        click(browse); // cancelled
        EXPECT_EQ(toUtf8(index->Text()), "States");
        // Changing the option empties the box, which is why the third call below starts with an
        // empty text.
        click(option(w, 6));
        answer = u"Motor";
        click(browse);
        EXPECT_EQ(toUtf8(index->Text()), "Motor");
        click(child<CommandButton>(w, "cmdCancel"));
    });
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(toUtf8(calls[0].first), "Sta");
    // 16 asks for index groups, as with option 7, and 256 for index texts, as with option 6.
    EXPECT_EQ(calls[0].second, 16);
    EXPECT_EQ(toUtf8(calls[1].first), "States");
    EXPECT_EQ(calls[2].first, u"");
    EXPECT_EQ(calls[2].second, 256);
}

TEST_F(IndexEditorTest, BrowseOpensTheDateTimeEditorOnTheField) {
    std::u16string text = u"abc";
    Variant params = Variant(u"x");
    run(text, params, [](QWidget& w) {
        auto* index = child<TextBox>(w, "txtIndex");
        auto* box = editBox(w);
        click(option(w, 8));
        index->setText(u"hh:nn");
        // Puts the caret behind a, to see below what becomes of it when the second dialog closes.
        box->setSelStart(1);
        // Both passes add ":ss" in the second dialog. The first takes it over with OK, the second
        // drops it with Cancel, so the field reads hh:nn:ss after each.
        for (bool ok : {true, false}) {
            std::u16string seen;
            whenModal("FEditDateTimeText", [&](QWidget& dt) {
                auto* pattern = child<TextBox>(dt, "txtDateTimeText");
                seen = pattern->Text();
                QTest::keyClick(pattern, Qt::Key_End);
                QTest::keyClicks(pattern, ":ss");
                click(child<CommandButton>(dt, ok ? "cmdOk" : "cmdCancel"));
            });
            click(child<CommandButton>(w, "cmdBrowseIndex"));
            // The second pass must open on the result of the first, which shows that the editor
            // passes on the field's present text.
            EXPECT_EQ(toUtf8(seen), ok ? "hh:nn" : "hh:nn:ss");
            EXPECT_EQ(toUtf8(index->Text()), "hh:nn:ss");
            // The editor is active again: the selection runs from the caret to the end.
            EXPECT_EQ(QApplication::activeWindow(), &w);
            EXPECT_EQ(box->SelStart(), 1);
            // From position 1 to the end of "abc" are two characters.
            EXPECT_EQ(box->SelLength(), 2);
        }
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

TEST_F(IndexEditorTest, TabOrderAndAccessKeysFollowTheDesign) {
    run([](QWidget& w) {
        std::vector<std::string> order;
        // Eleven stops and one more, so the last entry shows that the order closes its circle at
        // the edit box.
        for (int i = 0; i < 12; ++i) {
            QWidget* focused = QApplication::focusWidget();
            // Members of a control array carry an Index property and are listed with it, such as
            // optFormatString(0); for other controls the value is invalid and the name stands
            // alone.
            const QVariant index = focused->property("Index");
            order.push_back(focused->objectName().toStdString() +
                            (index.isValid() ? "(" + std::to_string(index.toInt()) + ")" : ""));
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        // Switched-off controls are skipped; the option buttons take one stop.
        EXPECT_EQ(order, (std::vector<std::string>{
                             "txtEditIndextext", "txtVorkomma", "txtNachkomma", "chkLeading0",
                             "cmdAddItem", "lvwItems", "optFormatString(0)", "cmdInsert", "cmdOk",
                             "cmdCancel", "cmdHelp", "txtEditIndextext"}));
        // The list's caption is last in the tab order and still names the list.
        EXPECT_EQ(child<Label>(w, "lblParamList")->buddy(), w.findChild<QWidget*>("lvwItems"));
        // The access key belongs to a label, which cannot take the focus itself and passes it on
        // to its box.
        QTest::keyClick(&w, Qt::Key_V, Qt::AltModifier); // "&Vorkommastellen"
        EXPECT_EQ(QApplication::focusWidget(), w.findChild<QWidget*>("txtVorkomma"));
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

TEST_F(IndexEditorTest, EveryFocusableControlIsAnnouncedByName) {
    run([](QWidget& w) {
        // The helper returns the names of the controls it objects to, so comparing with an empty
        // list prints them when the test fails.
        EXPECT_EQ(krstest::unnamedFocusableControls(w), std::vector<std::string>{});
        click(child<CommandButton>(w, "cmdCancel"));
    });
}
