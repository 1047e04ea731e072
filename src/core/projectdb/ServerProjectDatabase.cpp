#include "core/projectdb/ServerProjectDatabase.h"

#include "core/automation/TextCodec.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace KRSCommonDialog::propertypages {

namespace {

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// The top of the list comes as a few rows, so that a list shows them at once; the rest in
// larger chunks, each asked for before the rows of the last are used, so that the server sends
// while the list takes them.
constexpr int kFirstChunk = 200;
constexpr int kChunk = 20000;
// How long closing a read waits for the server to take the cancel request.
constexpr std::chrono::seconds kCancelWait{2};

// libpq's message on one line: it ends in a newline and may continue on indented lines.
std::string oneLine(const char* message) {
    std::string line;
    bool space = false;
    for (const char* c = message ? message : ""; *c; ++c) {
        if (*c == '\n' || *c == '\t' || *c == '\r') {
            space = !line.empty();
            continue;
        }
        if (space)
            line += ' ';
        space = false;
        line += *c;
    }
    return line;
}

void ignoreNotice(void*, const char*) {}

// Sends a cancel request for the statement running on `connection`, waiting at most kCancelWait
// for the server to take it: PQcancel itself waits for the server without a bound, so it runs
// on a thread of its own, which owns what it uses.
void cancelOnServer(PGconn* connection) {
    PGcancel* cancel = PQgetCancel(connection);
    if (!cancel)
        return;
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    };
    auto state = std::make_shared<State>();
    std::thread([cancel, state] {
        char error[256];
        PQcancel(cancel, error, sizeof error);
        PQfreeCancel(cancel);
        const std::lock_guard lock(state->mutex);
        state->finished = true;
        state->done.notify_all();
    }).detach();
    std::unique_lock lock(state->mutex);
    state->done.wait_for(lock, kCancelWait, [&] { return state->finished; });
}

} // namespace

// One libpq connection with bounded waits. Statements are sent asynchronously and their answer
// awaited with poll, so that a server that stops answering ends the wait after the bound, and
// interrupt() from another thread ends it at once.
class ServerConnection {
public:
    ServerConnection(const std::string& uri, std::string shown) : m_shown(std::move(shown)) {
        m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_wake < 0)
            fail(hr::E_FAIL,
                 "cannot connect (no event descriptor: " + std::string(std::strerror(errno)) + ")");
        try {
            connect(uri);
        } catch (...) {
            // A failed constructor runs no destructor.
            if (m_conn)
                PQfinish(m_conn);
            ::close(m_wake);
            throw;
        }
    }

private:
    void connect(const std::string& uri) {
        char* error = nullptr;
        PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
        if (!options) {
            const std::string reason = error ? oneLine(error) : "out of memory";
            PQfreemem(error);
            fail(hr::E_INVALIDARG, "the connection URI is not valid (" + reason + ")");
        }
        bool password = false;
        for (PQconninfoOption* o = options; o->keyword; ++o)
            if ((std::strcmp(o->keyword, "password") == 0 ||
                 std::strcmp(o->keyword, "sslpassword") == 0) &&
                o->val)
                password = true;
        PQconninfoFree(options);
        if (password)
            fail(hr::E_INVALIDARG,
                 "the connection URI holds a password, which a setting must not: put the password "
                 "in ~/.pgpass (or the file PGPASSFILE names, readable only by its owner), where "
                 "libpq finds it, and remove it from the URI");
        // The URI's parameters override the application name; the client encoding is ours.
        const char* keywords[] = {"fallback_application_name", "dbname", "client_encoding",
                                  nullptr};
        const char* values[] = {"KRSCommonDialog", uri.c_str(), "UTF8", nullptr};
        m_conn = PQconnectStartParams(keywords, values, 1);
        if (!m_conn)
            fail(hr::E_OUTOFMEMORY, "cannot connect (out of memory)");
        PQsetNoticeProcessor(m_conn, ignoreNotice, nullptr);
        m_wait = waitOf(m_conn);
        const auto deadline = std::chrono::steady_clock::now() + m_wait;
        PostgresPollingStatusType status = PGRES_POLLING_WRITING;
        if (PQstatus(m_conn) == CONNECTION_BAD)
            status = PGRES_POLLING_FAILED;
        while (status != PGRES_POLLING_OK) {
            if (status == PGRES_POLLING_FAILED)
                fail(hr::CTL_E_PATHFILEACCESSERROR,
                     "cannot connect to the server (" + oneLine(PQerrorMessage(m_conn)) + ")");
            if (!await(status == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline))
                fail(hr::CTL_E_PATHFILEACCESSERROR,
                     "cannot connect to the server: it did not answer within " +
                         std::to_string(m_wait.count()) + " s");
            status = PQconnectPoll(m_conn);
        }
        if (PQsetnonblocking(m_conn, 1) != 0)
            fail(hr::CTL_E_PATHFILEACCESSERROR,
                 "cannot use the connection (" + oneLine(PQerrorMessage(m_conn)) + ")");
    }

