// The key tree, key paths, and the store's tree operations.
#include "core/registry/RegistryTree.h"

#include "core/automation/TextCodec.h"
#include "core/registry/RegistryText.h"

#include <algorithm>
#include <utility>

namespace KRSCommonDialog::registry {

namespace {

// The handle values are the predefined root key constants of the Windows registry API, which lets
// rootKeyName turn a handle into a name.
struct Hive {
    std::u16string_view longName;
    std::u16string_view shortName;
    uint32_t handle;
};
// The views point at string literals, so a long name handed out from this table outlives whatever
// path was being parsed.
constexpr Hive kHives[] = {
    {u"HKEY_CLASSES_ROOT", u"HKCR", 0x80000000u},   {u"HKEY_CURRENT_USER", u"HKCU", 0x80000001u},
    {u"HKEY_LOCAL_MACHINE", u"HKLM", 0x80000002u},  {u"HKEY_USERS", u"HKU", 0x80000003u},
    {u"HKEY_CURRENT_CONFIG", u"HKCC", 0x80000005u},
};

// Maps either spelling, in any case, to the long name: "hklm" and "HKEY_LOCAL_MACHINE" both give
// "HKEY_LOCAL_MACHINE". Later code can then compare hives by that one spelling.
std::optional<std::u16string_view> canonicalHive(std::u16string_view name) {
    // The bounds are the shortest and longest names in kHives, "HKU" (3) and "HKEY_CURRENT_CONFIG"
    // (19); a new hive outside them would never match until they are widened.
    if (name.size() < 3 || name.size() > 19)
        return std::nullopt;
    for (const auto& hive : kHives)
        if (equalFolded(name, hive.longName) || equalFolded(name, hive.shortName))
            return hive.longName;
    return std::nullopt;
}

// A path for a message; a hostile one can be megabytes long.
std::string shortened(std::u16string_view path) {
    constexpr size_t kMost = 80;
    return path.size() <= kMost ? toUtf8(path) : toUtf8(path.substr(0, kMost)) + "...";
}

[[noreturn]] void invalidArgument(const std::string& what) {
    throw AutomationError(hr::E_INVALIDARG, what);
}

// An empty name passes, since it stands for the key's default value.
void checkValueName(std::u16string_view name) {
    if (hasLineBreakOrNul(name))
        invalidArgument("Invalid registry value name \"" + toUtf8(name) +
                        "\": a line break or NUL can't be stored");
}

} // namespace

// Maps unit by unit, so the length never changes. The result is the map key for children and
// values, and it has to agree with equalFolded, which applies the same foldChar without
// allocating.
std::u16string fold(std::u16string_view name) {
    std::u16string out(name);
    for (auto& c : out)
        c = foldChar(c);
    return out;
}

// The explicit length 3 is needed: built from the bare literal, the view would stop at the NUL and
// not search for it.
bool hasLineBreakOrNul(std::u16string_view s) {
    return s.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos;
}

namespace {

// Calls part(name) for each key name below the hive of a well-formed path; false, with the
// reason in `why`, for a malformed one.
template <typename OnHive, typename OnPart>
bool visitPath(std::u16string_view path, std::string* why, OnHive&& onHive, OnPart&& onPart) {
    // `start` is where the current name begins and `depth` counts the names accepted below the
    // hive, which is not counted itself. The callbacks run as names are accepted, so after a false
    // return a caller may hold part of a path and must drop it.
    size_t start = 0;
    size_t depth = 0;
    bool first = true;
    while (true) {
        // One pass over the name: where it ends, and whether it holds what a name can't.
        size_t end = start;
        bool lineBreakOrNul = false;
        for (; end < path.size() && path[end] != u'\\'; ++end)
            lineBreakOrNul |= path[end] == u'\r' || path[end] == u'\n' || path[end] == 0;
        const std::u16string_view part = path.substr(start, end - start);
        if (first) {
            // An empty path ends up here as an empty hive name and is refused as unknown. A hive
            // needs no separate test for line breaks, because a name holding one can't match the
            // table.
            const auto hive = canonicalHive(part);
            if (!hive) {
                *why = "unknown hive \"" + shortened(part) + "\"";
                return false;
            }
            onHive(*hive);
            first = false;
        } else {
            // Catches doubled backslashes and also a trailing one: in "HKCU\" the separator moves
            // `start` to the end of the path, and the next round finds an empty name there.
            if (part.empty()) {
                *why = "empty key name in \"" + shortened(path) + "\"";
                return false;
            }
            if (lineBreakOrNul) {
                *why = "key name with a line break or NUL in \"" + shortened(path) + "\"";
                return false;
            }
            // Tested before counting, so a path of exactly kMaxDepth names is accepted and the
            // next name is refused.
            if (depth == kMaxDepth) {
                *why = "the key path is deeper than " + std::to_string(kMaxDepth) + " levels";
                return false;
            }
            ++depth;
            onPart(part);
        }
        // Leaves only when the name ran to the end of the path; stopping at a backslash means
        // another name must follow, even an empty one.
        if (end == path.size())
            break;
        start = end + 1;
    }
    return true;
}

} // namespace

// The names in the result are views into `path`, so the caller's string must outlive the KeyPath;
// the hive is a view of static text.
std::optional<KeyPath> splitPath(std::u16string_view path, std::string* why) {
    KeyPath out;
    if (!visitPath(
            path, why, [&](std::u16string_view hive) { out.hive = hive; },
            [&](std::u16string_view part) { out.names.push_back(part); }))
        return std::nullopt;
    return out;
}

bool checkPath(std::u16string_view path, std::string* why) {
    return visitPath(
        path, why, [](std::u16string_view) {}, [](std::u16string_view) {});
}

// Compares name by name without building a KeyPath, so checking many section lines against one
// target allocates nothing. With `orAncestor` the target itself matches as well.
bool pathNames(std::u16string_view path, const KeyPath& target, bool orAncestor) {
    if (!orAncestor) {
        // Most sections differ from the key in their last name: a quick no.
        const size_t last = path.rfind(u'\\');
        const auto lastName = last == std::u16string_view::npos ? path : path.substr(last + 1);
        // A mismatch proves nothing when the target is a bare hive: `path` may say "HKCU" where
        // the target holds "HKEY_CURRENT_USER". That case is left to the hive comparison below.
        if (!equalFolded(lastName, target.names.empty() ? target.hive : target.names.back()) &&
            !target.names.empty())
            return false;
    }
    size_t start = path.find(u'\\');
    const std::u16string_view hive = path.substr(0, start);
    // Short hive names have at most 4 units, so a longer name of a different length than the
    // target's must be another hive, as with "HKEY_USERS" (10) against "HKEY_LOCAL_MACHINE" (18).
    // This saves the table lookup.
    if (hive.size() != target.hive.size() && hive.size() > 4)
        return false;
    if (canonicalHive(hive) != target.hive)
        return false;
    size_t index = 0;
    while (start != std::u16string_view::npos) {
        ++start;
        const size_t end = path.find(u'\\', start);
        const auto part = path.substr(start, end == std::u16string_view::npos ? path.size() - start
                                                                              : end - start);
        // Running out of target names means `path` lies below the target, which is no match in
        // either mode.
        if (index >= target.names.size() || !equalFolded(part, target.names[index]))
            return false;
        ++index;
        start = end;
    }
    // For the target HKCU\A\B, the path HKCU\A gets here with index 1 of 2: a match as an
    // ancestor, but not as the key itself.
    return index == target.names.size() || orAncestor;
}

KeyPath splitPathOrThrow(std::u16string_view path) {
    std::string why;
    auto out = splitPath(path, &why);
    if (!out)
        invalidArgument("Invalid registry key path: " + why);
    return *out;
}

// ---- the tree ----

Node::~Node() {
    // Subtrees are detached onto a list first, so that no destructor recurses.
    std::vector<std::unique_ptr<Node>> pending;
    // Clearing the map after the moves leaves the node without children, so when its own
    // destructor runs it finds nothing more to detach.
    const auto detachChildren = [&pending](Node& node) {
        for (auto& [key, child] : node.children)
            pending.push_back(std::move(child.node));
        node.children.clear();
    };
    detachChildren(*this);
    while (!pending.empty()) {
        // The node is destroyed at the end of this round, after its children have moved to
        // `pending`.
        const std::unique_ptr<Node> node = std::move(pending.back());
        pending.pop_back();
        detachChildren(*node);
    }
}

std::unique_ptr<Node> Node::clone() const {
    auto copy = std::make_unique<Node>();
    std::vector<std::pair<const Node*, Node*>> pending{{this, copy.get()}};
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        to->name = from->name;
        to->values = from->values;
        to->nextOrder = from->nextOrder;
        to->ownSection = from->ownSection;
        to->comments = from->comments;
        to->fromSource = from->fromSource;
        to->sections = from->sections;
        to->valuesEnd = from->valuesEnd;
        to->valuesEndIsValue = from->valuesEndIsValue;
        to->subtreeEnd = from->subtreeEnd;
        to->erasedSections = from->erasedSections;
        to->deletions = from->deletions;
        to->danglingSection = from->danglingSection;
        for (const auto& [key, child] : from->children) {
            auto& slot =
                to->children.emplace_hint(to->children.end(), key, Child{child.order, {}})->second;
            slot.node = std::make_unique<Node>();
            pending.emplace_back(child.node.get(), slot.node.get());
        }
    }
    return copy;
}

