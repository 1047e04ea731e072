// The selection controls through their dispatch ids, and their models checked by
// QAbstractItemModelTester while they are filled, filtered, sorted and edited.
#include "components/propertypages/SelectionControls.h"
#include "components/propertypages/TypeFilter.h"

#include "ProjectDatabaseFixture.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace KRSCommonDialog;
using namespace KRSCommonDialog::propertypages;

namespace {

// Checks the selection controls, the models and filter behind their lists, and the functions for
// type filters and name merging. The control tests call InitSelection with a kind, a type filter
// and a name, then read the Selected properties back. Long lists load and filter from the event
// loop, so those tests must run events until the loader or proxy is done before they compare. The
// sorting, filtering and merging tests compare with a plain reference computed in the test itself.
// After each fixture test the shared project database must be unchanged; tests that write make
// their own.
class ControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Widgets need a QApplication. It keeps references to argc and argv, which is why these
        // are static, and it is left alive for the tests that follow.
        if (!qApp) {
            static int argc = 1;
            static char name[] = "tests";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
    }
    void TearDown() override { EXPECT_TRUE(m_project.unchanged()); }

    krstest::ProjectDatabaseFixture m_project;
};

// Each filter is tried with codes that must pass and codes that must not. Bits add up: 16 alone
// refuses 4 and 32 alone passes it, so 16 | 32 passes it too, while 8 stays out. Bit 256 passes
// every code tried and outweighs the narrower bits, as -1 shows. A filter with none of these three
// bits, such as 3 or 0, does not restrict the codes tried either.
TEST(TypeFilter, BitsSelectTheTypes) {
    struct Case {
        int32_t filter;
        std::vector<int32_t> passing;
        std::vector<int32_t> failing;
    } const cases[] = {
        {256, {2, 3, 4, 5, 8, 11, 17, -2, 40000}, {}},
        {16, {2, 3, 16, 17, 18, 19, 20, 21}, {4, 5, 8, 11, -2}},
        {32, {2, 3, 4, 5, 17, 21}, {8, 11, 0}},
        {16 | 32, {2, 4, 5}, {8, 11}},
        {3, {2, 4, 8, 11, 40000}, {}},
        {0, {8, 11}, {}},
        {-1, {8, 11}, {}}, // has the 256 bit
    };
    for (const Case& c : cases) {
        for (int32_t code : c.passing)
            EXPECT_TRUE(passesTypeFilter(code, c.filter)) << c.filter << " " << code;
        for (int32_t code : c.failing)
            EXPECT_FALSE(passesTypeFilter(code, c.filter)) << c.filter << " " << code;
    }
}

TEST_F(ControlTest, ItemsAnswerTheirMembers) {
    KRItems items;
    QWidget host;
    items.widget(&host);
    int changes = 0;
    items.setEventSink([&](std::u16string_view name, std::span<Variant>) {
        // The comparison adds 1 for this event and 0 for others, so further events don't disturb
        // the count.
        changes += name == u"SelectionChanged";
    });
    std::array<Variant, 3> args{Variant(u"Item"), Variant(int32_t{16}), Variant(u"Valve1.State")};
    items.invoke(items.idOfName(u"InitSelection"), dispatch::kMethod, args);
    // The arguments are handed over as a writable span; InitSelection must leave the filter and
    // the name as the caller had them.
    EXPECT_EQ(args[1], Variant(int32_t{16}));
    EXPECT_EQ(args[2], Variant(u"Valve1.State"));
    EXPECT_EQ(items.getProperty(u"SelectedItemName"), Variant(u"Valve1.State"));
    EXPECT_EQ(items.invoke(kri::SelectedDataType, dispatch::kPropertyGet, {}),
              Variant(int32_t{17}));
    EXPECT_EQ(changes, 1) << "a preselected item that exists is reported as chosen";
    items.putProperty(u"SelectionKind", Variant(u"Item"));
    // Spelled in lower case on purpose: member names are found whatever their case.
    EXPECT_EQ(items.getProperty(u"selectionkind"), Variant(u"Item"));
    EXPECT_EQ(items.idOfName(u"SelectedDataType"), kri::SelectedDataType);
    EXPECT_THROW(items.invoke(kri::SelectedItemName, dispatch::kPropertyPut, args),
                 AutomationError);

    // An item outside the filter is not preselected.
    std::array<Variant, 3> stringItem{Variant(u"Item"), Variant(int32_t{32}),
                                      Variant(u"Plant.Name")};
    items.invoke(kri::InitSelection, dispatch::kMethod, stringItem);
    // Valve1.State was chosen before, so an empty name and type 0 show that a failed preselection
    // clears the old choice instead of keeping it.
    EXPECT_EQ(items.getProperty(u"SelectedItemName"), Variant(u""));
    EXPECT_EQ(items.getProperty(u"SelectedDataType"), Variant(int32_t{0}));
    // Nor is a name the project lacks: nothing is chosen.
    std::array<Variant, 3> unknown{Variant(u"Item"), Variant(int32_t{256}), Variant(u"No.Such")};
    items.invoke(kri::InitSelection, dispatch::kMethod, unknown);
    EXPECT_EQ(items.getProperty(u"SelectedItemName"), Variant(u""));
    // Still the one event from the first call: neither clearing the choice nor failing to find a
    // name counts as a selection by this event.
    EXPECT_EQ(changes, 1);
}

