// A private PostgreSQL server for the tests, from Debian's postgresql package: a cluster in a
// fresh temporary folder, reached only through a Unix socket in that folder, stopped and removed
// with the object.
//
// The server refuses to run as root. A test running as root (as CI does) runs the server's
// programs through runuser as the system user krstest, which it creates (useradd --system, no
// home, no login shell) when it is missing; any other user runs them as itself.
//
// The cluster's superuser is krs_admin (trusted on the socket); the role krs_secret needs a
// password (krs-secret-word); the database project holds the fixture's tables.
#pragma once

#include "ProjectDatabaseFixture.h"
#include "ScopedEnvironment.h"

#include <KRSCommonDialog/Automation.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace krstest {

class PostgresServer {
public:
    // The folder of the server's programs (/usr/lib/postgresql/<version>/bin, the newest);
    // empty when the package is not installed.
    static std::filesystem::path programs() {
        std::filesystem::path newest;
        int version = 0;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
            const std::string name = entry.path().filename().string();
            const int number = std::atoi(name.c_str());
            if (number > version && std::filesystem::exists(entry.path() / "bin/pg_ctl", ec)) {
                version = number;
                newest = entry.path() / "bin";
            }
        }
        return newest;
    }

    // Why the tests that need a server can't have one: the package is missing. Empty when it
    // is there (a server that then fails to start is a failure, not a reason to skip).
    static std::string missing() {
        if (programs().empty())
            return "the PostgreSQL server is not installed (Debian's package postgresql; "
                   "scripts/install-deps installs it)";
        std::error_code ec;
        if (!std::filesystem::exists(programs() / "psql", ec))
            return "psql is not installed (Debian's package postgresql-client)";
        return {};
    }

    // Initialises the cluster, starts the server (pg_ctl -w returns once it takes connections)
    // and writes the fixture project into the database project. Throws when any step fails.
    explicit PostgresServer(const FixtureProject& project = FixtureProject::standard())
        : m_data(m_folder / "data"), m_socket(m_folder / "socket") {
        const std::filesystem::path bin = programs();
        if (bin.empty())
            throw std::runtime_error(missing());
        m_bin = bin;
        std::filesystem::permissions(m_folder.path(), std::filesystem::perms(0755));
        std::filesystem::create_directory(m_data);
        std::filesystem::create_directory(m_socket);
        if (::geteuid() == 0) {
            // Tests that run side by side may both create it: the user being there is what
            // counts.
            if (std::system("id -u krstest >/dev/null 2>&1") != 0 &&
                std::system("useradd --system --no-create-home --shell /usr/sbin/nologin "
                            "krstest >/dev/null 2>&1") != 0)
                run("id -u krstest");
            run("chown krstest: " + quoted(m_data) + " " + quoted(m_socket));
            m_as = "runuser -u krstest -- ";
        }
        run(m_as + quoted(bin / "initdb") +
            " --no-sync --no-instructions -A trust -U krs_admin "
            "-E UTF8 --locale=C -D " +
            quoted(m_data));
        std::ofstream(m_data / "postgresql.conf", std::ios::app)
            << "listen_addresses = ''\nunix_socket_directories = '" << m_socket.string()
            << "'\nfsync = off\nmax_connections = 40\n";
        std::ofstream(m_data / "pg_hba.conf", std::ios::trunc)
            << "local all krs_secret scram-sha-256\nlocal all all trust\n";
        start();
        sql("CREATE DATABASE project", "postgres");
        sql("CREATE ROLE krs_secret LOGIN PASSWORD 'krs-secret-word'; "
            "CREATE ROLE krs_reader LOGIN; CREATE ROLE krs_nologin NOLOGIN; "
            "ALTER ROLE krs_reader SET default_transaction_read_only = on",
            "postgres");
        writeProject(project, "project");
    }

    ~PostgresServer() {
        if (m_running) [[maybe_unused]]
            const int stopped =
                std::system((m_as + quoted(m_bin / "pg_ctl") + " -D " + quoted(m_data) +
                             " -m immediate -w stop >/dev/null 2>&1")
                                .c_str());
    }
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // A URI for `database` as `user` through the socket, with more parameters after `extra`
    // ("&name=value..."); connect_timeout=2 bounds every wait of a test.
    std::string uri(const std::string& database = "project", const std::string& user = "krs_admin",
                    const std::string& extra = "") const {
        return "postgresql://" + user + "@/" + database + "?host=" + m_socket.string() +
               "&connect_timeout=2" + extra;
    }
    const std::filesystem::path& socketFolder() const { return m_socket; }
    const std::filesystem::path& folder() const { return m_folder.path(); }

    // Runs `statements` as krs_admin in `database`; throws with psql's message on failure.
    void sql(const std::string& statements, const std::string& database = "project") const {
        const std::filesystem::path script = m_folder / "script.sql";
        std::ofstream(script, std::ios::trunc) << statements;
        run(psql(database) + " -q -f " + quoted(script));
    }
    // The answer of `query` as psql prints it unaligned, without a trailing newline.
    std::string value(const std::string& query, const std::string& database = "project") const {
        const std::filesystem::path script = m_folder / "query.sql";
        std::ofstream(script, std::ios::trunc) << query;
        std::string out = run(psql(database) + " -At -f " + quoted(script));
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }

    // The fixture's four tables in `database`, readable by krs_reader and krs_secret.
    void writeProject(const FixtureProject& project, const std::string& database) const {
        std::string script = "BEGIN;"
                             "CREATE TABLE items(name TEXT PRIMARY KEY, data_type INTEGER NOT "
                             "NULL, comment TEXT);"
                             "CREATE TABLE index_texts(name TEXT PRIMARY KEY, comment TEXT);"
                             "CREATE TABLE index_groups(name TEXT PRIMARY KEY, comment TEXT);"
                             "CREATE TABLE index_prefixes(name TEXT PRIMARY KEY, comment TEXT);";
        for (const auto& item : project.items)
            script += "INSERT INTO items VALUES(" + literal(item.name) + ", " +
                      std::to_string(item.dataType) + ", " + literal(item.comment) + ");";
        const auto names = [&](const char* table, const std::vector<std::u16string>& rows,
                               const char* comment) {
            for (const auto& name : rows)
                script += std::string("INSERT INTO ") + table + " VALUES(" + literal(name) + ", '" +
                          comment + "');";
        };
        names("index_texts", project.indexTexts, "text");
        names("index_groups", project.indexGroups, "group");
        names("index_prefixes", project.indexPrefixes, "prefix");
        script += "GRANT SELECT ON ALL TABLES IN SCHEMA public TO krs_reader, krs_secret; COMMIT;";
        sql(script, database);
    }

    // A database `database` whose items are "Item0000000" and on, as writeNumberedItems writes
    // them, with empty name tables.
    void writeNumberedProject(const std::string& database, int count,
                              const std::string& comment = "c") const {
        sql("CREATE DATABASE " + database, "postgres");
        writeProject({}, database);
        sql("INSERT INTO items SELECT 'Item' || lpad(i::text, 7, '0'), i % 20, '" + comment +
                "' || i FROM generate_series(0, " + std::to_string(count - 1) + ") i; ANALYZE",
            database);
    }

    // The process id of the postmaster.
    pid_t postmaster() const {
        std::ifstream in(m_data / "postmaster.pid");
        pid_t pid = 0;
        in >> pid;
        return pid;
    }
    void start() {
        run(m_as + quoted(m_bin / "pg_ctl") + " -D " + quoted(m_data) + " -l " +
            quoted(m_socket / "server.log") + " -w -t 120 start");
        m_running = true;
    }
    // Stops the server: `mode` fast ends the sessions with an error, immediate without one.
    void stop(const std::string& mode = "fast") {
        run(m_as + quoted(m_bin / "pg_ctl") + " -D " + quoted(m_data) + " -m " + mode + " -w stop");
        m_running = false;
    }

    // The server's psql.
    std::filesystem::path psqlProgram() const { return m_bin / "psql"; }

    static std::string quoted(const std::filesystem::path& path) {
        std::string q = "'";
        for (char c : path.string())
            q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    }

