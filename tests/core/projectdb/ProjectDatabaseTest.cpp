// The project database: read-only, bound parameters, and a clear error naming the file and the
// reason for every database that can't be used; a database being written is read or fails
// after a bounded wait.
#include "projectdb/ProjectDatabase.h"

#include "Failures.h"
#include "ProjectDatabaseFixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <fstream>

using namespace KRSCommonDialog;
using namespace KRSCommonDialog::propertypages;
using krstest::execSql;
using krstest::failureOf;

namespace {

TEST(ProjectDatabase, ReadsTheTablesAsStored) {
    krstest::ProjectDatabaseFixture project;
    const ProjectDatabase db(ProjectDatabase::configuredFile());
    EXPECT_EQ(db.file(), project.file());
    const auto items = db.items();
    ASSERT_EQ(items.size(), 10u);
    const auto tank = std::find_if(items.begin(), items.end(),
                                   [](const Entry& e) { return e.name == u"Tank1.Level"; });
    ASSERT_NE(tank, items.end());
    EXPECT_EQ(tank->dataType, 5);
    EXPECT_EQ(tank->comment, u"Level in m");
    EXPECT_EQ(db.dataTypeOf(u"Odd;Name \"q\" 'a' @x \U0001F600"), 3);
    // A name that reads like SQL is just a name.
    EXPECT_EQ(db.dataTypeOf(u"x' OR '1'='1"), std::nullopt);
    EXPECT_EQ(db.names(NameTable::IndexGroups).front().name, u"@Group");
    EXPECT_TRUE(project.unchanged());
}

TEST(ProjectDatabase, WithoutTheSettingTheSampleProjectServes) {
    krstest::ScopedRegistry registry(krstest::ScopedRegistry::lcidFile(1031));
    const ProjectDatabase db(ProjectDatabase::configuredFile());
    EXPECT_EQ(db.file().filename(), "sample-project.db");
    EXPECT_GE(db.items().size(), 30u);
    EXPECT_EQ(db.dataTypeOf(u"Tank1.Level"), 5);
    EXPECT_FALSE(db.names(NameTable::IndexTexts).empty());
    EXPECT_FALSE(db.names(NameTable::IndexGroups).empty());
    EXPECT_FALSE(db.names(NameTable::IndexPrefixes).empty());
}

TEST(ProjectDatabase, UnusableDatabasesFailNamingTheFileAndTheReason) {
    krstest::ProjectDatabaseFixture good;
    const auto dir = good.dir();
    struct Case {
        const char* name;
        std::function<std::filesystem::path()> make;
        HRESULT expected;
        const char* reason;
    } const cases[] = {
        {"missing file", [&] { return dir / "missing.db"; }, hr::CTL_E_FILENOTFOUND,
         "does not exist"},
        {"a folder", [&] { return dir; }, hr::CTL_E_PATHFILEACCESSERROR, "folder"},
        {"not a database",
         [&] {
             std::ofstream(dir / "text.db") << "this is plain text, not a database\n";
             return dir / "text.db";
         },
         hr::E_FAIL, "not an SQLite database"},
        {"empty file",
         [&] {
             std::ofstream(dir / "empty.db");
             return dir / "empty.db";
         },
         hr::E_FAIL, "no such table: items"},
        {"no tables",
         [&] {
             execSql(dir / "other.db", "CREATE TABLE other(x);");
             return dir / "other.db";
         },
         hr::E_FAIL, "no such table: items"},
        {"column missing",
         [&] {
             execSql(dir / "nocol.db", "CREATE TABLE items(name TEXT PRIMARY KEY);");
             return dir / "nocol.db";
         },
         hr::E_FAIL, "no such column: data_type"},
        {"data type not a number",
         [&] {
             execSql(dir / "type.db", "CREATE TABLE items(name TEXT, data_type TEXT, comment TEXT);"
                                      "INSERT INTO items VALUES('Tank1.Level', 'double', '');");
             return dir / "type.db";
         },
         hr::E_FAIL, "data type of item 'Tank1.Level' is no whole number"},
        {"name not a text",
         [&] {
             execSql(dir / "name.db", "CREATE TABLE items(name, data_type, comment);"
                                      "INSERT INTO items VALUES(NULL, 2, '');");
             return dir / "name.db";
         },
         hr::E_FAIL, "name that is no text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = c.make();
        const bool existed = std::filesystem::exists(file);
        const std::string before = existed && !std::filesystem::is_directory(file)
                                       ? krstest::ProjectDatabaseFixture::readFile(file)
                                       : "";
        krstest::ScopedRegistry registry(krstest::projectRegistry(file));
        const AutomationError error = failureOf([] {
            const ProjectDatabase db(ProjectDatabase::configuredFile());
            db.items();
        });
        EXPECT_HRESULT(error.hresult(), c.expected);
        EXPECT_NE(error.description().find(file.string()), std::string::npos)
            << error.description();
        EXPECT_NE(error.description().find(c.reason), std::string::npos) << error.description();
        // Never created, never written.
        EXPECT_EQ(std::filesystem::exists(file), existed);
        if (existed && !std::filesystem::is_directory(file)) {
            EXPECT_EQ(krstest::ProjectDatabaseFixture::readFile(file), before);
        }
    }
}

TEST(ProjectDatabase, SettingThatIsNoStringFails) {
    krstest::ScopedRegistry registry(krstest::ScopedRegistry::lcidFile(1033) +
                                     "\"ProjectDatabase\"=dword:00000001\r\n");
    const AutomationError error = failureOf([] { ProjectDatabase::configuredFile(); });
    EXPECT_EQ(error.hresult(), hr::CTL_E_TYPEMISMATCH);
    EXPECT_NE(error.description().find("ProjectDatabase"), std::string::npos);
}

TEST(ProjectDatabase, ALockedDatabaseFailsAfterABoundedWait) {
    krstest::ProjectDatabaseFixture project;
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(project.file().c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE; INSERT INTO items VALUES('New', 2, '');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const auto start = std::chrono::steady_clock::now();
    const AutomationError error = failureOf([&] { ProjectDatabase(project.file()).items(); });
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(error.hresult(), hr::CTL_E_PATHFILEACCESSERROR);
    EXPECT_NE(error.description().find("locked"), std::string::npos) << error.description();
    EXPECT_GE(waited, kBusyTimeout / 2);
    EXPECT_LT(waited, kBusyTimeout * 3);
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    EXPECT_TRUE(project.unchanged());
}

TEST(ProjectDatabase, AWalDatabaseIsReadWhileAWriterIsBusy) {
    krstest::ProjectDatabaseFixture project;
    execSql(project.file(), "PRAGMA journal_mode=WAL;");
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(project.file().c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE; INSERT INTO items VALUES('New', 2, '');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(ProjectDatabase(project.file()).items().size(), 10u);
    sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
    // The committed row is seen: the file is not read as immutable.
    EXPECT_EQ(ProjectDatabase(project.file()).items().size(), 11u);
    sqlite3_close(writer);
}

} // namespace