// Starting at 10000 gives all names five digits, so name order is number order and Item12999 is
// the last of the 3000. Preselecting it asks for the row that arrives latest in a list filled in
// name order.
TEST_F(ControlTest, LargeProjectsFillTheListInSlicesAndReportALateBadRow) {
    krstest::FixtureProject large;
    for (int i = 0; i < 3000; ++i)
        large.items.push_back({fromUtf8("Item" + std::to_string(10000 + i)), 2, u""});
    krstest::ProjectDatabaseFixture project(large);
    KRItems items;
    QWidget host;
    items.widget(&host);
    std::array<Variant, 3> args{Variant(u"Item"), Variant(int32_t{256}), Variant(u"Item12999")};
    items.invoke(kri::InitSelection, dispatch::kMethod, args);
    // The first rows at once, the preselected one known before its row is there.
    EXPECT_LT(items.model().rowCount(), 3000);
    EXPECT_EQ(items.getProperty(u"SelectedItemName"), Variant(u"Item12999"));
    EXPECT_EQ(items.getProperty(u"SelectedDataType"), Variant(int32_t{2}));
    // While the list fills, its count never gives the rows read so far as the total.
    auto* count = host.findChild<QLabel*>("lblCount");
    ASSERT_TRUE(count);
    const QString loaded = QString::number(items.model().rowCount());
    // Both forms are right at this point, as the total may or may not have been read yet. The
    // ellipsis marks the list as unfinished.
    EXPECT_TRUE(count->text() == loaded + " of \u2026" ||
                count->text() == loaded + " of 3000 \u2026")
        << count->text().toStdString();
    // The loader goes on only while events are processed, so this loop is what fills the list.
    while (items.loader().loading()) {
        QCoreApplication::processEvents();
        // Asked again because the events just processed may have ended the load, and the finished
        // label has no ellipsis. A negative expectedRows means the total is not known yet.
        if (items.loader().loading() && items.model().expectedRows() >= 0) {
            EXPECT_TRUE(count->text().endsWith(" of 3000 \u2026")) << count->text().toStdString();
        }
    }
    EXPECT_EQ(count->text(), "3000 of 3000");
    EXPECT_EQ(items.model().rowCount(), 3000);
    // The view shows the proxy's rows, so the model's row has to be mapped through the proxy
    // before the selection can be asked about it.
    EXPECT_TRUE(items.list()->view()->selectionModel()->isRowSelected(
        items.proxy().mapFromSource(items.model().index(items.model().find("Item12999"), 0)).row(),
        {}));

    // A row that can't be used, read late: the list stays as far as it came, and the getters
    // report the failure.
    krstest::execSql(project.file(), "INSERT INTO items VALUES('Zz.Bad', 'text', '');");
    // Starts a second load with the same arguments, now with the bad row in the table. Its name
    // sorts behind all the Item names, so good rows come first.
    items.invoke(kri::InitSelection, dispatch::kMethod, args);
    while (items.loader().loading())
        QCoreApplication::processEvents();
    ASSERT_TRUE(items.loader().failure());
    EXPECT_NE(items.loader().failure()->description().find("'Zz.Bad' is no whole number"),
              std::string::npos);
    // Item12999 itself is valid and was found, but a failed load outranks it: the getter throws
    // rather than give an answer from a half-read project.
    EXPECT_THROW(items.getProperty(u"SelectedItemName"), AutomationError);
}

