#include "core/projectdb/ProjectDatabase.h"

#include "core/automation/TextCodec.h"
#include "core/classregistry/ClassRegistry.h"
#include "core/resources/MResources.h"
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

// A name as a message shows it: what is valid UTF-8 as it is, every other byte and the control
// characters as \xNN, so that the message is text and shows where the name went wrong.
std::string shownName(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    for (size_t i = 0; i < name.size();) {
        const auto b = static_cast<unsigned char>(name[i]);
        const size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        if (b >= 0x20 && b != 0x7F && (length == 1 || text::isValidUtf8(name.substr(i, length)))) {
            shown.append(name.substr(i, length));
            i += length;
            continue;
        }
        shown += "\\x";
        shown += kHex[b >> 4];
        shown += kHex[b & 0x0F];
        ++i;
    }
    return shown;
}

// `path` as one word of a shell command, quoted where it holds more than plain characters.
std::string shellWord(const std::string& path) {
    const bool plain =
        !path.empty() && path.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                "0123456789/._-+,:@%") == std::string::npos;
    if (plain)
        return path;
    std::string quoted = "'";
    for (const char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Whether the calling thread's string table speaks German; English where it can't be read.
bool germanMessages() {
    try {
        return resources::languageOffset() != resources::kEnglishOffset;
    } catch (const AutomationError&) {
        return false;
    }
}

// Starts a read transaction unless one is open, so that the file's state taken after the first
// row is the state the whole read sees; true when it started one (and must end it).
bool beginRead(sqlite3* db) {
    return sqlite3_get_autocommit(db) &&
           sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
}

void endRead(sqlite3* db, bool began, bool done) {
    if (began)
        sqlite3_exec(db, done ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
}

void anchor() {}

} // namespace

ProjectDatabase::ProjectDatabase(std::filesystem::path file) : m_file(std::move(file)) {
    const struct stat info = requireReadableFile();
    connect(false);
    if (readsWithoutSharedMemory(info)) {
        // SQLite's own close keeps the locks that other connections of this process hold.
        sqlite3_close(m_db);
        m_db = nullptr;
        connect(true);
    }
}

void ProjectDatabase::connect(bool immutable) {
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
    // Never mapped, whatever default the SQLite library was built with: a mapped page that a
    // program truncates under the read (cp over the file) ends the process with SIGBUS.
    sqlite3_exec(m_db, "PRAGMA mmap_size=0", nullptr, nullptr, nullptr);
}

struct stat ProjectDatabase::requireReadableFile() const {
    // Looked at without opening it: a FIFO would block an open (SQLite's waits for a writer), and
    // closing a descriptor of our own would drop the POSIX locks that SQLite's connections of
    // this process hold on the file.
    struct stat info {};
    const auto failFor = [&](int error) {
        if (error == ENOENT || error == ENOTDIR)
            fail(hr::CTL_E_FILENOTFOUND, "the file does not exist");
        if (error == EACCES || error == EPERM)
            fail(hr::CTL_E_PERMISSIONDENIED, "no permission to read the file");
        fail(hr::CTL_E_PATHFILEACCESSERROR,
             "cannot open it (" + std::generic_category().message(error) + ")");
    };
    if (::stat(m_file.c_str(), &info) != 0)
        failFor(errno);
    if (S_ISDIR(info.st_mode))
        fail(hr::CTL_E_PATHFILEACCESSERROR, "it is a folder, not a database file");
    if (!S_ISREG(info.st_mode))
        fail(hr::CTL_E_PATHFILEACCESSERROR, "not a regular file");
    if (::faccessat(AT_FDCWD, m_file.c_str(), R_OK, AT_EACCESS) != 0)
        failFor(errno);
    return info;
}

int ProjectDatabase::readHeader(unsigned char* header, int size) const {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !file || !file->pMethods)
        return SQLITE_ERROR;
    return file->pMethods->xRead(file, header, size, 0);
}

