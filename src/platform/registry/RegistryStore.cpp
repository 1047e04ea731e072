/*
 * Keeps registry keys and values in a tree of nodes, and reads and writes that tree as registry
 * export text. Parser turns file bytes into nodes line by line, and serialize walks the nodes to
 * produce text that Parser reads back. Lookups ignore case through folded map keys, while the
 * first spelling and the order of insertion are kept for output. On disk, save writes a temporary
 * file and renames it over the target. updateFile puts load, change and save under one lock on the
 * folder, so that concurrent updates through it do not lose each other's changes.
 */
#include "platform/registry/RegistryStore.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace KRSCommonDialog::registry {

namespace {

// The header decides how string bytes in hex lists are read: UTF-16LE units under this one, 8-bit
// text under REGEDIT4. serialize writes this one in both of its encodings.
constexpr std::u16string_view kHeader5 = u"Windows Registry Editor Version 5.00";
constexpr std::u16string_view kHeader4 = u"REGEDIT4";

struct Hive {
    std::u16string_view longName;
    std::u16string_view shortName;
    uint32_t handle;
};
// Serves both lookups: canonicalHive goes by either name, rootKeyName by handle. The names are
// literals, so views of them stay valid for the whole run.
constexpr Hive kHives[] = {
    {u"HKEY_CLASSES_ROOT", u"HKCR", 0x80000000u},   {u"HKEY_CURRENT_USER", u"HKCU", 0x80000001u},
    {u"HKEY_LOCAL_MACHINE", u"HKLM", 0x80000002u},  {u"HKEY_USERS", u"HKU", 0x80000003u},
    {u"HKEY_CURRENT_CONFIG", u"HKCC", 0x80000005u},
};

// Upper-cases ASCII and Latin-1 letters one unit at a time; other characters stay as they are and
// so compare exactly. For example 0xE9 becomes 0xC9. 0xF7 is the division sign and has no upper
// case, and the capital of 0xFF lies outside Latin-1, at 0x178.
char16_t foldChar(char16_t c) {
    if (c >= u'a' && c <= u'z')
        return static_cast<char16_t>(c - 0x20);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF)
        return 0x178;
    return c;
}

// Makes the key under which the node maps store a name. Each lookup, insert and erase must go
// through it, or names that differ only in case would count as different.
std::u16string fold(std::u16string_view name) {
    std::u16string out(name);
    for (auto& c : out)
        c = foldChar(c);
    return out;
}

bool equalFolded(std::u16string_view a, std::u16string_view b) {
    // The sizes are compared first because this form of std::equal reads as many units from b as a
    // has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return foldChar(x) == foldChar(y); });
}

// Both spellings give the long name, so HKCU and HKEY_CURRENT_USER lead to the same node.
std::optional<std::u16string_view> canonicalHive(std::u16string_view name) {
    for (const auto& hive : kHives)
        if (equalFolded(name, hive.longName) || equalFolded(name, hive.shortName))
            return hive.longName;
    return std::nullopt;
}

bool isSpace(char16_t c) {
    return c == u' ' || c == u'\t';
}

