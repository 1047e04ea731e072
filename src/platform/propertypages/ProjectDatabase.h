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
// Every failure is an AutomationError whose description names the file and the reason.
#pragma once

#include <KRSCommonDialog/Automation.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace KRSCommonDialog::propertypages {

// One row of a selection list. Index texts, groups and prefixes have no data type (0).
struct Entry {
    std::u16string name;
    int32_t dataType = 0;
    std::u16string comment;
};

enum class NameTable { IndexTexts, IndexGroups, IndexPrefixes };

// The registry value that names the project database (a string under the system's key).
inline constexpr std::u16string_view kProjectDatabaseValue = u"ProjectDatabase";

// How long a read waits for a program that holds the database locked.
inline constexpr std::chrono::milliseconds kBusyTimeout{1500};

class ProjectDatabase {
public:
    // Opens `file` read-only. Fails when it does not exist, is no regular file or can't be
    // opened.
    explicit ProjectDatabase(std::filesystem::path file);
    ~ProjectDatabase();
    ProjectDatabase(const ProjectDatabase&) = delete;
    ProjectDatabase& operator=(const ProjectDatabase&) = delete;

    // The database the setting names; without the setting (or with an empty one) the sample
    // project installed with the component. A setting that is no string fails.
    static std::filesystem::path configuredFile();
    // The sample project: <folder of this library>/<relative data folder>/sample-project.db.
    static std::filesystem::path sampleProject();

    const std::filesystem::path& file() const { return m_file; }

    // All items in the order of the table. Fails when the table or a column is missing, or a
    // row holds a name that is no text or a data type that is no whole number.
    std::vector<Entry> items() const;
    // The data type of the item `name` (compared exactly), std::nullopt when there is none.
    std::optional<int32_t> dataTypeOf(std::u16string_view name) const;
    // All rows of one of the name tables.
    std::vector<Entry> names(NameTable table) const;

private:
    [[noreturn]] void fail(HRESULT hresult, const std::string& reason) const;
    [[noreturn]] void failSqlite(int code, const std::string& doing) const;

    std::filesystem::path m_file;
    sqlite3* m_db = nullptr;
};

} // namespace KRSCommonDialog::propertypages
