// The registry store: all hives in one text file in the .reg format of the registry editor.
//
// File format read: the header "REGEDIT4" or "Windows Registry Editor Version 5.00"; UTF-8
// (optional BOM) or UTF-16LE with BOM; CRLF or LF; blank lines and ";" comment lines;
// "[HIVE\key\path]" sections and "[-HIVE\key]" (deletes a key with all subkeys); values
// "name"="string" (escapes \\ and \"), @=... for the default value, dword:XXXXXXXX, hex:aa,bb,...,
// hex(N):... (2 expand string, 7 multi string, b qword, 1 string, 4 dword; other types are kept
// as binary with their N), a trailing "\" continuing a hex list on the next line, and "name"=-
// deleting a value. Under "REGEDIT4" the strings inside hex(1)/hex(2)/hex(7) are 8-bit (UTF-8);
// under version 5.00 they are UTF-16LE. A file without any content (0 bytes, or a BOM only) is
// an empty store, so that a freshly created empty file can be pointed at.
//
// Errors: a malformed file is an AutomationError with kSyntaxError whose description reads
// "<file>, line <n>: <what is wrong>"; a file that can't be read or written is an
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
    // A missing file is an empty store; a file that can't be read is kFileAccessError.
    static RegistryStore load(const std::filesystem::path& file);

    // The file text, header "Windows Registry Editor Version 5.00" and CRLF line ends, every key
    // as its own section; UTF-16LE with BOM, or UTF-8 without BOM when `utf16` is false.
    std::string serialize(bool utf16 = true) const;
    // Writes atomically: a temporary file in the same folder, then a rename over `file` (missing
    // parent folders are created; a symbolic link is written through to its target). On failure
    // a kFileAccessError naming the file, with the old file untouched.
    void save(const std::filesystem::path& file) const;

    std::optional<RegValue> value(std::u16string_view keyPath, std::u16string_view name) const;
    bool hasKey(std::u16string_view keyPath) const;
    // The names of the direct subkeys; empty when the key does not exist.
    std::vector<std::u16string> subkeys(std::u16string_view keyPath) const;
    // The names of the values of a key (u"" for the default value); empty when it does not exist.
    std::vector<std::u16string> valueNames(std::u16string_view keyPath) const;

    // Creates the key and its parents. A dword above 32 bits, or a name holding a line break or
    // NUL (which the file can't hold), is E_INVALIDARG.
    void setValue(std::u16string_view keyPath, std::u16string_view name, RegValue value);
    void createKey(std::u16string_view keyPath);
    // True when there was such a value / key.
    bool deleteValue(std::u16string_view keyPath, std::u16string_view name);
    bool deleteKey(std::u16string_view keyPath); // with all subkeys

    bool empty() const;
    // The same keys and values (names compared as stored, order ignored).
    bool operator==(const RegistryStore& other) const;

    struct Node;

private:
    std::unique_ptr<Node> m_root;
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
// Loads the store at writeLocation(), applies `change` and saves it atomically. When that file
// does not exist yet, it starts from the store that is read now (the system-wide file), so that
// a user's first write does not hide the system settings. Concurrent updates through this
// function are serialised (a lock on the file's folder). On any error, including one thrown by
// `change`, the file is left as it was.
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
