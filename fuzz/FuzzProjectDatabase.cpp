// The project database reader on any file. The input is written to a private temporary file
// (and, after the marker "KRSWAL::", the rest to the file's write-ahead log, as a writer that
// was killed leaves it) and every table is read: whole, in slices, and by name. Nothing may
// crash or wait for a lock; every failure is an AutomationError that names the file, and the
// reader never changes the database or its log. No name read holds a NUL (a row with one, or
// with a byte that is not UTF-8, fails).
#include "core/projectdb/ProjectDatabase.h"

#include <KRSCommonDialog/Automation.h>

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

using namespace KRSCommonDialog;
using namespace KRSCommonDialog::propertypages;

namespace {

constexpr std::string_view kWalMarker = "KRSWAL::";

void check(bool condition) {
    if (!condition)
        std::abort();
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check(static_cast<bool>(out.flush()));
}

// A failure is an error HRESULT whose description names the file, and never a lock: nobody
// else has the file open. Only the reason's own start is looked at, as text from the file
// (item names, the schema in SQLite's messages) is quoted after it.
void checkFailure(const AutomationError& error, const std::filesystem::path& file) {
    check(error.hresult() < 0);
    const std::string& description = error.description();
    const std::string prefix = file.string() + ": ";
    const size_t at = description.find(prefix);
    check(at != std::string::npos);
    const std::string_view reason = std::string_view(description).substr(at + prefix.size());
    for (const char* table : {"items", "index_texts", "index_groups", "index_prefixes"})
        check(!reason.starts_with(std::string("cannot read the table ") + table +
                                  ": another program"));
}

template <typename Read> void expectReadOrError(const std::filesystem::path& file, Read read) {
    try {
        read();
    } catch (const AutomationError& error) {
        checkFailure(error, file);
    }
}

bool sameEntries(const std::vector<Entry>& a, const std::vector<Entry>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].dataType != b[i].dataType ||
            a[i].comment != b[i].comment)
            return false;
    return true;
}

bool usableNames(const std::vector<Entry>& entries) {
    for (const Entry& entry : entries)
        if (entry.name.find(u'\0') != std::u16string::npos)
            return false;
    return true;
}

void readEverything(const std::filesystem::path& file) {
    try {
        const ProjectDatabase db(file);
        std::vector<Entry> items;
        expectReadOrError(file, [&] {
            items = db.items();
            check(usableNames(items));
        });
        // A slice at a time gives the same rows, or fails as the whole read does.
        expectReadOrError(file, [&] {
            ProjectDatabase::ItemReader reader(db);
            std::vector<Entry> sliced;
            while (reader.read(1, sliced)) {
            }
            check(sameEntries(sliced, items));
        });
        for (const NameTable table :
             {NameTable::IndexTexts, NameTable::IndexGroups, NameTable::IndexPrefixes})
            expectReadOrError(file, [&] {
                const std::vector<Entry> names = db.names(table);
                check(usableNames(names));
                for (const Entry& entry : names)
                    check(entry.dataType == 0);
            });
        expectReadOrError(file, [&] { (void)db.dataTypeOf(u"Tank1.Level"); });
        if (!items.empty())
            expectReadOrError(file, [&] { (void)db.dataTypeOf(items.front().name); });
    } catch (const AutomationError& error) {
        checkFailure(error, file);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t marker = input.find(kWalMarker);
    const std::string_view database = input.substr(0, marker);
    const bool hasWal = marker != std::string_view::npos;
    const std::string_view wal = hasWal ? input.substr(marker + kWalMarker.size()) : "";

    std::string name =
        (std::filesystem::temp_directory_path() / "krs-fuzz-projectdb-XXXXXX").string();
    const int fd = ::mkstemp(name.data());
    check(fd >= 0);
    ::close(fd);
    const std::filesystem::path file = name;
    const std::filesystem::path walFile = name + "-wal";
    writeFile(file, database);
    if (hasWal)
        writeFile(walFile, wal);

    // A wait as long as the busy timeout means the reader met a lock of its own making.
    const auto start = std::chrono::steady_clock::now();
    readEverything(file);
    check(std::chrono::steady_clock::now() - start < kBusyTimeout);

    check(readFile(file) == database);
    // SQLite may create an empty log and the shared-memory index for a database in WAL mode;
    // a log that was there keeps its bytes.
    std::error_code ec;
    if (std::filesystem::exists(walFile, ec))
        check(readFile(walFile) == wal);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(name + suffix, ec);
    return 0;
}
