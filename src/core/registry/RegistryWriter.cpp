// The .reg writer: a tree to the file text, in the format the store was read in where it can
// hold the tree.
#include "core/automation/TextCodec.h"
#include "core/registry/RegistryText.h"
#include "core/registry/RegistryTree.h"

#include <algorithm>
#include <map>

namespace KRSCommonDialog::registry {

namespace {

using Encoding = FileFormat::Encoding;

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

bool holdsStrayEscape(std::u16string_view s) {
    return std::any_of(s.begin(), s.end(),
                       [](char16_t c) { return c >= kStrayFirst && c <= kStrayLast; });
}

// Whether the file's text encoding can hold `s` as it is; stray bytes of a UTF-8 file read
// (`strayEscapes`) only go back into UTF-8.
bool encodable(std::u16string_view s, Encoding encoding, bool strayEscapes) {
    switch (encoding) {
    case Encoding::Utf16Le:
        // Half a surrogate pair in quotes would make reading the value an error.
        return (!strayEscapes || !holdsStrayEscape(s)) && !text::hasUnpairedSurrogate(s);
    case Encoding::Utf8:
    case Encoding::Utf8WithBom:
        return toUtf8Escaped(s, strayEscapes).has_value();
    case Encoding::Windows1252:
        return text::toWindows1252(s).has_value();
    }
    return false;
}

// A comment is kept as well as the encoding allows: what it can't hold becomes U+FFFD or "?",
// which never makes the tree unwritable; carriage returns at its end go.
std::u16string writableComment(std::u16string_view comment, Encoding encoding, bool strayEscapes) {
    while (!comment.empty() && comment.back() == u'\r')
        comment.remove_suffix(1); // it would merge with the line end
    std::u16string out(comment);
    if (encoding == Encoding::Windows1252) {
        for (auto& c : out)
            if (!text::toWindows1252(std::u16string_view(&c, 1)))
                c = u'?';
    } else if (encoding != Encoding::Utf16Le && !toUtf8Escaped(out, strayEscapes)) {
        out = fromUtf8(toUtf8(out));
    } else if (encoding == Encoding::Utf16Le && strayEscapes) {
        for (auto& c : out)
            if (c >= kStrayFirst && c <= kStrayLast)
                c = text::kReplacement;
    }
    return out;
}

class Writer {
public:
    Writer(const FileFormat& format, bool strayEscapes)
        : m_format(format), m_newline(format.crlf ? u"\r\n" : u"\n"), m_strayEscapes(strayEscapes) {
    }

    // The text, or nothing when the format can't hold the tree.
    std::optional<std::u16string> run(const Node& root) {
        m_out = m_format.regedit4 ? kHeader4 : kHeader5;
        m_out += m_newline;
        m_out += m_newline;
        if (!keys(Node::inOrder(root.children), u""))
            return std::nullopt;
        comments(root.comments);
        return std::move(m_out);
    }

    // The sections of a key below `parentPath` and of its subkeys, or nothing when the format
    // can't hold them.
    std::optional<std::u16string> subtree(const Node::Child& key, std::u16string_view parentPath) {
        m_out.clear();
        if (!keys({&key}, parentPath))
            return std::nullopt;
        return std::move(m_out);
    }

    // The data of a value (what follows "=") and the line break, for a line whose data starts
    // in `column`; nothing when the format can't hold it.
    std::optional<std::u16string> data(const RegValue& v, size_t column, std::u16string_view end) {
        m_out.clear();
        m_dataOnly = true;
        const bool held = value(std::u16string(column, u' '), v);
        m_dataOnly = false;
        if (!held)
            return std::nullopt;
        m_out.resize(m_out.size() - m_newline.size());
        m_out += end;
        return std::move(m_out);
    }

    // A value's line(s), for a key read from a file.
    std::optional<std::u16string> valueLines(const std::u16string& name, const RegValue& v) {
        m_out.clear();
        if (!value(name, v))
            return std::nullopt;
        return std::move(m_out);
    }