std::u16string_view trim(std::u16string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// 1..8 hex digits, the whole of `s`.
std::optional<uint32_t> parseHex32(std::u16string_view s) {
    // With at most eight digits the shifts below can't push anything out of 32 bits.
    if (s.empty() || s.size() > 8)
        return std::nullopt;
    uint32_t value = 0;
    for (char16_t c : s) {
        const int d = hexDigit(c);
        if (d < 0)
            return std::nullopt;
        // For "1f" the value goes from 1 to 1 * 16 + 15 = 31.
        value = (value << 4) | static_cast<uint32_t>(d);
    }
    return value;
}

bool startsWithFolded(std::u16string_view s, std::u16string_view prefix) {
    return s.size() >= prefix.size() && equalFolded(s.substr(0, prefix.size()), prefix);
}

bool hasLineBreakOrNul(std::u16string_view s) {
    // The length is given explicitly because a view built from the literal alone would end at the
    // NUL and not search for it.
    return s.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos;
}

std::string narrow(std::u16string_view s) {
    return toUtf8(s);
}

// A piece of a file line for a message; long lines (a hex list, say) are cut.
std::string excerpt(std::u16string_view s) {
    constexpr size_t kMost = 40;
    return s.size() <= kMost ? narrow(s) : narrow(s.substr(0, kMost)) + "...";
}

[[noreturn]] void invalidArgument(const std::string& what) {
    throw AutomationError(hr::E_INVALIDARG, what);
}

// A key path split into its canonical hive and its key names; E_INVALIDARG when malformed.
struct KeyPath {
    std::u16string_view hive;
    std::vector<std::u16string_view> names;
};

// Splits at each backslash: "HKCU\Software\App" gives the hive HKEY_CURRENT_USER and the names
// Software and App. The names are views into `path`, so the result must not outlive that text. On
// failure `why` holds the reason, to which Parser adds the line and splitPathOrThrow an argument
// error.
std::optional<KeyPath> splitPath(std::u16string_view path, std::string* why) {
    KeyPath out;
    size_t start = 0;
    bool first = true;
    while (true) {
        const size_t end = path.find(u'\\', start);
        const std::u16string_view part = path.substr(
            start, end == std::u16string_view::npos ? path.size() - start : end - start);
        if (first) {
            const auto hive = canonicalHive(part);
            if (!hive) {
                *why = "unknown hive \"" + narrow(part) + "\"";
                return std::nullopt;
            }
            out.hive = *hive;
            first = false;
        } else {
            // Also catches a trailing backslash, since the part after it is empty.
            if (part.empty()) {
                *why = "empty key name in \"" + narrow(path) + "\"";
                return std::nullopt;
            }
            if (hasLineBreakOrNul(part)) {
                *why = "key name with a line break or NUL in \"" + narrow(path) + "\"";
                return std::nullopt;
            }
            out.names.push_back(part);
        }
        if (end == std::u16string_view::npos)
            break;
        start = end + 1;
    }
    return out;
}

KeyPath splitPathOrThrow(std::u16string_view path) {
    std::string why;
    auto out = splitPath(path, &why);
    if (!out)
        invalidArgument("Invalid registry key path: " + why);
    return *out;
}

// A string value with such characters can be written as a hex list, but a name has only the quoted
// form, so it is refused here.
void checkValueName(std::u16string_view name) {
    if (hasLineBreakOrNul(name))
        invalidArgument("Invalid registry value name \"" + narrow(name) +
                        "\": a line break or NUL can't be stored");
}

std::u16string decodeBytes8(const std::vector<uint8_t>& bytes) {
    return fromUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// UTF-16LE units of a byte payload; nullopt for an odd length.
std::optional<std::u16string> decodeUnits16(const std::vector<uint8_t>& bytes) {
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    std::u16string out;
    out.reserve(bytes.size() / 2);
    // The low byte comes first: 41 00 is the unit 0x0041, "A". The even length checked above keeps
    // bytes[i + 1] in range.
    for (size_t i = 0; i < bytes.size(); i += 2)
        out.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return out;
}

void appendUnits16(std::vector<uint8_t>& out, std::u16string_view text) {
    for (char16_t c : text) {
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
}

// The typed value a hex(N) payload stands for; types that have no kind of their own, and
// payloads that don't fit their type, stay binary with their N so that nothing is lost.
RegValue typedFromBytes(uint32_t type, std::vector<uint8_t> bytes, bool wideStrings) {
    // Stays empty for types that hold no text and for UTF-16 data of odd length. The string cases
    // then break out to the binary result at the end, where `bytes` is still intact because
    // decoding only reads it.
    std::optional<std::u16string> units;
    if (type == 1 || type == 2 || type == 7)
        units = wideStrings ? decodeUnits16(bytes) : std::optional(decodeBytes8(bytes));
    switch (type) {
    case 1:
    case 2:
        if (units) {
            // Only one NUL is dropped, the terminator that appendValue adds, so a text that itself
            // ends in a NUL survives being written and read.
            if (!units->empty() && units->back() == 0)
                units->pop_back();
            return type == 1 ? RegValue::string(std::move(*units))
                             : RegValue::expandString(std::move(*units));
        }
        break;
    case 7:
        if (units) {
            // s1 NUL s2 NUL NUL; a lone NUL (or nothing) is the empty list.
            std::vector<std::u16string> strings;
            std::u16string& u = *units;
            // Brings the data to exactly one NUL after each string, so that the loop can cut at
            // each NUL. "a NUL b NUL NUL" loses its last NUL and gives "a" and "b"; "a NUL b"
            // gains one and gives the same. Two NULs alone become one and stand for a list with a
            // single empty string.
            if (u.size() > 1 || (u.size() == 1 && u[0] != 0)) {
                if (u.back() != 0)
                    u.push_back(0);
                else if (u.size() >= 2 && u[u.size() - 2] == 0)
                    u.pop_back();
                size_t start = 0;
                for (size_t i = 0; i < u.size(); ++i)
                    if (u[i] == 0) {
                        strings.push_back(u.substr(start, i - start));
                        start = i + 1;
                    }
            }
            return RegValue::multiString(std::move(strings));
        }
        break;
    case 4:
        // Little-endian: 01 02 00 00 gives 1 + 2 * 256 = 513. The top byte is widened to unsigned
        // first, because shifting it as an int could reach the sign bit.
        if (bytes.size() == 4)
            return RegValue::dword(static_cast<uint32_t>(bytes[0]) | (bytes[1] << 8) |
                                   (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
        break;
    case 0xb:
        if (bytes.size() == 8) {
            uint64_t n = 0;
            // Starts at the most significant byte, which is stored last, and shifts it up as the
            // lower ones follow.
            for (int i = 7; i >= 0; --i)
                n = (n << 8) | bytes[static_cast<size_t>(i)];
            return RegValue::qword(n);
        }
        break;
    default:
        break;
    }
    // A type 4 payload of five bytes, for example, ends here as binary with type 4 and is written
    // again as hex(4).
    return RegValue::binary(std::move(bytes), type);
}

} // namespace

// ---- RegValue ----

RegValue RegValue::string(std::u16string text) {
    RegValue v;
    v.kind = Kind::String;
    v.text = std::move(text);
    return v;
}
RegValue RegValue::expandString(std::u16string text) {
    RegValue v;
    v.kind = Kind::ExpandString;
    v.text = std::move(text);
    return v;
}
RegValue RegValue::multiString(std::vector<std::u16string> strings) {
    RegValue v;
    v.kind = Kind::MultiString;
    v.strings = std::move(strings);
    return v;
}
RegValue RegValue::dword(uint32_t number) {
    RegValue v;
    v.kind = Kind::Dword;
    v.number = number;
    return v;
}
RegValue RegValue::qword(uint64_t number) {
    RegValue v;
    v.kind = Kind::Qword;
    v.number = number;
    return v;
}
// Type 3 is written as plain "hex:", any other as "hex(N):", so the type has to travel with the
// bytes.
RegValue RegValue::binary(std::vector<uint8_t> bytes, uint32_t binaryType) {
    RegValue v;
    v.kind = Kind::Binary;
    v.bytes = std::move(bytes);
    v.binaryType = binaryType;
    return v;
}

// Compares just the fields that the kind uses. A dword and a qword with the same number differ,
// and so do a string and an expandable string with the same text.
bool RegValue::operator==(const RegValue& other) const {
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::String:
    case Kind::ExpandString:
        return text == other.text;
    case Kind::MultiString:
        return strings == other.strings;
    case Kind::Dword:
    case Kind::Qword:
        return number == other.number;
    case Kind::Binary:
        return bytes == other.bytes && binaryType == other.binaryType;
    }
    return false;
}

// ---- the tree ----

struct RegistryStore::Node {
    // `name` keeps the spelling of the first set, while the map key holds the folded form. `order`
    // records when the entry was inserted.
    struct Entry {
        std::u16string name;
        uint64_t order = 0;
        RegValue value;
    };
    struct Child {
        uint64_t order = 0;
        std::unique_ptr<Node> node;
    };

    std::u16string name;
    std::map<std::u16string, Child> children; // by folded name
    std::map<std::u16string, Entry> values;   // by folded name
    // One counter numbers both children and values. Deleting leaves gaps that are not reused,
    // which does no harm because inOrder only compares numbers within one map.
    uint64_t nextOrder = 0;

    // Copies the whole subtree. The counter is copied along with the order numbers, so that items
    // added to the copy later still sort after the existing ones.
    std::unique_ptr<Node> clone() const {
        auto copy = std::make_unique<Node>();
        copy->name = name;
        copy->values = values;
        copy->nextOrder = nextOrder;
        for (const auto& [key, child] : children)
            copy->children.emplace(key, Child{child.order, child.node->clone()});
        return copy;
    }

    // Const, yet it hands out a mutable node, because a unique_ptr does not pass its constness on.
    // deleteValue relies on this to erase from a node found by findKey.
    Node* find(std::u16string_view childName) const {
        const auto it = children.find(fold(childName));
        return it == children.end() ? nullptr : it->second.node.get();
    }

    // Returns the existing child or adds an empty one. After "Software" has been created, asking
    // for "software" gives the same node, and its name stays "Software".
    Node& obtain(std::u16string_view childName) {
        auto [it, inserted] = children.try_emplace(fold(childName));
        if (inserted) {
            it->second.order = nextOrder++;
            it->second.node = std::make_unique<Node>();
            it->second.node->name = std::u16string(childName);
        }
        return *it->second.node;
    }

    // Overwriting a value keeps its first spelling and its place in the order; only the data
    // changes.
    void set(std::u16string_view valueName, RegValue value) {
        auto [it, inserted] = values.try_emplace(fold(valueName));
        if (inserted) {
            it->second.name = std::u16string(valueName);
            it->second.order = nextOrder++;
        }
        it->second.value = std::move(value);
    }

    template <typename Map>
    static std::vector<const typename Map::mapped_type*> inOrder(const Map& map) {
        // The maps sort by folded name, so output in insertion order needs this second sort. The
        // pointers refer to the map's own elements and hold only until those are erased.
        std::vector<const typename Map::mapped_type*> out;
        out.reserve(map.size());
        for (const auto& [key, item] : map)
            out.push_back(&item);
        std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->order < b->order; });
        return out;
    }

    // Spelling counts here, insertion order does not. Since the sizes are equal and each key of
    // this node must exist in the other, neither side can have an extra entry.
    bool sameAs(const Node& other) const {
        if (name != other.name || values.size() != other.values.size() ||
            children.size() != other.children.size())
            return false;
        for (const auto& [key, entry] : values) {
            const auto it = other.values.find(key);
            if (it == other.values.end() || it->second.name != entry.name ||
                !(it->second.value == entry.value))
                return false;
        }
        for (const auto& [key, child] : children) {
            const auto it = other.children.find(key);
            if (it == other.children.end() || !child.node->sameAs(*it->second.node))
                return false;
        }
        return true;
    }
};

RegistryStore::RegistryStore() : m_root(std::make_unique<Node>()) {}
RegistryStore::RegistryStore(const RegistryStore& other) : m_root(other.m_root->clone()) {}
// The source gets a fresh empty root, because the other methods use m_root without a null check.
// That allocation can throw, so this constructor is not noexcept.
RegistryStore::RegistryStore(RegistryStore&& other) : m_root(std::move(other.m_root)) {
    other.m_root = std::make_unique<Node>();
}
RegistryStore& RegistryStore::operator=(const RegistryStore& other) {
    if (this != &other)
        m_root = other.m_root->clone();
    return *this;
}
// Swapping leaves both stores with a root; the source ends up with the tree this store had before.
RegistryStore& RegistryStore::operator=(RegistryStore&& other) noexcept {
    std::swap(m_root, other.m_root);
    return *this;
}
// Defined after Node because destroying the unique_ptr needs the complete type.
RegistryStore::~RegistryStore() = default;

namespace {

using Node = RegistryStore::Node;

// Stops with null at the first missing level and creates nothing. A path that is only a hive skips
// the loop and gives the hive's own node.
Node* findKey(const Node& root, const KeyPath& path) {
    Node* node = root.find(path.hive);
    for (size_t i = 0; node && i < path.names.size(); ++i)
        node = node->find(path.names[i]);
    return node;
}

// Adds whatever levels are missing, the hive included, so one call can create a whole chain of
// keys.
Node& obtainKey(Node& root, const KeyPath& path) {
    Node* node = &root.obtain(path.hive);
    for (const auto name : path.names)
        node = &node->obtain(name);
    return *node;
}

// `last` trails one step behind the walk, so that the loop ends at the parent of the key to erase.
// For HKCU\A\B, `parent` becomes the hive, then A, and B is erased from A with everything below
// it. A hive alone is erased from the root. A missing level gives false and leaves the tree as it
// was.
bool eraseKey(Node& root, const KeyPath& path) {
    Node* parent = &root;
    std::u16string_view last = path.hive;
    for (const auto name : path.names) {
        parent = parent->find(last);
        if (!parent)
            return false;
        last = name;
    }
    return parent->children.erase(fold(last)) > 0;
}

} // namespace

// Gives std::nullopt both for a missing key and for a missing value, while a malformed path
// throws. An empty name means the key's default value, which the file format writes as "@". The
// result is a copy, so later changes to the store don't affect it.
std::optional<RegValue> RegistryStore::value(std::u16string_view keyPath,
                                             std::u16string_view name) const {
    const Node* node = findKey(*m_root, splitPathOrThrow(keyPath));
    if (!node)
        return std::nullopt;
    const auto it = node->values.find(fold(name));
    if (it == node->values.end())
        return std::nullopt;
    return it->second.value;
}

bool RegistryStore::hasKey(std::u16string_view keyPath) const {
    return findKey(*m_root, splitPathOrThrow(keyPath)) != nullptr;
}

// A missing key and a key without subkeys both give an empty list; hasKey tells them apart.
std::vector<std::u16string> RegistryStore::subkeys(std::u16string_view keyPath) const {
    std::vector<std::u16string> out;
    if (const Node* node = findKey(*m_root, splitPathOrThrow(keyPath)))
        for (const auto* child : Node::inOrder(node->children))
            out.push_back(child->node->name);
    return out;
}

std::vector<std::u16string> RegistryStore::valueNames(std::u16string_view keyPath) const {
    std::vector<std::u16string> out;
    if (const Node* node = findKey(*m_root, splitPathOrThrow(keyPath)))
        for (const auto* entry : Node::inOrder(node->values))
            out.push_back(entry->name);
    return out;
}

void RegistryStore::setValue(std::u16string_view keyPath, std::u16string_view name,
                             RegValue value) {
    // The path, the name and the number are checked before obtainKey runs, so a refused value
    // leaves no newly created keys behind.
    const KeyPath path = splitPathOrThrow(keyPath);
    checkValueName(name);
    // `number` has 64 bits because a qword shares it, but a dword is written as eight hex digits
    // and would lose the upper half.
    if (value.kind == RegValue::Kind::Dword && value.number > 0xFFFFFFFFu)
        invalidArgument("Invalid registry value \"" + narrow(name) +
                        "\": a dword holds 32 bits, not " + std::to_string(value.number));
    obtainKey(*m_root, path).set(name, std::move(value));
}

void RegistryStore::createKey(std::u16string_view keyPath) {
    obtainKey(*m_root, splitPathOrThrow(keyPath));
}

// The key stays even when its last value is gone; only deleteKey removes keys.
bool RegistryStore::deleteValue(std::u16string_view keyPath, std::u16string_view name) {
    Node* node = findKey(*m_root, splitPathOrThrow(keyPath));
    return node && node->values.erase(fold(name)) > 0;
}

bool RegistryStore::deleteKey(std::u16string_view keyPath) {
    return eraseKey(*m_root, splitPathOrThrow(keyPath));
}

// Counts keys, not values: a store with a single key that has no values is not empty.
bool RegistryStore::empty() const {
    return m_root->children.empty();
}

bool RegistryStore::operator==(const RegistryStore& other) const {
    return m_root->sameAs(*other.m_root);
}

// ---- reading ----

namespace {

// Parses one file into the tree under `root`. The file name and the root are held by reference and
// must outlive the parser. m_index is the line being read, m_current the key that value lines go
// to.
class Parser {
public:
    Parser(const std::string& fileName, Node& root) : m_fileName(fileName), m_root(root) {}

    void run(std::string_view bytes) {
        const std::u16string text = decode(bytes);
        splitLines(text);
        // splitLines yields one empty line even for empty text, and that is how a file without
        // content is recognised. Anything else must start with a known header.
        if (m_lines.empty() || (m_lines.size() == 1 && m_lines[0].empty()))
            return; // no content at all: an empty store
        const auto header = trim(m_lines[0]);
        if (header == kHeader5)
            m_wideStrings = true;
        else if (header == kHeader4)
            m_wideStrings = false;
        else
            fail(1, header.empty() ? "the header \"Windows Registry Editor Version 5.00\" or "
                                     "\"REGEDIT4\" is missing"
                                   : "unknown header \"" + excerpt(header) + "\"");
        // The index is a member because hexList moves it on over continuation lines. If a list
        // starts at index 4 and ends at 6, the loop goes on with 7.
        for (m_index = 1; m_index < m_lines.size(); ++m_index)
            line(trim(m_lines[m_index]));
    }

private:
    [[noreturn]] void fail(size_t lineNumber, const std::string& what) const {
        throw AutomationError(kSyntaxError,
                              m_fileName + ", line " + std::to_string(lineNumber) + ": " + what);
    }
    // m_index counts from 0, lines in messages from 1.
    [[noreturn]] void fail(const std::string& what) const { fail(m_index + 1, what); }

    std::u16string decode(std::string_view bytes) {
        // FF FE at the start marks UTF-16LE, the encoding save writes. Otherwise the bytes are
        // taken as UTF-8, with or without its three-byte mark.
        if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF &&
            static_cast<uint8_t>(bytes[1]) == 0xFE) {
            std::u16string out;
            out.reserve(bytes.size() / 2);
            for (size_t i = 2; i + 1 < bytes.size(); i += 2)
                out.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                                    (static_cast<uint8_t>(bytes[i + 1]) << 8)));
            // One byte is left over, as with a two-byte mark followed by three bytes. The part
            // decoded so far is split only to learn the number of its last line for the message.
            if (bytes.size() % 2 != 0) {
                splitLines(out);
                fail(m_lines.size(), "the file ends in the middle of a UTF-16 character");
            }
            return out;
        }
        if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
            bytes.remove_prefix(3);
        return fromUtf8(bytes);
    }

    // Splits at line feeds and drops one carriage return before each, so both line ending styles
    // work. Text that ends in a line break gives a final empty line, which line() skips. The lines
    // are copies, so `text` need not live on.
    void splitLines(const std::u16string& text) {
        m_lines.clear();
        size_t start = 0;
        while (true) {
            const size_t end = text.find(u'\n', start);
            std::u16string_view line(text.data() + start,
                                     (end == std::u16string::npos ? text.size() : end) - start);
            if (!line.empty() && line.back() == u'\r')
                line.remove_suffix(1);
            m_lines.emplace_back(line);
            if (end == std::u16string::npos)
                break;
            start = end + 1;
        }
    }

    void line(std::u16string_view s) {
        if (s.empty() || s.front() == u';')
            return;
        if (s.front() == u'[')
            section(s);
        else if (s.front() == u'"' || s.front() == u'@')
            valueLine(s);
        else
            fail("neither a [key] section nor a value: \"" + excerpt(s) + "\"");
    }

    void section(std::u16string_view s) {
        // Also rejects a lone "[", whose last character is the bracket itself. Past this test the
        // text has at least two characters, so size() - 2 can't wrap around.
        if (s.back() != u']')
            fail("the key section has no closing \"]\"");
        std::u16string_view path = s.substr(1, s.size() - 2);
        // "[-HKCU\A]" deletes key A and everything below it.
        const bool remove = !path.empty() && path.front() == u'-';
        if (remove)
            path.remove_prefix(1);
        std::string why;
        const auto split = splitPath(path, &why);
        if (!split)
            fail(why);
        if (remove) {
            // The result is ignored on purpose: deleting a key that isn't there is no error.
            eraseKey(m_root, *split);
            // m_current may point into the erased subtree, so it has to be dropped. Value lines
            // are refused until the next section sets it again.
            m_current = nullptr;
            m_afterDeletion = true;
        } else {
            // m_afterDeletion may stay set, because it is read only while m_current is null and
            // merely picks the message.
            m_current = &obtainKey(m_root, *split);
        }
    }

    // A quoted string at the start of `s`, with \\ and \" unescaped; `s` is left after it.
    std::u16string quoted(std::u16string_view& s) {
        std::u16string out;
        // Starts behind the opening quote, which the callers have already seen at the front.
        size_t i = 1;
        for (; i < s.size() && s[i] != u'"'; ++i) {
            if (s[i] == u'\\') {
                if (i + 1 < s.size() && (s[i + 1] == u'\\' || s[i + 1] == u'"'))
                    out.push_back(s[++i]);
                else
                    fail(i + 1 < s.size()
                             ? "bad escape \"\\" + narrow(s.substr(i + 1, 1)) +
                                   "\" (only \\\\ and \\\" are allowed)"
                             : std::string("bad escape \"\\\" at the end of the line"));
            } else {
                out.push_back(s[i]);
            }
        }
        if (i >= s.size())
            fail("unterminated string");
        s.remove_prefix(i + 1);
        return out;
    }

    void valueLine(std::u16string_view s) {
        std::u16string name;
        // "@" leaves the name empty, the form in which the tree stores a key's default value.
        if (s.front() == u'@')
            s.remove_prefix(1);
        else
            name = quoted(s);
        s = trim(s);
        if (s.empty() || s.front() != u'=')
            fail("\"=\" expected after the value name");
        s = trim(s.substr(1));
        // m_current is null before the first section and after a deletion; every branch below
        // dereferences it.
        if (!m_current)
            fail(m_afterDeletion ? "a value after a key deletion, outside any key"
                                 : "a value before the first [key] section");

        // An unquoted "-" deletes the value; as with keys, a missing one is no error.
        if (s == u"-") {
            m_current->values.erase(fold(name));
        } else if (!s.empty() && s.front() == u'"') {
            std::u16string text = quoted(s);
            if (!trim(s).empty())
                fail("unexpected text after the string: \"" + excerpt(trim(s)) + "\"");
            m_current->set(name, RegValue::string(std::move(text)));
        } else if (startsWithFolded(s, u"dword:")) {
            // Six is the length of "dword:". "dword:10" gives 16, while a space after the colon
            // fails because parseHex32 accepts digits only.
            const auto number = parseHex32(s.substr(6));
            if (!number)
                fail("a dword needs 1 to 8 hex digits, not \"" + excerpt(s.substr(6)) + "\"");
            m_current->set(name, RegValue::dword(*number));
        } else if (startsWithFolded(s, u"hex:")) {
            // Plain "hex:" is type 3, which stays binary, so the bytes need no typed decoding.
            m_current->set(name, RegValue::binary(hexList(s.substr(4)), 3));
        } else if (startsWithFolded(s, u"hex(")) {
            // In "hex(7):61,00" the closing bracket is at 5, so the type is the one character at 4
            // and the list starts at 7. An empty "hex():" fails in parseHex32.
            const size_t close = s.find(u"):");
            const auto type = close == std::u16string_view::npos
                                  ? std::nullopt
                                  : parseHex32(s.substr(4, close - 4));
            if (!type)
                fail("bad value type in \"" + excerpt(s.substr(0, std::min<size_t>(s.size(), 16))) +
                     "\": hex(N): with 1 to 8 hex digits expected");
            m_current->set(name,
                           typedFromBytes(*type, hexList(s.substr(close + 2)), m_wideStrings));
        } else {
            fail("unknown value data \"" + excerpt(s) + "\"");
        }
    }

    // Comma-separated hex bytes; a trailing "\" continues the list on the next line.
    std::vector<uint8_t> hexList(std::u16string_view s) {
        std::vector<uint8_t> out;
        while (true) {
            s = trim(s);
            const bool continues = !s.empty() && s.back() == u'\\';
            if (continues)
                s.remove_suffix(1);
            size_t start = 0;
            // The test is <= so that the empty piece after a trailing comma is visited too.
            // "61,00," gives 61, 00 and an empty last piece, which is allowed; start then passes
            // the size and the loop ends.
            while (start <= s.size()) {
                size_t end = s.find(u',', start);
                if (end == std::u16string_view::npos)
                    end = s.size();
                const auto token = trim(s.substr(start, end - start));
                const bool lastToken = end == s.size();
                if (token.empty()) {
                    // Only an empty list and a trailing comma (also the one before a "\").
                    if (!lastToken)
                        fail("empty hex byte in the list");
                } else {
                    // A single digit counts as the low half: "a" is 10, and "4f" is 4 * 16 + 15 =
                    // 79.
                    const int hi = token.size() == 2 ? hexDigit(token[0]) : 0;
                    const int lo = hexDigit(token.back());
                    if (token.size() > 2 || hi < 0 || lo < 0)
                        fail("bad hex byte \"" + excerpt(token) + "\"");
                    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
                }
                start = end + 1;
            }
            if (!continues)
                return out;
            if (m_index + 1 >= m_lines.size())
                fail("the hex list continues past the end of the file");
            // The next line is taken whatever it holds. An empty one ends the list without adding
            // a byte, and a comment line fails as a bad hex byte.
            s = m_lines[++m_index];
        }
    }

    const std::string& m_fileName;
    Node& m_root;
    std::vector<std::u16string> m_lines;
    size_t m_index = 0;
    // Points into the tree without owning the node; section sets it and clears it.
    Node* m_current = nullptr;
    bool m_afterDeletion = false;
    bool m_wideStrings = true;
};

} // namespace

