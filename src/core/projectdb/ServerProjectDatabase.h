// A project on a PostgreSQL server, named by a libpq connection URI (postgresql://... or
// postgres://...): the same four tables as the SQLite file, read through libpq.
//
// Connection parameters follow libpq's own rules and environment (PGHOST, PGSERVICE and the
// service file, PGPASSFILE and ~/.pgpass, sslmode, connect_timeout, ...). A URI that holds a
// password is refused: passwords belong in the password file, never in the setting. Messages
// show the URI without any password.
//
// Nothing is written: each statement runs in a read-only transaction, and the items of one read
// come from one REPEATABLE READ snapshot, which the count of a second connection shares. Every
// wait for the server is bounded: connecting by connect_timeout (10 s where it is not set), and
// each later wait for an answer by the same time, whatever the socket (a stopped server on a Unix
// socket never closes the connection, so the bound is the only end of that wait).
#pragma once

#include "core/projectdb/ProjectSource.h"

#include <chrono>
#include <memory>
#include <string>

namespace KRSCommonDialog::propertypages {

// How long a connection and each answer may take where connect_timeout is not set.
inline constexpr std::chrono::seconds kServerWait{10};

class ServerConnection;

class ServerProjectDatabase final : public ProjectSource {
public:
    // Connects to the server `uri` names. Fails for a URI libpq does not take or one with a
    // password, and when the server can't be reached or refuses the login.
    explicit ServerProjectDatabase(const std::string& uri);
    ~ServerProjectDatabase() override;
    ServerProjectDatabase(const ServerProjectDatabase&) = delete;
    ServerProjectDatabase& operator=(const ServerProjectDatabase&) = delete;

    std::string location() const override { return m_shown; }
    std::vector<Entry> items() const override;
    std::optional<int32_t> dataTypeOf(std::u16string_view name) const override;
    void readNames(NameTable table,
                   const std::function<void(const EntryText&)>& row) const override;
    size_t itemCount(std::span<const int32_t> dataTypes = {}) const override;
    // Ends the running statement, and every later one of this source, as interrupted (a count
    // interrupted before it began must not start).
    void interrupt() const override;
    std::unique_ptr<ItemRows> readItems() const override;

private:
    class Rows;
    // A connection whose statements see the snapshot `snapshot` (exported by another one).
    ServerProjectDatabase(const std::string& uri, const std::string& snapshot);

    std::string m_uri;
    std::string m_shown;
    std::unique_ptr<ServerConnection> m_connection;
};

} // namespace KRSCommonDialog::propertypages