public:
    ~ServerConnection() {
        if (m_conn) {
            // A statement still running there would keep its backend busy after we leave.
            if (m_busy)
                cancelOnServer(m_conn);
            PQfinish(m_conn);
        }
        if (m_wake >= 0)
            ::close(m_wake);
    }
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // Sends `sql` (one or more statements; with `parameter`, one statement with $1) without
    // waiting for the answer.
    void send(const std::string& sql, const std::string& doing,
              const std::string* parameter = nullptr) {
        const char* value = parameter ? parameter->c_str() : nullptr;
        const int sent = parameter ? PQsendQueryParams(m_conn, sql.c_str(), 1, nullptr, &value,
                                                       nullptr, nullptr, 0)
                                   : PQsendQuery(m_conn, sql.c_str());
        if (!sent)
            failConnection(doing);
        m_busy = true;
        const auto deadline = std::chrono::steady_clock::now() + m_wait;
        int flushed = 0;
        while ((flushed = PQflush(m_conn)) == 1)
            if (!await(POLLOUT, deadline))
                failSilent(doing);
        if (flushed < 0)
            failConnection(doing);
    }

    // The results of the statements sent last, in order; fails on the first that failed.
    std::vector<Result> receive(const std::string& doing) {
        std::vector<Result> results;
        std::optional<Result> failed;
        auto deadline = std::chrono::steady_clock::now() + m_wait;
        for (;;) {
            while (PQisBusy(m_conn)) {
                if (!await(POLLIN, deadline))
                    failSilent(doing);
                if (!PQconsumeInput(m_conn))
                    failConnection(doing);
                // The bound is on silence: a long answer that keeps coming is no stopped server.
                deadline = std::chrono::steady_clock::now() + m_wait;
            }
            Result result(PQgetResult(m_conn));
            if (!result)
                break;
            const ExecStatusType status = PQresultStatus(result.get());
            if (status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE ||
                status == PGRES_NONFATAL_ERROR) {
                if (!failed)
                    failed = std::move(result);
            } else {
                results.push_back(std::move(result));
            }
            if (PQstatus(m_conn) == CONNECTION_BAD)
                break;
        }
        m_busy = false;
        if (failed)
            failResult(failed->get(), doing);
        if (PQstatus(m_conn) == CONNECTION_BAD)
            failConnection(doing);
        return results;
    }

    std::vector<Result> run(const std::string& sql, const std::string& doing,
                            const std::string* parameter = nullptr) {
        send(sql, doing, parameter);
        return receive(doing);
    }

    void interrupt() {
        m_interrupted = true;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    }

    bool busy() const { return m_busy; }
    PGconn* connection() const { return m_conn; }

    [[noreturn]] void fail(HRESULT hresult, const std::string& reason) const {
        throw AutomationError(hresult, "Project database " + m_shown + ": " + reason);
    }

