// The three pickers driven offscreen as a user would, over a small project database that the
// test writes: choosing by mouse and keyboard, the filter box, the ways out, the silent data
// type query, and the database left as it was.
#include "Accessibility.h"
#include "Failures.h"
#include "PickerDriver.h"
#include "ProjectDatabaseFixture.h"

#include "core/resources/MResources.h"
#include "dialogs/select/FIndextextSelect.h"
#include "dialogs/select/FItemSelect.h"
#include "dialogs/select/FMultiSelectItems.h"
#include "forms/Application.h"
#include "forms/Controls.h"
#include "forms/Services.h"

#include <KRSCommonDialog/Automation.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace KRSCommonDialog;
using krstest::child;
using krstest::click;
using krstest::clickRow;
using krstest::rowOf;
using krstest::shownNames;
using krstest::whenModal;
using select::FIndextextSelect;
using select::FItemSelect;
using select::FMultiSelectItems;

namespace {

// Records every window that Qt maps on a screen.
class ShownWindows : public QObject {
public:
    // A filter on the application object sees the events of all widgets, so windows need not be
    // known beforehand. The application must exist before an object of this class is made;
    // PickerTest::SetUp sees to that.
    ShownWindows() { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }
    QStringList names;

protected:
    // Show events also reach child widgets and windows marked WA_DontShowOnScreen; both are left
    // out, because only a window that really appears counts. Returning false lets each event go on
    // to its receiver, so recording does not alter what the dialog does.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && widget && widget->isWindow() &&
            !widget->testAttribute(Qt::WA_DontShowOnScreen))
            names << widget->objectName();
        return false;
    }
};

// topLevelWidgets lists hidden windows too, so a form that was merely hidden and not unloaded is
// still found here.
bool formLeftLoaded(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name))
            return true;
    return false;
}

// Common ground of the picker tests: each test gets its own project database, and TearDown checks
// after each one that the database is unchanged and the mouse pointer is back to the default. A
// test that changes either on purpose cannot use this fixture as it stands.
class PickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument 0 keeps a value that the environment already has, so a caller can
        // point the tests at another component folder.
        setenv("KORVANA_COMPONENT_DIR", KRS_COMPONENT_DIR, 0);
        forms::ensureApplication();
        resources::InitResources();
    }
    void TearDown() override {
        EXPECT_TRUE(m_project.unchanged()) << "the project database was written to";
        EXPECT_EQ(forms::ScreenMousePointer(), forms::kDefaultPointer);
    }

    // Arms the step first and then opens the form, since ShowDialog returns only when the dialog
    // has ended. The form is local and destroyed on return, which lets a test ask afterwards
    // whether a window was left behind.
    std::u16string selectItem(std::u16string init, int32_t type,
                              std::function<void(QWidget&)> step) {
        whenModal("FItemSelect", std::move(step));
        FItemSelect form;
        return form.ShowDialog(init, type);
    }

    // As a member it is built before SetUp runs and destroyed after TearDown, so the database is
    // there for every form and for the final check.
    krstest::ProjectDatabaseFixture m_project;
};

using ItemPickerTest = PickerTest;

TEST_F(ItemPickerTest, OkIsDisabledUntilARowIsChosenByMouse) {
    const std::u16string result = selectItem(u"", 256, [](QWidget& w) {
        auto* ok = child<QPushButton>(w, "cmdOk");
        auto* list = child<QTableView>(w, "lvwItems");
        ASSERT_TRUE(child<QWidget>(w, "kri"));
        // All items, none preselected, sorted by name.
        EXPECT_EQ(list->model()->rowCount(), 10);
        // With an empty initial name there is no current row, which is why OK starts out disabled.
        EXPECT_FALSE(list->currentIndex().isValid());
        EXPECT_EQ(krstest::nameAt(*list, 0).toStdString(), "Code.TooWide");
        EXPECT_FALSE(ok->isEnabled());
        QTest::keyClick(&w, Qt::Key_Return); // the disabled default button does nothing
        ASSERT_TRUE(w.isVisible());
        clickRow(*list, u"Pump1.Speed");
        EXPECT_TRUE(ok->isEnabled());
        click(ok);
    });
    EXPECT_EQ(result, u"Pump1.Speed");
    // By now selectItem has destroyed its form, so a window still found under this name would have
    // been leaked.
    EXPECT_FALSE(formLeftLoaded("FItemSelect"));
}

