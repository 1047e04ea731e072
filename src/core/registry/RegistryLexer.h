// Internal to the registry store: the one scanner of the .reg syntax. It cuts the text of a file
// into statements (the header, blank and comment lines, sections, values) and checks each as the
// registry editor's import reads it; the tree builder, the single-value reader and the writer
// that keeps untouched lines all walk a file through it.
//
// Accepted beyond the plain format: comment lines starting with ";" or "#" (also indented, also
// ending in "\"); a ";" comment after a value's data (string, dword, hex list, deletion); blanks
// after "dword:"; inside a hex list continued with "\", ";" comment lines, blank lines and a ";"
// comment after the "\"; a "\" on the file's last line; key paths ending in "\" (the trailing
// separators are dropped).
#pragma once

#include "core/automation/TextCodec.h"
#include "core/registry/RegistryText.h"
#include "core/registry/RegistryTree.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace KRSCommonDialog::registry {

struct Statement {
    enum class Kind { Blank, Comment, Header, Section, DeleteSection, Value, DeleteValue };
    enum class Data { String, Dword, Hex };
    Kind kind = Kind::Blank;
    size_t begin = 0; // the first unit of its first line
    size_t end = 0;   // after the line break of its last line
    size_t line = 0;  // the number of its first line
    // Section, DeleteSection: the decoded key path without trailing separators (valid until the
    // next statement is read).
    std::u16string_view path;
    // Value, DeleteValue: the name inside its quotes, escapes not yet undone, or the default.
    bool defaultName = false;
    size_t nameBegin = 0, nameEnd = 0;
    // Value: where the data starts (after "=" and blanks), and what it is.
    size_t dataBegin = 0;
    Data data = Data::String;
    size_t textBegin = 0, textEnd = 0; // String: inside the quotes
    uint32_t number = 0;               // Dword
    uint32_t hexType = 3;              // Hex: the N of hex(N), 3 for hex:
    bool dangling = false;             // Hex: the file ends while the list continues
};