private:
    // The connection's connect_timeout (from the URI, the service file or PGCONNECT_TIMEOUT),
    // else kServerWait.
    static std::chrono::seconds waitOf(PGconn* connection) {
        std::chrono::seconds wait = kServerWait;
        PQconninfoOption* options = PQconninfo(connection);
        for (PQconninfoOption* o = options; o && o->keyword; ++o) {
            if (std::strcmp(o->keyword, "connect_timeout") != 0 || !o->val)
                continue;
            int seconds = 0;
            const char* end = o->val + std::strlen(o->val);
            if (std::from_chars(o->val, end, seconds).ptr == end && seconds > 0)
                // libpq takes less than 2 seconds as 2.
                wait = std::chrono::seconds(std::max(seconds, 2));
        }
        PQconninfoFree(options);
        return wait;
    }

    // Waits until the socket is ready for `events`; false at the deadline. Fails when
    // interrupted.
    bool await(short events, std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            pollfd fds[2] = {{PQsocket(m_conn), events, 0}, {m_wake, POLLIN, 0}};
            if (fds[0].fd < 0)
                failConnection("use the connection");
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            const int ready =
                ::poll(fds, 2, static_cast<int>(std::min<int64_t>(left.count(), 60000)));
            if (ready < 0 && errno == EINTR)
                continue;
            if (m_interrupted || (fds[1].revents & POLLIN)) {
                m_busy = true;
                fail(hr::E_FAIL, "interrupted");
            }
            if (ready > 0)
                return true;
        }
    }

    [[noreturn]] void failConnection(const std::string& doing) const {
        fail(hr::CTL_E_PATHFILEACCESSERROR, "cannot " + doing +
                                                ": the connection to the server "
                                                "failed (" +
                                                oneLine(PQerrorMessage(m_conn)) + ")");
    }
    [[noreturn]] void failSilent(const std::string& doing) const {
        fail(hr::CTL_E_PATHFILEACCESSERROR, "cannot " + doing +
                                                ": the server did not answer within " +
                                                std::to_string(m_wait.count()) + " s");
    }
    [[noreturn]] void failResult(const PGresult* result, const std::string& doing) const {
        const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        const std::string code = state ? state : "";
        const std::string message = oneLine(PQresultErrorMessage(result));
        // Class 42 is a statement the schema does not take (a missing table or column, no
        // right to read it); 08 and 57 a connection that failed or was ended.
        const HRESULT hresult = code == "42501" ? hr::CTL_E_PERMISSIONDENIED
                                : code.starts_with("08") || code.starts_with("57")
                                    ? hr::CTL_E_PATHFILEACCESSERROR
                                    : hr::E_FAIL;
        fail(hresult, "cannot " + doing + " (" + message + ")");
    }

    std::string m_shown;
    PGconn* m_conn = nullptr;
    int m_wake = -1;
    std::atomic<bool> m_interrupted{false};
    bool m_busy = false;
    std::chrono::seconds m_wait = kServerWait;
};

namespace {

struct TransparentHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

std::string_view valueOf(const PGresult* result, int row, int column) {
    return {PQgetvalue(result, row, column), static_cast<size_t>(PQgetlength(result, row, column))};
}

void requireUsableName(const ServerConnection& connection, std::string_view name,
                       const char* table) {
    // A database in SQL_ASCII takes any bytes; the name a picker returns must find its row.
    if (!text::isValidUtf8(name))
        connection.fail(hr::E_FAIL, std::string("the table ") + table +
                                        " holds a name that is not valid UTF-8; names must be "
                                        "UTF-8 text, so that the name chosen finds its row again");
}

int32_t dataTypeIn(const ServerConnection& connection, const PGresult* result, int row, int column,
                   std::string_view name) {
    const std::string_view text = valueOf(result, row, column);
    int64_t type = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), type);
    if (PQgetisnull(result, row, column) || error == std::errc::invalid_argument ||
        end != text.data() + text.size())
        connection.fail(hr::E_FAIL, "the data type of item '" + std::string(name) +
                                        "' is no whole number (column data_type)");
    if (error == std::errc::result_out_of_range || type < INT32_MIN || type > INT32_MAX)
        connection.fail(hr::E_FAIL, "the data type of item '" + std::string(name) + "' (" +
                                        std::string(text) + ") is out of range");
    return static_cast<int32_t>(type);
}

} // namespace