RegistryStore RegistryStore::parse(std::string_view fileBytes,
                                   const std::string& fileNameForErrors) {
    // The tree is built in a local store, so when parsing throws the caller gets no half-filled
    // result.
    RegistryStore store;
    Parser(fileNameForErrors, *store.m_root).run(fileBytes);
    return store;
}

// ---- writing ----

namespace {

// The counterpart of Parser::quoted: C:\dir is written as "C:\\dir". Line breaks pass through
// unchanged, so appendValue tests a string's text before it uses this form.
std::u16string escaped(std::u16string_view s) {
    std::u16string out;
    out.reserve(s.size() + 2);
    out.push_back(u'"');
    for (char16_t c : s) {
        if (c == u'\\' || c == u'"')
            out.push_back(u'\\');
        out.push_back(c);
    }
    out.push_back(u'"');
    return out;
}

bool hasUnpairedSurrogate(std::u16string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        // A high surrogate followed by a low one is a pair, and the extra step skips its second
        // half. Any surrogate met outside such a pair is unpaired: D83D DE00 passes, D83D alone
        // does not.
        if (s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF)
            ++i;
        else if (s[i] >= 0xD800 && s[i] <= 0xDFFF)
            return true;
    }
    return false;
}

void appendHexList(std::u16string& out, std::u16string_view prefix,
                   const std::vector<uint8_t>& bytes) {
    constexpr char16_t kDigits[] = u"0123456789abcdef";
    // The prefix counts towards the first line, so a long value name makes that line break
    // earlier.
    size_t column = prefix.size();
    out += prefix;
    for (size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 15]);
        column += 2;
        // The last byte gets neither comma nor line break, so the list can't end in a continuation
        // with nothing after it.
        if (i + 1 < bytes.size()) {
            out.push_back(u',');
            ++column;
            // Each byte with its comma takes three columns. A continued line starts at column 2,
            // so after 25 bytes it is at 77 and is broken there.
            if (column >= 76) {
                out += u"\\\r\n  ";
                column = 2;
            }
        }
    }
    out += u"\r\n";
}

