/*
 * Turns text of unknown content into one-line diagnostics and supplies the tool's own wording in
 * two languages. Input runs through escape(), which decodes it sequence by sequence and rewrites
 * what can't be shown; quoted() and oneLine() wrap it with their own limits, and report() prints
 * the outcome. The wording lives in one table: message() returns an entry as it stands, while
 * say() fills in both languages and leaves the choice to chosen(), which reads the same language
 * flag. guarded() ties this to a command's exit code by sending its exceptions to standard
 * diagnostics.
 */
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
    // In order: C0 controls, DEL, C1 controls, the Arabic letter mark, the left-to-right and
    // right-to-left marks, the line and paragraph separators, then the bidirectional embeddings,
    // overrides and isolates.
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E ||
           c == 0x200F || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// Called only for what hidden() picks. The highest of those is U+2069, so four hex digits suffice
// and the buffer can't overflow.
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
    // The smallest code point that needs this many bytes. It exposes overlong forms: C0 AF decodes
    // to 0x2F, below 0x80, and is rejected.
    char32_t least = 0;
    if ((b & 0xE0) == 0xC0) {
        length = 2, c = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3, c = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4, c = b & 0x07, least = 0x10000;
    } else {
        // A continuation byte without a lead (0x80 to 0xBF), or 0xF8 and above, which starts
        // nothing in UTF-8.
        return {0, 0};
    }
    // Has to come before the loop, which reads up to byte i + length - 1.
    if (i + length > s.size())
        return {0, 0};
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return {0, 0};
        // Each continuation byte adds six bits: E2 80 AE gives 0x2, then 0x80, then 0x202E, which
        // hidden() recognises.
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // Surrogates and values above U+10FFFF fit the bit pattern but are no characters in UTF-8.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return {0, 0};
    return {c, length};
}

// Escapes `s` into `out`, at most `limit` characters of it; returns how many characters `s` has.
std::size_t escape(std::string& out, std::string_view s, std::size_t limit) {
    // A character here is one code point or one malformed byte, not one printed column: ESC counts
    // once although \x1b takes four.
    std::size_t characters = 0;
    for (std::size_t i = 0; i < s.size(); ++characters) {
        const auto [c, length] = decode(s, i);
        // Past the limit the loop goes on counting without writing, so callers learn the full
        // length and can tell whether anything was cut.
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
        // A malformed byte is stepped over alone, so decoding resumes at the very next byte and
        // the loop always advances: in E2 41 the first becomes \xe2 and the A survives.
        i += length == 0 ? 1 : length;
    }
    return characters;
}

} // namespace

std::string quoted(std::string_view utf8) {
    std::string out = "'";
    const std::size_t characters = escape(out, utf8, kQuotedLength);
    // Exactly 80 characters are shown whole; with 81 the first 80 are followed by the ellipsis and
    // "(81 characters)".
    if (characters <= kQuotedLength)
        return out + "'";
    return out + "…' (" + std::to_string(characters) + " characters)";
}

// Converting first makes both overloads count alike: a surrogate pair is one character, not two.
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
    // Parts already passed through quoted() come out of this second pass unchanged, since their
    // escapes are plain ASCII.
    err << "krsdlg: " << oneLine(message) << '\n' << std::flush;
    return 2;
}