// The items of a read-only REPEATABLE READ transaction on a connection of its own: first the
// top of the list in name order (through the table's key, a few rows), then all rows as the table
// stores them, through a cursor fetched in chunks (the next asked for as soon as one arrives),
// without the rows already given. Reading the whole table in name order would visit it all over
// wherever its rows are not stored in that order, several times slower than reading it as it
// lies; the list sorts the rows itself. Both statements see the transaction's one snapshot, and
// the key keeps the names unique, so that the rows skipped are exactly those of the top.
class ServerProjectDatabase::Rows final : public ItemRows {
public:
    explicit Rows(const ServerProjectDatabase& database)
        : m_uri(database.m_uri), m_connection(database.m_uri, database.m_shown) {
        auto results = m_connection.run("BEGIN READ ONLY ISOLATION LEVEL REPEATABLE READ;"
                                        "SELECT name, data_type, comment FROM items "
                                        "ORDER BY name LIMIT " +
                                            std::to_string(kFirstChunk) +
                                            ";"
                                            "DECLARE krs_items NO SCROLL CURSOR FOR "
                                            "SELECT name, data_type, comment FROM items;"
                                            "SELECT pg_export_snapshot()",
                                        "read the table items");
        m_snapshot = PQgetvalue(results.at(3).get(), 0, 0);
        m_chunk = std::move(results.at(1));
        m_rows = PQntuples(m_chunk.get());
        m_top = true;
        // A table that fits in the top needs no scan.
        m_last = m_rows < kFirstChunk;
        if (!m_last)
            m_connection.send("FETCH FORWARD " + std::to_string(kChunk) + " FROM krs_items",
                              "read the table items");
    }

    bool read(size_t count, std::vector<Entry>& out) override {
        EntryText row;
        for (size_t i = 0; i < count && next(row); ++i)
            out.push_back({fromUtf8(row.name), row.dataType, fromUtf8(row.comment)});
        return !m_done;
    }

    bool next(EntryText& row) override {
        for (;;) {
            while (m_row >= m_rows) {
                if (m_last || m_done) {
                    finish();
                    return false;
                }
                auto results = m_connection.receive("read the table items");
                take(std::move(results.at(0)));
            }
            const PGresult* result = m_chunk.get();
            if (PQgetisnull(result, m_row, 0))
                m_connection.fail(hr::E_FAIL, "the table items holds a name that is no text");
            row.name = valueOf(result, m_row, 0);
            ++m_row;
            if (m_top) {
                m_given.emplace(row.name);
                m_highestGiven = std::max(m_highestGiven, std::string(row.name));
            } else if (!m_given.empty() && row.name <= m_highestGiven) {
                const auto given = m_given.find(row.name);
                if (given != m_given.end()) {
                    m_given.erase(given);
                    continue;
                }
            }
            requireUsableName(m_connection, row.name, "items");
            row.dataType = dataTypeIn(m_connection, result, m_row - 1, 1, row.name);
            row.comment = valueOf(result, m_row - 1, 2);
            return true;
        }
    }

    std::unique_ptr<ProjectSource> counter() const override {
        return std::unique_ptr<ProjectSource>(new ServerProjectDatabase(m_uri, m_snapshot));
    }

private:
    // Takes a chunk of the scan and asks for the next while its rows are used.
    void take(Result chunk) {
        m_chunk = std::move(chunk);
        m_top = false;
        m_rows = PQntuples(m_chunk.get());
        m_row = 0;
        m_last = m_rows < kChunk;
        if (!m_last)
            m_connection.send("FETCH FORWARD " + std::to_string(kChunk) + " FROM krs_items",
                              "read the table items");
    }

    // The transaction stays open while the read lives, so that a counter made after the last
    // row still finds its snapshot; closing the connection ends it.
    void finish() {
        m_done = true;
        m_chunk.reset();
        m_given.clear();
    }

    std::string m_uri;
    ServerConnection m_connection;
    std::string m_snapshot;
    Result m_chunk;
    int m_rows = 0;
    int m_row = 0;
    // Whether m_chunk is the top; the names it gave, until the scan meets them.
    bool m_top = false;
    std::unordered_set<std::string, TransparentHash, std::equal_to<>> m_given;
    // The last of them by their bytes: a name after it is none of them (whatever the order of
    // the server's collation).
    std::string m_highestGiven;
    bool m_last = false;
    bool m_done = false;
};

