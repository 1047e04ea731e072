// The registry store: all hives in one text file in the .reg format of the registry editor.
//
// File format read, as the registry editor's import reads it: the header "REGEDIT4" or "Windows
// Registry Editor Version 5.00"; UTF-8 (optional BOM), UTF-16LE with BOM, or Windows-1252; CRLF
// or LF; blank lines and comment lines starting with ";" or "#"; "[HIVE\key\path]" sections (a
// trailing "\" is dropped) and "[-HIVE\key]" (deletes a key with all subkeys); values
// "name"="string" (escapes \\ and \"), @=... for the default value, dword:XXXXXXXX (blanks
// after the colon allowed), hex:aa,bb,..., hex(N):... (2 expand string, 7 multi string, b qword,
// 1 string, 4 dword; other types are kept as binary with their N), a "\" after a "," continuing a
// hex list on the next line that is neither blank nor a ";" comment (a ";" comment may follow the
// "\"; on the file's last line it ends the list), "name"=- deleting a value, and a ";" comment
// after a value's data. Under "REGEDIT4" the strings inside hex(1)/hex(2)/hex(7) are 8-bit, in
// the file's encoding; under version 5.00 they are UTF-16LE. A file without any content (0
// bytes, or a BOM only) is an empty store, so that a freshly created empty file can be pointed
// at. A key path holds at most kMaxDepth key names below its hive.
//
// 8-bit files are UTF-8 when they are valid UTF-8, and also when they hold a valid multi-byte
// sequence beside a few bytes that are not: such a stray byte is kept byte for byte, and reading
// a value whose name or string holds one is a kSyntaxError naming the file and the line (a ";"
// comment after the data is no part of the value). 8-bit files whose bytes above 0x7F form no
// valid multi-byte sequence are Windows-1252. In a UTF-16 file, reading a value whose name or
// string holds half a surrogate pair is a kSyntaxError naming the file and the line.
//
// What a store read from a file writes back is that file with the changes made: every line no
// change touched stays byte for byte where it was (comments, blanks, spelling, hex wrapping,
// deletion lines, a hex list the file ends in after its "\"); a changed value gets its new data
// after its name as written (a comment after the old data stays), a deleted value or key loses
// its lines, a new value follows its key's last value and a new key its parent's last section or,
// when later lines delete that key, an ancestor or a subkey, the last of them, so that reading
// the file written finds what was set; in the file's encoding and line ends. Where changes reach
// the end of the file, it ends with the blank lines it ended with. When the file's format can't
// hold a change (a name beyond Windows-1252, say), the whole store is written in the nearest format
// that can, comment lines kept before the sections and values they stood before. A store made in
// memory gives each key that has values, has no subkeys, or was created a section; the others are
// implied by their subkeys, so that the size written stays linear in the size of the tree.
//
// Errors: a malformed file is an AutomationError with kSyntaxError whose description reads
// "<file>, line <n>: <what is wrong>"; a file that can't be read or written, is not a regular
// file, or is larger than kMaxFileSize (64 MiB, more than any settings file needs) is an
// AutomationError with kFileAccessError naming the file; a malformed key path or value name
// passed to the API is E_INVALIDARG.
#pragma once

#include <KRSCommonDialog/Automation.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Exported by libKRSCommonDialogCore.so to the project's own code above the core (no stable ABI,
// not installed).
#pragma GCC visibility push(default)

namespace KRSCommonDialog::registry {

// HRESULT of a malformed registry file (the description names the file and the line).
constexpr HRESULT kSyntaxError = hr::CTL_E_DEVICEIOERROR;
// HRESULT of a registry file that can't be read, written or replaced.
constexpr HRESULT kFileAccessError = hr::CTL_E_PATHFILEACCESSERROR;
// The most key names below the hive in a key path.
constexpr size_t kMaxDepth = 512;
// The largest registry file read.
constexpr uint64_t kMaxFileSize = uint64_t(64) << 20;

// How a store is written out; a store read from a file remembers that file's.
struct FileFormat {
    enum class Encoding { Utf8, Utf8WithBom, Utf16Le, Windows1252 };
    Encoding encoding = Encoding::Utf8;
    bool regedit4 = false; // header "REGEDIT4", else "Windows Registry Editor Version 5.00"
    bool crlf = true;      // CRLF line ends, else LF

    bool operator==(const FileFormat&) const = default;
};

// One stored value.
struct RegValue {
    enum class Kind { String, ExpandString, MultiString, Dword, Qword, Binary };
    Kind kind = Kind::String;
    std::u16string text;                 // String, ExpandString
    std::vector<std::u16string> strings; // MultiString
    uint64_t number = 0;                 // Dword (32 bits), Qword
    std::vector<uint8_t> bytes;          // Binary
    uint32_t binaryType = 3;             // the N of hex(N) for Binary; 3 for plain hex:

