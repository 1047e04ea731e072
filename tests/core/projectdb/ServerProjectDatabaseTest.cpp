// The project database on a PostgreSQL server: the same rows as from the file, passwords kept
// out of the setting, read-only snapshots, and an AutomationError naming the server and libpq's
// reason for every fault, after a bounded wait at most.
#include "core/projectdb/ServerProjectDatabase.h"
#include "core/projectdb/ProjectDatabase.h"

#include "Failures.h"
#include "PostgresServer.h"
#include "ProjectDatabaseFixture.h"
#include "ScopedEnvironment.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

using namespace KRSCommonDialog;
using namespace KRSCommonDialog::propertypages;
using krstest::failureOf;
using krstest::PostgresServer;

namespace {

PostgresServer& server() {
    return krstest::sharedPostgresServer();
}

#define REQUIRE_SERVER() KRS_REQUIRE_POSTGRES_SERVER()

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool eventually(const std::string& query, const std::string& expected) {
    return krstest::eventuallyAnswers(query, expected);
}

std::string backendsOf(const std::string& application, const std::string& state = "") {
    return krstest::sessionsOf(application, state);
}

} // namespace

TEST(ServerProjectDatabase, ReadsTheSameRowsAsTheFile) {
    REQUIRE_SERVER();
    const krstest::ProjectDatabaseFixture file;
    const ProjectDatabase fromFile(file.file());
    const auto fromServer = ProjectSource::open(server().uri());

    const auto items = fromServer->items();
    const auto expected = fromFile.items();
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].name, expected[i].name);
        EXPECT_EQ(items[i].dataType, expected[i].dataType);
        EXPECT_EQ(items[i].comment, expected[i].comment);
    }
    for (const NameTable table :
         {NameTable::IndexTexts, NameTable::IndexGroups, NameTable::IndexPrefixes}) {
        const auto names = fromServer->names(table);
        ASSERT_EQ(names.size(), fromFile.names(table).size());
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(names[i].name, fromFile.names(table)[i].name);
    }
    EXPECT_EQ(fromServer->dataTypeOf(u"Odd;Name \"q\" 'a' @x \U0001F600"), 3);
    EXPECT_EQ(fromServer->dataTypeOf(u"Code.TooWide"), 40000);
    EXPECT_EQ(fromServer->dataTypeOf(u"x' OR '1'='1"), std::nullopt);
    EXPECT_EQ(fromServer->dataTypeOf(std::u16string(u"Tank1.Level\0", 12)), std::nullopt);
    const int32_t analog[] = {4, 5};
    EXPECT_EQ(fromServer->itemCount(), expected.size());
    EXPECT_EQ(fromServer->itemCount(analog), 2u);
    EXPECT_EQ(fromServer->location(), server().uri());
}