    std::u16string_view newline() const { return m_newline; }

private:
    // Pre-order with an explicit stack; `m_path` grows and shrinks with it, so that each section
    // costs its own path only.
    bool keys(std::vector<const Node::Child*> first, std::u16string_view basePath) {
        struct Frame {
            std::vector<const Node::Child*> children;
            size_t next = 0;
            size_t pathLength = 0;
        };
        m_path = basePath;
        std::vector<Frame> stack;
        stack.push_back({std::move(first), 0, basePath.size()});
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next == top.children.size()) {
                stack.pop_back();
                continue;
            }
            const Node& node = *top.children[top.next++]->node;
            m_path.resize(top.pathLength);
            if (!m_path.empty())
                m_path += u'\\';
            m_path += node.name;
            if (node.ownSection || !node.values.empty() || node.children.empty())
                if (!section(node))
                    return false;
            const size_t length = m_path.size();
            stack.push_back({Node::inOrder(node.children), 0, length});
        }
        return true;
    }

    bool section(const Node& node) {
        comments(node.comments);
        m_out += u'[';
        m_out += m_path;
        m_out += u']';
        m_out += m_newline;
        for (const auto* entry : Node::inOrder(node.values)) {
            comments(entry->comments);
            // A value with a stray byte stays one only in UTF-8, as a quoted string.
            if (entry->strayByte && m_format.encoding != Encoding::Utf8 &&
                m_format.encoding != Encoding::Utf8WithBom)
                return false;
            if (!value(entry->name, entry->value, entry->strayByte))
                return false;
        }
        m_out += m_newline;
        return true;
    }

    void comments(const std::vector<std::u16string>& lines) {
        for (const auto& line : lines) {
            m_out += writableComment(line, m_format.encoding, m_strayEscapes);
            m_out += m_newline;
        }
    }

    // The bytes of a string inside a hex list, NUL-terminated: 8-bit in the file's encoding under
    // REGEDIT4, else UTF-16LE. False when REGEDIT4's 8-bit strings can't hold it.
    bool appendPayloadString(std::vector<uint8_t>& out, std::u16string_view s) const {
        if (!m_format.regedit4) {
            text::appendUtf16Le(out, s);
            out.insert(out.end(), {0, 0});
            return true;
        }
        std::string bytes;
        if (m_format.encoding == Encoding::Windows1252) {
            auto narrow = text::toWindows1252(s);
            if (!narrow)
                return false;
            bytes = std::move(*narrow);
        } else {
            auto narrow = toUtf8Escaped(s, m_strayEscapes);
            if (!narrow)
                return false;
            bytes = std::move(*narrow);
        }
        out.insert(out.end(), bytes.begin(), bytes.end());
        out.push_back(0);
        return true;
    }

    void hexList(std::u16string_view prefix, const std::vector<uint8_t>& bytes) {
        constexpr char16_t kDigits[] = u"0123456789abcdef";
        size_t column = prefix.size();
        append(prefix);
        for (size_t i = 0; i < bytes.size(); ++i) {
            m_out.push_back(kDigits[bytes[i] >> 4]);
            m_out.push_back(kDigits[bytes[i] & 15]);
            column += 2;
            if (i + 1 < bytes.size()) {
                m_out.push_back(u',');
                ++column;
                if (column >= 76) {
                    m_out += u'\\';
                    m_out += m_newline;
                    m_out += u"  ";
                    column = 2;
                }
            }
        }
        m_out += m_newline;
    }

    static std::u16string hexType(uint32_t type) {
        return u"hex(" + text::fromAscii(text::formatHex(type, 1, text::HexCase::Lower)) + u"):";
    }

    // `strayByte`: the value's line in the file read holds a byte that is not UTF-8; its string
    // is written back quoted as it stood there (a NUL included), so that it keeps that byte.
    bool value(const std::u16string& name, const RegValue& value, bool strayByte = false) {
        std::u16string prefix = m_dataOnly     ? name
                                : name.empty() ? std::u16string(u"@")
                                               : escaped(name);
        if (!m_dataOnly)
            prefix += u'=';
        std::vector<uint8_t> payload;
        switch (value.kind) {
        case RegValue::Kind::String:
            // A line break or NUL can't stand in a quoted string, nor what the encoding lacks.
            if ((strayByte ? value.text.find(u'\n') == std::u16string::npos
                           : !hasLineBreakOrNul(value.text)) &&
                encodable(value.text, m_format.encoding, m_strayEscapes)) {
                append(prefix);
                m_out += escaped(value.text);
                m_out += m_newline;
                return true;
            }
            if (!appendPayloadString(payload, value.text))
                return false;
            hexList(prefix + hexType(1), payload);
            return true;
        case RegValue::Kind::ExpandString:
            if (!appendPayloadString(payload, value.text))
                return false;
            hexList(prefix + hexType(2), payload);
            return true;
        case RegValue::Kind::MultiString:
            for (const auto& s : value.strings)
                if (!appendPayloadString(payload, s))
                    return false;
            payload.resize(payload.size() + (m_format.regedit4 ? 1 : 2), 0);
            hexList(prefix + hexType(7), payload);
            return true;
        case RegValue::Kind::Dword:
            append(prefix);
            m_out += u"dword:";
            m_out += text::fromAscii(text::formatHex(value.number, 8, text::HexCase::Lower));
            m_out += m_newline;
            return true;
        case RegValue::Kind::Qword:
            for (int i = 0; i < 8; ++i)
                payload.push_back(static_cast<uint8_t>(value.number >> (8 * i)));
            hexList(prefix + hexType(0xb), payload);
            return true;
        case RegValue::Kind::Binary:
            // REGEDIT4 reads any hex(1), hex(2) or hex(7) bytes as a string.
            if (m_format.regedit4 &&
                (value.binaryType == 1 || value.binaryType == 2 || value.binaryType == 7))
                return false;
            hexList(prefix + (value.binaryType == 3 ? std::u16string(u"hex:")
                                                    : hexType(value.binaryType)),
                    value.bytes);
            return true;
        }
        return false;
    }