ServerProjectDatabase::ServerProjectDatabase(const std::string& uri)
    : m_uri(uri), m_shown(shownLocation(uri)),
      m_connection(std::make_unique<ServerConnection>(uri, m_shown)) {
    // Statements of their own (look-ups, counts) run in read-only transactions.
    m_connection->run("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY",
                      "start a read-only session");
}

ServerProjectDatabase::ServerProjectDatabase(const std::string& uri, const std::string& snapshot)
    : m_uri(uri), m_shown(shownLocation(uri)),
      m_connection(std::make_unique<ServerConnection>(uri, m_shown)) {
    PGconn* connection = m_connection->connection();
    char* quoted = PQescapeLiteral(connection, snapshot.c_str(), snapshot.size());
    if (!quoted)
        m_connection->fail(hr::E_FAIL, "cannot share the snapshot of the read (" +
                                           oneLine(PQerrorMessage(connection)) + ")");
    const std::string sql = std::string("BEGIN READ ONLY ISOLATION LEVEL REPEATABLE READ;"
                                        "SET TRANSACTION SNAPSHOT ") +
                            quoted;
    PQfreemem(quoted);
    m_connection->run(sql, "share the snapshot of the read");
}

ServerProjectDatabase::~ServerProjectDatabase() = default;

std::vector<Entry> ServerProjectDatabase::items() const {
    // The read gives the rows in no order after its top; in name order as the file gives them
    // (by the bytes of their UTF-8, which is the order of their characters).
    const auto rows = readItems();
    struct Row {
        std::string name;
        int32_t dataType;
        std::string comment;
    };
    std::vector<Row> read;
    EntryText row;
    while (rows->next(row))
        read.push_back({std::string(row.name), row.dataType, std::string(row.comment)});
    std::sort(read.begin(), read.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
    std::vector<Entry> entries;
    entries.reserve(read.size());
    for (const Row& r : read)
        entries.push_back({fromUtf8(r.name), r.dataType, fromUtf8(r.comment)});
    return entries;
}

std::unique_ptr<ItemRows> ServerProjectDatabase::readItems() const {
    return std::make_unique<Rows>(*this);
}

std::optional<int32_t> ServerProjectDatabase::dataTypeOf(std::u16string_view name) const {
    // A text on the server holds no NUL: no item has such a name.
    if (name.find(u'\0') != std::u16string_view::npos)
        return std::nullopt;
    const std::string utf8 = toUtf8(name);
    const auto results = m_connection->run("SELECT data_type FROM items WHERE name = $1",
                                           "read the table items", &utf8);
    const PGresult* result = results.at(0).get();
    if (PQntuples(result) == 0)
        return std::nullopt;
    return dataTypeIn(*m_connection, result, 0, 0, utf8);
}

void ServerProjectDatabase::readNames(NameTable table,
                                      const std::function<void(const EntryText&)>& row) const {
    const std::string name = tableName(table);
    // The table name comes from the fixed list above, never from outside.
    const auto results = m_connection->run("SELECT name, comment FROM " + name + " ORDER BY name",
                                           "read the table " + name);
    const PGresult* result = results.at(0).get();
    const int rows = PQntuples(result);
    for (int i = 0; i < rows; ++i) {
        if (PQgetisnull(result, i, 0))
            m_connection->fail(hr::E_FAIL, "the table " + name + " holds a name that is no text");
        const std::string_view text = valueOf(result, i, 0);
        requireUsableName(*m_connection, text, name.c_str());
        row({text, 0, valueOf(result, i, 1)});
    }
}

size_t ServerProjectDatabase::itemCount(std::span<const int32_t> dataTypes) const {
    std::string sql = "SELECT count(*) FROM items";
    for (size_t i = 0; i < dataTypes.size(); ++i)
        sql += (i == 0 ? " WHERE data_type IN (" : ", ") + std::to_string(dataTypes[i]);
    if (!dataTypes.empty())
        sql += ")";
    const auto results = m_connection->run(sql, "count the items");
    return std::strtoull(PQgetvalue(results.at(0).get(), 0, 0), nullptr, 10);
}

void ServerProjectDatabase::interrupt() const {
    m_connection->interrupt();
}

} // namespace KRSCommonDialog::propertypages