std::u16string hexType(uint32_t type) {
    constexpr char16_t kDigits[] = u"0123456789abcdef";
    std::u16string digits;
    // The loop body runs at least once, so that type 0 gives "hex(0):" and not empty brackets.
    do {
        digits.insert(digits.begin(), kDigits[type & 15]);
        type >>= 4;
    } while (type != 0);
    return u"hex(" + digits + u"):";
}

// Writes one value as a line, or as a hex list over several lines. Text in a hex list is UTF-16LE
// even when the file is UTF-8, because the header that serialize writes makes Parser read it that
// way.
void appendValue(std::u16string& out, const std::u16string& name, const RegValue& value,
                 bool utf16) {
    std::u16string prefix = name.empty() ? std::u16string(u"@") : escaped(name);
    prefix += u'=';
    std::vector<uint8_t> payload;
    switch (value.kind) {
    case RegValue::Kind::String:
        // A line break or NUL can't stand in a quoted string, nor an unpaired surrogate in UTF-8.
        if (!hasLineBreakOrNul(value.text) && (utf16 || !hasUnpairedSurrogate(value.text))) {
            out += prefix + escaped(value.text) + u"\r\n";
            return;
        }
        appendUnits16(payload, value.text);
        // Two zero bytes are one UTF-16 NUL, the terminator that typedFromBytes takes off again.
        payload.insert(payload.end(), {0, 0});
        return appendHexList(out, prefix + hexType(1), payload);
    case RegValue::Kind::ExpandString:
        // The format has no quoted form for this kind, so it goes out as hex even when the text is
        // plain.
        appendUnits16(payload, value.text);
        payload.insert(payload.end(), {0, 0});
        return appendHexList(out, prefix + hexType(2), payload);
    case RegValue::Kind::MultiString:
        for (const auto& s : value.strings) {
            appendUnits16(payload, s);
            payload.insert(payload.end(), {0, 0});
        }
        // The extra NUL closes the list: "a" and "b" give 61 00 00 00 62 00 00 00 00 00. An empty
        // list is this NUL alone, which reads back as empty.
        payload.insert(payload.end(), {0, 0});
        return appendHexList(out, prefix + hexType(7), payload);
    case RegValue::Kind::Dword: {
        // Eight digits and the terminating NUL; 26 is written as 0000001a.
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(value.number));
        out += prefix + u"dword:" + fromUtf8(digits) + u"\r\n";
        return;
    }
    case RegValue::Kind::Qword:
        // Lowest byte first, the order in which typedFromBytes puts a qword together.
        for (int i = 0; i < 8; ++i)
            payload.push_back(static_cast<uint8_t>(value.number >> (8 * i)));
        return appendHexList(out, prefix + hexType(0xb), payload);
    case RegValue::Kind::Binary:
        return appendHexList(
            out,
            prefix + (value.binaryType == 3 ? std::u16string(u"hex:") : hexType(value.binaryType)),
            value.bytes);
    }
}

