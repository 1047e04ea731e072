// Internal to the registry store: the key tree, name folding and key paths, shared by the tree,
// the reader and the writer.
//
// Every walk over the tree (teardown, copy, comparison, writing) uses an explicit stack, so that
// the depth of a tree never reaches the call stack.
#pragma once

#include "core/registry/RegistryStore.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KRSCommonDialog::registry {

constexpr std::u16string_view kHeader5 = u"Windows Registry Editor Version 5.00";
constexpr std::u16string_view kHeader4 = u"REGEDIT4";

// Key and value names compare case-insensitively in ASCII and Latin-1.
inline char16_t foldChar(char16_t c) {
    if (c >= u'a' && c <= u'z')
        return static_cast<char16_t>(c - 0x20);
    if (c < 0xE0)
        return c;
    if (c <= 0xFE && c != 0xF7)
        return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF)
        return 0x178;
    return c;
}
std::u16string fold(std::u16string_view name);
inline bool equalFolded(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && foldChar(a[i]) != foldChar(b[i]))
            return false;
    return true;
}

bool hasLineBreakOrNul(std::u16string_view s);

// A key path split into its canonical hive name and its key names.
struct KeyPath {
    std::u16string_view hive;
    std::vector<std::u16string_view> names;
};

// Nothing, with the reason in `why`, for an unknown hive, an empty key name, a name with a line
// break or NUL, or more than kMaxDepth names.
std::optional<KeyPath> splitPath(std::u16string_view path, std::string* why);
// E_INVALIDARG when malformed.
KeyPath splitPathOrThrow(std::u16string_view path);
// Whether `path` is well-formed, as splitPath decides, without building it.
bool checkPath(std::u16string_view path, std::string* why);
// Whether the well-formed `path` names `target` (or, with `orAncestor`, one of its ancestors).
bool pathNames(std::u16string_view path, const KeyPath& target, bool orAncestor);

// A range of units of the file a store was read from.
struct SourceRange {
    size_t begin = 0;
    size_t end = 0;
};

// The file a store was read from, kept so that writing it back changes only what was changed.
struct RegistryStore::Source {
    FileFormat::Encoding encoding = FileFormat::Encoding::Utf8;
    std::string bytes;       // 8-bit files, after a BOM
    std::u16string units;    // UTF-16 files, after the BOM
    bool strayBytes = false; // a UTF-8 file holding bytes that are not UTF-8
    std::string fileName;
    FileFormat format; // as read
};

struct RegistryStore::Node {
    struct Entry {
        std::u16string name;
        uint64_t order = 0;
        RegValue value;
        std::vector<std::u16string> comments; // the comment lines before the value's line
        // Where the file read holds the value: its statement, where its data starts, its line.
        static constexpr size_t kNone = size_t(-1);
        size_t sourceBegin = kNone;
        size_t sourceEnd = 0;
        size_t dataBegin = 0;
        size_t line = 0;
        // Earlier statements of the same value that nothing reset since (the last one wins).
        std::vector<SourceRange> shadowed;
        bool changed = false;       // set since it was read
        bool strayByte = false;     // its line holds a byte that is not UTF-8
        bool loneSurrogate = false; // its name or string holds half a UTF-16 surrogate pair
        bool dangling = false;      // a hex list the end of the file cut off after its "\"
    };
    struct Child {
        uint64_t order = 0;
        std::unique_ptr<Node> node;
    };

    std::u16string name;
    std::map<std::u16string, Child> children; // by folded name
    std::map<std::u16string, Entry> values;   // by folded name
    uint64_t nextOrder = 0;
    // The key had a section of its own (in the file read, or by createKey), which the writer
    // keeps even when its subkeys would imply it.
    bool ownSection = false;
    // The comment lines before the key's section; on the root, those at the end of the file.
    std::vector<std::u16string> comments;
    // The key as the file read holds it: its sections (each with its values and the blank lines
    // after them), where its last value (or section line) ends, where the last section of it or
    // of a subkey ends (0: none).
    bool fromSource = false;
    std::vector<SourceRange> sections;
    size_t valuesEnd = 0;
    bool valuesEndIsValue = false;
    size_t subtreeEnd = 0;
    // The sections of subkeys that a later deletion line erased: they still make this key exist
    // in the file, so that deleting it removes them too.
    std::vector<SourceRange> erasedSections;
    // On the root: the file's key deletion lines, each as its folded key path with where its
    // line ends, so that a key written anew goes after the last line that would delete it; and
    // where the section starts that holds a hex list the file ends in the middle of (kNone:
    // none), before which new sections go, since after it they would continue the list.
    struct Deletion {
        std::u16string foldedPath;
        size_t end = 0;
    };
    std::vector<Deletion> deletions;
    size_t danglingSection = Entry::kNone;

    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node();

    std::unique_ptr<Node> clone() const;
    // Same names, values and subkeys, order and comments aside.
    bool sameAs(const Node& other) const;

    Node* find(std::u16string_view childName) const;
    Node& obtain(std::u16string_view childName);
    Entry& set(std::u16string_view valueName, RegValue value);

    template <typename Map>
    static std::vector<const typename Map::mapped_type*> inOrder(const Map& map) {
        std::vector<const typename Map::mapped_type*> out;
        out.reserve(map.size());
        for (const auto& [key, item] : map)
            out.push_back(&item);
        std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->order < b->order; });
        return out;
    }
};

using Node = RegistryStore::Node;

// The file bytes as text: the encoding decided, a BOM taken off. A UTF-16 file of odd length is
// a kSyntaxError.
std::shared_ptr<RegistryStore::Source> readSource(std::string bytes, const std::string& fileName);
// The units of a UTF-16 file after its BOM; `oddByte`: one byte was left over.
std::shared_ptr<RegistryStore::Source> readUtf16Source(std::u16string units, bool oddByte,
                                                       const std::string& fileName);
// One value of a file, read without building the tree (the whole file is checked as parse()
// checks it).
std::optional<RegValue> findValue(const RegistryStore::Source& source, std::u16string_view keyPath,
                                  std::u16string_view valueName);

// The error of reading a value whose name or string holds a byte that is not UTF-8.
[[noreturn]] void throwStrayByte(const std::string& fileName, size_t line);
// The error of reading a value whose name or string holds an unpaired UTF-16 surrogate.
[[noreturn]] void throwLoneSurrogate(const std::string& fileName, size_t line);

Node* findKey(const Node& root, const KeyPath& path);
Node& obtainKey(Node& root, const KeyPath& path);
bool eraseKey(Node& root, const KeyPath& path);

} // namespace KRSCommonDialog::registry