// Another program writes the database in place (cp over it) while the list fills: the list
// ends with the failure shown, and its getters report it, instead of the process dying.
TEST_F(ControlTest, AProjectOverwrittenInPlaceWhileTheListFillsFailsVisibly) {
    const krstest::TemporaryFolder folder("krs-overwrite");
    const std::filesystem::path file = folder / "project.db";
    krstest::writeNumberedItems(file, 200000, "old ");
    krstest::writeNumberedItems(folder / "small.db", 1, "new ");
    // Points the control at this test's own file, so the overwrite does not touch the fixture's
    // database.
    krstest::ScopedRegistry registry(krstest::projectRegistry(file));
    KRItems items;
    QWidget host;
    items.widget(&host);
    std::array<Variant, 3> args{Variant(u"Item"), Variant(int32_t{256}), Variant(u"")};
    items.invoke(kri::InitSelection, dispatch::kMethod, args);
    // With 200000 rows the first slice can't be the whole list. Were loading already over, the
    // overwrite would come too late and the test would prove nothing.
    ASSERT_TRUE(items.loader().loading()) << "the list must still be filling";
    // Replaces the contents of the very file being read with those of the small database. Renaming
    // another file over it would leave the open one intact.
    krstest::overwriteInPlace(file, krstest::ProjectDatabaseFixture::readFile(folder / "small.db"));
    while (items.loader().loading())
        QCoreApplication::processEvents();
    ASSERT_TRUE(items.loader().failure());
    EXPECT_NE(items.loader().failure()->description().find("overwritten in place"),
              std::string::npos)
        << items.loader().failure()->description();
    auto* count = host.findChild<QLabel*>("lblCount");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->text(), "Read error");
    // The label has room for a short notice only; the tooltip must carry the same description as
    // the failure.
    EXPECT_EQ(count->toolTip().toStdString(), items.loader().failure()->description());
    EXPECT_THROW(items.getProperty(u"SelectedItemName"), AutomationError);
}

// A text is reported with "@" put before its stored name, so "Motor" reads back as "@Motor" and
// the stored "@x" as "@@x". Groups and prefixes come back as they are stored.
TEST_F(ControlTest, IndextextsReportTextsInTheirReferenceForm) {
    KRIndextexts texts;
    // This control takes its kind, type and name each as an array, here with one element, where
    // KRItems takes plain values.
    const auto init = [&](int32_t type, const char16_t* name) {
        std::array<Variant, 3> args{Variant(Variant::Array{Variant(u"Text")}),
                                    Variant(Variant::Array{Variant(type)}),
                                    Variant(Variant::Array{Variant(name)})};
        texts.invoke(krit::InitSelection, dispatch::kMethod, args);
    };
    init(256, u"Motor");
    EXPECT_EQ(texts.getProperty(u"SelectedIndextext"), Variant(u"@Motor"));
    EXPECT_EQ(texts.getProperty(u"SelectedGroup"), Variant(u""));
    init(256, u"@Motor"); // the reference form names the same text
    // The project holds no text stored as "@Motor", so the leading "@" is read as the reference
    // mark. "@x" below is a stored name, and there the "@" belongs to the name.
    EXPECT_EQ(texts.getProperty(u"SelectedIndextext"), Variant(u"@Motor"));
    init(256, u"@x"); // a stored name that starts with "@"
    EXPECT_EQ(texts.getProperty(u"SelectedIndextext"), Variant(u"@@x"));
    init(16, u"@Group");
    EXPECT_EQ(texts.getProperty(u"SelectedGroup"), Variant(u"@Group"));
    init(64, u"VLV");
    EXPECT_EQ(texts.getProperty(u"SelectedPrefix"), Variant(u"VLV"));
    EXPECT_EQ(texts.model().rowCount(), 2);
    init(3, u"Motor");
    // A type that stands for no table empties the list and the choice without an error, whereas
    // ProjectNames refuses the same 3 with E_INVALIDARG.
    EXPECT_EQ(texts.model().rowCount(), 0);
    EXPECT_EQ(texts.getProperty(u"SelectedIndextext"), Variant(u""));
}

