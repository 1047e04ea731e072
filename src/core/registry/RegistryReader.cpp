// The .reg reader: bytes to a tree, with the file's format and comment lines remembered.
#include "automation/TextCodec.h"
#include "registry/RegistryTree.h"

#include <utility>

namespace KRSCommonDialog::registry {

namespace {

using Encoding = FileFormat::Encoding;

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
    if (s.empty() || s.size() > 8)
        return std::nullopt;
    uint32_t value = 0;
    for (char16_t c : s) {
        const int d = hexDigit(c);
        if (d < 0)
            return std::nullopt;
        value = (value << 4) | static_cast<uint32_t>(d);
    }
    return value;
}

bool startsWithFolded(std::u16string_view s, std::u16string_view prefix) {
    return s.size() >= prefix.size() && equalFolded(s.substr(0, prefix.size()), prefix);
}

// A piece of a file line for a message; long lines (a hex list, say) are cut.
std::string excerpt(std::u16string_view s) {
    constexpr size_t kMost = 40;
    return s.size() <= kMost ? toUtf8(s) : toUtf8(s.substr(0, kMost)) + "...";
}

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

class Parser {
public:
    Parser(const std::string& fileName, Node& root, FileFormat& format)
        : m_fileName(fileName), m_root(root), m_format(format) {}

    void run(std::string_view bytes) {
        const std::u16string text = decode(bytes);
        splitLines(text);
        if (m_lines.empty() || (m_lines.size() == 1 && m_lines[0].empty()))
            return; // no content at all: an empty store
        const size_t firstBreak = text.find(u'\n');
        m_format.crlf =
            firstBreak == std::u16string::npos || (firstBreak > 0 && text[firstBreak - 1] == u'\r');
        const auto header = trim(m_lines[0]);
        if (header == kHeader5)
            m_format.regedit4 = false;
        else if (header == kHeader4)
            m_format.regedit4 = true;
        else
            fail(1, header.empty() ? "the header \"Windows Registry Editor Version 5.00\" or "
                                     "\"REGEDIT4\" is missing"
                                   : "unknown header \"" + excerpt(header) + "\"");
        for (m_index = 1; m_index < m_lines.size(); ++m_index)
            line(trim(m_lines[m_index]));
        m_root.comments = std::move(m_comments); // those after the last section or value
    }

private:
    [[noreturn]] void fail(size_t lineNumber, const std::string& what) const {
        throw AutomationError(kSyntaxError,
                              m_fileName + ", line " + std::to_string(lineNumber) + ": " + what);
    }
    [[noreturn]] void fail(const std::string& what) const { fail(m_index + 1, what); }