TEST(ServerProjectDatabase, ShownLocationsHoldNoPassword) {
    const struct {
        const char* uri;
        const char* shown;
    } cases[] = {
        {"postgresql://ann:secret@db.example:5433/plant", "postgresql://ann@db.example:5433/plant"},
        {"postgres://ann:s%40c@h1,h2/plant?sslmode=require",
         "postgres://ann@h1,h2/plant?sslmode=require"},
        {"postgresql:///plant?password=secret&host=/run/x", "postgresql:///plant?host=/run/x"},
        {"postgresql://h/p?sslmode=verify-full&Pass%77ord=secret&sslpassword=x",
         "postgresql://h/p?sslmode=verify-full"},
        {"postgresql://h?password=secret", "postgresql://h"},
        {"/srv/projects/plant.db", "/srv/projects/plant.db"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProjectSource::shownLocation(c.uri), c.shown) << c.uri;
}

TEST(ServerProjectDatabase, AUriWithAPasswordIsRefusedSayingWherePasswordsBelong) {
    REQUIRE_SERVER();
    const std::string socket = server().socketFolder().string();
    for (const std::string& uri :
         {"postgresql://krs_admin:secret-word@/project?host=" + socket,
          server().uri() + "&password=secret-word", server().uri() + "&sslpassword=secret-word"}) {
        const AutomationError error = failureOf([&] { ProjectSource::open(uri); });
        EXPECT_HRESULT(error.hresult(), hr::E_INVALIDARG);
        EXPECT_TRUE(contains(error.description(), "~/.pgpass")) << error.description();
        EXPECT_TRUE(contains(error.description(), "PGPASSFILE")) << error.description();
        EXPECT_FALSE(contains(error.description(), "secret-word")) << error.description();
        EXPECT_TRUE(contains(error.description(), "/project")) << error.description();
    }
}

TEST(ServerProjectDatabase, APasswordComesFromThePasswordFile) {
    REQUIRE_SERVER();
    const std::string uri = server().uri("project", "krs_secret");
    const std::filesystem::path file = server().folder() / "pgpass";
    std::ofstream(file) << "*:*:*:krs_secret:krs-secret-word\n";
    ::chmod(file.c_str(), 0600);
    {
        const krstest::ScopedEnvironment environment("PGPASSFILE", "/nonexistent/pgpass");
        const AutomationError refused = failureOf([&] { ProjectSource::open(uri); });
        EXPECT_HRESULT(refused.hresult(), hr::CTL_E_PATHFILEACCESSERROR);
        EXPECT_TRUE(contains(refused.description(), "Project database " + uri + ": cannot connect"))
            << refused.description();
        EXPECT_TRUE(contains(refused.description(), "password")) << refused.description();
    }
    const krstest::ScopedEnvironment environment("PGPASSFILE", file.string());
    EXPECT_EQ(ProjectSource::open(uri)->dataTypeOf(u"Tank1.Level"), 5);
}

TEST(ServerProjectDatabase, ARoleThatMayOnlyReadOnAReadOnlyServerSuffices) {
    REQUIRE_SERVER();
    // krs_reader has SELECT on the tables and nothing else, and default_transaction_read_only.
    const auto db = ProjectSource::open(server().uri("project", "krs_reader"));
    const auto rows = db->readItems();
    std::vector<Entry> items;
    const auto counter = rows->counter();
    while (rows->read(3, items)) {
    }
    EXPECT_EQ(items.size(), krstest::FixtureProject::standard().items.size());
    EXPECT_EQ(counter->itemCount(), items.size());
    // Once read to its end, the read still lends its snapshot.
    EXPECT_EQ(rows->counter()->itemCount(), items.size());
    EXPECT_EQ(db->dataTypeOf(u"Pump1.Speed"), 4);
    EXPECT_EQ(db->names(NameTable::IndexPrefixes).size(), 2u);
}

TEST(ServerProjectDatabase, TheRowsAndTheCountOfAReadComeFromOneSnapshot) {
    REQUIRE_SERVER();
    server().writeNumberedProject("snapshot", 1000);
    const auto db = ProjectSource::open(server().uri("snapshot"));
    const auto rows = db->readItems();
    EntryText row;
    ASSERT_TRUE(rows->next(row));
    // A writer commits after the read began: neither its rows nor the count see it.
    server().sql("INSERT INTO items SELECT 'Late' || i, 1, '' FROM generate_series(1, 50) i",
                 "snapshot");
    const auto counter = rows->counter();
    size_t read = 1;
    while (rows->next(row))
        ++read;
    EXPECT_EQ(read, 1000u);
    EXPECT_EQ(counter->itemCount(), 1000u);
    const int32_t one[] = {1};
    EXPECT_EQ(counter->itemCount(one), 50u);
    EXPECT_EQ(db->itemCount(), 1050u);
}

TEST(ServerProjectDatabase, UnusableServersFailNamingTheServerAndTheReason) {
    REQUIRE_SERVER();
    server().sql("CREATE DATABASE nocolumn; CREATE DATABASE notables", "postgres");
    server().sql("CREATE TABLE items(name TEXT PRIMARY KEY, data_type INTEGER)", "nocolumn");
    const std::string socket = server().socketFolder().string();
    const struct {
        std::string uri;
        HRESULT hresult;
        const char* reason;
    } cases[] = {
        {"postgresql://127.0.0.1:1/project?connect_timeout=2", hr::CTL_E_PATHFILEACCESSERROR,
         "cannot connect to the server (connection to server at \"127.0.0.1\", port 1 failed"},
        {"postgresql:///project?host=/nonexistent/socket", hr::CTL_E_PATHFILEACCESSERROR,
         "No such file or directory"},
        {server().uri("project", "krs_nobody"), hr::CTL_E_PATHFILEACCESSERROR,
         "role \"krs_nobody\" does not exist"},
        {server().uri("project", "krs_nologin"), hr::CTL_E_PATHFILEACCESSERROR,
         "is not permitted to log in"},
        {server().uri("nodatabase"), hr::CTL_E_PATHFILEACCESSERROR,
         "database \"nodatabase\" does not exist"},
        {server().uri("notables"), hr::E_FAIL,
         "cannot read the table items (ERROR:  relation \"items\" does not exist"},
        {server().uri("nocolumn"), hr::E_FAIL, "column \"comment\" does not exist"},
        {"postgresql://h/p?nosuchparameter=1", hr::E_INVALIDARG,
         "invalid URI query parameter: \"nosuchparameter\""},
    };
    for (const auto& c : cases) {
        const AutomationError error = failureOf([&] { ProjectSource::open(c.uri)->readItems(); });
        EXPECT_HRESULT(error.hresult(), c.hresult);
        EXPECT_TRUE(contains(error.description(), "Project database " + c.uri + ": "))
            << error.description();
        EXPECT_TRUE(contains(error.description(), c.reason)) << error.description();
    }
}

TEST(ServerProjectDatabase, ACutConnectionFailsTheReadAndTheNextReadWorks) {
    REQUIRE_SERVER();
    server().writeNumberedProject("cut", 200000);
    for (const char* cut : {"terminate", "stop"}) {
        SCOPED_TRACE(cut);
        const std::string uri = server().uri("cut", "krs_admin", "&application_name=krs-cut");
        const auto db = ProjectSource::open(uri);
        const auto rows = db->readItems();
        EntryText row;
        ASSERT_TRUE(rows->next(row));
        if (std::string(cut) == "terminate")
            server().value("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                           "application_name = 'krs-cut'",
                           "postgres");
        else
            server().stop("fast");
        size_t read = 1;
        const AutomationError error = failureOf([&] {
            while (rows->next(row))
                ++read;
        });
        EXPECT_LT(read, 200000u);
        EXPECT_HRESULT(error.hresult(), hr::CTL_E_PATHFILEACCESSERROR);
        EXPECT_TRUE(contains(error.description(),
                             "Project database " + uri + ": cannot read the table items"))
            << error.description();
        EXPECT_TRUE(contains(error.description(), "terminating connection") ||
                    contains(error.description(), "server closed the connection"))
            << error.description();
        if (std::string(cut) == "stop")
            server().start();
        EXPECT_EQ(ProjectSource::open(uri)->itemCount(), 200000u);
    }
}

TEST(ServerProjectDatabase, AServerThatStopsAnsweringFailsAfterTheBound) {
    REQUIRE_SERVER();
    const std::string uri = server().uri("project", "krs_admin", "&application_name=krs-stopped");
    // A stopped backend: the look-up waits connect_timeout (2 s) for its answer.
    const auto db = ProjectSource::open(uri);
    const pid_t backend = std::stoi(server().value(
        "SELECT pid FROM pg_stat_activity WHERE application_name = 'krs-stopped'", "postgres"));
    ::kill(backend, SIGSTOP);
    const AutomationError silent = failureOf([&] { db->dataTypeOf(u"Tank1.Level"); });
    ::kill(backend, SIGCONT);
    EXPECT_HRESULT(silent.hresult(), hr::CTL_E_PATHFILEACCESSERROR);
    EXPECT_EQ(silent.description(), "Project database " + uri +
                                        ": cannot read the table items: the server did not "
                                        "answer within 2 s");
    // A stopped postmaster takes the connection into its backlog and never answers.
    const pid_t postmaster = server().postmaster();
    ::kill(postmaster, SIGSTOP);
    const AutomationError connecting = failureOf([&] { ProjectSource::open(uri); });
    ::kill(postmaster, SIGCONT);
    EXPECT_EQ(connecting.description(),
              "Project database " + uri +
                  ": cannot connect to the server: it did not answer within 2 s");
    EXPECT_EQ(ProjectSource::open(uri)->dataTypeOf(u"Tank1.Level"), 5);
}

TEST(ServerProjectDatabase, EndingAReadCancelsItsStatementOnTheServer) {
    REQUIRE_SERVER();
    // Past the first rows, each row takes a minute to pass the view's condition: the statement
    // that fetches the next rows is still running when the read ends. (The condition's cost
    // makes the server scan in name order through the index, rather than test every row first.)
    server().writeNumberedProject("slow", 20000);
    server().sql("ALTER TABLE items RENAME TO stored_items;"
                 "CREATE FUNCTION slow(name text) RETURNS boolean LANGUAGE plpgsql VOLATILE "
                 "COST 100000 AS $$ BEGIN IF name > 'Item0000300' THEN PERFORM pg_sleep(60); "
                 "END IF; RETURN true; END $$;"
                 "CREATE VIEW items AS SELECT * FROM stored_items WHERE slow(name)",
                 "slow");
    const std::string uri = server().uri("slow", "krs_admin", "&application_name=krs-cancel");
    const auto db = ProjectSource::open(uri);
    {
        const auto rows = db->readItems();
        EntryText row;
        ASSERT_TRUE(rows->next(row));
        ASSERT_TRUE(eventually(backendsOf("krs-cancel", "active"), "1"));
    }
    // Only the database's own connection is left, and it is idle.
    EXPECT_TRUE(eventually(backendsOf("krs-cancel"), "1"));
    EXPECT_EQ(server().value(backendsOf("krs-cancel", "idle"), "postgres"), "1");
}

TEST(ServerProjectDatabase, InterruptEndsACountAtOnce) {
    REQUIRE_SERVER();
    const std::string uri = server().uri("project", "krs_admin", "&application_name=krs-count");
    const auto db = ProjectSource::open(uri);
    const pid_t backend = std::stoi(server().value(
        "SELECT pid FROM pg_stat_activity WHERE application_name = 'krs-count'", "postgres"));
    ::kill(backend, SIGSTOP);
    std::thread stopper([&] { db->interrupt(); });
    const AutomationError error = failureOf([&] { db->itemCount(); });
    stopper.join();
    ::kill(backend, SIGCONT);
    EXPECT_TRUE(contains(error.description(), "interrupted")) << error.description();
}