// A preselected item that exists is chosen: OK is enabled, and OK and Enter give that item; a
// name the project lacks selects nothing and leaves OK disabled.
TEST_F(ItemPickerTest, APreselectedItemEnablesOkAsEnterConfirmsIt) {
    // Two separate dialogs, one per way of confirming, must give the same item without a row being
    // touched.
    for (const bool byEnter : {false, true}) {
        SCOPED_TRACE(byEnter ? "Enter" : "OK");
        const std::u16string result = selectItem(u"Tank1.Level", 256, [byEnter](QWidget& w) {
            auto* ok = child<QPushButton>(w, "cmdOk");
            EXPECT_TRUE(ok->isEnabled());
            // The key goes to whichever control has the focus, as a real key press would, and not
            // straight to the button or the window.
            if (byEnter)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            else
                click(ok);
        });
        EXPECT_EQ(result, u"Tank1.Level");
    }
    const std::u16string none = selectItem(u"No.Such", 256, [](QWidget& w) {
        EXPECT_FALSE(child<QTableView>(w, "lvwItems")->currentIndex().isValid());
        EXPECT_FALSE(child<QPushButton>(w, "cmdOk")->isEnabled());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(w.isVisible()) << "Enter confirmed nothing";
        click(child<QPushButton>(w, "cmdCancel"));
    });
    // The unknown initial name is not handed back; the result is empty.
    EXPECT_EQ(none, u"");
}

TEST_F(ItemPickerTest, KeyboardFiltersChoosesAndConfirms) {
    const std::u16string result = selectItem(u"", 256, [](QWidget& w) {
        auto* filter = child<QLineEdit>(w, "txtFilter");
        auto* list = child<QTableView>(w, "lvwItems");
        // The focus starts in the filter box, so a user can type at once without the mouse.
        EXPECT_TRUE(filter->hasFocus());
        // Upper case input finds the mixed case names Pump1.Speed and Pump1.Starts, so the filter
        // ignores case.
        QTest::keyClicks(filter, "PUMP1");
        EXPECT_EQ(shownNames(*list), (QStringList{"Pump1.Speed", "Pump1.Starts"}));
        QTest::keyClick(filter, Qt::Key_Down); // the first row, focus stays in the filter box
        EXPECT_TRUE(child<QPushButton>(w, "cmdOk")->isEnabled());
        // The first Down chose row 0; this one moves to row 1 of the filtered list, Pump1.Starts,
        // which is the name returned in the end.
        QTest::keyClick(filter, Qt::Key_Down);
        EXPECT_EQ(list->currentIndex().row(), 1);
        // Enter in the filter box confirms the current row here, whereas in the multiple item
        // picker it adds the row and keeps the dialog open.
        QTest::keyClick(filter, Qt::Key_Return);
    });
    EXPECT_EQ(result, u"Pump1.Starts");
}