// Names are compared with their exact spelling, although lookup ignores case: trees holding "Foo"
// and "FOO" differ.
bool Node::sameAs(const Node& other) const {
    std::vector<std::pair<const Node*, const Node*>> pending{{this, &other}};
    while (!pending.empty()) {
        const auto [a, b] = pending.back();
        pending.pop_back();
        // With equal counts, finding each of a's keys in b is enough to show that the key sets
        // match; no second pass from b's side is needed.
        if (a->name != b->name || a->values.size() != b->values.size() ||
            a->children.size() != b->children.size())
            return false;
        for (const auto& [key, entry] : a->values) {
            const auto it = b->values.find(key);
            if (it == b->values.end() || it->second.name != entry.name ||
                !(it->second.value == entry.value) || it->second.strayByte != entry.strayByte)
                return false;
        }
        for (const auto& [key, child] : a->children) {
            const auto it = b->children.find(key);
            if (it == b->children.end())
                return false;
            // The child's name and contents are compared when this pair is popped.
            pending.emplace_back(child.node.get(), it->second.node.get());
        }
    }
    return true;
}

Node* Node::find(std::u16string_view childName) const {
    const auto it = children.find(fold(childName));
    return it == children.end() ? nullptr : it->second.node.get();
}

// An existing child keeps the spelling and position it was first given; `childName` is stored only
// for a new one.
Node& Node::obtain(std::u16string_view childName) {
    auto [it, inserted] = children.try_emplace(fold(childName));
    if (inserted) {
        // Children and values draw from the same counter, so their order numbers never collide
        // within a node.
        it->second.order = nextOrder++;
        it->second.node = std::make_unique<Node>();
        it->second.node->name = std::u16string(childName);
    }
    return *it->second.node;
}