// Writes the key, its values and then its subkeys, each under its full path. The values must come
// before the first subkey, since a value line belongs to the section last opened. A key without
// values still gets its section line, so it exists again after reading.
void appendKey(std::u16string& out, const std::u16string& path, const Node& node, bool utf16) {
    out += u"[" + path + u"]\r\n";
    for (const auto* entry : Node::inOrder(node.values))
        appendValue(out, entry->name, entry->value, utf16);
    out += u"\r\n";
    for (const auto* child : Node::inOrder(node.children))
        appendKey(out, path + u"\\" + child->node->name, *child->node, utf16);
}

} // namespace

std::string RegistryStore::serialize(bool utf16) const {
    std::u16string text(kHeader5);
    text += u"\r\n\r\n";
    for (const auto* hive : Node::inOrder(m_root->children))
        appendKey(text, hive->node->name, *hive->node, utf16);
    if (!utf16)
        return toUtf8(text);
    std::string out = "\xFF\xFE";
    out.reserve(2 + text.size() * 2);
    // The bytes are split by hand, low byte first, so the file matches its FF FE mark on any
    // machine.
    for (char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

// ---- files ----

namespace {

// Pass 0 as `error` when `what` already holds the reason; the system's text is then left out.
[[noreturn]] void fileError(const fs::path& file, const std::string& what, int error) {
    throw AutomationError(kFileAccessError,
                          "Registry file " + file.string() + ": " + what +
                              (error ? std::string(": ") + std::strerror(error) : std::string()));
}

// The single owner of a file descriptor, which it closes on destruction. It can't be copied,
// because two owners would close the same number twice and might hit a file opened in between.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Gives the descriptor up without closing it, for a caller that closes it and checks the
    // result.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// A write may take only part of the data, so the rest is offered again until nothing is left. An
// interrupted call is repeated. On false, errno still holds the reason.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The file a write replaces: a symbolic link is followed, so that a linked settings file stays
// linked.
fs::path replaceTarget(const fs::path& file) {
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(file, error))) {
        // Resolving fails when the link points to nothing, and the path is then used as given.
        const fs::path target = fs::canonical(file, error);
        if (!error)
            return target;
    }
    return file;
}

std::optional<fs::path> envPath(const char* name) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as not set.
    if (!value || !*value)
        return std::nullopt;
    return fs::path(value);
}