TEST_F(ItemPickerTest, DoubleClickAndEnterInTheListConfirm) {
    EXPECT_EQ(selectItem(u"", 256,
                         [](QWidget& w) {
                             // The double click chooses and confirms in one go, so the step needs
                             // no click on OK.
                             krstest::doubleClickRow(*child<QTableView>(w, "lvwItems"),
                                                     u"Plant.Name");
                         }),
              u"Plant.Name");
    EXPECT_EQ(selectItem(u"Tank1.Alarm", 256,
                         [](QWidget& w) {
                             auto* list = child<QTableView>(w, "lvwItems");
                             // Preselected and reported as chosen: OK agrees with Enter.
                             EXPECT_EQ(krstest::nameAt(*list, list->currentIndex().row()),
                                       "Tank1.Alarm");
                             EXPECT_TRUE(child<QPushButton>(w, "cmdOk")->isEnabled());
                             // The arrow key and Enter are meant for the list itself this time, so
                             // the focus has to leave the filter box first.
                             list->setFocus();
                             // The list is sorted by name, so Up from the preselected Tank1.Alarm
                             // lands on Pump1.Starts. Enter must return that row and not the
                             // initial item.
                             QTest::keyClick(list, Qt::Key_Up);
                             QTest::keyClick(list, Qt::Key_Return);
                         }),
              u"Pump1.Starts");
}

