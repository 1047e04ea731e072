// What the selection controls read from a project: the items, index texts, index groups and index
// prefixes. A project lives in an SQLite file (ProjectDatabase) or on a PostgreSQL server
// (ServerProjectDatabase); open() tells them apart by the location, a path or a connection URI.
//
// Every failure is an AutomationError whose description names the file or the server and the
// reason. Nothing is ever written.
#pragma once

#include <KRSCommonDialog/Automation.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace KRSCommonDialog::propertypages {

// One row of a selection list. Index texts, groups and prefixes have no data type (0).
struct Entry {
    std::u16string name;
    int32_t dataType = 0;
    std::u16string comment;
};

// One row as the database holds it (UTF-8), valid until the reader's next step: a list of a
// million rows copies the bytes once, into its own buffer.
struct EntryText {
    std::string_view name;
    int32_t dataType = 0;
    std::string_view comment;
};

enum class NameTable { IndexTexts, IndexGroups, IndexPrefixes };

// The table of the project database that holds these names, in either backend.
const char* tableName(NameTable table);

class ProjectSource;

// The items of a project, read a slice at a time so that a list can show the first rows of a
// large project at once and take the rest from the event loop. All rows come from one snapshot
// of the project. The source that made it must outlive it; destroying it ends the read, on a
// server also a query still running there.
class ItemRows {
public:
    virtual ~ItemRows() = default;
    // Appends up to `count` rows to `out`; false once the table is read to its end.
    virtual bool read(size_t count, std::vector<Entry>& out) = 0;
    // The next row, or false once the table is read to its end.
    virtual bool next(EntryText& row) = 0;
    // A source of its own (for another thread) that counts the rows this read delivers, where the
    // backend can, in the same snapshot.
    virtual std::unique_ptr<ProjectSource> counter() const = 0;
};

class ProjectSource {
public:
    virtual ~ProjectSource() = default;

    // Opens the project at `location`: a postgresql:// or postgres:// URI names a server
    // (ServerProjectDatabase), anything else a file (ProjectDatabase).
    static std::unique_ptr<ProjectSource> open(const std::string& location);
    // The project the setting "ProjectDatabase" names, or the sample project without it.
    static std::unique_ptr<ProjectSource> openConfigured();
    // Whether `location` is a server's connection URI rather than a file.
    static bool isServerLocation(std::string_view location);
    // `location` as messages show it: a URI without any password in it (its user part or a
    // password or sslpassword parameter), a path as it is.
    static std::string shownLocation(std::string_view location);

    // The file, or the server's URI (never with a password), as messages show it.
    virtual std::string location() const = 0;
    // All items in the order of the table.
    virtual std::vector<Entry> items() const = 0;
    // The data type of the item `name` (compared exactly), std::nullopt when there is none.
    virtual std::optional<int32_t> dataTypeOf(std::u16string_view name) const = 0;
    // The rows of one of the name tables in name order, each as the database holds it.
    virtual void readNames(NameTable table,
                           const std::function<void(const EntryText&)>& row) const = 0;
    // How many items the table holds; with `dataTypes`, only those of these types.
    virtual size_t itemCount(std::span<const int32_t> dataTypes = {}) const = 0;
    // Ends a running statement of this source from any thread: it fails as interrupted.
    virtual void interrupt() const = 0;
    // Starts reading the items: at least the first rows in name order (by the bytes of their
    // UTF-8), so that a list can show its top at once, and every row once. A file gives all in
    // that order; a server the rest in the order it stores them.
    virtual std::unique_ptr<ItemRows> readItems() const = 0;

    // All rows of one of the name tables.
    std::vector<Entry> names(NameTable table) const;
};

} // namespace KRSCommonDialog::propertypages