    // A value's name and "=", left out when only the data is written; a data-only prefix is
    // the blanks that stand for the original line's name.
    void append(std::u16string_view prefix) {
        if (m_dataOnly) {
            const size_t typeStart = prefix.find_first_not_of(u' ');
            if (typeStart != std::u16string_view::npos)
                m_out += prefix.substr(typeStart); // "hex(1):" and the like belong to the data
            return;
        }
        m_out += prefix;
    }

    const FileFormat& m_format;
    const std::u16string_view m_newline;
    bool m_strayEscapes = false;
    bool m_dataOnly = false;
    std::u16string m_out;
    std::u16string m_path;
};

// The file bytes of `text`, or nothing when the encoding can't hold it.
std::optional<std::string> encode(std::u16string_view text, Encoding encoding, bool strayEscapes) {
    switch (encoding) {
    case Encoding::Utf16Le: {
        if (strayEscapes && holdsStrayEscape(text))
            return std::nullopt;
        std::string out = "\xFF\xFE";
        out.reserve(2 + 2 * text.size());
        text::appendUtf16Le(out, text);
        return out;
    }
    case Encoding::Utf8:
    case Encoding::Utf8WithBom: {
        auto out = toUtf8Escaped(text, strayEscapes);
        if (out && encoding == Encoding::Utf8WithBom)
            out->insert(0, "\xEF\xBB\xBF");
        return out;
    }
    case Encoding::Windows1252:
        return text::toWindows1252(text);
    }
    return std::nullopt;
}

// The encoding the reader sees in `bytes`.
Encoding readBack(std::string_view bytes) {
    if (bytes.substr(0, 2) == "\xFF\xFE")
        return Encoding::Utf16Le;
    const bool bom = bytes.substr(0, 3) == "\xEF\xBB\xBF";
    return classify8Bit(bom ? bytes.substr(3) : bytes, bom);
}