TEST_F(ItemPickerTest, TypeFilterAndFilterBoxNarrowTheList) {
    // An empty expected list stands for the whole project of ten items, not for an empty picker.
    // Type 16 leaves four names, and type 32 shows the same four plus Pump1.Speed and Tank1.Level.
    struct Case {
        int32_t type;
        QStringList expected;
    } const cases[] = {
        {16,
         {"Odd;Name \"q\" 'a' @x \U0001F600", "Pump1.Starts", "Valve1.Position", "Valve1.State"}},
        {32,
         {"Odd;Name \"q\" 'a' @x \U0001F600", "Pump1.Speed", "Pump1.Starts", "Tank1.Level",
          "Valve1.Position", "Valve1.State"}},
        // No known bit: every item; beyond the enum is accepted.
        {3, {}},
        {-1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The result is of no interest here: the step only looks at the list and closes the
        // window.
        selectItem(u"", c.type, [&](QWidget& w) {
            auto* list = child<QTableView>(w, "lvwItems");
            if (c.expected.isEmpty()) {
                EXPECT_EQ(list->model()->rowCount(), 10);
            } else {
                EXPECT_EQ(shownNames(*list), c.expected);
            }
            // The data type is shown as a readable column.
            const int row = rowOf(*list, u"Valve1.Position");
            // rowOf gives a negative number for a name that is not listed, and such a row must not
            // be used to build a model index.
            if (row >= 0) {
                EXPECT_EQ(list->model()->index(row, 1).data().toString().toStdString(),
                          "Integer 16");
            }
            w.close();
        });
    }
    selectItem(u"", 256, [](QWidget& w) {
        auto* filter = child<QLineEdit>(w, "txtFilter");
        auto* list = child<QTableView>(w, "lvwItems");
        QTest::keyClicks(filter, "level"); // the name or the comment
        // The name Tank1.Alarm does not contain the typed word, so it is listed through its
        // comment; Tank1.Level matches by name.
        EXPECT_EQ(shownNames(*list), (QStringList{"Tank1.Alarm", "Tank1.Level"}));
        // keyClicks appends, so the box now reads "levelzzz" and nothing matches.
        QTest::keyClicks(filter, "zzz");
        EXPECT_EQ(list->model()->rowCount(), 0);
        // The label gives the rows shown out of all items of the project, so the second number
        // stays 10 while the first drops to 0.
        EXPECT_EQ(child<QLabel>(w, "lblCount")->text().toStdString(), "0 of 10");
        filter->clear();
        EXPECT_EQ(list->model()->rowCount(), 10);
        w.close();
    });
}

TEST_F(ItemPickerTest, CancelEscAndCloseBoxGiveNothingEvenWithASelection) {
    // The three ways out take different routes: a button click, a key sent to the window and a
    // direct close. Each must end as a cancel.
    const std::function<void(QWidget&)> ways[] = {
        [](QWidget& w) { click(child<QPushButton>(w, "cmdCancel")); },
        [](QWidget& w) { QTest::keyClick(&w, Qt::Key_Escape); },
        [](QWidget& w) { w.close(); },
    };
    for (const auto& leave : ways) {
        // Both a preselected item and a clicked one are at hand when the dialog is left, so the
        // empty result shows that neither leaks out of a cancelled picker.
        const std::u16string result = selectItem(u"Tank1.Level", 256, [&](QWidget& w) {
            clickRow(*child<QTableView>(w, "lvwItems"), u"Pump1.Speed");
            ASSERT_TRUE(child<QPushButton>(w, "cmdOk")->isEnabled());
            leave(w);
        });
        EXPECT_EQ(result, u"");
    }
}

TEST_F(ItemPickerTest, NamesAreShownAndReturnedAsStored) {
    // The name holds a semicolon, which separates items in the multiple item picker's string form,
    // both kinds of quotes, an at sign, and a character beyond U+FFFF that takes two UTF-16 units.
    // It would come back altered if it were split, badly quoted in a query or cut by unit.
    const std::u16string odd = u"Odd;Name \"q\" 'a' @x \U0001F600";
    EXPECT_EQ(selectItem(u"", 256,
                         [&](QWidget& w) {
                             auto* list = child<QTableView>(w, "lvwItems");
                             clickRow(*list, odd);
                             click(child<QPushButton>(w, "cmdOk"));
                         }),
              odd);
    std::u16string name = odd;
    FItemSelect form;
    // The silent query must find the same name through its own lookup; a result of 0 would mean
    // that the item was not found.
    EXPECT_EQ(form.GetSilentItemDataType(name), 3);
    EXPECT_EQ(name, odd);
}

TEST_F(ItemPickerTest, SilentQueryShowsNothingAndUnloads) {
    // An unknown item is no failure: it gives 0 with S_OK. Only the type that is too large fails,
    // and the other fields of a case show which of the two outcomes to expect.
    struct Case {
        std::u16string item;
        int32_t expected;
        HRESULT failure;
    } const cases[] = {
        {u"Tank1.Level", 5, hr::S_OK},
        {u"Offset.Negative", -2, hr::S_OK},
        {u"No.Such.Item", 0, hr::S_OK},
        {u"tank1.level", 0, hr::S_OK}, // names compare exactly
        {u"Code.TooWide", 0, hr::CTL_E_OVERFLOW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.item));
        // Made before the form, so the event filter already runs when the query loads it, and is
        // removed only after the form has been destroyed.
        ShownWindows shown;
        std::u16string item = c.item;
        FItemSelect form;
        int32_t type = 0;
        const auto error = krstest::failureOf([&] { type = form.GetSilentItemDataType(item); });
        EXPECT_HRESULT(error.hresult(), c.failure) << error.description();
        // failureOf reports S_OK when the call threw nothing, and only then has type been
        // assigned. Otherwise the message is checked for the offending value 40000.
        if (error.hresult() == hr::S_OK) {
            EXPECT_EQ(type, c.expected);
        } else {
            EXPECT_NE(error.description().find("40000"), std::string::npos) << error.description();
        }
        EXPECT_EQ(item, c.item);
        EXPECT_TRUE(shown.names.isEmpty()) << shown.names.join(u',').toStdString();
        // The form object is still in scope, so being unloaded is the work of the query itself and
        // not of the destructor.
        EXPECT_FALSE(form.isLoaded());
        EXPECT_FALSE(formLeftLoaded("FItemSelect"));
    }
}