TEST_F(ControlTest, IndextextsListTheProjectsNamesForTheChecker) {
    KRIndextexts texts;
    // The names as a sorted list.
    const auto names = [&](int32_t type, std::u16string database) {
        std::array<Variant, 2> args{Variant(type), Variant(std::move(database))};
        const Variant list = texts.invoke(texts.idOfName(u"ProjectNames"), dispatch::kMethod, args);
        std::vector<std::string> out;
        for (const Variant& name : list.asArray())
            out.push_back(toUtf8(name.toString()));
        // Sorted here, so the test does not depend on the order in which ProjectNames returns the
        // names.
        std::sort(out.begin(), out.end());
        return out;
    };
    using Names = std::vector<std::string>;
    // The configured database (the fixture's), and the same one named.
    EXPECT_EQ(names(256, u""), (Names{"@x", "Motor", "PumpMode"}));
    EXPECT_EQ(names(16, fromUtf8(m_project.file().string())), (Names{"@Group", "Valves"}));
    EXPECT_EQ(names(64, u""), (Names{"PMP", "VLV"}));
    // No such table kind, or no such file: errors that say so.
    EXPECT_THROW(
        {
            try {
                names(3, u"");
            } catch (const AutomationError& e) {
                // EXPECT_THROW sees only the exception's type, so the code is checked here and the
                // exception thrown on for it to catch.
                EXPECT_EQ(e.hresult(), hr::E_INVALIDARG);
                throw;
            }
        },
        AutomationError);
    try {
        names(256, u"/nonexistent/project.db");
        // Reached only if nothing was thrown; without it a missing error would pass unnoticed.
        ADD_FAILURE() << "no error for a missing database";
    } catch (const AutomationError& e) {
        EXPECT_NE(e.description().find("/nonexistent/project.db"), std::string::npos);
    }
}