    std::u16string decode(std::string_view bytes) {
        if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
            m_format.encoding = Encoding::Utf16Le;
            std::u16string out = text::fromUtf16Le(bytes.substr(2));
            if (bytes.size() % 2 != 0) {
                splitLines(out);
                fail(m_lines.size(), "the file ends in the middle of a UTF-16 character");
            }
            return out;
        }
        const bool bom = bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF";
        if (bom)
            bytes.remove_prefix(3);
        if (text::isValidUtf8(bytes)) {
            m_format.encoding = bom ? Encoding::Utf8WithBom : Encoding::Utf8;
            return fromUtf8(bytes);
        }
        // 8-bit text that is not UTF-8 is the registry editor's Windows-1252, read losslessly
        // and written back so.
        m_format.encoding = bom ? Encoding::Utf8WithBom : Encoding::Windows1252;
        return text::fromWindows1252(bytes);
    }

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
        if (s.empty())
            return;
        if (s.front() == u';')
            m_comments.push_back(m_lines[m_index]);
        else if (s.front() == u'[')
            section(s);
        else if (s.front() == u'"' || s.front() == u'@')
            valueLine(s);
        else
            fail("neither a [key] section nor a value: \"" + excerpt(s) + "\"");
    }

    void section(std::u16string_view s) {
        if (s.back() != u']')
            fail("the key section has no closing \"]\"");
        std::u16string_view path = s.substr(1, s.size() - 2);
        const bool remove = !path.empty() && path.front() == u'-';
        if (remove)
            path.remove_prefix(1);
        std::string why;
        const auto split = splitPath(path, &why);
        if (!split)
            fail(why);
        if (remove) {
            eraseKey(m_root, *split);
            m_current = nullptr;
            m_afterDeletion = true;
        } else {
            m_current = &obtainKey(m_root, *split);
            m_current->ownSection = true;
            attachComments(m_current->comments);
        }
    }

    void attachComments(std::vector<std::u16string>& to) {
        if (m_comments.empty())
            return;
        to.insert(to.end(), std::make_move_iterator(m_comments.begin()),
                  std::make_move_iterator(m_comments.end()));
        m_comments.clear();
    }

    // A quoted string at the start of `s`, with \\ and \" unescaped; `s` is left after it.
    std::u16string quoted(std::u16string_view& s) {
        std::u16string out;
        size_t i = 1;
        for (; i < s.size() && s[i] != u'"'; ++i) {
            if (s[i] == u'\\') {
                if (i + 1 < s.size() && (s[i + 1] == u'\\' || s[i + 1] == u'"'))
                    out.push_back(s[++i]);
                else
                    fail(i + 1 < s.size()
                             ? "bad escape \"\\" + toUtf8(s.substr(i + 1, 1)) +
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
        if (s.front() == u'@')
            s.remove_prefix(1);
        else
            name = quoted(s);
        s = trim(s);
        if (s.empty() || s.front() != u'=')
            fail("\"=\" expected after the value name");
        s = trim(s.substr(1));
        if (!m_current)
            fail(m_afterDeletion ? "a value after a key deletion, outside any key"
                                 : "a value before the first [key] section");

        if (s == u"-") {
            m_current->values.erase(fold(name));
            return;
        }
        std::optional<RegValue> value;
        if (!s.empty() && s.front() == u'"') {
            std::u16string text = quoted(s);
            if (!trim(s).empty())
                fail("unexpected text after the string: \"" + excerpt(trim(s)) + "\"");
            value = RegValue::string(std::move(text));
        } else if (startsWithFolded(s, u"dword:")) {
            const auto number = parseHex32(s.substr(6));
            if (!number)
                fail("a dword needs 1 to 8 hex digits, not \"" + excerpt(s.substr(6)) + "\"");
            value = RegValue::dword(*number);
        } else if (startsWithFolded(s, u"hex:")) {
            value = RegValue::binary(hexList(s.substr(4)), 3);
        } else if (startsWithFolded(s, u"hex(")) {
            const size_t close = s.find(u"):");
            const auto type = close == std::u16string_view::npos
                                  ? std::nullopt
                                  : parseHex32(s.substr(4, close - 4));
            if (!type)
                fail("bad value type in \"" + excerpt(s.substr(0, std::min<size_t>(s.size(), 16))) +
                     "\": hex(N): with 1 to 8 hex digits expected");
            value = typedFromBytes(*type, hexList(s.substr(close + 2)), m_format);
        } else {
            fail("unknown value data \"" + excerpt(s) + "\"");
        }
        attachComments(m_current->set(name, std::move(*value)).comments);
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
            s = m_lines[++m_index];
        }
    }

    const std::string& m_fileName;
    Node& m_root;
    FileFormat& m_format;
    std::vector<std::u16string> m_lines;
    size_t m_index = 0;
    Node* m_current = nullptr;
    bool m_afterDeletion = false;
    std::vector<std::u16string> m_comments; // not yet attached to a section or value
};

} // namespace

RegistryStore RegistryStore::parse(std::string_view fileBytes,
                                   const std::string& fileNameForErrors) {
    RegistryStore store;
    Parser(fileNameForErrors, *store.m_root, store.m_format).run(fileBytes);
    return store;
}

} // namespace KRSCommonDialog::registry