// Help sends F1 to the dialog: the item picker has no topic of its own (the contents), the
// multiple item picker its topic 100011.
TEST_F(ItemPickerTest, HelpSendsF1ToTheDialog) {
    std::vector<int32_t> topics;
    // The handler writes into the local topics vector, so the previous one is kept and put back
    // before the test ends; otherwise a later help call would reach a vector that is gone.
    const auto previous =
        forms::setHelpHandler([&](const std::u16string&, int32_t id) { topics.push_back(id); });
    const auto helpThenClose = [](QWidget& w) {
        click(child<QPushButton>(w, "cmdHelp"));
        // The close waits for a later turn of the event loop, so that the key press caused by the
        // Help button can be handled while the dialog is still open. With w as context, the timer
        // is dropped if the window goes first.
        QTimer::singleShot(0, &w, [&w] { w.close(); });
    };
    selectItem(u"", 256, helpThenClose);
    whenModal("FMultiSelectItems", helpThenClose);
    Variant init, chosen;
    FMultiSelectItems().ShowDialog(init, chosen);
    forms::setHelpHandler(previous);
    // The order follows the two dialogs: 0 for the contents from the item picker, then the topic
    // of the multiple item picker.
    EXPECT_EQ(topics, (std::vector<int32_t>{0, 100011}));
}

using IndextextPickerTest = PickerTest;

// Needs neither a project nor an application, hence no fixture. At most one character is removed:
// "@@x" keeps its second sign, and a lone "@" becomes empty.
TEST(ReferenceMark, OnlyOneLeadingAtSignGoes) {
    struct Case {
        const char16_t* reported;
        const char16_t* expected;
    } const cases[] = {
        {u"@Motor", u"Motor"}, {u"Motor", u"Motor"}, {u"@", u""}, {u"@@x", u"@x"}, {u"", u""}};
    for (const Case& c : cases)
        EXPECT_EQ(select::withoutReferenceMark(c.reported), c.expected) << toUtf8(c.reported);
}

TEST_F(IndextextPickerTest, TitleListAndResultByType) {
    // The type decides the title and which kind of name is listed. With the unknown type 3 the
    // window keeps the title "Form1" and lists nothing, so its pick is empty and the step closes
    // the window. The picks "@x" and "@Group" check that a leading at sign stays part of the
    // returned name.
    struct Case {
        int32_t type;
        const char* title;
        QStringList listed;
        std::u16string pick;
        std::u16string expected;
    } const cases[] = {
        {256, "Select Korvana Index Text", {"@x", "Motor", "PumpMode"}, u"Motor", u"Motor"},
        {256, "Select Korvana Index Text", {"@x", "Motor", "PumpMode"}, u"@x", u"@x"},
        {16, "Select Korvana Index Group", {"@Group", "Valves"}, u"@Group", u"@Group"},
        {64, "Select Korvana Index Prefix", {"PMP", "VLV"}, u"VLV", u"VLV"},
        {3, "Form1", {}, u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // These are fresh copies per case, handed to ShowDialog as variables, so that the checks
        // at the end can tell whether the call changed them.
        std::u16string init = u"Motor";
        int32_t type = c.type;
        whenModal("FIndextextSelect", [&](QWidget& w) {
            EXPECT_EQ(w.windowTitle().toStdString(), c.title);
            auto* list = child<QTableView>(w, "lvwIndextexts");
            ASSERT_TRUE(child<QWidget>(w, "krit"));
            EXPECT_EQ(shownNames(*list), c.listed);
            auto* ok = child<QPushButton>(w, "cmdOk");
            // "Motor" exists as an index text only: there it is preselected and chosen.
            EXPECT_EQ(ok->isEnabled(), c.type == 256);
            // Without a pick there is no row to click and OK is disabled, so closing is the way
            // out and the expected result is empty.
            if (c.pick.empty()) {
                w.close();
                return;
            }
            clickRow(*list, c.pick);
            click(ok);
        });
        FIndextextSelect form;
        EXPECT_EQ(form.ShowDialog(init, type), c.expected);
        // The control works on copies.
        EXPECT_EQ(init, u"Motor");
        EXPECT_EQ(type, c.type);
    }
}

TEST_F(IndextextPickerTest, PreselectsTheInitialTextAndCancelGivesNothing) {
    whenModal("FIndextextSelect", [](QWidget& w) {
        auto* list = child<QTableView>(w, "lvwIndextexts");
        EXPECT_EQ(krstest::nameAt(*list, list->currentIndex().row()), "PumpMode");
        // Moving away from the preselected row before cancelling shows that neither PumpMode nor
        // Motor is returned.
        clickRow(*list, u"Motor");
        click(child<QPushButton>(w, "cmdCancel"));
    });
    EXPECT_EQ(FIndextextSelect().ShowDialog(u"PumpMode", 256), u"");
}

using MultiPickerTest = PickerTest;

// Keeps ShowDialog's result together with both by-reference arguments as they are after the call,
// so a test can check what was written and what was left alone.
struct MultiRun {
    bool result;
    Variant initItems;
    Variant choosedItems;
};

// The arguments are moved into the returned struct before the call, so ShowDialog works directly
// on the fields that the test reads later. The step has to be armed before that, because
// ShowDialog blocks until the dialog ends.
MultiRun selectItems(Variant init, Variant choosed, std::function<void(QWidget&)> step) {
    whenModal("FMultiSelectItems", std::move(step));
    FMultiSelectItems form;
    MultiRun run{false, std::move(init), std::move(choosed)};
    run.result = form.ShowDialog(run.initItems, run.choosedItems);
    return run;
}

TEST_F(MultiPickerTest, OkAtOnceReturnsTheInitialItems) {
    const Variant init(u"Tank1.Level;Pump1.Speed");
    const MultiRun run = selectItems(init, Variant(), [](QWidget& w) {
        ASSERT_TRUE(child<QWidget>(w, "krmi"));
        auto* ok = child<QPushButton>(w, "cmdOk");
        // Unlike the item picker without an initial name, OK is available from the start here,
        // because the initial items already count as chosen.
        EXPECT_TRUE(ok->isEnabled());
        // The chosen items are no longer offered.
        auto* available = child<QTableView>(w, "lvwAvailable");
        // Ten items in the project less the two initial ones leaves eight.
        EXPECT_EQ(available->model()->rowCount(), 8);
        // The pointer is checked while the dialog is still open as well, since TearDown would only
        // see its state afterwards.
        EXPECT_EQ(forms::ScreenMousePointer(), forms::kDefaultPointer);
        click(ok);
    });
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.initItems, init);
    // The initial items came as one string separated by a semicolon, but the chosen ones are
    // returned as an array with one element per name, in the same order.
    EXPECT_EQ(run.choosedItems,
              Variant(Variant::Array{Variant(u"Tank1.Level"), Variant(u"Pump1.Speed")}));
}

