// The .reg writer: a tree to the file text, in the format the store was read in where it can
// hold the tree.
#include "automation/TextCodec.h"
#include "registry/RegistryTree.h"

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

// Whether the file's text encoding can hold `s` as it is.
bool encodable(std::u16string_view s, Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf16Le:
        return true;
    case Encoding::Utf8:
    case Encoding::Utf8WithBom:
        return !text::hasUnpairedSurrogate(s);
    case Encoding::Windows1252:
        return text::toWindows1252(s).has_value();
    }
    return false;
}

// A comment is kept as well as the encoding allows: what it can't hold becomes U+FFFD or "?",
// which never makes the tree unwritable; carriage returns at its end go.
std::u16string writableComment(std::u16string_view comment, Encoding encoding) {
    while (!comment.empty() && comment.back() == u'\r')
        comment.remove_suffix(1); // it would merge with the line end
    std::u16string out(comment);
    if (encoding == Encoding::Windows1252) {
        for (auto& c : out)
            if (!text::toWindows1252(std::u16string_view(&c, 1)))
                c = u'?';
    } else if (encoding != Encoding::Utf16Le && text::hasUnpairedSurrogate(out)) {
        out = fromUtf8(toUtf8(out));
    }
    return out;
}

class Writer {
public:
    explicit Writer(const FileFormat& format)
        : m_format(format), m_newline(format.crlf ? u"\r\n" : u"\n") {}

    // The text, or nothing when the format can't hold the tree.
    std::optional<std::u16string> run(const Node& root) {
        m_out = m_format.regedit4 ? kHeader4 : kHeader5;
        m_out += m_newline;
        m_out += m_newline;
        if (!keys(root))
            return std::nullopt;
        comments(root.comments);
        return std::move(m_out);
    }

private:
    // Pre-order with an explicit stack; `m_path` grows and shrinks with it, so that each section
    // costs its own path only.
    bool keys(const Node& root) {
        struct Frame {
            std::vector<const Node::Child*> children;
            size_t next = 0;
            size_t pathLength = 0;
        };
        std::vector<Frame> stack;
        stack.push_back({Node::inOrder(root.children), 0, 0});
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
            if (!value(entry->name, entry->value))
                return false;
        }
        m_out += m_newline;
        return true;
    }

    void comments(const std::vector<std::u16string>& lines) {
        for (const auto& line : lines) {
            m_out += writableComment(line, m_format.encoding);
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
            if (text::hasUnpairedSurrogate(s))
                return false;
            bytes = toUtf8(s);
        }
        out.insert(out.end(), bytes.begin(), bytes.end());
        out.push_back(0);
        return true;
    }

    void hexList(std::u16string_view prefix, const std::vector<uint8_t>& bytes) {
        constexpr char16_t kDigits[] = u"0123456789abcdef";
        size_t column = prefix.size();
        m_out += prefix;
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

    bool value(const std::u16string& name, const RegValue& value) {
        std::u16string prefix = name.empty() ? std::u16string(u"@") : escaped(name);
        prefix += u'=';
        std::vector<uint8_t> payload;
        switch (value.kind) {
        case RegValue::Kind::String:
            // A line break or NUL can't stand in a quoted string, nor what the encoding lacks.
            if (!hasLineBreakOrNul(value.text) && encodable(value.text, m_format.encoding)) {
                m_out += prefix;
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
            m_out += prefix;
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

    const FileFormat& m_format;
    const std::u16string_view m_newline;
    std::u16string m_out;
    std::u16string m_path;
};

// The file bytes of `text`, or nothing when the encoding can't hold it or the bytes would read
// back in another encoding.
std::optional<std::string> encode(const std::u16string& text, Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf16Le: {
        std::string out = "\xFF\xFE";
        out.reserve(2 + 2 * text.size());
        text::appendUtf16Le(out, text);
        return out;
    }
    case Encoding::Utf8:
    case Encoding::Utf8WithBom:
        if (text::hasUnpairedSurrogate(text))
            return std::nullopt;
        return (encoding == Encoding::Utf8WithBom ? "\xEF\xBB\xBF" : "") + toUtf8(text);
    case Encoding::Windows1252: {
        auto out = text::toWindows1252(text);
        // Bytes that form UTF-8 (ASCII among them) would be read as UTF-8, and the strings of
        // REGEDIT4 hex lists with them; UTF-8 itself is written then.
        if (out && text::isValidUtf8(*out))
            return std::nullopt;
        return out;
    }
    }
    return std::nullopt;
}

} // namespace

std::string RegistryStore::serialize() const {
    return serialize(m_format);
}

std::string RegistryStore::serialize(const FileFormat& wanted, FileFormat* written) const {
    // The wanted format first, then the nearest formats that hold more, the last holds anything.
    std::vector<FileFormat> candidates{wanted};
    FileFormat next = wanted;
    if (next.encoding == Encoding::Windows1252) {
        next.encoding = Encoding::Utf8;
        candidates.push_back(next);
    }
    if (next.regedit4) {
        next.regedit4 = false;
        candidates.push_back(next);
    }
    next.encoding = Encoding::Utf16Le;
    candidates.push_back(next);

    for (const FileFormat& format : candidates) {
        const auto text = Writer(format).run(*m_root);
        if (!text)
            continue;
        if (auto bytes = encode(*text, format.encoding)) {
            if (written)
                *written = format;
            return std::move(*bytes);
        }
    }
    throw AutomationError(hr::E_UNEXPECTED, "The registry store can't be written in any format");
}

} // namespace KRSCommonDialog::registry