// Replacing a value keeps its name's spelling and its order. The flags and source positions of the
// entry are left alone; setValue updates `changed` and `strayByte` after the call.
Node::Entry& Node::set(std::u16string_view valueName, RegValue value) {
    auto [it, inserted] = values.try_emplace(fold(valueName));
    if (inserted) {
        it->second.name = std::u16string(valueName);
        it->second.order = nextOrder++;
    }
    it->second.value = std::move(value);
    return it->second;
}

Node* findKey(const Node& root, const KeyPath& path) {
    Node* node = root.find(path.hive);
    for (size_t i = 0; node && i < path.names.size(); ++i)
        node = node->find(path.names[i]);
    return node;
}

// Creates the missing levels on the way but doesn't set `ownSection` on them; createKey does that
// for the last one.
Node& obtainKey(Node& root, const KeyPath& path) {
    Node* node = &root.obtain(path.hive);
    for (const auto name : path.names)
        node = &node->obtain(name);
    return *node;
}

// Walks one name behind, so that it ends at the parent. For HKCU\A\B, `parent` goes from the root
// to the hive to A while `last` becomes B, which is then erased with its whole subtree. With no
// names below the hive, the hive itself is erased from the root.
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

// ---- the store's tree operations ----

RegistryStore::RegistryStore() : m_root(std::make_unique<Node>()) {}
// The comma operator finishes the other store's deferred work before its root is cloned. The
// removed ranges must also be read after that, and members are initialized in the order of their
// declaration, not of this list.
RegistryStore::RegistryStore(const RegistryStore& other)
    : m_root((other.materialize(), other.m_root->clone())), m_format(other.m_format),
      m_source(other.m_source), m_removed(other.m_removed) {}