TEST_F(MultiPickerTest, CancelLeavesChoosedItemsUntouched) {
    // Here the initial items are given as an array, the other form that the dialog takes besides
    // the separated string.
    const Variant init(Variant::Array{Variant(u"Plant.Name")});
    const Variant before(u"left as it was");
    const MultiRun run = selectItems(init, before, [](QWidget& w) {
        clickRow(*child<QTableView>(w, "lvwAvailable"), u"Tank1.Level");
        // Adding changes only the list inside the dialog; Esc then discards it, and the caller's
        // variable keeps even a value that is no item list.
        click(child<QPushButton>(w, "cmdAdd"));
        QTest::keyClick(&w, Qt::Key_Escape);
    });
    EXPECT_FALSE(run.result);
    EXPECT_EQ(run.initItems, init);
    EXPECT_EQ(run.choosedItems, before);
}

TEST_F(MultiPickerTest, ItemsAreAddedRemovedAndReordered) {
    const MultiRun run = selectItems(Variant(u"Plant.Name"), Variant(), [](QWidget& w) {
        auto* available = child<QTableView>(w, "lvwAvailable");
        auto* chosen = child<QTableView>(w, "lvwChosen");
        auto* filter = child<QLineEdit>(w, "txtFilter");
        // The typed text narrows the list to Valve1.Position, so the Down key that follows picks
        // that row.
        QTest::keyClicks(filter, "valve1.p");
        QTest::keyClick(filter, Qt::Key_Down);
        QTest::keyClick(filter, Qt::Key_Return); // adds; the dialog stays open
        ASSERT_TRUE(w.isVisible());
        // Tank1.Alarm is hidden while the filter holds the valve text, so the box has to be
        // emptied before the double click.
        filter->clear();
        krstest::doubleClickRow(*available, u"Tank1.Alarm");
        EXPECT_EQ(shownNames(*chosen),
                  (QStringList{"Plant.Name", "Valve1.Position", "Tank1.Alarm"}));
        // The item added last is the current row of the chosen list, so Up acts on Tank1.Alarm
        // without a click: two presses take it from the third place to the first and push the
        // other two down.
        click(child<QPushButton>(w, "cmdUp"));
        click(child<QPushButton>(w, "cmdUp"));
        EXPECT_EQ(shownNames(*chosen),
                  (QStringList{"Tank1.Alarm", "Plant.Name", "Valve1.Position"}));
        // Removing works on the current row, which is still Tank1.Alarm after the moves, so
        // Plant.Name has to be picked first.
        clickRow(*chosen, u"Plant.Name");
        click(child<QPushButton>(w, "cmdRemove"));
        EXPECT_EQ(rowOf(*available, u"Plant.Name") >= 0, true); // offered again
        click(child<QPushButton>(w, "cmdOk"));
    });
    EXPECT_TRUE(run.result);
    // The result follows the order on screen after moving and removing, not the order in which the
    // items were added.
    EXPECT_EQ(run.choosedItems,
              Variant(Variant::Array{Variant(u"Tank1.Alarm"), Variant(u"Valve1.Position")}));
}

} // namespace