bool ProjectDatabase::readsWithoutSharedMemory(const struct stat& info) const {
    // A database in write-ahead-log mode (header bytes 18 and 19 are 2) is read through the
    // shared-memory file beside it, which SQLite creates when it is missing, also for a reader.
    unsigned char header[20] = {};
    if (readHeader(header, sizeof header) != SQLITE_OK ||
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
    const bool readOnlyVolume =
        ::statvfs(m_file.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY);
    const bool nobodyWrites = ::stat(folder.c_str(), &folderInfo) == 0 &&
                              (info.st_mode & 0222) == 0 && (folderInfo.st_mode & 0222) == 0;
    if (!log && (readOnlyVolume || nobodyWrites))
        return true;
    fail(hr::CTL_E_PATHFILEACCESSERROR,
         "it is in write-ahead-log (WAL) mode and its folder " + folder.string() +
             " is not writable here, so SQLite can't create the shared-memory file " + shm +
             " it reads such a database through" +
             (log ? " (the log " + wal + " holds changes)" : "") +
             "; switch the database to a rollback journal (sqlite3 " + shellWord(m_file.string()) +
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
    if (code == SQLITE_READONLY_ROLLBACK) {
        // A hot journal: SQLite rolls it back on the next read, which takes write access.
        const std::string file = m_file.string();
        const std::string journal = file + "-journal";
        const std::string command = "sqlite3 " + shellWord(file) + " 'PRAGMA quick_check'";
        if (germanMessages())
            throw AutomationError(
                hr::CTL_E_PATHFILEACCESSERROR,
                "Projektdatenbank " + file +
                    ": ein unterbrochener Schreibvorgang hat das Journal " + journal +
                    " mit einer nicht abgeschlossenen Transaktion hinterlassen; sie muss "
                    "zurückgerollt werden, bevor die Datenbank gelesen werden kann. Das "
                    "geschieht, wenn die Datenbank einmal mit Schreibzugriff geöffnet wird "
                    "(zum Beispiel " +
                    command +
                    " als ein Benutzer, der die Datei und ihren Ordner schreiben darf); das "
                    "Journal nicht löschen, sonst bleibt die Datenbank beschädigt");
        throw AutomationError(
            hr::CTL_E_PATHFILEACCESSERROR,
            "Project database " + file + ": an interrupted writer left the journal " + journal +
                " with a transaction it never finished, which must be rolled back before the "
                "database can be read. That happens when the database is opened once with write "
                "access (for example " +
                command +
                " as a user who may write the file and its folder); do not remove the journal, "
                "that would leave the database damaged");
    }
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

void ProjectDatabase::requireUsableName(std::string_view name, const char* table,
                                        size_t row) const {
    // A name travels to the caller as UTF-16 text and comes back to be looked up: a byte that is
    // not UTF-8 would come back as U+FFFD, and a NUL ends the text for many callers.
    const bool nul = name.find('\0') != std::string_view::npos;
    if (!nul && text::isValidUtf8(name))
        return;
    fail(hr::E_FAIL,
         std::string("the table ") + table +
             (row ? " (row " + std::to_string(row) + ")" : std::string()) + " holds a name that " +
             (nul ? "contains a NUL character" : "is not valid UTF-8") + " ('" + shownName(name) +
             "'); names must be UTF-8 text without NUL characters, so that the name "
             "chosen finds its row again");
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
    requireUsableName(entry.name, "items", row);
    if (!whole)
        fail(hr::E_FAIL, "the data type of item '" + std::string(entry.name) +
                             "' is no whole number (column data_type)");
    if (type < INT32_MIN || type > INT32_MAX)
        fail(hr::E_FAIL, "the data type of item '" + std::string(entry.name) + "' (" +
                             std::to_string(type) + ") is out of range");
    entry.dataType = static_cast<int32_t>(type);
    return entry;
}

ProjectDatabase::FileState ProjectDatabase::fileState() const {
    FileState state;
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !file || !file->pMethods)
        return state;
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        return state;
    // A short read fills the rest with zeros: a file cut short is a changed one.
    unsigned char header[32] = {};
    const int rc = readHeader(header, sizeof header);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
        return state;
    state.known = true;
    state.wal = header[18] == 2;
    state.size = size;
    std::memcpy(state.counters, header + 24, sizeof state.counters);
    struct stat info {};
    if (::stat(m_file.c_str(), &info) == 0) {
        state.device = info.st_dev;
        state.inode = info.st_ino;
        state.modified = int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
    }
    return state;
}

bool ProjectDatabase::overwritten(const FileState& start) const {
    // With a rollback journal every commit changes the counter, and none can happen while the
    // read holds its lock. With a write-ahead log, checkpoints write the file under a reader.
    if (!start.known || start.wal)
        return false;
    const FileState now = fileState();
    if (!now.known || now.size != start.size ||
        std::memcmp(now.counters, start.counters, sizeof now.counters) != 0)
        return true;
    // A file renamed over the path is another file: the one SQLite reads is unchanged.
    return now.device == start.device && now.inode == start.inode && now.modified != start.modified;
}

void ProjectDatabase::failOverwritten(const std::string& table) const {
    fail(hr::CTL_E_PATHFILEACCESSERROR,
         "the file was overwritten in place while the table " + table +
             " was read, by a program that writes it without SQLite (such as cp): the rows read "
             "may mix its old and new content. Read it again; to replace the file under its "
             "readers, rename a new one over it (mv)");
}

std::vector<Entry> ProjectDatabase::items() const {
    ItemReader reader(*this);
    std::vector<Entry> rows;
    while (reader.read(4096, rows)) {
    }
    return rows;
}

ProjectDatabase::ItemReader::ItemReader(const ProjectDatabase& database) : m_database(database) {
    // One transaction for the whole read, also across the slices a list takes from the event
    // loop, so that the file's state can be compared at its end.
    m_transaction = beginRead(database.m_db);
    // In name order through the primary key's index: the first rows come without sorting the
    // whole table.
    const int rc = sqlite3_prepare_v2(database.m_db,
                                      "SELECT name, data_type, comment FROM items ORDER BY name",
                                      -1, &m_statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        // SQLite's message first: ending the transaction replaces it.
        try {
            database.failSqlite(rc, "read the table items");
        } catch (...) {
            end();
            throw;
        }
    }
}

std::unique_ptr<ItemRows> ProjectDatabase::readItems() const {
    return std::make_unique<ItemReader>(*this);
}

std::unique_ptr<ProjectSource> ProjectDatabase::ItemReader::counter() const {
    return std::make_unique<ProjectDatabase>(m_database.file());
}

ProjectDatabase::ItemReader::~ItemReader() {
    end();
}

void ProjectDatabase::ItemReader::end() {
    sqlite3_finalize(m_statement);
    m_statement = nullptr;
    // Ends the read transaction at once, so that writers are not held up.
    endRead(m_database.m_db, m_transaction, m_done);
    m_transaction = false;
}

bool ProjectDatabase::ItemReader::read(size_t count, std::vector<Entry>& out) {
    EntryText row;
    for (size_t i = 0; i < count && next(row); ++i)
        out.push_back({fromUtf8(row.name), row.dataType, fromUtf8(row.comment)});
    return !m_done;
}

bool ProjectDatabase::ItemReader::next(EntryText& row) {
    if (m_done || !m_statement)
        return false;
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_DONE) {
        m_done = true;
        const bool changed = m_database.overwritten(m_start);
        end();
        if (changed)
            m_database.failOverwritten("items");
        return false;
    }
    if (rc != SQLITE_ROW) {
        // What SQLite reads of a file overwritten under it looks damaged, or cut short.
        if (m_database.overwritten(m_start))
            m_database.failOverwritten("items");
        m_database.failSqlite(rc, "read the table items");
    }
    // The first row holds the lock the read keeps: the state now is the one to compare with.
    if (m_rows == 0)
        m_start = m_database.fileState();
    row = m_database.itemOf(m_statement, ++m_rows);
    return true;
}

std::optional<int32_t> ProjectDatabase::dataTypeOf(std::u16string_view name) const {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "SELECT data_type, name FROM items WHERE name = ?1", -1, &raw,
                                nullptr);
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
    // Only a name with a NUL can match one that the list refuses: refused here the same way.
    requireUsableName(columnUtf8(raw, 1), "items", 0);
    if (sqlite3_column_type(raw, 0) != SQLITE_INTEGER)
        fail(hr::E_FAIL,
             "the data type of item '" + toUtf8(name) + "' is no whole number (column data_type)");
    const sqlite3_int64 type = sqlite3_column_int64(raw, 0);
    if (type < INT32_MIN || type > INT32_MAX)
        fail(hr::E_FAIL, "the data type of item '" + toUtf8(name) + "' (" + std::to_string(type) +
                             ") is out of range");
    return static_cast<int32_t>(type);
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
    // Ends after the statement, whose rows it holds, also when `row` throws.
    struct Transaction {
        sqlite3* db;
        bool began;
        bool done = false;
        ~Transaction() { endRead(db, began, done); }
    } transaction{m_db, beginRead(m_db)};
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql.c_str(), -1, &raw, nullptr);
    Statement statement(raw);
    if (rc != SQLITE_OK)
        failSqlite(rc, "read the table " + name);
    size_t rows = 0;
    FileState start;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        if (++rows == 1)
            start = fileState();
        if (sqlite3_column_type(raw, 0) != SQLITE_TEXT)
            fail(hr::E_FAIL, "the table " + name + " holds a name that is no text (row " +
                                 std::to_string(rows) + ")");
        const std::string_view comment = columnUtf8(raw, 1);
        const std::string_view text = columnUtf8(raw, 0);
        requireUsableName(text, name.c_str(), rows);
        row({text, 0, comment});
    }
    if (overwritten(start))
        failOverwritten(name);
    if (rc != SQLITE_DONE)
        failSqlite(rc, "read the table " + name);
    transaction.done = true;
}

} // namespace KRSCommonDialog::propertypages