std::optional<fs::path> xdgLocation() {
    auto config = envPath("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored in favour of $HOME/.config, so the location does not
    // depend on the working directory.
    if (!config || !config->is_absolute()) {
        const auto home = envPath("HOME");
        if (!home)
            return std::nullopt;
        config = *home / ".config";
    }
    return *config / "korvana" / "registry.reg";
}

bool present(const fs::path& file) {
    std::error_code error;
    const bool found = fs::exists(file, error);
    // Something there that can't even be looked at counts as present, so that reading it
    // reports the error instead of silently falling back to another file.
    return found || (error && error != std::errc::no_such_file_or_directory &&
                     error != std::errc::not_a_directory);
}

} // namespace

RegistryStore RegistryStore::load(const fs::path& file) {
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        // A file that doesn't exist is an empty store, which lets the first update start from
        // nothing. Every other failure to open it throws.
        if (errno == ENOENT)
            return RegistryStore();
        fileError(file, "can't be opened", errno);
    }
    std::string bytes;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fileError(file, "can't be read", errno);
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return parse(bytes, file.string());
}

void RegistryStore::save(const fs::path& file) const {
    // The text is built first, so a failure there touches nothing on disk. Then a temporary file
    // is written, synced, closed and renamed over the target. Until the rename the old file stays
    // complete, and a reader sees either the old content or the new.
    const std::string bytes = serialize(true);
    const fs::path target = replaceTarget(file);
    // The temporary file goes into the target's own folder, because a rename can't cross file
    // systems. A bare file name has no parent path and means the current folder.
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        fileError(file, "its folder can't be created (" + error.message() + ")", 0);

    // Together with the process id this keeps the names apart between threads and processes, as in
    // ".registry.reg.tmp1234-0".
    static std::atomic<unsigned> counter{0};
    fs::path temporary;
    Fd fd;
    for (int attempt = 0; fd.get() < 0; ++attempt) {
        // Built by appending: GCC 12 warns falsely (-Wrestrict) on "." + std::string at -O3.
        std::string name = ".";
        name += target.filename().string();
        name += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        temporary = folder / name;
        fd.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        // O_EXCL refuses a name that already exists, perhaps left by an earlier process with the
        // same id. The loop then tries the next number and gives up after about a hundred
        // collisions; any other error ends it at once.
        if (fd.get() < 0 && (errno != EEXIST || attempt > 100))
            fileError(file, "a temporary file can't be created in " + folder.string(), errno);
    }
    const auto discard = [&](const std::string& what) {
        // Saved first, because the close and the unlink can overwrite errno. The lambda does not
        // return, as fileError throws.
        const int saved = errno;
        fd.reset();
        ::unlink(temporary.c_str());
        fileError(file, what, saved);
    };
    struct stat old {};
    // The mask leaves out the file type bits. When there is no old file, the mode from open
    // applies, reduced by the process's umask.
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd.get(), old.st_mode & 07777); // keep the permissions of the file it replaces
    if (!writeAll(fd.get(), bytes))
        discard("can't be written");
    // Must come before the rename, or a crash could leave the target's name on a file whose data
    // never reached the disk.
    if (::fsync(fd.get()) != 0)
        discard("can't be written to disk");
    // Some file systems report a failed write only on close. Releasing first keeps `fd` from
    // closing the same number again.
    if (::close(fd.release()) != 0)
        discard("can't be written");
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        discard("can't be replaced");
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get()); // make the rename durable; the data is safe either way
}

