// The list view: ItemClick and DblClick, selection, rows, columns, keys.
#include "FormsTestFixture.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>

namespace {

using namespace KRSCommonDialog;
using krstest::child;
using krstest::entriesStartingWith;
using krstest::FormsTest;
using krstest::FTestForm;

// --- List view ---

TEST_F(FormsTest, ListViewRaisesItemClickForTheUserNotForCode) {
    showLoaded();
    forms::ListView* list = form.lvwItems;
    // Rows are numbered from 1 in this interface, which leaves SelectedIndex 0 to mean that
    // nothing is selected.
    ASSERT_EQ(list->ItemCount(), 3);
    EXPECT_EQ(list->SubItem(2, 1), u"ItemB");
    EXPECT_EQ(list->SelectedIndex(), 0);
    form.log.clear();
    list->setSelectedIndex(1);
    EXPECT_EQ(list->SelectedIndex(), 1);
    EXPECT_TRUE(entriesStartingWith(form.log, "lvwItems_").empty()) << "code selects silently";

    // Qt counts from 0, so topLevelItem(1) is row 2. The clicks go to the viewport, the widget
    // inside the scroll area that receives the mouse.
    const QRect second = list->visualItemRect(list->topLevelItem(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(list->SelectedIndex(), 2);
    list->setFocus();
    // Down moves from row 2 to row 3 and is logged as ItemClick 3: the keyboard counts as the user
    // as well.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->SelectedIndex(), 3);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
    const auto events = entriesStartingWith(form.log, "lvwItems_");
    // Guards the begin() + 4 and back() below. The first four entries and the last are compared,
    // which leaves open what the double click logs before its DblClick.
    ASSERT_GE(events.size(), 5u);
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
    // Drops the ItemClick of the selecting click, so the log holds just what the two Ctrl inputs
    // cause.
    form.log.clear();
    // By default Qt's item views take Ctrl+click on a selected row as a request to deselect it;
    // here row 2 has to stay selected.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, second);
    EXPECT_EQ(list->SelectedIndex(), 2) << "Ctrl+click";
    QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(list->SelectedIndex(), 2) << "Ctrl+Space";
    // Ctrl+click and Ctrl+Space together give exactly one ItemClick.
    EXPECT_EQ(entriesStartingWith(form.log, "lvwItems_"),
              std::vector<std::string>{"lvwItems_ItemClick 2"});
}

TEST_F(FormsTest, ACellCutOffShowsItsWholeTextAsTooltip) {
    showLoaded();
    forms::ListView* list = form.lvwItems; // columns 400 and 3000 twips
    // 400 twips are 20 points, far too narrow for twenty digits, so this cell is cut off while
    // "short" fits into the 3000 of the next. addItem returns the row counted from 1, hence row -
    // 1 for Qt below.
    const int row = list->addItem(u"12345678901234567890");
    list->setSubItem(row, 1, u"short");
    QTreeWidgetItem* item = list->topLevelItem(row - 1);
    const QPoint cut = list->visualRect(list->indexFromItem(item, 0)).center();
    const QPoint whole = list->visualRect(list->indexFromItem(item, 1)).center();
    EXPECT_EQ(list->elidedCellText(cut), QStringLiteral("12345678901234567890"));
    EXPECT_EQ(list->elidedCellText(whole), QString()) << "a cell that shows all of it";
    // A point outside the cells gives an empty text, not an error.
    EXPECT_EQ(list->elidedCellText(QPoint(-5, -5)), QString());

    // A real tooltip would wait for the mouse to rest, so the event is sent directly, with the
    // position both in the viewport and on the screen.
    QHelpEvent help(QEvent::ToolTip, cut, list->viewport()->mapToGlobal(cut));
    QApplication::sendEvent(list->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("12345678901234567890"));
    // The tooltip belongs to the whole application and would otherwise stay for the next test.
    QToolTip::hideText();
}

TEST_F(FormsTest, ListViewRowsColumnsAndKeys) {
    form.load();
    forms::ListView* list = form.lvwItems;
    EXPECT_EQ(list->ColumnHeaderCount(), 2);
    // Columns count from 1 here and widths are in twips; column 2 is Qt's header column 1.
    EXPECT_FLOAT_EQ(list->ColumnHeaderWidth(2), 3000);
    list->setColumnHeaderText(2, u"Name");
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("Name"));
    // The second argument is the key. The form loads three rows, so this one becomes row 4.
    const int row = list->addItem(u"dd", u"dd");
    EXPECT_EQ(row, 4);
    EXPECT_EQ(list->ItemKey(row), u"dd");
    EXPECT_THROW(list->addItem(u"other", u"dd"), AutomationError) << "keys are unique";
    list->addItem(u"", u"");
    list->addItem(u"", u""); // empty keys may repeat
    // The selection belongs to the item, not to the number: with row 2 selected, removing row 1
    // moves the item "2" up and SelectedIndex drops to 1.
    list->setSelectedIndex(2);
    list->removeItem(1);
    EXPECT_EQ(list->ItemText(1), u"2");
    EXPECT_EQ(list->SelectedIndex(), 1);
    EXPECT_THROW(list->ItemText(0), AutomationError);
    // 0 and ItemCount() + 1 are the nearest numbers outside the valid range at either end.
    EXPECT_THROW(list->ItemText(list->ItemCount() + 1), AutomationError);
}

} // namespace