namespace {

// Read at the moment of each message() or chosen() call, so a Bilingual built before the language
// was set still follows it.
bool g_english = false;

// German comes first here but second in Bilingual; say() swaps them.
struct Translation {
    Text text;
    const char* german;
    const char* english;
};

// Found by key, so the order of rows doesn't matter. Hints start with a space because they are
// appended to another message. Both languages of a row must use the same placeholder numbers, as
// they receive the same arguments.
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
     "die Plattform {1} (QT_QPA_PLATFORM) zeigt kein Fenster, also könnte niemand den Dialog "
     "beantworten; --screenshot DATEI.png zeichnet ihn in ein Bild",
     "the {1} platform (QT_QPA_PLATFORM) shows no window, so nobody could answer the dialog; "
     "pass --screenshot FILE.png to render it into a picture"},
    {Text::UnknownOption, "{1}: unbekannte Option {2}", "{1}: unknown option {2}"},
    {Text::DashHint, " (vor einen Text, der mit '-' beginnt, gehört --)",
     " (put -- before a text that starts with '-')"},
    {Text::TakesNoValue, "{1}: {2} nimmt keinen Wert", "{1}: {2} takes no value"},
    {Text::Needs, "{1}: {2} braucht {3}", "{1}: {2} needs {3}"},
    {Text::NeedsGot, "{1}: {2} braucht {3}, nicht {4}", "{1}: {2} needs {3}, got {4}"},
    {Text::MoreThanOneId, "{1}: mehr als eine String-ID angegeben",
     "{1}: more than one string ID given"},
    {Text::OnlyOne, "{1}: nur ein {2} wird genommen, {3} ist zu viel",
     "{1}: only one {2} is taken, got {3} too"},
    {Text::UnexpectedArgument, "{1}: unerwartetes Argument {2}", "{1}: unexpected argument {2}"},
    {Text::ItemsHint, " (die Items werden mit --items angegeben)",
     " (the items are given with --items)"},
    {Text::NoStringId, "{1}: keine String-ID angegeben (Aufruf: krsdlg string ID)",
     "{1}: no string ID given (usage: krsdlg string ID)"},
    {Text::NoSubject, "{1}: kein {2} angegeben", "{1}: no {2} given"},
    {Text::IdOutOfRange, "{1}: die ID {2} liegt außerhalb des 32-Bit-Bereichs",
     "{1}: the ID {2} is outside the 32-bit range"},
    {Text::IdNotNumber, "{1}: die ID {2} ist keine Zahl", "{1}: the ID {2} is not a number"},
    {Text::NotUtf8, "{1}: {2} ist kein gültiges UTF-8 (bei Byte {3}, von 0 gezählt)",
     "{1}: {2} is not valid UTF-8 (at byte offset {3})"},
    {Text::ProjectDatabaseName, "der Name der Projektdatenbank", "the project database name"},
    {Text::FontSize, "--font: die Größe {1} ist keine Punktgröße (eine Zahl über 0 bis 1638)",
     "--font: the size {1} is not a point size (a number above 0 and up to 1638)"},
    {Text::FontFace, "--font braucht einen Schriftnamen", "--font needs a face name"},
    {Text::AttachWithScreenshot,
     "{1}: --attach braucht eine Anzeige und geht nicht zusammen mit --screenshot",
     "{1}: --attach needs a display: it can't be combined with --screenshot"},
    {Text::MalformedMoment,
     "{1}: ungültiges Datum mit Uhrzeit {2} (erwartet: YYYY-MM-DD, YYYY-MM-DDThh:mm oder "
     "YYYY-MM-DDThh:mm:ss)",
     "{1}: malformed date and time {2} (expected YYYY-MM-DD, YYYY-MM-DDThh:mm or "
     "YYYY-MM-DDThh:mm:ss)"},
    {Text::NoCommand, "kein Befehl angegeben (siehe 'krsdlg --help')",
     "no command given (try 'krsdlg --help')"},
    {Text::TakesNoArguments, "{1} nimmt keine Argumente, nicht {2}",
     "{1} takes no arguments, got {2}"},
    {Text::OneCommandHint, " (krsdlg BEFEHL --help zeigt einen Befehl)",
     " (krsdlg COMMAND --help shows one command)"},
    {Text::UnknownCommand, "unbekannter Befehl {1} (siehe 'krsdlg --help')",
     "unknown command {1} (try 'krsdlg --help')"},
    {Text::UnknownSetting, "{1}: unbekannte Einstellung {2} (lang oder project)",
     "{1}: unknown setting {2} (lang or project)"},
    {Text::UnsetTakesNoOther, "{1}: --unset nimmt kein weiteres Argument, nicht {2}",
     "{1}: --unset takes no other argument, got {2}"},
    {Text::NeedsLang, "de oder en", "de or en"},
    {Text::NeedsWindowId, "eine X11-Fenster-ID (eine Zahl, dezimal oder 0x..., über 0)",
     "an X11 window id (a number, decimal or 0x..., above 0)"},
    {Text::Needs32Bit, "eine 32-Bit-Zahl", "a 32-bit number"},
    {Text::NeedsItemType, "integer, numeric, all oder eine 32-Bit-Zahl",
     "integer, numeric, all or a 32-bit number"},
    {Text::NeedsTextType, "text, group, prefix oder eine 32-Bit-Zahl",
     "text, group, prefix or a 32-bit number"},
    {Text::NeedsSeconds, "eine ganze Zahl von Sekunden von 1 bis {1}",
     "a whole number of seconds from 1 to {1}"},
    {Text::NeedsSettingName, "lang oder project", "lang or project"},
    {Text::NeedsNameKind, "{1}: braucht items, texts, groups oder prefixes, nicht {2}",
     "{1}: needs items, texts, groups or prefixes, got {2}"},
};