template <typename Unit> class Lexer {
public:
    using View = std::basic_string_view<Unit>;

    Lexer(View text, FileFormat::Encoding encoding, const std::string& fileName)
        : m_text(text), m_encoding(encoding), m_fileName(fileName) {}

    View text() const { return m_text; }

    // Reads the next statement; false after the last. A malformed statement is a kSyntaxError
    // naming the file and the line. With `bytes`, a hex list's bytes are collected there.
    bool next(Statement& s, std::vector<uint8_t>* bytes = nullptr) {
        if (m_pos >= m_text.size())
            return false;
        s = Statement{};
        s.begin = m_pos;
        s.line = m_lineNumber;
        size_t contentEnd = 0;
        const size_t lineBegin = readLine(contentEnd);
        s.end = m_pos;
        size_t from = lineBegin, to = contentEnd;
        trim(from, to);
        if (s.line == 1) {
            header(s, from, to);
            return true;
        }
        if (from == to) {
            s.kind = Statement::Kind::Blank;
        } else if (at(from) == ';' || at(from) == '#') {
            s.kind = Statement::Kind::Comment;
        } else if (at(from) == '[') {
            section(s, from, to);
        } else if (at(from) == '"' || at(from) == '@') {
            value(s, from, to, bytes);
        } else {
            fail(s.line, "neither a [key] section nor a value: \"" + excerpt(from, to) + "\"");
        }
        return true;
    }

    // Positions the lexer at a statement read before, to read it again.
    void seek(const Statement& s) {
        m_pos = s.begin;
        m_lineNumber = s.line;
        m_inSection = true;
    }

    // The units of [from, to) as UTF-16, stray bytes escaped.
    void decode(size_t from, size_t to, std::u16string& out) const {
        out.clear();
        const View span = m_text.substr(from, to - from);
        if constexpr (sizeof(Unit) == 2) {
            out.assign(span.begin(), span.end());
        } else if (m_encoding == FileFormat::Encoding::Windows1252) {
            out = text::fromWindows1252(span);
        } else {
            appendUtf8Escaped(out, span);
        }
    }
    // A quoted name or string with its escapes undone.
    std::u16string unquote(size_t from, size_t to) const {
        std::u16string out;
        decode(from, to, out);
        size_t write = 0;
        for (size_t read = 0; read < out.size(); ++read) {
            if (out[read] == u'\\')
                ++read;
            out[write++] = out[read];
        }
        out.resize(write);
        return out;
    }
    // Whether the value's name or string holds a byte that is not UTF-8 (in a file read as
    // UTF-8); a comment after the data does not count, the other kinds of data are ASCII.
    bool holdsStrayByte(const Statement& s) const {
        if constexpr (sizeof(Unit) == 2) {
            return false;
        } else {
            if (m_encoding == FileFormat::Encoding::Windows1252)
                return false;
            const auto stray = [&](size_t from, size_t to) {
                return hasStrayByte(m_text.substr(from, to - from));
            };
            return (!s.defaultName && stray(s.nameBegin, s.nameEnd)) ||
                   (s.kind == Statement::Kind::Value && s.data == Statement::Data::String &&
                    stray(s.textBegin, s.textEnd));
        }
    }
    // Whether the value's name or string holds a UTF-16 surrogate that is not half of a pair
    // (in a UTF-16 file): text no character stands for, which no reader may quietly replace.
    bool holdsLoneSurrogate(const Statement& s) const {
        if constexpr (sizeof(Unit) == 1) {
            return false;
        } else {
            const auto lone = [&](size_t from, size_t to) {
                return text::hasUnpairedSurrogate(m_text.substr(from, to - from));
            };
            return (!s.defaultName && lone(s.nameBegin, s.nameEnd)) ||
                   (s.kind == Statement::Kind::Value && s.data == Statement::Data::String &&
                    lone(s.textBegin, s.textEnd));
        }
    }
    // The content of a one-line statement without its line break.
    size_t contentEnd(const Statement& s) const {
        size_t to = s.end;
        if (to > s.begin && at(to - 1) == '\n')
            --to;
        if (to > s.begin && at(to - 1) == '\r')
            --to;
        return to;
    }

    [[noreturn]] void fail(size_t lineNumber, const std::string& what) const {
        throw AutomationError(kSyntaxError,
                              m_fileName + ", line " + std::to_string(lineNumber) + ": " + what);
    }

private:
    char16_t at(size_t i) const {
        return static_cast<char16_t>(static_cast<std::make_unsigned_t<Unit>>(m_text[i]));
    }
    static bool isSpace(char16_t c) { return c == u' ' || c == u'\t'; }

    void trim(size_t& from, size_t& to) const {
        while (from < to && isSpace(at(from)))
            ++from;
        while (to > from && isSpace(at(to - 1)))
            --to;
    }

    // Reads the line at m_pos; returns its start, sets where its content ends (before "\r\n",
    // "\n" or a final "\r") and moves m_pos past its line break.
    size_t readLine(size_t& contentEnd) {
        const size_t begin = m_pos;
        size_t end;
        if constexpr (sizeof(Unit) == 1) {
            const void* found = std::memchr(m_text.data() + begin, '\n', m_text.size() - begin);
            end = found ? static_cast<size_t>(static_cast<const Unit*>(found) - m_text.data())
                        : m_text.size();
        } else {
            end = m_text.find(u'\n', begin);
            if (end == View::npos)
                end = m_text.size();
        }
        contentEnd = end;
        if (contentEnd > begin && at(contentEnd - 1) == '\r')
            --contentEnd;
        if (m_lineNumber == 1) // the first line break decides the file's line ends
            crlf = end == m_text.size() || (end > begin && at(end - 1) == '\r');
        m_pos = end < m_text.size() ? end + 1 : end;
        ++m_lineNumber;
        return begin;
    }

    std::string excerpt(size_t from, size_t to) const {
        constexpr size_t kMost = 40;
        std::u16string text;
        decode(from, std::min(to, from + kMost), text);
        return toUtf8(text) + (to - from > kMost ? "..." : "");
    }

    bool matchesFolded(size_t from, size_t to, std::u16string_view word) const {
        if (to - from < word.size())
            return false;
        for (size_t i = 0; i < word.size(); ++i)
            if (foldChar(at(from + i)) != foldChar(word[i]))
                return false;
        return true;
    }

    static int hexDigit(char16_t c) {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    }

    // Only blanks, or a ";" comment, from `from` to `to`.
    bool restIsComment(size_t from, size_t to) const {
        trim(from, to);
        return from == to || at(from) == ';';
    }

    void header(Statement& s, size_t from, size_t to) {
        s.kind = Statement::Kind::Header;
        const auto is = [&](std::u16string_view h) {
            if (to - from != h.size())
                return false;
            for (size_t i = 0; i < h.size(); ++i)
                if (at(from + i) != h[i])
                    return false;
            return true;
        };
        if (is(kHeader5))
            regedit4 = false;
        else if (is(kHeader4))
            regedit4 = true;
        else
            fail(1, from == to ? "the header \"Windows Registry Editor Version 5.00\" or "
                                 "\"REGEDIT4\" is missing"
                               : "unknown header \"" + excerpt(from, to) + "\"");
    }

    void section(Statement& s, size_t from, size_t to) {
        if (at(to - 1) != ']')
            fail(s.line, "the key section has no closing \"]\"");
        ++from;
        --to;
        const bool remove = from < to && at(from) == '-';
        if (remove)
            ++from;
        while (to > from && at(to - 1) == '\\')
            --to; // the import tool drops trailing separators
        decode(from, to, m_path);
        std::string why;
        if (!checkPath(m_path, &why))
            fail(s.line, why);
        s.path = m_path;
        s.kind = remove ? Statement::Kind::DeleteSection : Statement::Kind::Section;
        m_inSection = !remove;
        m_afterDeletion = remove;
    }

    // A quoted string starting at `from`; returns the index of its closing quote.
    size_t quoted(size_t line, size_t from, size_t to) const {
        size_t i = from + 1;
        for (; i < to && at(i) != '"'; ++i) {
            if (at(i) != '\\')
                continue;
            if (i + 1 < to && (at(i + 1) == '\\' || at(i + 1) == '"')) {
                ++i;
                continue;
            }
            fail(line, i + 1 < to ? "bad escape \"\\" + excerpt(i + 1, i + 2) +
                                        "\" (only \\\\ and \\\" are allowed)"
                                  : std::string("bad escape \"\\\" at the end of the line"));
        }
        if (i >= to)
            fail(line, "unterminated string");
        return i;
    }

    void value(Statement& s, size_t from, size_t to, std::vector<uint8_t>* bytes) {
        if (at(from) == '@') {
            s.defaultName = true;
            ++from;
        } else {
            const size_t close = quoted(s.line, from, to);
            s.nameBegin = from + 1;
            s.nameEnd = close;
            from = close + 1;
        }
        trim(from, to);
        if (from == to || at(from) != '=')
            fail(s.line, "\"=\" expected after the value name");
        ++from;
        trim(from, to);
        if (!m_inSection)
            fail(s.line, m_afterDeletion ? "a value after a key deletion, outside any key"
                                         : "a value before the first [key] section");
        s.dataBegin = from;
        if (from < to && at(from) == '-' && restIsComment(from + 1, to)) {
            s.kind = Statement::Kind::DeleteValue;
            return;
        }
        s.kind = Statement::Kind::Value;
        if (from < to && at(from) == '"') {
            const size_t close = quoted(s.line, from, to);
            if (!restIsComment(close + 1, to)) {
                size_t rest = close + 1, restEnd = to;
                trim(rest, restEnd);
                fail(s.line,
                     "unexpected text after the string: \"" + excerpt(rest, restEnd) + "\"");
            }
            s.data = Statement::Data::String;
            s.textBegin = from + 1;
            s.textEnd = close;
        } else if (matchesFolded(from, to, u"dword:")) {
            size_t digits = from + 6;
            while (digits < to && isSpace(at(digits)))
                ++digits;
            size_t end = digits;
            uint32_t number = 0;
            while (end < to && hexDigit(at(end)) >= 0) {
                number = (number << 4) | static_cast<uint32_t>(hexDigit(at(end)));
                ++end;
            }
            if (end == digits || end - digits > 8 || !restIsComment(end, to)) {
                size_t shown = from + 6, shownEnd = to;
                trim(shown, shownEnd);
                fail(s.line,
                     "a dword needs 1 to 8 hex digits, not \"" + excerpt(shown, shownEnd) + "\"");
            }
            s.data = Statement::Data::Dword;
            s.number = number;
        } else if (matchesFolded(from, to, u"hex:")) {
            s.data = Statement::Data::Hex;
            hexList(s, from + 4, to, bytes);
        } else if (matchesFolded(from, to, u"hex(")) {
            size_t close = from + 4;
            uint32_t type = 0;
            while (close < to && hexDigit(at(close)) >= 0 && close - from - 4 < 9) {
                type = (type << 4) | static_cast<uint32_t>(hexDigit(at(close)));
                ++close;
            }
            if (close == from + 4 || close - from - 4 > 8 || close + 1 >= to || at(close) != ')' ||
                at(close + 1) != ':')
                fail(s.line, "bad value type in \"" + excerpt(from, std::min(to, from + 16)) +
                                 "\": hex(N): with 1 to 8 hex digits expected");
            s.data = Statement::Data::Hex;
            s.hexType = type;
            hexList(s, close + 2, to, bytes);
        } else {
            fail(s.line, "unknown value data \"" + excerpt(from, to) + "\"");
        }
    }

    // Comma-separated hex bytes; a "\" after a "," (or alone after "hex:") at the end of a line
    // continues the list on the next line that is neither blank nor a ";" comment. As in the
    // import tool, a "#" line there is no comment, and a continued line holds bytes.
    void hexList(Statement& s, size_t from, size_t to, std::vector<uint8_t>* bytes) {
        size_t line = s.line;
        bool firstLine = true;
        while (true) {
            for (size_t i = from; i < to; ++i)
                if (at(i) == ';') {
                    to = i; // a comment after the list or after its "\"
                    break;
                }
            trim(from, to);
            const bool continues = from < to && at(to - 1) == '\\';
            if (continues) {
                --to;
                size_t last = to;
                while (last > from && isSpace(at(last - 1)))
                    --last;
                if (last == from && !firstLine)
                    fail(line, "a continued line of a hex list holds no bytes before its \"\\\"");
                if (last != from && at(last - 1) != ',')
                    fail(line, "the \"\\\" that continues a hex list must follow a \",\"");
            }
            size_t start = from;
            while (start <= to) {
                size_t end = start;
                while (end < to && at(end) != ',')
                    ++end;
                size_t token = start, tokenEnd = end;
                trim(token, tokenEnd);
                if (token == tokenEnd) {
                    // Only an empty list and a trailing comma (also the one before a "\").
                    if (end != to)
                        fail(line, "empty hex byte in the list");
                } else {
                    const size_t length = tokenEnd - token;
                    const int hi = length == 2 ? hexDigit(at(token)) : 0;
                    const int lo = hexDigit(at(tokenEnd - 1));
                    if (length > 2 || hi < 0 || lo < 0)
                        fail(line, "bad hex byte \"" + excerpt(token, tokenEnd) + "\"");
                    if (bytes)
                        bytes->push_back(static_cast<uint8_t>(hi * 16 + lo));
                }
                start = end + 1;
            }
            if (!continues)
                return;
            // The next line that holds bytes; the file may end first.
            while (true) {
                if (m_pos >= m_text.size()) {
                    s.dangling = true;
                    return;
                }
                line = m_lineNumber;
                size_t contentEnd = 0;
                from = readLine(contentEnd);
                to = contentEnd;
                s.end = m_pos;
                trim(from, to);
                if (from != to && at(from) == '#')
                    fail(line, "a \"#\" line inside a hex list continued with \"\\\" (only \";\" "
                               "comments may stand there)");
                if (from != to && at(from) != ';')
                    break;
            }
            firstLine = false;
        }
    }

    View m_text;
    FileFormat::Encoding m_encoding;
    const std::string& m_fileName;
    size_t m_pos = 0;
    size_t m_lineNumber = 1;
    bool m_inSection = false;
    bool m_afterDeletion = false;
    std::u16string m_path;

public:
    bool regedit4 = false; // set by the header
    bool crlf = true;      // set by the first line
};

} // namespace KRSCommonDialog::registry
