#include "Messages.h"

#include "Json.h"

#include <KRSCommonDialog/Automation.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <ostream>

namespace krsdlg {

namespace {

// Characters that would break the line or reorder what a terminal shows around them.
bool hidden(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E ||
           c == 0x200F || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

void appendEscape(std::string& out, char32_t c) {
    char buffer[16];
    switch (c) {
    case U'\0':
        out += "\\0";
        return;
    case U'\n':
        out += "\\n";
        return;
    case U'\r':
        out += "\\r";
        return;
    case U'\t':
        out += "\\t";
        return;
    default:
        break;
    }
    if (c < 0x80)
        std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned>(c));
    else
        std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
    out += buffer;
}

// Decodes one UTF-8 sequence at `i`: its code point and length, or length 0 when the byte at
// `i` does not start a well-formed sequence.
std::pair<char32_t, std::size_t> decode(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(i);
    if (b < 0x80)
        return {b, 1};
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if ((b & 0xE0) == 0xC0) {
        length = 2, c = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3, c = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4, c = b & 0x07, least = 0x10000;
    } else {
        return {0, 0};
    }
    if (i + length > s.size())
        return {0, 0};
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return {0, 0};
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return {0, 0};
    return {c, length};
}

// Escapes `s` into `out`, at most `limit` characters of it; returns how many characters `s` has.
std::size_t escape(std::string& out, std::string_view s, std::size_t limit) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < s.size(); ++characters) {
        const auto [c, length] = decode(s, i);
        if (characters < limit) {
            if (length == 0) {
                char buffer[16];
                std::snprintf(buffer, sizeof buffer, "\\x%02x",
                              static_cast<unsigned>(static_cast<unsigned char>(s[i])));
                out += buffer;
            } else if (hidden(c)) {
                appendEscape(out, c);
            } else {
                out.append(s.substr(i, length));
            }
        }
        i += length == 0 ? 1 : length;
    }
    return characters;
}

} // namespace

std::string quoted(std::string_view utf8) {
    std::string out = "'";
    const std::size_t characters = escape(out, utf8, kQuotedLength);
    if (characters <= kQuotedLength)
        return out + "'";
    return out + "…' (" + std::to_string(characters) + " characters)";
}

std::string quoted(std::u16string_view text) {
    return krsdlg::quoted(KRSCommonDialog::toUtf8(text));
}

std::string oneLine(std::string_view message) {
    std::string out;
    if (escape(out, message, kLineLength) > kLineLength)
        out += "…";
    return out;
}

int report(std::ostream& err, std::string_view message) {
    err << "krsdlg: " << oneLine(message) << '\n' << std::flush;
    return 2;
}

namespace {

bool g_english = false;

struct Translation {
    Text text;
    const char* german;
    const char* english;
};

constexpr Translation kTexts[] = {
    {Text::ConfigDefault, "Vorgabe", "default"},
    {Text::ConfigIn, "in", "in"},
    {Text::ConfigSampleProject, "das Beispielprojekt", "the sample project"},
    {Text::ConfigSettingsFile, "Einstellungsdatei", "settings file"},
    {Text::ConfigNone, "keine", "none"},
    {Text::ConfigWritesTo, "schreibt in", "writes to"},
    {Text::NoSuchProject, "keine Projektdatenbank:", "no project database:"},
    {Text::ResultNotWritten, "das Ergebnis kann nicht auf die Standardausgabe geschrieben werden",
     "the result can't be written to standard output"},
    {Text::NoWindowPlatform,
     "zeigt kein Fenster (QT_QPA_PLATFORM), also könnte niemand den Dialog beantworten; "
     "--screenshot DATEI.png zeichnet ihn in ein Bild",
     "shows no window (QT_QPA_PLATFORM), so nobody could answer the dialog; pass --screenshot "
     "FILE.png to render it into a picture"},
};

} // namespace

void useEnglishMessages(bool english) {
    g_english = english;
}

std::string message(Text text) {
    for (const Translation& t : kTexts)
        if (t.text == text)
            return g_english ? t.english : t.german;
    return "";
}

int guarded(const std::function<int()>& command, std::ostream& err, const FailureReport& how) {
    const auto failed = [&](const std::string& description, KRSCommonDialog::HRESULT hresult) {
        const std::string code = KRSCommonDialog::AutomationError::hex(hresult);
        if (how.json) {
            *how.json << jsonLine({{"error", jsonText(KRSCommonDialog::fromUtf8(description))},
                                   {"HRESULT", code}})
                      << how.end << std::flush;
        }
        return report(err, how.verbose ? description + " (" + code + ")" : description);
    };
    try {
        return command();
    } catch (const KRSCommonDialog::AutomationError& e) {
        return failed(e.description(), e.hresult());
    } catch (const std::bad_alloc&) {
        // Written from constants: building a message could fail the same way.
        err << "krsdlg: out of memory (0x8007000E)\n" << std::flush;
        return 2;
    } catch (const std::exception& e) {
        return report(err, e.what());
    }
}

} // namespace krsdlg