    static RegValue string(std::u16string text);
    static RegValue expandString(std::u16string text);
    static RegValue multiString(std::vector<std::u16string> strings);
    static RegValue dword(uint32_t number);
    static RegValue qword(uint64_t number);
    static RegValue binary(std::vector<uint8_t> bytes, uint32_t binaryType = 3);

    // Compares the fields that belong to the kind only.
    bool operator==(const RegValue& other) const;
};

// A plain in-memory tree of keys and values. Key paths are full paths with the hive, e.g.
// u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Telmark GmbH\\Korvana\\4.0"; the short hive names HKLM, HKCU,
// HKCR, HKU and HKCC are accepted too. Key and value names compare case-insensitively (ASCII and
// Latin-1) and keep the case they were first written with; subkeys and values keep the order in
// which they were created. A hive exists once a key or value under it (or the hive itself) was
// created. Value name u"" is the default value (@).
class RegistryStore {
public:
    RegistryStore();
    RegistryStore(const RegistryStore& other);
    RegistryStore(RegistryStore&& other); // leaves `other` an empty store
    RegistryStore& operator=(const RegistryStore& other);
    RegistryStore& operator=(RegistryStore&& other) noexcept;
    ~RegistryStore();

    // Reads the bytes of a .reg file; errors name `fileNameForErrors` and the line.
    static RegistryStore parse(std::string_view fileBytes, const std::string& fileNameForErrors);
    // parse() for an update: the file is checked, but the tree is built only when something
    // needs it. Values set, keys created and deletions are written from the keys they touch alone
    // (a deletion scans the file for what it returns), with the same text as the whole tree
    // would give; a query builds the whole tree.
    static RegistryStore parseForUpdate(std::string_view fileBytes,
                                        const std::string& fileNameForErrors);
    // A missing file is an empty store; a file that can't be read is kFileAccessError.
    static RegistryStore load(const std::filesystem::path& file);

    // The format of the file the store was read from; a new store's is UTF-8 without BOM, header
    // "Windows Registry Editor Version 5.00", CRLF line ends.
    const FileFormat& format() const;
    void setFormat(const FileFormat& format);

    // The file text in format(), or in `wanted`. When that format can't hold the store (a name
    // with a character outside Windows-1252, say, or an unpaired surrogate outside UTF-16), the
    // nearest that can is used: UTF-8 for Windows-1252, then the 5.00 header, then UTF-16LE.
    // Windows-1252 text that would read as UTF-8 (plain ASCII, say) is written as UTF-8.
    // `written`, when given, receives the format used; reading the text back gives that format.
    std::string serialize() const;
    std::string serialize(const FileFormat& wanted, FileFormat* written = nullptr) const;
    // Writes serialize() atomically: a temporary file in the same folder, then a rename over
    // `file` (missing parent folders are created; a symbolic link, even a dangling one, is
    // written through to its target). The file it replaces keeps its permissions, and its owner
    // and group where the process may set them (root). Temporary files that writers which no
    // longer run left behind are removed. On failure a kFileAccessError naming the file, with the
    // old file untouched; so are text larger than kMaxFileSize, which no reader would read, and a
    // file whose owner removed its write permission (whoever the process is).
    void save(const std::filesystem::path& file) const;

    std::optional<RegValue> value(std::u16string_view keyPath, std::u16string_view name) const;
    bool hasKey(std::u16string_view keyPath) const;
    // The names of the direct subkeys; empty when the key does not exist.
    std::vector<std::u16string> subkeys(std::u16string_view keyPath) const;
    // The names of the values of a key (u"" for the default value); empty when it does not exist.
    std::vector<std::u16string> valueNames(std::u16string_view keyPath) const;

    // Creates the key and its parents. A dword above 32 bits, a name holding a line break or NUL
    // (which the file can't hold), or a path deeper than kMaxDepth is E_INVALIDARG.
    void setValue(std::u16string_view keyPath, std::u16string_view name, RegValue value);
    void createKey(std::u16string_view keyPath);
    // True when there was such a value / key.
    bool deleteValue(std::u16string_view keyPath, std::u16string_view name);
    bool deleteKey(std::u16string_view keyPath); // with all subkeys

    bool empty() const;
    // The same keys and values (names compared as stored, order ignored).
    bool operator==(const RegistryStore& other) const;