// Screen readers announce every control of the three pickers by name, the hosted controls'
// filter boxes and lists included.
TEST_F(PickerTest, EveryFocusableControlIsAnnouncedByName) {
    using Names = std::map<std::string, std::string>;
    const Names buttons{{"cmdOk", "OK"}, {"cmdCancel", "Cancel"}, {"cmdHelp", "Help"}};
    // Takes the names by value and adds the three buttons common to all pickers, so each entry
    // below lists only what is special to its dialog.
    const auto with = [&buttons](Names names) {
        names.insert(buttons.begin(), buttons.end());
        return names;
    };
    // Checked against the captions: the hosted controls name their filter box and lists.
    const std::map<QString, Names> expected{
        {"FItemSelect", with({{"txtFilter", "Filter"}, {"lvwItems", "List"}})},
        {"FIndextextSelect", with({{"txtFilter", "Filter"}, {"lvwIndextexts", "List"}})},
        {"FMultiSelectItems", with({{"txtFilter", "Filter"},
                                    {"lvwAvailable", "Available items:"},
                                    {"cmdAdd", "Add"},
                                    {"cmdRemove", "Remove"},
                                    {"lvwChosen", "Chosen items:"},
                                    {"cmdUp", "Up"},
                                    {"cmdDown", "Down"}})},
    };
    // One step serves all three dialogs: the window's object name selects the expected set. The
    // comparison covers the whole map, so a control that is added, dropped or renamed fails the
    // test until the table above is updated.
    const auto expectAllNamed = [&expected](QWidget& w) {
        EXPECT_EQ(krstest::unnamedFocusableControls(w), std::vector<std::string>{})
            << w.objectName().toStdString();
        EXPECT_EQ(krstest::focusableControlNames(w), expected.at(w.objectName()))
            << w.objectName().toStdString();
        // Cancelling ends the modal call, so the next dialog can be opened.
        click(child<QPushButton>(w, "cmdCancel"));
    };
    selectItem(u"", 256, expectAllNamed);
    whenModal("FIndextextSelect", expectAllNamed);
    std::u16string text;
    int32_t type = 16;
    FIndextextSelect().ShowDialog(text, type);
    whenModal("FMultiSelectItems", expectAllNamed);
    Variant init(u"Pump1.Speed");
    Variant chosen;
    FMultiSelectItems().ShowDialog(init, chosen);
}