RegistryStore::RegistryStore(RegistryStore&& other)
    : m_root(std::move(other.m_root)), m_format(other.m_format), m_deferred(other.m_deferred),
      m_pending(std::move(other.m_pending)), m_source(std::move(other.m_source)),
      m_removed(std::move(other.m_removed)) {
    // The moved-from store gets a fresh root because the other methods dereference m_root
    // unchecked; it stays usable as an empty store. This allocation can throw.
    other.m_root = std::make_unique<Node>();
    other.m_deferred = false;
    other.m_pending.clear();
    other.m_source.reset();
    other.m_removed.clear();
}
// The copy is complete before anything here changes, so a failed copy leaves this store as it was.
RegistryStore& RegistryStore::operator=(const RegistryStore& other) {
    if (this != &other)
        *this = RegistryStore(other);
    return *this;
}
// The old contents pass to `other` and are freed with it.
RegistryStore& RegistryStore::operator=(RegistryStore&& other) noexcept {
    std::swap(m_root, other.m_root);
    std::swap(m_format, other.m_format);
    std::swap(m_deferred, other.m_deferred);
    std::swap(m_pending, other.m_pending);
    std::swap(m_source, other.m_source);
    std::swap(m_removed, other.m_removed);
    return *this;
}
RegistryStore::~RegistryStore() = default;

// Turns a deferred store, which is a source plus queued changes, into a full tree. It is const so
// that readers can call it, but it does write members: even a const read can change the store's
// state.
void RegistryStore::materialize() const {
    if (!m_deferred)
        return;
    RegistryStore whole = build(m_source, nullptr);
    // The changes are replayed in the order they were made, because a later one may undo an
    // earlier one. The entries are moved from, so the queue is of no use afterwards and is cleared
    // below.
    for (auto& change : m_pending)
        apply(whole, std::move(change));
    m_root = std::move(whole.m_root);
    // The replayed deletions recorded their source ranges in `whole`, so those must be taken over
    // along with the tree.
    m_removed = std::move(whole.m_removed);
    m_deferred = false;
    m_pending.clear();
}

// Builds a temporary tree with the queued changes applied, without ending the deferral. `next` is
// included in the list given to build but is not applied; the caller does that to learn its
// result.
RegistryStore RegistryStore::touchedTree(const PendingChange* next) const {
    std::vector<PendingChange> touched = m_pending;
    if (next)
        touched.push_back(*next);
    RegistryStore tree = build(m_source, &touched);
    // Here the changes are copied, since the queue must survive for a later materialize.
    for (const auto& change : m_pending)
        apply(tree, change);
    return tree;
}

// Takes the change by value so that the stored value can be moved into the tree. The result tells
// whether a deletion found something; setting and creating report true. The target store must not
// be deferred, or the change would merely be queued again.
bool RegistryStore::apply(RegistryStore& store, PendingChange change) {
    using Kind = PendingChange::Kind;
    switch (change.kind) {
    case Kind::SetValue:
        // A SetValue change must carry a value, as the one queued by setValue does; the other
        // kinds leave it empty.
        store.setValue(change.keyPath, change.name, std::move(*change.value));
        return true;
    case Kind::CreateKey:
        store.createKey(change.keyPath);
        return true;
    case Kind::DeleteValue:
        return store.deleteValue(change.keyPath, change.name);
    case Kind::DeleteKey:
        return store.deleteKey(change.keyPath);
    }
    return false;
}