// A linear search; callers turn nullptr into empty text.
const Translation* find(Text text) {
    for (const Translation& t : kTexts)
        if (t.text == text)
            return &t;
    return nullptr;
}

// Works in a single pass over the pattern, so inserted arguments are not scanned again: a user's
// text containing "{2}" stays as typed.
std::string filled(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' &&
            pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            // "{2}" gives n = 1, the second argument; a number beyond the arguments given is
            // dropped from the output.
            const auto n = static_cast<std::size_t>(pattern[i + 1] - '1');
            if (n < args.size())
                out += *(args.begin() + n);
            // Together with the loop's own increment this skips all three characters of the
            // placeholder.
            i += 2;
            continue;
        }
        out += pattern[i];
    }
    return out;
}

} // namespace

void useEnglishMessages(bool english) {
    g_english = english;
}

// Placeholders are not filled here, so a text with {1} in it has to go through say().
std::string message(Text text) {
    const Translation* t = find(text);
    return t ? (g_english ? t->english : t->german) : "";
}

// The arguments are copied into both strings, so the views need to live only for the call.
Bilingual say(Text text, std::initializer_list<std::string_view> args) {
    const Translation* t = find(text);
    if (!t)
        return {};
    return {filled(t->english, args), filled(t->german, args)};
}

// Joins each language separately, which lets a hint such as DashHint be added before the language
// is known.
Bilingual operator+(const Bilingual& a, const Bilingual& b) {
    return {a.english + b.english, a.german + b.german};
}

// Returns a reference into its argument. With a temporary, as in chosen(say(...)), the result must
// be used or copied within the same full expression.
const std::string& chosen(const Bilingual& message) {
    return g_english ? message.english : message.german;
}

int guarded(const std::function<int()>& command, std::ostream& err, const FailureReport& how) {
    // The JSON object goes out and is flushed before the line on `err`. It carries the description
    // unescaped by oneLine() and uncut, and the code whether or not verbose is set.
    const auto failed = [&](const std::string& description, KRSCommonDialog::HRESULT hresult) {
        const std::string code = KRSCommonDialog::AutomationError::hex(hresult);
        if (how.json) {
            *how.json << jsonLine({{"error", jsonText(KRSCommonDialog::fromUtf8(description))},
                                   {"HRESULT", code}})
                      << how.end << std::flush;
        }
        return report(err, how.verbose ? description + " (" + code + ")" : description);
    };
    // std::bad_alloc derives from std::exception, so its handler must stand before the general one
    // or it would never be reached.
    try {
        return command();
    } catch (const KRSCommonDialog::AutomationError& e) {
        return failed(e.description(), e.hresult());
    } catch (const std::bad_alloc&) {
        // Written from constants: building a message could fail the same way.
        err << "krsdlg: out of memory (0x8007000E)\n" << std::flush;
        // The same code report() returns, without calling it, because oneLine() allocates.
        return 2;
    } catch (const std::exception& e) {
        // There is no HRESULT to give here, so nothing is written to how.json, even when it is
        // set.
        return report(err, e.what());
    }
}

} // namespace krsdlg
