#include "core/projectdb/ProjectDatabase.h"

#include "core/classregistry/ClassRegistry.h"
#include "core/settings/Settings.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#ifndef KRS_SAMPLE_PROJECT_DIR
#define KRS_SAMPLE_PROJECT_DIR "../share/KRSCommonDialog"
#endif
#ifndef KRS_BUILT_SAMPLE_PROJECT_DIR
#define KRS_BUILT_SAMPLE_PROJECT_DIR "../../share/KRSCommonDialog"
#endif

namespace KRSCommonDialog::propertypages {

namespace {

constexpr const char* kSampleFileName = "sample-project.db";

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// A file URI: SQLite reads "?" and "#" as the start of the query and the fragment, and "%" as
// an escape, so everything but unreserved characters and "/" is percent-encoded.
std::string fileUri(const std::filesystem::path& file, bool immutable) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : file.string()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0x0F];
        }
    }
    // Read-only, and never created; "immutable" only where nobody can write (see readMode), as
    // it hides a concurrent writer.
    return uri + (immutable ? "?mode=ro&immutable=1" : "?mode=ro");
}

std::string_view columnUtf8(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int bytes = sqlite3_column_bytes(statement, column);
    return text ? std::string_view(text, static_cast<size_t>(bytes)) : std::string_view();
}

// Maps the database file into memory for a long read (up to 1 GiB), or ends the mapping; where
// SQLite can't, it reads as before.
void mapFile(sqlite3* db, bool mapped) {
    sqlite3_exec(db, mapped ? "PRAGMA mmap_size=1073741824" : "PRAGMA mmap_size=0", nullptr,
                 nullptr, nullptr);
}

const char* tableName(NameTable table) {
    switch (table) {
    case NameTable::IndexTexts:
        return "index_texts";
    case NameTable::IndexGroups:
        return "index_groups";
    case NameTable::IndexPrefixes:
        return "index_prefixes";
    }
    return "index_texts";
}

void anchor() {}

} // namespace

ProjectDatabase::ProjectDatabase(std::filesystem::path file) : m_file(std::move(file)) {
    const bool immutable = requireReadableFile();
    std::error_code ec;
    const int rc =
        sqlite3_open_v2(fileUri(std::filesystem::absolute(m_file, ec), immutable).c_str(), &m_db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        fail(hr::CTL_E_PATHFILEACCESSERROR, "cannot open it (" + message + ")");
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, static_cast<int>(kBusyTimeout.count()));
}

bool ProjectDatabase::requireReadableFile() const {
    // O_NONBLOCK so that a FIFO can't block the open: SQLite's own open would wait for a writer.
    const int fd = ::open(m_file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            fail(hr::CTL_E_FILENOTFOUND, "the file does not exist");
        if (error == EACCES || error == EPERM)
            fail(hr::CTL_E_PERMISSIONDENIED, "no permission to read the file");
        fail(hr::CTL_E_PATHFILEACCESSERROR,
             "cannot open it (" + std::generic_category().message(error) + ")");
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } const closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        fail(hr::CTL_E_PATHFILEACCESSERROR,
             "cannot open it (" + std::generic_category().message(errno) + ")");
    if (S_ISDIR(info.st_mode))
        fail(hr::CTL_E_PATHFILEACCESSERROR, "it is a folder, not a database file");
    if (!S_ISREG(info.st_mode))
        fail(hr::CTL_E_PATHFILEACCESSERROR, "not a regular file");
    return readsWithoutSharedMemory(fd, info);
}

bool ProjectDatabase::readsWithoutSharedMemory(int fd, const struct stat& info) const {
    // A database in write-ahead-log mode (header bytes 18 and 19 are 2) is read through the
    // shared-memory file beside it, which SQLite creates when it is missing, also for a reader.
    unsigned char header[20] = {};
    if (::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
        std::memcmp(header, "SQLite format 3", 16) != 0 || header[18] != 2)
        return false;
    const std::string shm = m_file.string() + "-shm";
    const std::string wal = m_file.string() + "-wal";
    struct stat other {};
    if (::stat(shm.c_str(), &other) == 0)
        return false; // SQLite reads through it, also when this user may only read it
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(m_file, ec).parent_path();
    if (::access(folder.c_str(), W_OK) == 0)
        return false; // SQLite creates it
    // Without it the committed database is all there is to read, provided that no log holds
    // changes and nobody can start writing: then it is read as immutable. Otherwise a writer's
    // changes could go unseen, or change the file while it is read.
    const bool log = ::stat(wal.c_str(), &other) == 0 && other.st_size > 0;
    struct statvfs volume {};
    struct stat folderInfo {};
    const bool readOnlyVolume = ::fstatvfs(fd, &volume) == 0 && (volume.f_flag & ST_RDONLY);
    const bool nobodyWrites = ::stat(folder.c_str(), &folderInfo) == 0 &&
                              (info.st_mode & 0222) == 0 && (folderInfo.st_mode & 0222) == 0;
    if (!log && (readOnlyVolume || nobodyWrites))
        return true;
    fail(hr::CTL_E_PATHFILEACCESSERROR,
         "it is in write-ahead-log (WAL) mode and its folder " + folder.string() +
             " is not writable here, so SQLite can't create the shared-memory file " + shm +
             " it reads such a database through" +
             (log ? " (the log " + wal + " holds changes)" : "") +
             "; switch the database to a rollback journal (sqlite3 " + m_file.string() +
             " 'PRAGMA journal_mode=DELETE'), let this user write the folder, or make the "
             "database and its folder read-only for everyone");
}