const FileFormat& RegistryStore::format() const {
    return m_format;
}

void RegistryStore::setFormat(const FileFormat& format) {
    materialize();
    m_format = format;
}

void throwStrayByte(const std::string& fileName, size_t line) {
    throw AutomationError(kSyntaxError, fileName + ", line " + std::to_string(line) +
                                            ": the value holds a byte that is not UTF-8");
}

void throwLoneSurrogate(const std::string& fileName, size_t line) {
    throw AutomationError(kSyntaxError,
                          fileName + ", line " + std::to_string(line) +
                              ": the value holds half a UTF-16 surrogate pair, which stands for "
                              "no character");
}

std::optional<RegValue> RegistryStore::value(std::u16string_view keyPath,
                                             std::u16string_view name) const {
    materialize();
    const Node* node = findKey(*m_root, splitPathOrThrow(keyPath));
    if (!node)
        return std::nullopt;
    const auto it = node->values.find(fold(name));
    if (it == node->values.end())
        return std::nullopt;
    if (it->second.strayByte && m_source)
        throwStrayByte(m_source->fileName, it->second.line);
    if (it->second.loneSurrogate && m_source)
        throwLoneSurrogate(m_source->fileName, it->second.line);
    return it->second.value;
}

bool RegistryStore::hasKey(std::u16string_view keyPath) const {
    materialize();
    return findKey(*m_root, splitPathOrThrow(keyPath)) != nullptr;
}

std::vector<std::u16string> RegistryStore::subkeys(std::u16string_view keyPath) const {
    materialize();
    std::vector<std::u16string> out;
    // A missing key gives an empty list, just like a key without subkeys; hasKey tells them apart.
    // The map is sorted by folded name, hence the sort back into insertion order.
    if (const Node* node = findKey(*m_root, splitPathOrThrow(keyPath)))
        for (const auto* child : Node::inOrder(node->children))
            out.push_back(child->node->name);
    return out;
}

std::vector<std::u16string> RegistryStore::valueNames(std::u16string_view keyPath) const {
    materialize();
    std::vector<std::u16string> out;
    if (const Node* node = findKey(*m_root, splitPathOrThrow(keyPath)))
        for (const auto* entry : Node::inOrder(node->values))
            out.push_back(entry->name);
    return out;
}

void RegistryStore::setValue(std::u16string_view keyPath, std::u16string_view name,
                             RegValue value) {
    const KeyPath path = splitPathOrThrow(keyPath);
    checkValueName(name);
    if (value.kind == RegValue::Kind::Dword && value.number > 0xFFFFFFFFu)
        invalidArgument("Invalid registry value \"" + toUtf8(name) +
                        "\": a dword holds 32 bits, not " + std::to_string(value.number));
    if (m_deferred) {
        m_pending.push_back({PendingChange::Kind::SetValue, std::u16string(keyPath),
                             std::u16string(name), std::move(value)});
        return;
    }
    Node& node = obtainKey(*m_root, path);
    const auto it = node.values.find(fold(name));
    if (it != node.values.end() && !it->second.strayByte && !it->second.loneSurrogate &&
        it->second.value == value)
        return; // the same value: its line stays as it is
    Node::Entry& entry = node.set(name, std::move(value));
    entry.changed = true;
    // A name kept from the file with a stray byte still holds it: reading the value stays an
    // error, as it is for what the file will hold.
    entry.strayByte = m_source && m_source->strayBytes &&
                      std::any_of(entry.name.begin(), entry.name.end(),
                                  [](char16_t c) { return c >= kStrayFirst && c <= kStrayLast; });
    // Strings that hold half a surrogate pair are written as hex(1) lists, names can't be.
    entry.loneSurrogate = m_source && m_source->encoding == FileFormat::Encoding::Utf16Le &&
                          text::hasUnpairedSurrogate(entry.name);
}

