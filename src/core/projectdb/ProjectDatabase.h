// The project database behind the selection controls: an SQLite file with the project's items,
// index texts, index groups and index prefixes. It is opened read-only and never created or
// written; a database that another program is writing is read as far as SQLite allows, or fails
// after a bounded wait.
//
//     items(name TEXT PRIMARY KEY, data_type INTEGER NOT NULL, comment TEXT)
//     index_texts(name TEXT PRIMARY KEY, comment TEXT)
//     index_groups(name TEXT PRIMARY KEY, comment TEXT)
//     index_prefixes(name TEXT PRIMARY KEY, comment TEXT)
//
// Every failure is an AutomationError whose description names the file and the reason. Names
// must be UTF-8 text without NUL characters: a row whose name is not fails naming it, since the
// name a picker returns must find its item again.
//
// The file is read with system calls, never mapped into memory: a file that another program
// overwrites in place (cp over it) while it is read would end a mapped read with SIGBUS. A read
// of the items that such an overwrite changes under it fails instead.
#pragma once

#include "core/projectdb/ProjectSource.h"

#include <KRSCommonDialog/Automation.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct stat;
struct sqlite3_stmt;

namespace KRSCommonDialog::propertypages {

// How long a read waits for a program that holds the database locked.
inline constexpr std::chrono::milliseconds kBusyTimeout{1500};

class ProjectDatabase final : public ProjectSource {
    // What a write changes in the file: its size and the header's change counter and page count,
    // read through SQLite's own file handle (a descriptor of our own, once closed, would drop
    // SQLite's POSIX locks of this process), and the modification time of the file at the path,
    // which tells an overwrite that keeps all of these.
    struct FileState {
        bool known = false;
        bool wal = false;
        int64_t size = 0;
        unsigned char counters[8] = {};
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t modified = 0; // nanoseconds
    };

public:
    // Opens `file` read-only. Fails when it does not exist, is no regular file or can't be
    // opened.
    explicit ProjectDatabase(std::filesystem::path file);
    ~ProjectDatabase() override;
    ProjectDatabase(const ProjectDatabase&) = delete;
    ProjectDatabase& operator=(const ProjectDatabase&) = delete;

    // The database the setting "ProjectDatabase" names (settings::projectDatabase()); without
    // the setting, or with an empty one, the sample project installed with the component. A
    // setting that is no string fails.
    static std::filesystem::path configuredFile();
    // The sample project: <folder of this library>/<relative data folder>/sample-project.db.
    static std::filesystem::path sampleProject();

    const std::filesystem::path& file() const { return m_file; }

    // All items in the order of the table. Fails when the table or a column is missing, or a
    // row holds a name that is no text or a data type that is no whole number.
    std::vector<Entry> items() const override;
    // The data type of the item `name` (compared exactly), std::nullopt when there is none.
    std::optional<int32_t> dataTypeOf(std::u16string_view name) const override;
    // The rows of one of the name tables in name order, each as SQLite holds it.
    void readNames(NameTable table,
                   const std::function<void(const EntryText&)>& row) const override;
    // How many items the table holds; with `dataTypes`, only those of these types.
    size_t itemCount(std::span<const int32_t> dataTypes = {}) const override;
    // Ends a running statement of this database from any thread: it fails as interrupted.
    void interrupt() const override;
    std::string location() const override { return m_file.string(); }
    std::unique_ptr<ItemRows> readItems() const override;

    // Reads the items in name order a slice at a time, so that a list can show the first rows
    // of a large project at once and take the rest from the event loop. The database must
    // outlive the reader.
    class ItemReader final : public ItemRows {
    public:
        // Fails as items() does when the table or a column is missing.
        explicit ItemReader(const ProjectDatabase& database);
        ~ItemReader() override;
        ItemReader(const ItemReader&) = delete;
        ItemReader& operator=(const ItemReader&) = delete;
        // Appends up to `count` rows to `out`; false once the table is read to its end. Fails
        // as items() does on a row it can't use, and when the file was overwritten in place
        // while it was read.
        bool read(size_t count, std::vector<Entry>& out) override;
        // The next row, or false once the table is read to its end. Fails as read() does.
        bool next(EntryText& row) override;
        // Another connection to the same file: SQLite keeps no snapshot across connections.
        std::unique_ptr<ProjectSource> counter() const override;

    private:
        void end();

        const ProjectDatabase& m_database;
        sqlite3_stmt* m_statement = nullptr;
        size_t m_rows = 0;
        bool m_done = false;
        // Whether the reader began the transaction its rows come from, and so ends it.
        bool m_transaction = false;
        FileState m_start;
    };

private:
    friend class ItemReader;
    FileState fileState() const;
    // Whether the file changed under a read that began at `start` (held by its transaction, so
    // that no writer keeping SQLite's locks can have changed it).
    bool overwritten(const FileState& start) const;
    [[noreturn]] void failOverwritten(const std::string& table) const;
    // Fails unless m_file is a regular file this process may read, without opening it; its
    // status.
    struct stat requireReadableFile() const;
    // Opens m_db read-only, as immutable when asked (readsWithoutSharedMemory).
    void connect(bool immutable);
    // For a database in write-ahead-log mode whose shared-memory file is missing and can't be
    // created here: true when reading the committed database as immutable is safe, else fails
    // naming the cause and the remedy. False for every other database.
    bool readsWithoutSharedMemory(const struct stat& info) const;
    // The first `size` bytes of the file, read through SQLite's file handle: SQLite's result.
    int readHeader(unsigned char* header, int size) const;
    // The item of the current row of `statement` (name, data_type, comment); `row` counts from
    // 1 for messages.
    EntryText itemOf(sqlite3_stmt* statement, size_t row) const;
    [[noreturn]] void fail(HRESULT hresult, const std::string& reason) const;
    [[noreturn]] void failSqlite(int code, const std::string& doing) const;
    // Fails for a name that is not UTF-8 or holds a NUL, naming the table and the row (counted
    // from 1; 0 for none).
    void requireUsableName(std::string_view name, const char* table, size_t row) const;

    std::filesystem::path m_file;
    sqlite3* m_db = nullptr;
};

} // namespace KRSCommonDialog::propertypages
