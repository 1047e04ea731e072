// The item picker over a project on a private PostgreSQL server: it shows the server's items and
// returns the one chosen, a cut connection leaves the rows read so far with the failure shown,
// and closing it while it fills leaves no statement running on the server.
#include "PickerDriver.h"
#include "PostgresServer.h"
#include "ProjectDatabaseFixture.h"

#include "core/resources/MResources.h"
#include "dialogs/select/FItemSelect.h"
#include "forms/Application.h"

#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace KRSCommonDialog;
using krstest::child;
using krstest::click;
using krstest::clickRow;
using krstest::whenModal;
using select::FItemSelect;

namespace {

class ServerPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        KRS_REQUIRE_POSTGRES_SERVER();
        // English texts: the string table takes the language of the registry it starts with.
        m_registry.emplace(krstest::projectRegistry(server().uri()));
        setenv("KORVANA_COMPONENT_DIR", KRS_COMPONENT_DIR, 0);
        forms::ensureApplication();
        resources::InitResources();
    }

    std::u16string selectItemOn(const std::string& uri, std::function<void(QWidget&)> step) {
        const krstest::ScopedRegistry registry(krstest::projectRegistry(uri));
        whenModal("FItemSelect", std::move(step));
        FItemSelect form;
        return form.ShowDialog(u"", 256);
    }

    krstest::PostgresServer& server() { return krstest::sharedPostgresServer(); }

    std::optional<krstest::ScopedRegistry> m_registry;
};

} // namespace

TEST_F(ServerPickerTest, ShowsTheServersItemsAndReturnsTheOneChosen) {
    const std::u16string result = selectItemOn(server().uri(), [](QWidget& w) {
        auto* list = child<QTableView>(w, "lvwItems");
        EXPECT_EQ(list->model()->rowCount(), 10);
        EXPECT_EQ(krstest::nameAt(*list, 0).toStdString(), "Code.TooWide");
        clickRow(*list, u"Pump1.Speed");
        click(child<QPushButton>(w, "cmdOk"));
    });
    EXPECT_EQ(result, u"Pump1.Speed");
}

TEST_F(ServerPickerTest, ACutConnectionKeepsTheRowsReadAndSaysSo) {
    server().writeNumberedProject("pickercut", 300000);
    const std::string uri = server().uri("pickercut", "krs_admin", "&application_name=krs-pcut");
    selectItemOn(uri, [&](QWidget& w) {
        auto* list = child<QTableView>(w, "lvwItems");
        auto* count = child<QLabel>(w, "lblCount");
        server().value("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                       "application_name = 'krs-pcut'",
                       "postgres");
        EXPECT_TRUE(QTest::qWaitFor([&] { return count->text() == "Read error"; }, 60000));
        EXPECT_GT(list->model()->rowCount(), 0);
        EXPECT_LT(list->model()->rowCount(), 300000);
        EXPECT_NE(count->toolTip().toStdString().find("Project database " + uri), std::string::npos)
            << count->toolTip().toStdString();
        click(child<QPushButton>(w, "cmdCancel"));
    });
    // The server is still there for the next picker.
    const std::u16string again = selectItemOn(uri, [](QWidget& w) {
        auto* count = child<QLabel>(w, "lblCount");
        EXPECT_TRUE(QTest::qWaitFor([&] { return count->text() == "300000 of 300000"; }, 60000))
            << count->text().toStdString();
        click(child<QPushButton>(w, "cmdCancel"));
    });
    EXPECT_EQ(again, u"");
}

TEST_F(ServerPickerTest, ClosingWhileItFillsCancelsTheStatementOnTheServer) {
    // Past the first rows, each row takes a minute to pass the view's condition.
    server().writeNumberedProject("pickerslow", 20000);
    server().sql("ALTER TABLE items RENAME TO stored_items;"
                 "CREATE FUNCTION slow(name text) RETURNS boolean LANGUAGE plpgsql VOLATILE "
                 "COST 100000 AS $$ BEGIN IF name > 'Item0000300' THEN PERFORM pg_sleep(60); "
                 "END IF; RETURN true; END $$;"
                 "CREATE VIEW items AS SELECT * FROM stored_items WHERE slow(name)",
                 "pickerslow");
    const std::string uri = server().uri("pickerslow", "krs_admin", "&application_name=krs-pslow");
    selectItemOn(uri, [](QWidget& w) {
        EXPECT_GT(child<QTableView>(w, "lvwItems")->model()->rowCount(), 0);
        // The list's statement and the count's both run on the server.
        EXPECT_TRUE(krstest::eventuallyAnswers(krstest::sessionsOf("krs-pslow", "active"), "2"));
        click(child<QPushButton>(w, "cmdCancel"));
    });
    EXPECT_TRUE(krstest::eventuallyAnswers(krstest::sessionsOf("krs-pslow"), "0"));
}

TEST_F(ServerPickerTest, ATableStoredInNoOrderIsShownInTheOrderOfTheNamesCharacters) {
    // Stored shuffled, in a collation whose order is not that of the characters' codes (case and
    // punctuation weigh little there, "Z" comes after "a"): the server's own order of the top
    // differs from the list's, and most rows come after the top in the order they lie, enough
    // of them to be sorted in several runs on the list's other threads.
    server().sql("CREATE DATABASE pickershuffled", "postgres");
    server().writeProject({}, "pickershuffled");
    server().sql("ALTER TABLE items ALTER COLUMN name TYPE text COLLATE \"und-x-icu\";"
                 "INSERT INTO items SELECT (ARRAY['a', 'B', '_', 'Z', 'ä', '.x', 'b.', 'A'])"
                 "[i % 8 + 1] || (i * 7919 % 1000003)::text, i % 20, 'c' FROM "
                 "generate_series(0, 149999) i ORDER BY random(); ANALYZE",
                 "pickershuffled");
    const std::string names = server().value(
        "SELECT string_agg(name, E'\\n' ORDER BY name COLLATE \"C\") FROM items", "pickershuffled");
    const QStringList expected = QString::fromStdString(names).split(u'\n');
    ASSERT_EQ(expected.size(), 150000);
    const auto showsThemInOrder = [&](QWidget& w) {
        auto* list = child<QTableView>(w, "lvwItems");
        auto* count = child<QLabel>(w, "lblCount");
        EXPECT_TRUE(QTest::qWaitFor([&] { return count->text() == "150000 of 150000"; }, 60000))
            << count->text().toStdString();
        EXPECT_EQ(krstest::shownNames(*list), expected);
        click(child<QPushButton>(w, "cmdCancel"));
    };
    selectItemOn(server().uri("pickershuffled"), showsThemInOrder);
    // The same rows read slowly (a pause at five rows across the table), so that sorted runs
    // join the list while more rows come, and later ones in their places among the rows shown.
    server().sql("ALTER TABLE items RENAME TO stored_items;"
                 "UPDATE stored_items SET comment = 'p' WHERE name IN (SELECT name FROM "
                 "stored_items ORDER BY md5(name) LIMIT 5);"
                 "CREATE FUNCTION paused(comment text) RETURNS boolean LANGUAGE plpgsql VOLATILE "
                 "AS $$ BEGIN IF comment = 'p' THEN PERFORM pg_sleep(0.3); END IF; "
                 "RETURN true; END $$;"
                 "CREATE VIEW items AS SELECT * FROM stored_items WHERE paused(comment)",
                 "pickershuffled");
    selectItemOn(server().uri("pickershuffled"), showsThemInOrder);
}