void RegistryStore::createKey(std::u16string_view keyPath) {
    // Parsed even when deferred, for the exception on a malformed path.
    const KeyPath path = splitPathOrThrow(keyPath);
    if (m_deferred) {
        m_pending.push_back({PendingChange::Kind::CreateKey, std::u16string(keyPath), {}, {}});
        return;
    }
    // Applies to an existing key as well: one that was merely implied by its subkeys now gets a
    // section of its own.
    obtainKey(*m_root, path).ownSection = true;
}

namespace {

// Records what must leave the file with a value. Earlier statements go too: if a file sets a value
// to 1 and later to 2, dropping just the second would bring back 1 at the next read.
void removeFromSource(const Node::Entry& entry, std::vector<std::pair<size_t, size_t>>& removed) {
    // The value never stood in the file, so there is no text to remove.
    if (entry.sourceBegin == Node::Entry::kNone)
        return;
    removed.emplace_back(entry.sourceBegin, entry.sourceEnd);
    for (const auto& range : entry.shadowed)
        removed.emplace_back(range.begin, range.end);
}

} // namespace

bool RegistryStore::deleteValue(std::u16string_view keyPath, std::u16string_view name) {
    if (m_deferred) {
        // Called for its exception alone, before anything is queued.
        splitPathOrThrow(keyPath);
        PendingChange change{
            PendingChange::Kind::DeleteValue, std::u16string(keyPath), std::u16string(name), {}};
        // The caller needs an answer now, so the deletion is tried on a temporary tree. It is then
        // queued whatever the answer; replaying a deletion that finds nothing does no harm.
        RegistryStore tree = touchedTree(&change);
        const bool deleted = apply(tree, change);
        m_pending.push_back(std::move(change));
        return deleted;
    }
    Node* node = findKey(*m_root, splitPathOrThrow(keyPath));
    if (!node)
        return false;
    const auto it = node->values.find(fold(name));
    if (it == node->values.end())
        return false;
    // Must come before the erase, which destroys the entry holding the ranges.
    removeFromSource(it->second, m_removed);
    node->values.erase(it);
    return true;
}

bool RegistryStore::deleteKey(std::u16string_view keyPath) {
    const KeyPath path = splitPathOrThrow(keyPath);
    if (m_deferred) {
        PendingChange change{PendingChange::Kind::DeleteKey, std::u16string(keyPath), {}, {}};
        RegistryStore tree = touchedTree(&change);
        const bool deleted = apply(tree, change);
        m_pending.push_back(std::move(change));
        return deleted;
    }
    const Node* key = findKey(*m_root, path);
    if (!key)
        return false;
    // The key's sections and its subkeys' leave the file with it.
    std::vector<const Node*> pending{key};
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        for (const auto& range : node->sections)
            m_removed.emplace_back(range.begin, range.end);
        for (const auto& range : node->erasedSections)
            m_removed.emplace_back(range.begin, range.end);
        for (const auto& [folded, entry] : node->values)
            removeFromSource(entry, m_removed);
        for (const auto& [folded, child] : node->children)
            pending.push_back(child.node.get());
    }
    return eraseKey(*m_root, path);
}

// A hive left without subkeys still counts: after creating and deleting HKCU\A, the HKCU node
// remains and the store is not empty.
bool RegistryStore::empty() const {
    materialize();
    return m_root->children.empty();
}

// Compares the trees alone; the format, source and removed ranges play no part. Both sides must be
// materialized first, or queued changes would be missed.
bool RegistryStore::operator==(const RegistryStore& other) const {
    materialize();
    other.materialize();
    return m_root->sameAs(*other.m_root);
}

// A handle that is not in kHives, such as 0x80000004, throws instead of giving an empty name.
std::u16string rootKeyName(uint32_t rootKey) {
    for (const auto& hive : kHives)
        if (hive.handle == rootKey)
            return std::u16string(hive.longName);
    throw AutomationError(hr::E_INVALIDARG,
                          "Unknown registry root key 0x" + text::formatHex(rootKey, 8));
}

} // namespace KRSCommonDialog::registry