ProjectDatabase::~ProjectDatabase() {
    sqlite3_close(m_db);
}

std::filesystem::path ProjectDatabase::configuredFile() {
    if (auto configured = settings::projectDatabase())
        return std::move(*configured);
    return sampleProject();
}

std::filesystem::path ProjectDatabase::sampleProject() {
    const std::filesystem::path folder =
        automation::modulePathOf(reinterpret_cast<const void*>(&anchor)).parent_path();
    const std::filesystem::path installed =
        (folder / KRS_SAMPLE_PROJECT_DIR / kSampleFileName).lexically_normal();
    std::error_code ec;
    if (std::filesystem::exists(installed, ec))
        return installed;
    // The build tree keeps bin/, lib/ and share/ side by side, whatever the installed layout is:
    // seen from a program in bin/ or from the component folder below lib/.
    for (const char* built : {"../share/KRSCommonDialog", KRS_BUILT_SAMPLE_PROJECT_DIR}) {
        std::filesystem::path file = (folder / built / kSampleFileName).lexically_normal();
        if (std::filesystem::exists(file, ec))
            return file;
    }
    return installed;
}

void ProjectDatabase::fail(HRESULT hresult, const std::string& reason) const {
    throw AutomationError(hresult, "Project database " + m_file.string() + ": " + reason);
}

void ProjectDatabase::failSqlite(int code, const std::string& doing) const {
    const std::string message = sqlite3_errmsg(m_db);
    switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        fail(hr::CTL_E_PATHFILEACCESSERROR,
             "cannot " + doing + ": another program holds the database locked (waited " +
                 std::to_string(kBusyTimeout.count()) + " ms; " + message + ")");
    case SQLITE_NOTADB:
        fail(hr::E_FAIL, "the file is not an SQLite database (" + message + ")");
    case SQLITE_CORRUPT:
        fail(hr::E_FAIL, "the database is damaged (" + message + ")");
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_PERM:
        fail(hr::CTL_E_PATHFILEACCESSERROR, "cannot " + doing + " (" + message + ")");
    default:
        fail(hr::E_FAIL, "cannot " + doing + " (" + message + ")");
    }
}

EntryText ProjectDatabase::itemOf(sqlite3_stmt* statement, size_t row) const {
    if (sqlite3_column_type(statement, 0) != SQLITE_TEXT)
        fail(hr::E_FAIL,
             "the table items holds a name that is no text (row " + std::to_string(row) + ")");
    EntryText entry;
    // The column types first: reading a text converts the value in place.
    const bool whole = sqlite3_column_type(statement, 1) == SQLITE_INTEGER;
    const sqlite3_int64 type = whole ? sqlite3_column_int64(statement, 1) : 0;
    entry.comment = columnUtf8(statement, 2);
    entry.name = columnUtf8(statement, 0);
    if (!whole)
        fail(hr::E_FAIL, "the data type of item '" + std::string(entry.name) +
                             "' is no whole number (column data_type)");
    if (type < INT32_MIN || type > INT32_MAX)
        fail(hr::E_FAIL, "the data type of item '" + std::string(entry.name) + "' (" +
                             std::to_string(type) + ") is out of range");
    entry.dataType = static_cast<int32_t>(type);
    return entry;
}

std::vector<Entry> ProjectDatabase::items() const {
    ItemReader reader(*this);
    std::vector<Entry> rows;
    while (reader.read(4096, rows)) {
    }
    return rows;
}

