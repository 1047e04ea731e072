// The project database: read-only, bound parameters, and a clear error naming the file and the
// reason for every database that can't be used; a database being written is read or fails
// after a bounded wait.
#include "core/projectdb/ProjectDatabase.h"

#include "core/resources/MResources.h"

#include "Failures.h"
#include "ProjectDatabaseFixture.h"
#include "ScopedEnvironment.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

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
    // Installed into a read-only folder, it must not be in write-ahead-log mode (header byte 18
    // is 1 for the rollback journal, 2 for the log).
    const std::string header = krstest::ProjectDatabaseFixture::readFile(db.file()).substr(0, 100);
    ASSERT_EQ(header.size(), 100u);
    EXPECT_EQ(header[18], 1);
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
        // SQLite's open would wait for a writer on a FIFO, and read the devices as empty.
        {"a FIFO",
         [&] {
             EXPECT_EQ(::mkfifo((dir / "fifo.db").c_str(), 0600), 0);
             return dir / "fifo.db";
         },
         hr::CTL_E_PATHFILEACCESSERROR, "not a regular file"},
        {"/dev/zero", [] { return std::filesystem::path("/dev/zero"); },
         hr::CTL_E_PATHFILEACCESSERROR, "not a regular file"},
        {"/dev/null", [] { return std::filesystem::path("/dev/null"); },
         hr::CTL_E_PATHFILEACCESSERROR, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = c.make();
        const bool existed = std::filesystem::exists(file);
        const bool regular = std::filesystem::is_regular_file(file);
        const std::string before = regular ? krstest::ProjectDatabaseFixture::readFile(file) : "";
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
        if (regular) {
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

// POSIX locks belong to the process: a descriptor of the file that one connection opens and closes
// would drop the read lock of another, and let a writer change the file under its read.
TEST(ProjectDatabase, OpeningTheDatabaseAgainKeepsTheReadLockOfAReadInProgress) {
    if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs the sqlite3 shell as the writer of another process";
    krstest::ProjectDatabaseFixture project;
    const ProjectDatabase reading(project.file());
    ProjectDatabase::ItemReader reader(reading);
    EntryText row;
    ASSERT_TRUE(reader.next(row)); // holds the read lock from here on
    const ProjectDatabase again(project.file());
    EXPECT_EQ(again.dataTypeOf(u"Tank1.Level"), 5);
    const std::string write = "sqlite3 -cmd '.timeout 0' '" + project.file().string() +
                              "' \"UPDATE items SET comment = 'written under a read'\" 2>/dev/null";
    EXPECT_NE(std::system(write.c_str()), 0) << "a writer committed while the read went on";
    size_t rows = 1;
    while (reader.next(row))
        ++rows;
    EXPECT_EQ(rows, 10u);
    EXPECT_TRUE(project.unchanged());
}

// Reads `file` as the unprivileged user "nobody", in a child process: "items N", or the error's
// description. Empty when no such user exists.
std::string readAsNobody(const std::filesystem::path& file) {
    const passwd* user = ::getpwnam("nobody");
    if (!user)
        return "";
    const uid_t uid = user->pw_uid;
    const gid_t gid = user->pw_gid;
    int fds[2];
    if (::pipe(fds) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::string result;
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
            result = "cannot become nobody";
        } else {
            try {
                result = "items " + std::to_string(ProjectDatabase(file).items().size());
            } catch (const AutomationError& e) {
                result = e.description();
            }
        }
        const ssize_t written = ::write(fds[1], result.data(), result.size());
        ::_exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string result;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return result;
}

// A database in write-ahead-log mode, read by a user who may not write its folder: SQLite can't
// create the shared-memory file it reads through. Where nobody can write, the committed database
// is read; where a log holds changes or someone may write, the error names the cause and the
// remedy; a shared-memory file that is there serves, also read-only.
TEST(ProjectDatabase, AWalDatabaseInAReadOnlyFolderIsReadWhereThatIsSafe) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "reading as another user needs root (the test becomes \"nobody\")";
    if (!::getpwnam("nobody"))
        GTEST_SKIP() << "no user \"nobody\"";
    // Removed at the end whatever its mode: the test runs as root.
    const krstest::TemporaryFolder folder("krs-wal");
    const std::filesystem::path& dir = folder.path();
    const std::filesystem::path file = dir / "project.db";
    const std::string wal = file.string() + "-wal";
    const auto make = [&](mode_t dirMode, mode_t fileMode) {
        ::chmod(dir.c_str(), 0700);
        std::filesystem::remove(file);
        std::filesystem::remove(wal);
        execSql(file, "PRAGMA journal_mode=WAL;"
                      "CREATE TABLE items(name TEXT PRIMARY KEY, data_type INTEGER NOT NULL, "
                      "comment TEXT);"
                      "INSERT INTO items VALUES('Tank1.Level', 5, ''), ('Tank2.Level', 5, '');");
        ASSERT_FALSE(std::filesystem::exists(wal)) << "the log outlived its last connection";
        ::chmod(file.c_str(), fileMode);
        ::chmod(dir.c_str(), dirMode);
    };
    const auto expectRefused = [&](const std::string& got, const char* also) {
        for (const std::string& part :
             {std::string("write-ahead-log (WAL) mode"), dir.string() + " is not writable",
              file.string() + "-shm", std::string("PRAGMA journal_mode=DELETE"), std::string(also)})
            EXPECT_NE(got.find(part), std::string::npos) << part << " in: " << got;
    };

    // GIVEN a folder that its owner may write (a writer may start at any time)
    make(0755, 0644);
    std::string before = krstest::ProjectDatabaseFixture::readFile(file);
    expectRefused(readAsNobody(file), "let this user write the folder");
    EXPECT_EQ(krstest::ProjectDatabaseFixture::readFile(file), before);
    EXPECT_FALSE(std::filesystem::exists(wal));

    // GIVEN a database and folder that nobody may write, and no log: the committed database
    make(0555, 0444);
    before = krstest::ProjectDatabaseFixture::readFile(file);
    EXPECT_EQ(readAsNobody(file), "items 2");
    EXPECT_EQ(krstest::ProjectDatabaseFixture::readFile(file), before);

    // GIVEN a writer whose log and shared-memory file are there: read through them, its
    // committed row included (an immutable read would miss it)
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer,
                           "PRAGMA wal_autocheckpoint=0; INSERT INTO items VALUES('New', 2, '');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_TRUE(std::filesystem::exists(wal));
    EXPECT_EQ(readAsNobody(file), "items 3");

    // GIVEN a log whose shared-memory file is gone (a writer that crashed): its changes must not
    // go unseen
    const std::string log = krstest::ProjectDatabaseFixture::readFile(wal);
    sqlite3_close(writer);
    ::chmod(dir.c_str(), 0700);
    std::ofstream(wal, std::ios::binary) << log;
    std::filesystem::remove(file.string() + "-shm");
    ::chmod(dir.c_str(), 0555);
    expectRefused(readAsNobody(file), (" (the log " + wal + " holds changes)").c_str());
}

// The bytes that `hex` spells.
std::string bytesOf(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Names travel to the caller as UTF-16 text and come back to be looked up: a name that is not
// UTF-8, or holds a NUL, would come back as another name. Such a row is refused, naming it.
TEST(ProjectDatabase, ANameThatIsNoUtf8OrHoldsANulIsRefusedNamingIt) {
    const krstest::TemporaryFolder folder("krs-names");
    struct Case {
        const char* name;
        const char* hex; // the name's bytes
        const char* shown;
        const char* reason;
    } const cases[] = {
        {"a Latin-1 byte", "41FF42", "A\\xFFB", "is not valid UTF-8"},
        {"a truncated sequence", "41E282", "A\\xE2\\x82", "is not valid UTF-8"},
        {"an encoded surrogate", "41EDA080", "A\\xED\\xA0\\x80", "is not valid UTF-8"},
        {"an overlong slash", "C0AF", "\\xC0\\xAF", "is not valid UTF-8"},
        {"a NUL", "410042", "A\\x00B", "contains a NUL character"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = folder / ("names" + std::to_string(++number) + ".db");
        const std::string name = std::string("CAST(X'") + c.hex + "' AS TEXT)";
        execSql(file, "CREATE TABLE items(name TEXT PRIMARY KEY, data_type INTEGER NOT NULL, "
                      "comment TEXT);"
                      "CREATE TABLE index_texts(name TEXT PRIMARY KEY, comment TEXT);"
                      "INSERT INTO items VALUES('Tank1.Level', 5, ''), (" +
                          name +
                          ", 3, 'stored by another program');"
                          "INSERT INTO index_texts VALUES(" +
                          name + ", '');");
        const ProjectDatabase db(file);
        for (const auto& [what, read] :
             {std::pair<const char*, std::function<void()>>{"items", [&] { db.items(); }},
              {"index_texts", [&] { db.names(NameTable::IndexTexts); }}}) {
            const AutomationError error = failureOf(read);
            EXPECT_HRESULT(error.hresult(), hr::E_FAIL);
            for (const std::string& part :
                 {file.string(), std::string("the table ") + what, "'" + std::string(c.shown) + "'",
                  std::string(c.reason)})
                EXPECT_NE(error.description().find(part), std::string::npos)
                    << part << " in: " << error.description();
        }
        // What a list would have shown in its place (U+FFFD for the bad bytes) is another
        // name, which is not there.
        if (std::string(c.reason) != "contains a NUL character") {
            EXPECT_EQ(db.dataTypeOf(fromUtf8(bytesOf(c.hex))), std::nullopt);
        }
    }
    // The name with the NUL, asked for as it is stored, is refused as the list refuses it.
    const ProjectDatabase withNul(folder / "names5.db");
    const AutomationError error =
        failureOf([&] { withNul.dataTypeOf(std::u16string(u"A\0B", 3)); });
    EXPECT_NE(error.description().find("contains a NUL character"), std::string::npos)
        << error.description();
    EXPECT_EQ(withNul.dataTypeOf(u"Tank1.Level"), 5);
}

struct StreamedRead {
    int status = 0;     // of the reading process
    std::string result; // "complete ROWS old", "complete ROWS mixed" or "error DESCRIPTION"
};

// Reads the items of `file` (written by writeNumberedItems with the comment "old ") in a
// process of its own, so that a signal shows as such; `change` runs in this process once the
// first row has arrived, while the read goes on.
StreamedRead readWhile(const std::filesystem::path& file, const std::function<void()>& change) {
    int up[2], down[2];
    if (::pipe(up) != 0 || ::pipe(down) != 0)
        return {-1, "pipe failed"};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(up[0]);
        ::close(down[1]);
        std::string result;
        try {
            const ProjectDatabase db(file);
            ProjectDatabase::ItemReader reader(db);
            EntryText row;
            size_t rows = 0;
            bool old = true;
            char expected[32];
            while (reader.next(row)) {
                if (rows == 0) {
                    char go = 0;
                    if (::write(up[1], "1", 1) != 1 || ::read(down[0], &go, 1) != 1)
                        ::_exit(3);
                }
                std::snprintf(expected, sizeof expected, "Item%07zu", rows);
                old = old && row.name == expected && row.comment == "old " + std::to_string(rows);
                ++rows;
            }
            result = "complete " + std::to_string(rows) + (old ? " old" : " mixed");
        } catch (const AutomationError& e) {
            result = "error " + e.description();
        }
        const ssize_t written = ::write(up[1], result.data(), result.size());
        ::_exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    ::close(up[1]);
    ::close(down[0]);
    char first = 0;
    if (::read(up[0], &first, 1) == 1) {
        change();
        [[maybe_unused]] const ssize_t sent = ::write(down[1], "1", 1);
    }
    ::close(down[1]);
    StreamedRead read;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(up[0], buffer, sizeof buffer)) > 0)
        read.result.append(buffer, static_cast<size_t>(n));
    ::close(up[0]);
    ::waitpid(child, &read.status, 0);
    return read;
}

// Another program writes the file in place while a long read streams its rows (cp over it): the
// read ends with the old rows complete, or with an error naming the file, never by a signal and
// never with rows of the two files mixed as if they were one.
TEST(ProjectDatabase, AFileOverwrittenInPlaceWhileItIsReadFailsAndNeverKills) {
    constexpr int kRows = 200000;
    const krstest::TemporaryFolder folder("krs-overwrite");
    const std::filesystem::path file = folder / "project.db";
    krstest::writeNumberedItems(folder / "old.db", kRows, "old ");
    krstest::writeNumberedItems(folder / "new.db", kRows, "new ");
    execSql(folder / "small.db", "CREATE TABLE items(name TEXT PRIMARY KEY, data_type INTEGER "
                                 "NOT NULL, comment TEXT); INSERT INTO items VALUES('A', 2, '');");
    const std::string old = krstest::ProjectDatabaseFixture::readFile(folder / "old.db");
    const std::string complete = "complete " + std::to_string(kRows) + " old";
    struct Case {
        const char* name;
        std::function<void()> change;
        bool mustComplete;
    } const cases[] = {
        {"a small database copied over it",
         [&] {
             krstest::overwriteInPlace(
                 file, krstest::ProjectDatabaseFixture::readFile(folder / "small.db"));
         },
         false},
        {"cut to nothing", [&] { krstest::overwriteInPlace(file, ""); }, false},
        // Same size, same header counters: only the modification time tells (cp -p keeps the
        // source's, which is another).
        {"the same layout with other comments",
         [&] {
             krstest::overwriteInPlace(
                 file, krstest::ProjectDatabaseFixture::readFile(folder / "new.db"));
             struct stat info {};
             ::stat((folder / "old.db").c_str(), &info);
             const timespec times[2] = {info.st_atim, {info.st_mtim.tv_sec + 5, 0}};
             ::utimensat(AT_FDCWD, file.c_str(), times, 0);
         },
         false},
        // A new file renamed over the path: the read keeps the file it opened.
        {"replaced by a rename",
         [&] {
             std::filesystem::copy_file(folder / "small.db", folder / "next.db");
             std::filesystem::rename(folder / "next.db", file);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file);
        std::ofstream(file, std::ios::binary) << old;
        const StreamedRead read = readWhile(file, c.change);
        ASSERT_FALSE(WIFSIGNALED(read.status)) << "ended by signal " << WTERMSIG(read.status);
        EXPECT_TRUE(WIFEXITED(read.status) && WEXITSTATUS(read.status) == 0) << read.result;
        if (c.mustComplete) {
            EXPECT_EQ(read.result, complete);
        } else if (read.result != complete) {
            EXPECT_EQ(read.result.rfind("error Project database " + file.string() + ": ", 0), 0u)
                << read.result;
        }
    }
}

// A writer killed inside a transaction leaves its journal. A read-only reader can't roll it back:
// the message says what happened and what to do, in the dialog language, and doing it helps.
TEST(ProjectDatabase, AHotJournalIsReportedWithWhatToDo) {
    const krstest::TemporaryFolder folder("krs-journal");
    // The command to run quotes the name for the shell.
    const std::filesystem::path file = folder / "plant's project.db";
    const std::string command =
        "sqlite3 '" + (folder / "plant'\\''s project.db").string() + "' 'PRAGMA quick_check'";
    const std::string journal = file.string() + "-journal";
    krstest::writeNumberedItems(file, 20000, "old ");
    krstest::leaveHotJournal(file);
    ASSERT_TRUE(std::filesystem::exists(journal));
    ASSERT_GT(std::filesystem::file_size(journal), 0u);
    const std::string before = krstest::ProjectDatabaseFixture::readFile(file);

    struct Case {
        int lcid;
        std::vector<std::string> parts;
    } const cases[] = {
        {1033,
         {"Project database " + file.string() + ": an interrupted writer left the journal " +
              journal,
          "opened once with write access", command, "do not remove the journal"}},
        {1031,
         {"Projektdatenbank " + file.string() +
              ": ein unterbrochener Schreibvorgang hat das Journal " + journal,
          "einmal mit Schreibzugriff geöffnet", command, "das Journal nicht löschen"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lcid);
        krstest::ScopedRegistry registry(krstest::ScopedRegistry::lcidFile(c.lcid));
        resources::InitResources();
        const ProjectDatabase db(file);
        for (const auto& read : std::vector<std::function<void()>>{
                 [&] { db.items(); }, [&] { db.dataTypeOf(u"Item0000001"); },
                 [&] { db.names(NameTable::IndexTexts); }}) {
            const AutomationError error = failureOf(read);
            EXPECT_HRESULT(error.hresult(), hr::CTL_E_PATHFILEACCESSERROR);
            for (const std::string& part : c.parts)
                EXPECT_NE(error.description().find(part), std::string::npos)
                    << part << " in: " << error.description();
        }
    }
    EXPECT_EQ(krstest::ProjectDatabaseFixture::readFile(file), before);
    EXPECT_TRUE(std::filesystem::exists(journal));

    // Opened once with write access, the database is as it was before the writer began.
    execSql(file, "PRAGMA quick_check;");
    EXPECT_FALSE(std::filesystem::exists(journal));
    const auto items = ProjectDatabase(file).items();
    ASSERT_EQ(items.size(), 20000u);
    EXPECT_EQ(items[1].comment, u"old 1");
}

} // namespace