private:
    std::string psql(const std::string& database) const {
        // The server's own psql, not Debian's wrapper script, which warns on standard error
        // about a locale that Perl can't set.
        return quoted(m_bin / "psql") + " -X -v ON_ERROR_STOP=1 -h " + quoted(m_socket) +
               " -U krs_admin -d " + database;
    }

    // `name` as an SQL string literal (standard_conforming_strings: only quotes double).
    static std::string literal(const std::u16string& name) {
        std::string utf8 = "'";
        for (char c : KRSCommonDialog::toUtf8(name))
            utf8 += c == '\'' ? std::string("''") : std::string(1, c);
        return utf8 + "'";
    }

    // Runs `command` through the shell; its standard output, or throws with that and its
    // standard error when it fails.
    std::string run(const std::string& command) const {
        const std::filesystem::path errors = m_folder / "errors.txt";
        FILE* pipe = ::popen((command + " 2>" + quoted(errors)).c_str(), "r");
        if (!pipe)
            throw std::runtime_error("cannot run " + command);
        std::string out;
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        const int status = ::pclose(pipe);
        if (status != 0)
            throw std::runtime_error("failed (" + std::to_string(status) + "): " + command + "\n" +
                                     out + ProjectDatabaseFixture::readFile(errors));
        return out;
    }

    TemporaryFolder m_folder{"krs-pg"};
    std::filesystem::path m_data;
    std::filesystem::path m_socket;
    std::filesystem::path m_bin;
    std::string m_as;
    bool m_running = false;
};

// One server for all tests of a program, started by the first that needs it: a cluster takes a
// second or two to set up.
inline PostgresServer& sharedPostgresServer() {
    static std::unique_ptr<PostgresServer> instance;
    if (!instance)
        instance = std::make_unique<PostgresServer>();
    return *instance;
}

// Waits until `query` (in the database postgres) answers `expected`, asking again as each answer
// comes; false only when it never does within a minute (a hang, not a slow machine).
inline bool eventuallyAnswers(const std::string& query, const std::string& expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline)
        if (sharedPostgresServer().value(query, "postgres") == expected)
            return true;
    return false;
}

// The number of the server's sessions with the application name `application` (and the state
// `state`, such as active or idle).
inline std::string sessionsOf(const std::string& application, const std::string& state = "") {
    return "SELECT count(*) FROM pg_stat_activity WHERE application_name = '" + application + "'" +
           (state.empty() ? "" : " AND state = '" + state + "'");
}

} // namespace krstest

// Skips a test where the PostgreSQL server is not installed, and starts the shared one (a server
// that is installed but does not start fails the test).
#define KRS_REQUIRE_POSTGRES_SERVER()                                                              \
    do {                                                                                           \
        if (const std::string missing = krstest::PostgresServer::missing(); !missing.empty())      \
            GTEST_SKIP() << missing;                                                               \
        krstest::sharedPostgresServer();                                                           \
    } while (false)