ProjectDatabase::ItemReader::ItemReader(const ProjectDatabase& database) : m_database(database) {
    // The rows come in name order, from all over the table: mapped, the file's pages are read
    // without a copy and a system call each. The mapping ends with the read, so that the file's
    // pages do not stay with the process.
    mapFile(database.m_db, true);
    // In name order through the primary key's index: the first rows come without sorting the
    // whole table.
    const int rc = sqlite3_prepare_v2(database.m_db,
                                      "SELECT name, data_type, comment FROM items ORDER BY name",
                                      -1, &m_statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        database.failSqlite(rc, "read the table items");
    }
}

ProjectDatabase::ItemReader::~ItemReader() {
    sqlite3_finalize(m_statement);
    mapFile(m_database.m_db, false);
}

bool ProjectDatabase::ItemReader::read(size_t count, std::vector<Entry>& out) {
    EntryText row;
    for (size_t i = 0; i < count && next(row); ++i)
        out.push_back({fromUtf8(row.name), row.dataType, fromUtf8(row.comment)});
    return !m_done;
}

bool ProjectDatabase::ItemReader::next(EntryText& row) {
    if (m_done)
        return false;
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_DONE) {
        m_done = true;
        // Ends the read transaction at once, so that writers are not held up.
        sqlite3_reset(m_statement);
        mapFile(m_database.m_db, false);
        return false;
    }
    if (rc != SQLITE_ROW)
        m_database.failSqlite(rc, "read the table items");
    row = m_database.itemOf(m_statement, ++m_rows);
    return true;
}

std::optional<int32_t> ProjectDatabase::dataTypeOf(std::u16string_view name) const {
    sqlite3_stmt* raw = nullptr;
    int rc =
        sqlite3_prepare_v2(m_db, "SELECT data_type FROM items WHERE name = ?1", -1, &raw, nullptr);
    Statement statement(raw);
    if (rc != SQLITE_OK)
        failSqlite(rc, "read the table items");
    sqlite3_bind_text16(raw, 1, name.data(), static_cast<int>(name.size() * sizeof(char16_t)),
                        SQLITE_TRANSIENT);
    rc = sqlite3_step(raw);
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW)
        failSqlite(rc, "read the table items");
    if (sqlite3_column_type(raw, 0) != SQLITE_INTEGER)
        fail(hr::E_FAIL,
             "the data type of item '" + toUtf8(name) + "' is no whole number (column data_type)");
    const sqlite3_int64 type = sqlite3_column_int64(raw, 0);
    if (type < INT32_MIN || type > INT32_MAX)
        fail(hr::E_FAIL, "the data type of item '" + toUtf8(name) + "' (" + std::to_string(type) +
                             ") is out of range");
    return static_cast<int32_t>(type);
}

std::vector<Entry> ProjectDatabase::names(NameTable table) const {
    std::vector<Entry> rows;
    readNames(table, [&](const EntryText& row) {
        rows.push_back({fromUtf8(row.name), 0, fromUtf8(row.comment)});
    });
    return rows;
}

size_t ProjectDatabase::itemCount(std::span<const int32_t> dataTypes) const {
    std::string sql = "SELECT count(*) FROM items";
    for (size_t i = 0; i < dataTypes.size(); ++i)
        sql += (i == 0 ? " WHERE data_type IN (" : ", ") + std::to_string(dataTypes[i]);
    if (!dataTypes.empty())
        sql += ")";
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql.c_str(), -1, &raw, nullptr);
    Statement statement(raw);
    if (rc != SQLITE_OK)
        failSqlite(rc, "count the items");
    rc = sqlite3_step(raw);
    if (rc != SQLITE_ROW)
        failSqlite(rc, "count the items");
    return static_cast<size_t>(sqlite3_column_int64(raw, 0));
}

void ProjectDatabase::interrupt() const {
    sqlite3_interrupt(m_db);
}

void ProjectDatabase::readNames(NameTable table,
                                const std::function<void(const EntryText&)>& row) const {
    const std::string name = tableName(table);
    // The table name comes from the fixed list above, never from outside.
    const std::string sql = "SELECT name, comment FROM " + name + " ORDER BY name";
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql.c_str(), -1, &raw, nullptr);
    Statement statement(raw);
    if (rc != SQLITE_OK)
        failSqlite(rc, "read the table " + name);
    size_t rows = 0;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        ++rows;
        if (sqlite3_column_type(raw, 0) != SQLITE_TEXT)
            fail(hr::E_FAIL, "the table " + name + " holds a name that is no text (row " +
                                 std::to_string(rows) + ")");
        const std::string_view comment = columnUtf8(raw, 1);
        row({columnUtf8(raw, 0), 0, comment});
    }
    if (rc != SQLITE_DONE)
        failSqlite(rc, "read the table " + name);
}

} // namespace KRSCommonDialog::propertypages