// The file read with the changes made since: every line nothing changed stays as it was, byte
// for byte; changed values get new data after their name, removed values and keys lose their
// lines, new values follow their key's last value and new keys their parent's last section.
// Nothing when the file's format can't hold what changed.
template <typename Unit> class Patcher {
public:
    using View = std::basic_string_view<Unit>;

    Patcher(View source, const FileFormat& format, bool strayEscapes)
        : m_source(source), m_writer(format, strayEscapes), m_encoding(format.encoding),
          m_strayEscapes(strayEscapes) {}

    std::optional<std::basic_string<Unit>>
    run(const Node& root, const std::vector<std::pair<size_t, size_t>>& removed) {
        for (const auto& [begin, end] : removed)
            m_patches.push_back({begin, end, {}, false, 0});
        m_root = &root;
        if (!keys(root))
            return std::nullopt;
        // At one place: new values first, then new keys, those of deeper parents first.
        std::stable_sort(m_patches.begin(), m_patches.end(), [](const Patch& a, const Patch& b) {
            if (a.begin != b.begin)
                return a.begin < b.begin;
            if (a.block != b.block)
                return !a.block;
            return a.depth > b.depth;
        });
        std::basic_string<Unit> out;
        out.reserve(m_source.size() + 256);
        size_t pos = 0;
        for (const Patch& patch : m_patches) {
            if (patch.begin > pos) {
                out.append(m_source.substr(pos, patch.begin - pos));
                pos = patch.begin;
            }
            if (!patch.text.empty()) {
                std::u16string text;
                const bool insertion = patch.begin == patch.end;
                // The file's last line may end without its line break, or with its "\r" only.
                if (insertion && !out.empty() && out.back() != Unit('\n'))
                    text += out.back() == Unit('\r') ? u"\n" : m_writer.newline();
                if (patch.block && !endsWithBlankLine(out, text))
                    text += m_writer.newline();
                text += patch.text;
                if (!append(out, text))
                    return std::nullopt;
            }
            pos = std::max(pos, patch.end);
        }
        if (pos < m_source.size())
            out.append(m_source.substr(pos));
        // Where the changes reach the end of the file, it still ends as it did: blank lines that
        // set apart sections now gone, or that new sections would bring, don't pile up there.
        if (std::any_of(m_patches.begin(), m_patches.end(), [this](const Patch& p) {
                return p.end == m_source.size() && (p.begin < p.end || !p.text.empty());
            })) {
            out.resize(blankTailStart(View(out)));
            out.append(m_source.substr(blankTailStart(m_source)));
        }
        return out;
    }

private:
    struct Patch {
        size_t begin;
        size_t end;
        std::u16string text;
        bool block;   // new sections, set apart by a blank line
        size_t depth; // of the key whose value or subkey it adds
    };

    // Where the blank lines at the end of `text` start (its size when there are none).
    static size_t blankTailStart(View text) {
        const auto blank = [](Unit c) {
            return c == Unit(' ') || c == Unit('\t') || c == Unit('\r') || c == Unit('\n');
        };
        size_t end = text.size();
        if (end > 0 && text[end - 1] != Unit('\n'))
            return end; // a last line without its line break is content, blank or not
        while (end > 0) {
            size_t start = end - 1; // at the line break of the line before `end`
            while (start > 0 && text[start - 1] != Unit('\n'))
                --start;
            for (size_t i = start; i < end; ++i)
                if (!blank(text[i]))
                    return end;
            end = start;
        }
        return end;
    }

    // Where new sections that belong at `at` go: after the last line that deletes the key at
    // `foldedPath` (new, like all below it), an ancestor or a subkey, so that reading the file
    // finds what was set; before a hex list the file ends in the middle of.
    size_t placeNewKey(size_t at, std::u16string_view foldedPath) const {
        for (const auto& deletion : m_root->deletions) {
            const std::u16string_view d = deletion.foldedPath;
            const bool related =
                d.starts_with(foldedPath)
                    ? d.size() == foldedPath.size() || d[foldedPath.size()] == u'\\'
                    : foldedPath.starts_with(d) && foldedPath[d.size()] == u'\\';
            if (related)
                at = std::max(at, deletion.end);
        }
        return std::min(at, m_root->danglingSection);
    }

    static bool endsWithBlankLine(const std::basic_string<Unit>& out, const std::u16string& text) {
        if (!text.empty())
            return false; // a line break was just added after text
        const size_t n = out.size();
        if (n == 0)
            return true;
        return n >= 2 && out[n - 1] == Unit('\n') &&
               (out[n - 2] == Unit('\n') ||
                (n >= 3 && out[n - 2] == Unit('\r') && out[n - 3] == Unit('\n')));
    }

    bool append(std::basic_string<Unit>& out, const std::u16string& text) const {
        if constexpr (sizeof(Unit) == 2) {
            out += text;
            return true;
        } else {
            const auto bytes = m_encoding == Encoding::Windows1252
                                   ? text::toWindows1252(text)
                                   : toUtf8Escaped(text, m_strayEscapes);
            if (!bytes)
                return false;
            out += *bytes;
            return true;
        }
    }

    // The line end of the statement ending at `end`.
    std::u16string_view lineEnd(size_t end) const {
        if (end == 0 || m_source[end - 1] != Unit('\n'))
            return u"";
        return end >= 2 && m_source[end - 2] == Unit('\r') ? u"\r\n" : u"\n";
    }

    // Depth first with an explicit stack of map positions and one path that grows and shrinks,
    // so that a walk costs the depth of the tree, not its size.
    bool keys(const Node& root) {
        using Position = std::map<std::u16string, Node::Child>::const_iterator;
        struct Frame {
            const Node* node;
            Position next;
            size_t pathLength;
        };
        std::u16string path;
        std::vector<Frame> stack;
        if (!visit(root, path, 0))
            return false;
        stack.push_back({&root, root.children.begin(), 0});
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next == top.node->children.end()) {
                stack.pop_back();
                continue;
            }
            const Node& child = *(top.next++)->second.node;
            if (!child.fromSource)
                continue; // written with its parent, in visit()
            path.resize(top.pathLength);
            if (!path.empty())
                path += u'\\';
            path += child.name;
            const size_t depth = stack.size();
            if (!values(child, path, depth) || !visit(child, path, depth))
                return false;
            stack.push_back({&child, child.children.begin(), path.size()});
        }
        return true;
    }

    // The subkeys of a key read that are new, in the order they were made.
    bool visit(const Node& node, const std::u16string& path, size_t depth) {
        std::vector<const Node::Child*> added;
        for (const auto& [folded, child] : node.children)
            if (!child.node->fromSource)
                added.push_back(&child);
        std::sort(added.begin(), added.end(), [](auto* a, auto* b) { return a->order < b->order; });
        const size_t after = node.fromSource && node.subtreeEnd ? node.subtreeEnd : m_source.size();
        for (const auto* child : added) {
            auto text = m_writer.subtree(*child, path);
            if (!text)
                return false;
            std::u16string childPath = path;
            if (!childPath.empty())
                childPath += u'\\';
            childPath += child->node->name;
            const size_t at = placeNewKey(after, fold(childPath));
            m_patches.push_back({at, at, std::move(*text), true, depth});
        }
        return true;
    }

    bool values(const Node& node, const std::u16string& path, size_t depth) {
        std::u16string added;
        for (const auto* entry : Node::inOrder(node.values)) {
            if (entry->sourceBegin != Node::Entry::kNone) {
                if (!entry->changed)
                    continue;
                const size_t lineStart = lineStartOf(entry->dataBegin);
                if (const size_t comment = trailingComment(*entry); comment != Node::Entry::kNone) {
                    // The comment after the data is no part of the value: it stays, blanks and
                    // bytes as they were.
                    auto text = m_writer.data(entry->value, entry->dataBegin - lineStart, u"");
                    if (!text)
                        return false;
                    m_patches.push_back(
                        {entry->dataBegin, comment, std::move(*text), false, depth});
                    continue;
                }
                auto text = m_writer.data(entry->value, entry->dataBegin - lineStart,
                                          lineEnd(entry->sourceEnd));
                if (!text)
                    return false;
                m_patches.push_back(
                    {entry->dataBegin, entry->sourceEnd, std::move(*text), false, depth});
                continue;
            }
            auto text = m_writer.valueLines(entry->name, entry->value);
            if (!text)
                return false;
            added += *text;
        }
        if (added.empty())
            return true;
        if (node.sections.empty()) {
            // A key the file holds only as the parent of others gets a section of its own.
            std::u16string block = u"[" + path + u"]";
            block += m_writer.newline();
            block += added;
            block += m_writer.newline();
            const size_t at =
                placeNewKey(node.subtreeEnd ? node.subtreeEnd : m_source.size(), fold(path));
            m_patches.push_back({at, at, std::move(block), true, depth});
        } else {
            m_patches.push_back({node.valuesEnd, node.valuesEnd, std::move(added), false, depth});
        }
        return true;
    }

    // Where the blanks and the ";" comment after a one-line value's data start; kNone when
    // there is no such comment.
    size_t trailingComment(const Node::Entry& entry) const {
        size_t end = entry.sourceEnd;
        while (end > entry.dataBegin &&
               (m_source[end - 1] == Unit('\n') || m_source[end - 1] == Unit('\r')))
            --end;
        const View data = m_source.substr(entry.dataBegin, end - entry.dataBegin);
        if (data.find(Unit('\n')) != View::npos)
            return Node::Entry::kNone; // a hex list over several lines: written anew, as a whole
        size_t i = 0;
        if (!data.empty() && data[0] == Unit('"')) {
            for (i = 1; i < data.size() && data[i] != Unit('"'); ++i)
                if (data[i] == Unit('\\'))
                    ++i;
            ++i;
        }
        size_t comment = data.find(Unit(';'), std::min(i, data.size()));
        if (comment == View::npos)
            return Node::Entry::kNone;
        while (comment > i && (data[comment - 1] == Unit(' ') || data[comment - 1] == Unit('\t')))
            --comment;
        return entry.dataBegin + comment;
    }

    size_t lineStartOf(size_t pos) const {
        while (pos > 0 && m_source[pos - 1] != Unit('\n'))
            --pos;
        return pos;
    }

    View m_source;
    Writer m_writer;
    Encoding m_encoding;
    bool m_strayEscapes;
    std::vector<Patch> m_patches;
    const Node* m_root = nullptr;
};

} // namespace

