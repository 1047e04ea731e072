// A small project database written by the test (through the sqlite3 C API) in a fresh temporary
// folder, and a registry store that names it as the project database. The file's bytes are kept
// so that a test can check that nothing wrote to it.
#pragma once

#include "ScopedEnvironment.h"
#include "ScopedRegistry.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace krstest {

struct FixtureItem {
    std::u16string name;
    int64_t dataType;
    std::u16string comment;
};

struct FixtureProject {
    std::vector<FixtureItem> items;
    std::vector<std::u16string> indexTexts;
    std::vector<std::u16string> indexGroups;
    std::vector<std::u16string> indexPrefixes;

    // A few items of each kind of data type, names with the characters that break naive SQL or
    // list formats, and one code that does not fit 16 bits.
    static FixtureProject standard() {
        return {{
                    {u"Tank1.Level", 5, u"Level in m"},
                    {u"Tank1.Alarm", 11, u"High level"},
                    {u"Pump1.Speed", 4, u"rpm"},
                    {u"Pump1.Starts", 3, u"starts"},
                    {u"Valve1.Position", 2, u"%"},
                    {u"Valve1.State", 17, u"state index"},
                    {u"Plant.Name", 8, u"title"},
                    {u"Offset.Negative", -2, u"a negative code"},
                    {u"Code.TooWide", 40000, u"beyond 16 bits"},
                    {u"Odd;Name \"q\" 'a' @x \U0001F600", 3, u"stored as is"},
                },
                {u"Motor", u"@x", u"PumpMode"},
                {u"@Group", u"Valves"},
                {u"VLV", u"PMP"}};
    }
};

// Runs `sql` on a database file (created when missing), failing the test with SQLite's message.
inline void execSql(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot create " + file.string());
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("SQL failed on " + file.string() + ": " + message);
}

// A project of `count` items written in one statement, fast also for a million: "Item0000000"
// and on (name order is number order), data type number % 20, the comment `comment` and the
// number.
inline void writeNumberedItems(const std::filesystem::path& file, int count,
                               const std::string& comment) {
    execSql(file, "CREATE TABLE items(name TEXT PRIMARY KEY, data_type INTEGER NOT NULL, "
                  "comment TEXT);"
                  "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                      std::to_string(count - 1) +
                      ") INSERT INTO items SELECT printf('Item%07d', i), i % 20, '" + comment +
                      "' || i FROM n;");
}

// Writes `bytes` over `file` in place, as cp does: truncated, then written.
inline void overwriteInPlace(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush())
        throw std::runtime_error("cannot overwrite " + file.string());
}

// Leaves a hot journal beside `file`: a writer in a process of its own changes every item in one
// transaction, with a cache so small that its changes reach the file, and is killed before it
// commits.
inline void leaveHotJournal(const std::filesystem::path& file) {
    int ready[2];
    if (::pipe(ready) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t writer = ::fork();
    if (writer == 0) {
        sqlite3* db = nullptr;
        const bool spilled =
            sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db,
                         "PRAGMA journal_mode=DELETE; PRAGMA cache_size=8; BEGIN; "
                         "UPDATE items SET comment = 'changed by a writer that never finished';",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
        [[maybe_unused]] const ssize_t sent = ::write(ready[1], spilled ? "1" : "0", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char spilled = 0;
    const bool told = ::read(ready[0], &spilled, 1) == 1;
    ::close(ready[0]);
    ::kill(writer, SIGKILL);
    int status = 0;
    ::waitpid(writer, &status, 0);
    if (!told || spilled != '1')
        throw std::runtime_error("the writer did not get its transaction going on " +
                                 file.string());
}

// A registry store naming `database` as the project database, in the language `lcid`.
inline std::string projectRegistry(const std::filesystem::path& database, int lcid = 1033) {
    std::string escaped;
    for (char c : database.string()) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        escaped += c;
    }
    return ScopedRegistry::lcidFile(lcid) + "\"ProjectDatabase\"=\"" + escaped + "\"\r\n";
}

class ProjectDatabaseFixture {
public:
    explicit ProjectDatabaseFixture(const FixtureProject& project = FixtureProject::standard(),
                                    int lcid = 1033)
        : m_file(m_folder / "project.db") {
        write(project);
        m_bytes = bytes();
        m_registry.emplace(projectRegistry(m_file, lcid));
    }
    ProjectDatabaseFixture(const ProjectDatabaseFixture&) = delete;
    ProjectDatabaseFixture& operator=(const ProjectDatabaseFixture&) = delete;

    const std::filesystem::path& file() const { return m_file; }
    const std::filesystem::path& dir() const { return m_folder.path(); }
    std::string bytes() const { return readFile(m_file); }
    // Whether the file still holds what the fixture wrote.
    bool unchanged() const { return bytes() == m_bytes; }

    static std::string readFile(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    void write(const FixtureProject& project) {
        execSql(m_file, "CREATE TABLE items(name TEXT PRIMARY KEY, data_type INTEGER NOT NULL, "
                        "comment TEXT);"
                        "CREATE TABLE index_texts(name TEXT PRIMARY KEY, comment TEXT);"
                        "CREATE TABLE index_groups(name TEXT PRIMARY KEY, comment TEXT);"
                        "CREATE TABLE index_prefixes(name TEXT PRIMARY KEY, comment TEXT);");
        sqlite3* db = nullptr;
        sqlite3_open(m_file.c_str(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        const auto insert = [&](const char* sql, const std::u16string& name, int64_t type,
                                const std::u16string& comment, bool typed) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
            sqlite3_bind_text16(statement, 1, name.data(),
                                static_cast<int>(name.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
            if (typed)
                sqlite3_bind_int64(statement, 2, type);
            sqlite3_bind_text16(statement, typed ? 3 : 2, comment.data(),
                                static_cast<int>(comment.size() * sizeof(char16_t)),
                                SQLITE_TRANSIENT);
            if (sqlite3_step(statement) != SQLITE_DONE)
                throw std::runtime_error(std::string("insert failed: ") + sqlite3_errmsg(db));
            sqlite3_finalize(statement);
        };
        for (const auto& item : project.items)
            insert("INSERT INTO items VALUES(?1, ?2, ?3)", item.name, item.dataType, item.comment,
                   true);
        for (const auto& name : project.indexTexts)
            insert("INSERT INTO index_texts VALUES(?1, ?2)", name, 0, u"text", false);
        for (const auto& name : project.indexGroups)
            insert("INSERT INTO index_groups VALUES(?1, ?2)", name, 0, u"group", false);
        for (const auto& name : project.indexPrefixes)
            insert("INSERT INTO index_prefixes VALUES(?1, ?2)", name, 0, u"prefix", false);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

    TemporaryFolder m_folder{"krs-project"};
    std::filesystem::path m_file;
    std::string m_bytes;
    std::optional<ScopedRegistry> m_registry;
};

} // namespace krstest