// KORVANA_REGISTRY wins even when its file doesn't exist, which load reads as an empty store. The
// user's file and then the system-wide one count only when present. The first hit is used alone;
// files are not merged.
std::optional<fs::path> readLocation() {
    if (auto file = envPath("KORVANA_REGISTRY"))
        return file;
    if (auto file = xdgLocation(); file && present(*file))
        return file;
    fs::path system = "/etc/korvana/registry.reg";
    if (present(system))
        return system;
    return std::nullopt;
}

// Unlike readLocation it does not ask whether the file exists, and it does not choose the
// system-wide file.
fs::path writeLocation() {
    if (auto file = envPath("KORVANA_REGISTRY"))
        return *file;
    if (auto file = xdgLocation())
        return *file;
    throw AutomationError(kFileAccessError,
                          "No place for the registry file: neither KORVANA_REGISTRY nor "
                          "XDG_CONFIG_HOME nor HOME is set");
}

RegistryStore loadCurrent() {
    const auto file = readLocation();
    return file ? RegistryStore::load(*file) : RegistryStore();
}

void updateCurrent(const std::function<void(RegistryStore&)>& change) {
    // The file read now serves as the seed. A user without a file of their own starts from a copy
    // of the system-wide one, since their new file will hide it from then on.
    updateFile(writeLocation(), readLocation(), change);
}