std::string RegistryStore::serialize() const {
    return serialize(m_format);
}

std::optional<std::string> RegistryStore::serializeDeferred() const {
    const RegistryStore touched = touchedTree(nullptr);
    std::optional<std::string> bytes;
    const bool strayEscapes = m_source->strayBytes;
    if (m_format.encoding == Encoding::Utf16Le) {
        if (auto units = Patcher<char16_t>(m_source->units, m_format, false)
                             .run(*touched.m_root, touched.m_removed))
            bytes = encode(*units, m_format.encoding, false);
    } else {
        if (auto units = Patcher<char>(m_source->bytes, m_format, strayEscapes)
                             .run(*touched.m_root, touched.m_removed))
            bytes = m_format.encoding == Encoding::Utf8WithBom ? "\xEF\xBB\xBF" + *units
                                                               : std::move(*units);
    }
    // Text that would read back in another encoding needs the whole tree to choose the next.
    if (bytes && readBack(*bytes) != m_format.encoding)
        bytes.reset();
    return bytes;
}

std::string RegistryStore::serialize(const FileFormat& wanted, FileFormat* written) const {
    if (m_deferred && m_source && wanted == m_source->format) {
        if (auto bytes = serializeDeferred()) {
            if (written)
                *written = wanted;
            return std::move(*bytes);
        }
    }
    materialize();
    const bool strayEscapes = m_source && m_source->strayBytes;
    // The wanted format first, then the nearest formats that hold more, the last holds anything
    // (but stray bytes, which only UTF-8 holds).
    std::vector<FileFormat> candidates{wanted};
    if (strayEscapes && wanted.encoding == Encoding::Utf8) {
        // A file that reads as UTF-8 only with a BOM, once its valid sequences are gone.
        FileFormat withBom = wanted;
        withBom.encoding = Encoding::Utf8WithBom;
        candidates.push_back(withBom);
    }
    FileFormat next = wanted;
    if (next.encoding == Encoding::Windows1252) {
        next.encoding = Encoding::Utf8;
        candidates.push_back(next);
    }
    if (next.regedit4) {
        next.regedit4 = false;
        candidates.push_back(next);
    }
    if (strayEscapes) {
        next.encoding = Encoding::Utf8WithBom;
        candidates.push_back(next);
    }
    next.encoding = Encoding::Utf16Le;
    candidates.push_back(next);

    for (const FileFormat& format : candidates) {
        std::optional<std::string> bytes;
        // The file's own lines are kept in its format, and in UTF-8 with a BOM added.
        FileFormat sourceWithBom = m_source ? m_source->format : FileFormat{};
        if (sourceWithBom.encoding == Encoding::Utf8)
            sourceWithBom.encoding = Encoding::Utf8WithBom;
        const bool replayed =
            m_source && (format == m_source->format || (strayEscapes && format == sourceWithBom));
        if (replayed) {
            if (format.encoding == Encoding::Utf16Le) {
                if (auto units =
                        Patcher<char16_t>(m_source->units, format, false).run(*m_root, m_removed))
                    bytes = encode(*units, format.encoding, false);
            } else if (auto units = Patcher<char>(m_source->bytes, format, strayEscapes)
                                        .run(*m_root, m_removed)) {
                bytes = format.encoding == Encoding::Utf8WithBom ? "\xEF\xBB\xBF" + *units
                                                                 : std::move(*units);
            }
        } else if (const auto text = Writer(format, strayEscapes).run(*m_root)) {
            bytes = encode(*text, format.encoding, strayEscapes);
        }
        if (!bytes)
            continue;
        FileFormat readAs = format;
        if (readBack(*bytes) != format.encoding) {
            // Bytes that read back in another encoding (Windows-1252 that is plain ASCII or
            // forms UTF-8, UTF-8 with stray bytes and no valid sequence) go in the next format,
            // unless the lines kept mean the same there: a file that lost its last umlaut.
            if (!replayed)
                continue;
            const RegistryStore reread = parse(*bytes, m_source->fileName);
            if (!(reread == *this))
                continue;
            readAs = reread.format();
        }
        if (written)
            *written = readAs;
        return std::move(*bytes);
    }
    throw AutomationError(hr::E_UNEXPECTED, "The registry store can't be written in any format");
}

} // namespace KRSCommonDialog::registry