    struct Node;
    struct Source;

private:
    friend void updateFile(const std::filesystem::path&,
                           const std::optional<std::filesystem::path>&,
                           const std::function<void(RegistryStore&)>&);

    // A change made to a deferred store, to be replayed on a tree.
    struct PendingChange {
        enum class Kind { SetValue, CreateKey, DeleteValue, DeleteKey };
        Kind kind;
        std::u16string keyPath;
        std::u16string name;
        std::optional<RegValue> value;
    };

    // The tree of `source` read for the first time: build(), with the format found kept.
    static RegistryStore fromSource(std::shared_ptr<Source> source,
                                    const std::vector<PendingChange>* only = nullptr);
    // The tree of `source`; with `only`, just the keys on the paths the changes name (and their
    // ancestors, and below a key deleted all its subkeys), each as the whole tree would hold it.
    // The whole file is checked either way.
    static RegistryStore build(std::shared_ptr<const Source> source,
                               const std::vector<PendingChange>* only);
    // The tree of the keys the pending changes and `next` touch, with the pending ones made.
    RegistryStore touchedTree(const PendingChange* next) const;
    // Makes a change on a store that has the keys it touches.
    static bool apply(RegistryStore& store, PendingChange change);
    static RegistryStore deferred(std::shared_ptr<Source> source);
    // Builds the whole tree of a deferred store and replays its pending changes on it.
    void materialize() const;
    // The file text of a deferred store, from the keys its changes touch; nothing when only the
    // whole tree can tell it.
    std::optional<std::string> serializeDeferred() const;

    mutable std::unique_ptr<Node> m_root;
    mutable FileFormat m_format;
    mutable bool m_deferred = false;
    mutable std::vector<PendingChange> m_pending;
    // The file read, and the ranges of it that changes removed.
    std::shared_ptr<const Source> m_source;
    mutable std::vector<std::pair<size_t, size_t>> m_removed;
};

// Where the store is read from: KORVANA_REGISTRY if set (even when that file does not exist yet:
// then the store is empty); else $XDG_CONFIG_HOME/korvana/registry.reg (default
// ~/.config/korvana/registry.reg) if it exists; else /etc/korvana/registry.reg if it exists;
// else none (an empty store).
std::optional<std::filesystem::path> readLocation();
// Where writes go: the KORVANA_REGISTRY file if set, else the XDG file. Neither
// KORVANA_REGISTRY nor XDG_CONFIG_HOME nor HOME set is kFileAccessError.
std::filesystem::path writeLocation();
// The store at readLocation(), read anew on every call.
RegistryStore loadCurrent();
// One value of `file` (nothing when the file or the value does not exist), found by scanning the
// file without building its tree: the file is checked as load() checks it, in about the time and
// memory it takes to read. A value whose name or string holds a byte that is not UTF-8 (or, in
// UTF-16, half a surrogate pair) is kSyntaxError.
std::optional<RegValue> readValue(const std::filesystem::path& file, std::u16string_view keyPath,
                                  std::u16string_view name);
// readValue() of the store at readLocation(), read anew on every call.
std::optional<RegValue> readCurrentValue(std::u16string_view keyPath, std::u16string_view name);
// Loads the store at writeLocation(), applies `change` and saves it atomically. When that file
// does not exist yet, it starts from the store that is read now (the system-wide file), so that
// a user's first write does not hide the system settings; that new file is written in the new
// store's format. Concurrent updates through this
// function are serialised (a lock on the file's folder). Other programs don't take that lock:
// the file is replaced only while it is still the one read (device, inode, size, modification
// time), checked right before the rename, else `change` runs again on what the file holds now
// (a bounded number of times, then a kFileAccessError); a write in the moment between that check
// and the rename is seen in the file replaced, and the update made again on its contents. On any
// error, including one thrown by `change`, the file is left as it was (or as another program
// left it). A change that sets and deletes values and keys without
// querying the store builds only the keys it touches (as parseForUpdate() reads), in about twice
// the file's memory.
void updateCurrent(const std::function<void(RegistryStore&)>& change);
// updateCurrent() on given files: `target` is loaded (or `seed` when `target` does not exist),
// changed and saved.
void updateFile(const std::filesystem::path& target,
                const std::optional<std::filesystem::path>& seed,
                const std::function<void(RegistryStore&)>& change);

// 0x80000002 -> u"HKEY_LOCAL_MACHINE" (also 0x80000000, ...01, ...03 and ...05);
// anything else is E_INVALIDARG.
std::u16string rootKeyName(uint32_t rootKey);

} // namespace KRSCommonDialog::registry

#pragma GCC visibility pop