// Holds the lock across load, change and save. Without it, two programs could load the same
// content and the later save would drop the other's change. The lock only holds back programs that
// take it too, and it ends when `lock` is closed on leaving the function, also by an exception.
void updateFile(const fs::path& target, const std::optional<fs::path>& seed,
                const std::function<void(RegistryStore&)>& change) {
    // Links are resolved first, so that updates through a link and through the real path lock the
    // same folder.
    const fs::path real = replaceTarget(target);
    const fs::path folder = real.parent_path().empty() ? fs::path(".") : real.parent_path();
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        fileError(target, "its folder can't be created (" + error.message() + ")", 0);
    // The lock is on the folder, since the rename replaces the file itself.
    Fd lock(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (lock.get() < 0)
        fileError(target, "its folder can't be opened", errno);
    while (::flock(lock.get(), LOCK_EX) != 0)
        if (errno != EINTR)
            fileError(target, "its folder can't be locked", errno);

    // Checked under the lock, since another program may have created the target during the wait.
    // Once the target exists the seed is ignored; with neither, load gives an empty store.
    RegistryStore store =
        present(target) || !seed ? RegistryStore::load(target) : RegistryStore::load(*seed);
    // When this throws, save is not reached and the file stays as it was.
    change(store);
    store.save(target);
}

// Turns a numeric root handle into the hive name that key paths start with: 0x80000001 gives
// HKEY_CURRENT_USER. A handle that isn't in the table throws and is named in hex in the message.
std::u16string rootKeyName(uint32_t rootKey) {
    for (const auto& hive : kHives)
        if (hive.handle == rootKey)
            return std::u16string(hive.longName);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", rootKey);
    throw AutomationError(hr::E_INVALIDARG, std::string("Unknown registry root key ") + hex);
}

} // namespace KRSCommonDialog::registry
