/*
 * Chooses the backend for a project from the form of its location and holds the helpers both
 * backends share. The configured location goes through the same choice as an explicit one, so a
 * setting may hold a path or a server URI. In a build without KRS_WITH_POSTGRESQL a server URI is
 * still recognised, but opening it throws. No state is kept here.
 */
#include "core/projectdb/ProjectSource.h"

#include "core/automation/TextCodec.h"
#include "core/projectdb/ProjectDatabase.h"
#ifdef KRS_WITH_POSTGRESQL
#include "core/projectdb/ServerProjectDatabase.h"
#endif

#include <algorithm>

namespace KRSCommonDialog::propertypages {

// The comparison is case-sensitive: a scheme in capitals counts as a file path.
bool ProjectSource::isServerLocation(std::string_view location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

namespace {

// Returns -1 for a character that is no hex digit, so callers must check before using the value.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A URI's parameter name decoded and in lower case, as libpq compares it.
std::string parameterName(std::string_view encoded) {
    std::string name;
    for (size_t i = 0; i < encoded.size(); ++i) {
        // Only a percent sign with two hex digits after it is decoded; any other stays as it is.
        // For %70 the result is 7 * 16 + 0 = 112, the letter p.
        if (encoded[i] == '%' && i + 2 < encoded.size() && hexValue(encoded[i + 1]) >= 0 &&
            hexValue(encoded[i + 2]) >= 0) {
            name += static_cast<char>(hexValue(encoded[i + 1]) * 16 + hexValue(encoded[i + 2]));
            i += 2;
        } else {
            name += encoded[i];
        }
    }
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

} // namespace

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

std::string ProjectSource::shownLocation(std::string_view location) {
    if (!isServerLocation(location))
        return std::string(location);
    const size_t start = location.find("://") + 3;
    const size_t query = location.find('?', start);
    // A slash after the question mark belongs to a parameter, so the earlier of the two ends the
    // authority: in h?host=/tmp it is h.
    const size_t authorityEnd = std::min(location.find('/', start), query);
    std::string_view authority = location.substr(start, authorityEnd - start);
    std::string shown(location.substr(0, start));
    // user:password@host: everything from the colon of the user part to the at sign goes.
    const size_t at = authority.rfind('@');
    // The last at sign counts, so one inside the password goes with it. The prefix removed stops
    // before that sign, which keeps it in front of the host.
    if (at != std::string_view::npos) {
        const std::string_view user = authority.substr(0, at);
        shown += user.substr(0, user.find(':'));
        authority.remove_prefix(at);
    }
    shown += authority;
    if (query == std::string_view::npos) {
        shown += location.substr(authorityEnd);
        return shown;
    }
    shown += location.substr(authorityEnd, query - authorityEnd);
    std::string_view parameters = location.substr(query + 1);
    // Stays a question mark until a parameter is kept, so ?password=x&a=1 becomes ?a=1.
    char separator = '?';
    while (!parameters.empty()) {
        const size_t end = parameters.find('&');
        const std::string_view parameter = parameters.substr(0, end);
        const std::string name = parameterName(parameter.substr(0, parameter.find('=')));
        // The decoded name is only compared; a kept parameter is copied in its original spelling.
        if (name != "password" && name != "sslpassword") {
            shown += separator;
            shown += parameter;
            separator = '&';
        }
        parameters =
            end == std::string_view::npos ? std::string_view() : parameters.substr(end + 1);
    }
    return shown;
}

std::unique_ptr<ProjectSource> ProjectSource::open(const std::string& location) {
    if (!isServerLocation(location))
        return std::make_unique<ProjectDatabase>(location);
#ifdef KRS_WITH_POSTGRESQL
    return std::make_unique<ServerProjectDatabase>(location);
#else
    throw AutomationError(hr::E_NOTIMPL,
                          "Project database " + shownLocation(location) +
                              ": this build reads no project from a PostgreSQL server (it was "
                              "built without libpq); configure an SQLite file");
#endif
}

std::unique_ptr<ProjectSource> ProjectSource::openConfigured() {
    return open(ProjectDatabase::configuredFile().string());
}

std::vector<Entry> ProjectSource::names(NameTable table) const {
    std::vector<Entry> rows;
    // The row's views end with the reader's next step, so each is converted to strings of its own
    // here.
    readNames(table, [&](const EntryText& row) {
        rows.push_back({fromUtf8(row.name), 0, fromUtf8(row.comment)});
    });
    return rows;
}

} // namespace KRSCommonDialog::propertypages