// Whatever form the list is put in, it reads back as an array. A string is split at ";", empty
// parts are dropped and a repeated name keeps its first place, so
// ";Tank1.Level;;Pump1.Speed;Tank1.Level;" gives two names. Names that the project lacks are kept,
// so opening a dialog on an old list loses nothing.
TEST_F(ControlTest, MultiItemsTakeEveryListFormAndReadBackAnArray) {
    KRMultiItems multi;
    multi.putProperty(u"ItemTypeFilter", Variant(int32_t{256}));
    const Variant::Array twoNames{Variant(u"Tank1.Level"), Variant(u"Pump1.Speed")};
    struct Case {
        const char* name;
        Variant list;
        Variant expected;
    } const cases[] = {
        {"empty", Variant(), Variant(Variant::Array{})},
        {"null", Variant::null(), Variant(Variant::Array{})},
        {"string", Variant(u"Tank1.Level;Pump1.Speed"), Variant(twoNames)},
        {"string with empty parts and a repeat", Variant(u";Tank1.Level;;Pump1.Speed;Tank1.Level;"),
         Variant(twoNames)},
        {"array", Variant(twoNames), Variant(twoNames)},
        {"unknown name kept", Variant(u"Not.In.Project"),
         Variant(Variant::Array{Variant(u"Not.In.Project")})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        multi.putProperty(u"ItemList", c.list);
        EXPECT_EQ(multi.getProperty(u"ItemList"), c.expected);
    }
    // A number is no list form. Null is accepted for the whole list, where it means empty, but not
    // as an element of an array.
    EXPECT_THROW(multi.putProperty(u"ItemList", Variant(int32_t{3})), AutomationError);
    EXPECT_THROW(multi.putProperty(u"ItemList", Variant(Variant::Array{Variant::null()})),
                 AutomationError);
    EXPECT_EQ(multi.getProperty(u"ItemTypeFilter"), Variant(int32_t{256}));
}

// Two runs of names merge into one in name order, long ones in parts on several threads.
TEST(Names, MergeIntoOneRunInNameOrder) {
    // Names "n0000000".. of the numbers given, as runs hold them (row = number).
    std::vector<std::string> texts(400000);
    // Adding 10000000 gives all numbers eight digits, so the order of the names is the order of
    // the numbers and a run made by counting up is already sorted.
    for (size_t i = 0; i < texts.size(); ++i)
        texts[i] = "n" + std::to_string(10000000 + i);
    // Takes every step-th number from "from" up to but not including "to". The names are views
    // into texts, which must therefore stay unchanged while runs are in use.
    const auto run = [&](size_t from, size_t to, size_t step) {
        std::vector<std::pair<std::string_view, int>> names;
        for (size_t i = from; i < to; i += step)
            names.emplace_back(texts[i], static_cast<int>(i));
        return names;
    };
    // The cases vary how the runs meet: not at all, one wholly before the other, alternating, or a
    // short one spread over a long one. The last pairs 400 names with 399999, and 399 of them,
    // such as number 1000, are in both runs; the merge must keep both copies.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string_view, int>> a, b;
    } cases[] = {
        {"none", {}, {}},
        {"first only", run(0, 10, 1), {}},
        {"second only", {}, run(0, 10, 1)},
        {"second before", run(200000, 400000, 1), run(0, 200000, 1)},
        {"second after", run(0, 200000, 1), run(200000, 400000, 1)},
        {"interleaved", run(0, 400000, 2), run(1, 400000, 2)},
        {"unequal", run(0, 400000, 3), run(1, 400000, 3)},
        {"clustered", run(0, 400000, 1000), run(1, 400000, 1)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Copied before the merge below, which moves both runs out of the case; that is also why
        // the cases are not const.
        std::vector<std::pair<std::string_view, int>> expected = c.a;
        expected.insert(expected.end(), c.b.begin(), c.b.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(mergeNames(std::move(c.a), std::move(c.b)), expected);
    }
}

TEST_F(ControlTest, ModelsKeepTheirInvariants) {
    EntryModel model(true, ControlTexts{true});
    EntryFilterModel proxy;
    proxy.setSourceModel(&model);
    // Both testers are attached before any row exists, so they follow every insert, move, removal
    // and reset below. Fatal mode ends the run at the first broken rule of the model interface.
    QAbstractItemModelTester modelTester(&model,
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester proxyTester(&proxy,
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
    proxy.sort(0);
    // A row is name, comment, type code and whether the database knows the name.
    model.setRows({{"b", "x", 2, true}, {"A", "y", 5, true}, {"c", "level", 8, true}});
    ASSERT_EQ(proxy.rowCount(), 3);
    EXPECT_EQ(proxy.index(0, 0).data().toString(), "A");
    EXPECT_EQ(proxy.index(0, 1).data().toString(), "Double");
    proxy.setFilterText("LEV");
    // Only "c" is left: the filter looks in the comment too and ignores case, so "LEV" finds
    // "level".
    EXPECT_EQ(proxy.rowCount(), 1);
    proxy.setFilterText("");
    proxy.sort(1, Qt::DescendingOrder);
    // Column 1 sorts by type code, and 8 is the highest of 5, 2 and 8.
    EXPECT_EQ(proxy.index(0, 0).data().toString(), "c");
    // The edits run while the proxy is sorted the other way, so its rows have to be mapped anew at
    // each step. Three rows and one inserted make four, the removal leaves three, and excluding
    // "d" leaves two in the proxy.
    model.insertEntry(1, {"d", "", 3, true});
    model.moveEntry(0, 3);
    model.moveEntry(3, 1);
    model.removeEntry(2);
    proxy.setExcluded({"d"});
    EXPECT_EQ(proxy.rowCount(), 2);
    // Excluding hides the row in the proxy only; the model still holds it and find still reaches
    // it.
    EXPECT_EQ(model.row(model.find("d")).name, "d");
}

// A long list is filtered from the event loop and sorted by any column with the results of the
// plain definitions: Qt's search ignoring case (also beyond ASCII: "ü" finds "Ü", "k" finds the
// Kelvin sign) and a stable sort by the column with ties by name.
TEST_F(ControlTest, LongListsFilterAndSortAsThePlainDefinitions) {
    EntryModel model(true, ControlTexts{true});
    EntryFilterModel proxy;
    proxy.setSourceModel(&model);
    QAbstractItemModelTester proxyTester(&proxy,
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QString comments[] = {
        "Füllstand", "FÜLLSTAND oben", "Temperatur in \u212A", "level", "Straße", "", "LEVEL high"};
    std::vector<EntryModel::Row> rows;
    // 7919 and 60000 share no factor, so the product modulo 60000 takes each number once: the
    // names are unique but arrive shuffled. For i = 1 the row is "N07919.1" with the second
    // comment, type 13 % 5 + 2 = 5, and known. Every 101st row, from the first on, is unknown.
    for (int i = 0; i < 60000; ++i)
        rows.push_back({QString("N%1.%2").arg((i * 7919) % 60000, 5, 10, QChar('0')).arg(i % 3),
                        comments[i % 7], (i * 13) % 5 + 2, i % 101 != 0});
    model.setRows(rows);
    proxy.sort(0);

    const auto shown = [&] {
        std::vector<QString> names;
        for (int row = 0; row < proxy.rowCount(); ++row)
            names.push_back(proxy.index(row, 0).data().toString());
        return names;
    };
    // The reference filter: a row counts if its name or its comment contains the text, and the
    // result is ordered by the bytes of the names, as the proxy sorted by column 0 must show it.
    const auto expected = [&](const QString& text) {
        std::vector<QString> names;
        for (const auto& row : rows)
            if (row.name.contains(text, Qt::CaseInsensitive) ||
                row.comment.contains(text, Qt::CaseInsensitive))
                names.push_back(row.name);
        std::sort(names.begin(), names.end(),
                  [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
        return names;
    };
    // The first three texts each extend the one before, so the matches can only shrink; the later
    // ones match other rows, and the last brings all rows back.
    for (const QString text : {"ü", "üll", "üllst", "k", "LEVEL", "evel h", "N0001", ""}) {
        SCOPED_TRACE(text.toStdString());
        proxy.setFilterText(text);
        // Filtering goes on in the event loop, so the rows must not be compared until the proxy is
        // no longer busy.
        while (proxy.busy())
            QCoreApplication::processEvents();
        EXPECT_EQ(proxy.filterText(), text);
        EXPECT_EQ(shown(), expected(text));
    }
    // A text typed before the last one was applied: the last one counts.
    proxy.setFilterText("ü");
    proxy.setFilterText("straße");
    // settle completes the pending filter without a loop here, so the rows can be compared at
    // once.
    proxy.settle();
    EXPECT_EQ(shown(), expected("straße"));
    proxy.setFilterText("");
    proxy.settle();

    struct Sort {
        int column;
        Qt::SortOrder order;
    } const sorts[] = {{1, Qt::AscendingOrder},
                       {1, Qt::DescendingOrder},
                       {2, Qt::AscendingOrder},
                       {2, Qt::DescendingOrder},
                       {0, Qt::DescendingOrder}};
    for (const Sort& sort : sorts) {
        // Puts column and order into one number for failure messages: 21 is column 2 descending.
        SCOPED_TRACE(sort.column * 10 + sort.order);
        std::vector<EntryModel::Row> reference = rows;
        std::sort(reference.begin(), reference.end(),
                  [](const auto& a, const auto& b) { return a.name.toUtf8() < b.name.toUtf8(); });
        const bool ascending = sort.order == Qt::AscendingOrder;
        // Rows that compare equal keep the order they had before a stable sort. Reversing them
        // first makes ties run down by name when the sort is descending.
        if (!ascending)
            std::reverse(reference.begin(), reference.end());
        std::stable_sort(reference.begin(), reference.end(), [&](const auto& a, const auto& b) {
            // For column 0 this stays 0, so the name order prepared above is the whole result.
            int c = 0;
            // By type, and the names that the database does not hold last.
            if (sort.column == 1)
                c = a.known != b.known ? (a.known ? -1 : 1)
                    : !a.known         ? 0
                                       : (a.dataType < b.dataType ? -1 : a.dataType > b.dataType);
            if (sort.column == 2) {
                c = QString::compare(a.comment, b.comment, Qt::CaseInsensitive);
                if (c == 0)
                    c = QString::compare(a.comment, b.comment, Qt::CaseSensitive);
            }
            // Descending turns the entire comparison round, so in column 1 the unknown names, last
            // when ascending, come first.
            return ascending ? c < 0 : c > 0;
        });
        proxy.sort(sort.column, sort.order);
        const std::vector<QString> names = shown();
        // Must stop the test on a difference: mismatch walks the reference for as many rows as
        // there are names and would run past a shorter one.
        ASSERT_EQ(names.size(), reference.size());
        const auto differs =
            std::mismatch(names.begin(), names.end(), reference.begin(),
                          [](const QString& name, const auto& row) { return name == row.name; });
        // The message is built only on failure, when differs points at real rows; on success both
        // are end iterators and must not be read.
        EXPECT_EQ(differs.first, names.end())
            << "row " << differs.first - names.begin() << ": " << differs.first->toStdString()
            << " where " << differs.second->name.toStdString() << " belongs";
    }
}

} // namespace
