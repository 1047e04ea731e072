// The .reg reader: bytes to a tree, with the file's format, its comment lines and where each key
// and value stands in it remembered; and the single-value scan, which builds no tree.
#include "core/automation/TextCodec.h"
#include "core/registry/RegistryLexer.h"
#include "core/registry/RegistryTree.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace KRSCommonDialog::registry {

namespace {

using Encoding = FileFormat::Encoding;

std::string_view asChars(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The strings of a REGEDIT4 hex list are 8-bit: Windows-1252 in such a file, else UTF-8 where
// they are valid UTF-8 (and Windows-1252, as the registry editor writes them, where not).
std::u16string decode8(const std::vector<uint8_t>& bytes, Encoding encoding) {
    const std::string_view chars = asChars(bytes);
    if (encoding != Encoding::Windows1252 && text::isValidUtf8(chars))
        return fromUtf8(chars);
    return text::fromWindows1252(chars);
}

// The value a hex(N) payload stands for; types that have no kind of their own, and payloads that
// don't fit their type, stay binary with their N so that nothing is lost.
RegValue typedFromBytes(uint32_t type, std::vector<uint8_t> bytes, const FileFormat& format) {
    std::optional<std::u16string> units;
    if (type == 1 || type == 2 || type == 7) {
        if (format.regedit4)
            units = decode8(bytes, format.encoding);
        else if (bytes.size() % 2 == 0)
            units = text::fromUtf16Le(asChars(bytes));
    }
    switch (type) {
    case 1:
    case 2:
        if (units) {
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
        if (bytes.size() == 4)
            return RegValue::dword(static_cast<uint32_t>(bytes[0]) | (bytes[1] << 8) |
                                   (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
        break;
    case 0xb:
        if (bytes.size() == 8) {
            uint64_t n = 0;
            for (int i = 7; i >= 0; --i)
                n = (n << 8) | bytes[static_cast<size_t>(i)];
            return RegValue::qword(n);
        }
        break;
    default:
        break;
    }
    return RegValue::binary(std::move(bytes), type);
}

// Builds the tree from the statements of a file, remembering where each key and value stands.
template <typename Unit> class Builder {
public:
    // With `only`, just the keys on those paths and their ancestors are built, and where its flag
    // is set all keys below the path too.
    Builder(Lexer<Unit>& lexer, const RegistryStore::Source& source, Node& root, FileFormat& format,
            const std::vector<std::pair<KeyPath, bool>>* only)
        : m_lexer(lexer), m_source(source), m_root(root), m_format(format), m_only(only) {}

    void run() {
        Statement s;
        std::vector<uint8_t> bytes;
        while (m_lexer.next(s, &bytes)) {
            switch (s.kind) {
            case Statement::Kind::Header:
                m_format.regedit4 = m_lexer.regedit4;
                break;
            case Statement::Kind::Blank:
                if (m_block && m_extending)
                    m_block->end = s.end;
                break;
            case Statement::Kind::Comment: {
                m_extending = false;
                std::u16string line;
                m_lexer.decode(s.begin, m_lexer.contentEnd(s), line);
                m_comments.push_back(std::move(line));
                break;
            }
            case Statement::Kind::Section:
                section(s);
                break;
            case Statement::Kind::DeleteSection: {
                closeBlock();
                const KeyPath path = *splitPath(s.path, &m_why);
                std::u16string folded = fold(path.hive);
                for (const auto name : path.names) {
                    folded += u'\\';
                    folded += fold(name);
                }
                m_root.deletions.push_back({std::move(folded), s.end});
                keepErasedSections(path);
                eraseKey(m_root, path);
                m_current = nullptr;
                break;
            }
            case Statement::Kind::Value:
                value(s, bytes);
                break;
            case Statement::Kind::DeleteValue:
                if (m_current)
                    m_current->values.erase(fold(name(s)));
                valueStatement(s);
                break;
            }
            bytes.clear();
        }
        closeBlock();
        m_root.comments = std::move(m_comments); // those after the last section or value
    }

private:
    std::u16string name(const Statement& s) const {
        return s.defaultName ? std::u16string() : m_lexer.unquote(s.nameBegin, s.nameEnd);
    }

    void section(const Statement& s) {
        closeBlock();
        const KeyPath path = *splitPath(s.path, &m_why);
        m_chain.clear();
        const size_t built = builtDepth(path);
        if (built < path.names.size() + 1) {
            // A key outside the paths built: its ancestors on them still span its section.
            Node* node = &m_root;
            for (size_t i = 0; i < built; ++i) {
                node = &node->obtain(i == 0 ? path.hive : path.names[i - 1]);
                node->fromSource = true;
                m_chain.push_back(node);
            }
            m_comments.clear();
            m_current = nullptr;
            m_skipped = {s.begin, s.end};
            m_block = &m_skipped;
            m_extending = true;
            return;
        }
        Node* node = &m_root.obtain(path.hive);
        m_chain.push_back(node);
        for (const auto name : path.names) {
            node = &node->obtain(name);
            m_chain.push_back(node);
        }
        for (Node* n : m_chain)
            n->fromSource = true;
        node->ownSection = true;
        attachComments(node->comments);
        node->sections.push_back({s.begin, s.end});
        if (!node->valuesEndIsValue)
            node->valuesEnd = s.end;
        m_current = node;
        m_block = &node->sections.back();
        m_extending = true;
    }

    // The sections of the key a deletion line erases, and of its subkeys, go to its parent, which
    // they still make exist.
    void keepErasedSections(const KeyPath& path) {
        if (path.names.empty())
            return; // a hive: nothing above it to delete
        KeyPath parentPath = path;
        parentPath.names.pop_back();
        Node* parent = findKey(m_root, parentPath);
        Node* key = parent ? parent->find(path.names.back()) : nullptr;
        if (!key)
            return;
        // A chain of deletions up a deep path hands the same list on: taken over whole where it
        // can be, so that the file's size, not its depth times it, bounds the work.
        auto& kept = parent->erasedSections;
        if (kept.empty())
            kept.swap(key->erasedSections);
        std::vector<Node*> pending{key};
        while (!pending.empty()) {
            Node* node = pending.back();
            pending.pop_back();
            kept.insert(kept.end(), node->sections.begin(), node->sections.end());
            kept.insert(kept.end(), node->erasedSections.begin(), node->erasedSections.end());
            for (const auto& [folded, child] : node->children)
                pending.push_back(child.node.get());
        }
    }

    // How many of the hive and names of `path` lie on a path built (all of them without `only`).
    size_t builtDepth(const KeyPath& path) const {
        const size_t all = path.names.size() + 1;
        if (!m_only)
            return all;
        size_t best = 0;
        for (const auto& [wanted, subtree] : *m_only) {
            if (wanted.hive != path.hive)
                continue;
            size_t n = 1;
            while (n < all && n <= wanted.names.size() &&
                   equalFolded(wanted.names[n - 1], path.names[n - 1]))
                ++n;
            if (subtree && n == wanted.names.size() + 1)
                return all; // the key deleted or one of its subkeys
            best = std::max(best, n);
        }
        return best;
    }

    void closeBlock() {
        if (!m_block)
            return;
        for (Node* n : m_chain)
            n->subtreeEnd = std::max(n->subtreeEnd, m_block->end);
        m_block = nullptr;
    }

    void valueStatement(const Statement& s) {
        if (m_current) {
            m_current->valuesEnd = s.end;
            m_current->valuesEndIsValue = true;
        }
        m_block->end = s.end;
        m_extending = true;
    }

    void value(const Statement& s, std::vector<uint8_t>& bytes) {
        if (s.dangling)
            m_root.danglingSection = m_block->begin;
        if (!m_current) {
            m_comments.clear();
            valueStatement(s);
            return;
        }
        RegValue value;
        switch (s.data) {
        case Statement::Data::String:
            value = RegValue::string(m_lexer.unquote(s.textBegin, s.textEnd));
            break;
        case Statement::Data::Dword:
            value = RegValue::dword(s.number);
            break;
        case Statement::Data::Hex:
            value = typedFromBytes(s.hexType, std::move(bytes), m_format);
            break;
        }
        const std::u16string valueName = name(s);
        const auto before = m_current->values.find(fold(valueName));
        std::vector<SourceRange> shadowed;
        if (before != m_current->values.end()) {
            shadowed = std::move(before->second.shadowed);
            shadowed.push_back({before->second.sourceBegin, before->second.sourceEnd});
        }
        Node::Entry& entry = m_current->set(valueName, std::move(value));
        entry.shadowed = std::move(shadowed);
        entry.sourceBegin = s.begin;
        entry.sourceEnd = s.end;
        entry.dataBegin = s.dataBegin;
        entry.line = s.line;
        entry.dangling = s.dangling;
        entry.strayByte = m_source.strayBytes && m_lexer.holdsStrayByte(s);
        entry.loneSurrogate = m_lexer.holdsLoneSurrogate(s);
        attachComments(entry.comments);
        valueStatement(s);
        if (s.dangling)
            m_current->valuesEnd = s.begin; // lines after it would continue it
    }

    void attachComments(std::vector<std::u16string>& to) {
        if (m_comments.empty())
            return;
        to.insert(to.end(), std::make_move_iterator(m_comments.begin()),
                  std::make_move_iterator(m_comments.end()));
        m_comments.clear();
    }

    Lexer<Unit>& m_lexer;
    const RegistryStore::Source& m_source;
    Node& m_root;
    FileFormat& m_format;
    Node* m_current = nullptr;
    std::vector<Node*> m_chain;             // the open section's key and its ancestors
    SourceRange* m_block = nullptr;         // the open section
    bool m_extending = false;               // blank lines still belong to the open section
    std::vector<std::u16string> m_comments; // not yet attached to a section or value
    std::string m_why;
    const std::vector<std::pair<KeyPath, bool>>* m_only; // with whether all below is built
    SourceRange m_skipped; // the open section, when its key is not built
};

// The value a statement read before holds.
template <typename Unit>
RegValue valueOf(Lexer<Unit>& lexer, const Statement& found, const FileFormat& format) {
    switch (found.data) {
    case Statement::Data::String:
        return RegValue::string(lexer.unquote(found.textBegin, found.textEnd));
    case Statement::Data::Dword:
        return RegValue::dword(found.number);
    case Statement::Data::Hex:
        break;
    }
    lexer.seek(found);
    Statement again;
    std::vector<uint8_t> bytes;
    lexer.next(again, &bytes);
    return typedFromBytes(found.hexType, std::move(bytes), format);
}

// One value, found by walking the statements without building the tree.
template <typename Unit>
std::optional<RegValue> scanFor(Lexer<Unit>& lexer, const RegistryStore::Source& source,
                                const KeyPath& key, std::u16string_view valueName) {
    FileFormat format;
    format.encoding = source.encoding;
    const std::u16string wanted = fold(valueName);
    bool inKey = false;
    Statement found; // the statement that holds the value, when `haveFound`
    bool haveFound = false;
    Statement s;
    while (lexer.next(s)) {
        switch (s.kind) {
        case Statement::Kind::Header:
            format.regedit4 = lexer.regedit4;
            break;
        case Statement::Kind::Section:
            inKey = pathNames(s.path, key, false);
            break;
        case Statement::Kind::DeleteSection:
            inKey = false;
            if (haveFound && pathNames(s.path, key, true))
                haveFound = false;
            break;
        case Statement::Kind::Value:
        case Statement::Kind::DeleteValue:
            if (inKey &&
                (s.defaultName ? wanted.empty()
                               : equalFolded(lexer.unquote(s.nameBegin, s.nameEnd), wanted))) {
                haveFound = s.kind == Statement::Kind::Value;
                if (haveFound)
                    found = s;
            }
            break;
        default:
            break;
        }
    }
    if (!haveFound)
        return std::nullopt;
    if (source.strayBytes && lexer.holdsStrayByte(found))
        throwStrayByte(source.fileName, found.line);
    if (lexer.holdsLoneSurrogate(found))
        throwLoneSurrogate(source.fileName, found.line);
    return valueOf(lexer, found, format);
}

} // namespace

std::shared_ptr<RegistryStore::Source> readUtf16Source(std::u16string units, bool oddByte,
                                                       const std::string& fileName) {
    if (oddByte) {
        const size_t lines = 1 + static_cast<size_t>(std::count(units.begin(), units.end(), u'\n'));
        throw AutomationError(kSyntaxError, fileName + ", line " + std::to_string(lines) +
                                                ": the file ends in the middle of a UTF-16 "
                                                "character");
    }
    auto source = std::make_shared<RegistryStore::Source>();
    source->fileName = fileName;
    source->encoding = Encoding::Utf16Le;
    source->units = std::move(units);
    return source;
}

std::shared_ptr<RegistryStore::Source> readSource(std::string bytes, const std::string& fileName) {
    if (bytes.size() >= 2 && std::string_view(bytes).substr(0, 2) == "\xFF\xFE")
        return readUtf16Source(text::fromUtf16Le(std::string_view(bytes).substr(2)),
                               bytes.size() % 2 != 0, fileName);
    auto source = std::make_shared<RegistryStore::Source>();
    source->fileName = fileName;
    const bool bom = bytes.size() >= 3 && std::string_view(bytes).substr(0, 3) == "\xEF\xBB\xBF";
    if (bom)
        bytes.erase(0, 3);
    const Utf8Census census = utf8Census(bytes);
    source->encoding = classify8Bit(census, bom);
    source->strayBytes = source->encoding != Encoding::Windows1252 && census.stray > 0;
    source->bytes = std::move(bytes);
    return source;
}

namespace {

// Calls `f` with a lexer over the source's text.
template <typename F> auto withLexer(const RegistryStore::Source& source, F&& f) {
    if (source.encoding == Encoding::Utf16Le) {
        Lexer<char16_t> lexer(source.units, source.encoding, source.fileName);
        return f(lexer);
    }
    Lexer<char> lexer(source.bytes, source.encoding, source.fileName);
    return f(lexer);
}

} // namespace

RegistryStore RegistryStore::parse(std::string_view fileBytes,
                                   const std::string& fileNameForErrors) {
    return fromSource(readSource(std::string(fileBytes), fileNameForErrors));
}

RegistryStore RegistryStore::parseForUpdate(std::string_view fileBytes,
                                            const std::string& fileNameForErrors) {
    return deferred(readSource(std::string(fileBytes), fileNameForErrors));
}

RegistryStore RegistryStore::deferred(std::shared_ptr<Source> source) {
    const std::vector<PendingChange> none;
    RegistryStore store = fromSource(std::move(source), &none);
    store.m_deferred = store.m_source != nullptr;
    return store;
}

RegistryStore RegistryStore::fromSource(std::shared_ptr<Source> source,
                                        const std::vector<PendingChange>* only) {
    RegistryStore store = build(source, only);
    source->format = store.m_format;
    return store;
}

RegistryStore RegistryStore::build(std::shared_ptr<const Source> source,
                                   const std::vector<PendingChange>* only) {
    RegistryStore store;
    store.m_format.encoding = source->encoding;
    std::vector<std::pair<KeyPath, bool>> paths;
    if (only)
        for (const auto& change : *only)
            paths.emplace_back(splitPathOrThrow(change.keyPath),
                               change.kind == PendingChange::Kind::DeleteKey);
    withLexer(*source, [&](auto& lexer) {
        Builder builder(lexer, *source, *store.m_root, store.m_format, only ? &paths : nullptr);
        builder.run();
        store.m_format.crlf = lexer.crlf;
    });
    if (!store.empty() || !source->bytes.empty() || !source->units.empty())
        store.m_source = std::move(source);
    return store;
}

std::optional<RegValue> findValue(const RegistryStore::Source& source, std::u16string_view keyPath,
                                  std::u16string_view valueName) {
    const KeyPath key = splitPathOrThrow(keyPath);
    return withLexer(source, [&](auto& lexer) { return scanFor(lexer, source, key, valueName); });
}

} // namespace KRSCommonDialog::registry
