/*
 * Turns the arguments of the command-line tool into a value that says what to do: run a command,
 * show help, show the version, or report a usage error in English and German. Two static tables
 * drive it, one of options and one of commands. A command's bit mask selects the options that are
 * registered with Qt's parser, read back, and listed in its help. Control goes from the first
 * argument to the command's row, then through Qt's parser, the positional arguments and the
 * options one after another; the first problem ends the parse. Nothing is printed here, since the
 * caller receives the texts.
 */
#include "CommandLine.h"

#include "Messages.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/SelectionTypes.h>

#include <QByteArrayView>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <charconv>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <type_traits>
#include <utility>

namespace krsdlg {

namespace {

using KRSCommonDialog::fromUtf8;

// One bit for each meaning, not for each spelling: "type", "params", "json", "null" and "project"
// each stand for two or more bits, because their help or their effect differs by command. A
// command's mask should therefore hold one bit at most for a given spelling, as Qt's parser
// refuses to register a name twice. The unsigned underlying type leaves room for bit 31.
enum Option : unsigned {
    kJson = 1u << 0,
    kScreenshot = 1u << 1,
    kParams = 1u << 2,
    kLcid = 1u << 3,
    kFont = 1u << 4,
    kItemType = 1u << 5,
    kTextType = 1u << 6,
    kItems = 1u << 7,
    kNow = 1u << 8,
    kAt = 1u << 9,
    kLang = 1u << 10,
    kTitle = 1u << 11,
    kAttach = 1u << 12,
    kNull = 1u << 13,
    kParamCount = 1u << 14,
    kProject = 1u << 15,
    kNoProject = 1u << 16,
    kNulTexts = 1u << 17,
    kCheckJson = 1u << 18,

    // Counted from the top, so that options added from below meet them last.
    kTimeout = 1u << 31,
    kSeparator = 1u << 30,
    kDialogProject = 1u << 29,
    kUnset = 1u << 28,
    kVerbose = 1u << 27,
    kConfigJson = 1u << 26,
    // These three go on from bit 18 below, which leaves bits 22 to 25 free between the two groups.
    kColumnUnit = 1u << 19,
    kEncoding = 1u << 20,
    kFailOn = 1u << 21,
};
// What every dialog command takes.
constexpr unsigned kDialog = kJson | kScreenshot | kLang | kTitle | kAttach | kNull | kTimeout;

// One row serves registration, error messages and help together. A null valueName makes the option
// a flag, and parseFailure relies on that to tell a value too many from a value that is missing.
struct OptionInfo {
    Option option;
    const char* name;
    const char* valueName; // nullptr for a flag
    const char* shortName; // "0" for -0, else nullptr
    const char* needs;     // "--NAME needs ..." when the value is missing
    const char* help;
};

// The order of the rows is the order in the help. parseCommand and parseCheckOptions read the
// options by their spelling, so a name changed here must be changed in those calls too.
constexpr OptionInfo kOptions[] = {
    {kJson, "json", nullptr, nullptr, nullptr,
     "print every by-reference argument and the result as one JSON object"},
    {kScreenshot, "screenshot", "FILE.png", nullptr, "a file name",
     "write a picture of the dialog once painted, close it as Cancel and exit 0; works without "
     "a display"},
    {kParams, "params", "NAMES", nullptr, "the parameter names, separated by \";\"",
     "the parameter item names, separated by \";\""},
    {kLcid, "lcid", "N", nullptr, "a locale id (a 32-bit number)",
     "the locale id of the text (default: the dialog language)"},
    {kFont, "font", "FACE[,POINTS]", nullptr, "a face name, optionally followed by \",POINTS\"",
     "the font of the text and its preview (default: Sans Serif, 8 points)"},
    {kItemType, "type", "TYPE", nullptr, "integer, numeric, all or a 32-bit number",
     "integer (16), numeric (32), all (256, the default) or any 32-bit number"},
    {kTextType, "type", "TYPE", nullptr, "text, group, prefix or a 32-bit number",
     "text (256, the default), group (16), prefix (64) or any 32-bit number"},
    {kItems, "items", "NAMES", nullptr, "the item names, separated by \";\"",
     "the items chosen at the start, separated by \";\""},
    {kNow, "now", "ISO-8601", nullptr, "an ISO 8601 date and time",
     "the moment to render (YYYY-MM-DD, YYYY-MM-DDThh:mm or YYYY-MM-DDThh:mm:ss; default: now)"},
    {kAt, "at", "ISO-8601", nullptr, "an ISO 8601 date and time",
     "the moment to render (YYYY-MM-DD, YYYY-MM-DDThh:mm or YYYY-MM-DDThh:mm:ss; default: now)"},
    {kLang, "lang", "de|en", nullptr, "de or en",
     "the dialog language of this call, over the language setting"},
    {kTitle, "title", "TEXT", nullptr, "a window title", "the window title of the dialog"},
    {kAttach, "attach", "WINID", nullptr, "an X11 window id",
     "an X11 window id (decimal or 0x...): the dialog is transient for that window and opens "
     "centred over it"},
    {kNull, "null", nullptr, "0", nullptr,
     "end every printed text with a NUL byte instead of a line break, so that texts holding line "
     "breaks can be read back exactly"},
    {kParamCount, "params", "N", nullptr, "a parameter count",
     "the number of parameters of every text (default: item numbers are not counted)"},
    {kProject, "project", "DB", nullptr, "a project database file",
     "check index text and group names against this project database, an SQLite file or a "
     "postgresql:// URI (default: the configured one)"},
    {kNoProject, "no-project", nullptr, nullptr, nullptr,
     "check no names against a project database"},
    {kNulTexts, "null", nullptr, "0", nullptr,
     "the texts are separated by NUL bytes and may hold line breaks"},
    {kCheckJson, "json", nullptr, nullptr, nullptr,
     "print the findings as one JSON array (with the column in every unit)"},
    {kColumnUnit, "column-unit", "UNIT", nullptr, "display, byte, char or utf16",
     "what COLUMN counts: display (the default: screen columns, a wide character 2, a tab to the "
     "next multiple of 8), byte (UTF-8 bytes), char (characters) or utf16 (UTF-16 units)"},
    {kEncoding, "encoding", "ENCODING", nullptr, "utf-8, utf-16 or windows-1252",
     "the encoding of files without a byte order mark: utf-8 (the default), utf-16 "
     "(little-endian) or windows-1252"},
    {kFailOn, "fail-on", "LEVEL", nullptr, "error, warning or never",
     "which findings make the exit code 1: warning (the default: any finding), error, or never"},
    {kTimeout, "timeout", "SECONDS", nullptr, "a number of seconds",
     "close the dialog as Cancel after SECONDS seconds and exit 5"},
    {kSeparator, "separator", "STRING", nullptr, "a separator",
     "print the chosen names on one line, separated by STRING (default: one a line)"},
    {kDialogProject, "project", "DB", nullptr, "a project database file",
     "read the project's items and index texts from this database, over the setting"},
    {kUnset, "unset", "KEY", nullptr, "lang or project",
     "remove the setting lang or project from the user's settings file"},
    {kConfigJson, "json", nullptr, nullptr, nullptr,
     "print the settings as one JSON object (after a change too)"},
    {kVerbose, "verbose", nullptr, nullptr, nullptr,
     "give the error code (HRESULT) of a failure with its message"},
};

// The positional limits are checked before anything is read from the arguments, so code for a
// single command may index up to minPositional without a check of its own.
struct CommandInfo {
    Command command;
    const char* name;
    const char* usage;
    const char* does;
    unsigned options;
    int minPositional;
    int maxPositional;
    const char* subject; // TEXT, PATTERN, NAME, ID
};

// The dialog commands come first, expanded from the .inc file by a macro that turns each entry
// into a row with its trailing comma. Their fields must keep the order of CommandInfo, because the
// rows are plain aggregate initialisers. INT_MAX as the upper limit means any number of files.
constexpr CommandInfo kCommands[] = {
#define KRS_DIALOG_COMMAND(id, name, usage, does, options, least, most, subject)                   \
    {Command::id, name, usage, does, options, least, most, subject},
#include "DialogCommands.inc"
#undef KRS_DIALOG_COMMAND
    {Command::Preview, "preview", "preview TEXT [--now ISO-8601]",
     "prints the preview of an index text", kNow | kLang | kNull, 1, 1, "TEXT"},
    {Command::FormatDateTime, "format-datetime", "format-datetime PATTERN [--at ISO-8601]",
     "prints the date/time renderer's output", kAt | kLang | kNull, 1, 1, "PATTERN"},
    {Command::FormatPreview, "format-preview", "format-preview PATTERN [--now ISO-8601]",
     "prints the date/time editor's preview of a pattern", kNow | kLang | kNull, 1, 1, "PATTERN"},
    {Command::String, "string", "string ID",
     "prints one text of the string table in the configured language", kLang | kNull, 1, 1,
     "string ID"},
    {Command::Typelib, "typelib", "typelib", "prints the type library", 0, 0, 0, nullptr},
    {Command::Register, "register", "register", "registers the server in the registry store", 0, 0,
     0, nullptr},
    {Command::Unregister, "unregister", "unregister", "removes the server from the registry store",
     0, 0, 0, nullptr},
    {Command::Check, "check",
     "check [FILE...] [--params N] [--project DB|--no-project] [-0] [--json] [--lang de|en] "
     "[--column-unit UNIT] [--encoding ENCODING] [--fail-on LEVEL]",
     "checks index texts, one a line (standard input without FILE), and prints each finding as "
     "FILE:LINE:COLUMN: error|warning: CODE: message; exit 0 without findings, 1 with findings "
     "(see --fail-on), 2 once all are checked if a file could not be read or held a text not "
     "valid in its encoding",
     kParamCount | kProject | kNoProject | kNulTexts | kCheckJson | kLang | kColumnUnit |
         kEncoding | kFailOn,
     0, INT_MAX, "FILE"},
    {Command::Config, "config",
     "config [lang [de|en] | project [DB] | --unset lang|project] [--json]",
     "without arguments prints the dialog language and the project database and where each "
     "comes from; with a setting prints its value, with a value stores it in the user's "
     "settings file",
     kUnset | kConfigJson | kLang, 0, 2, "setting"},
    {Command::CompleteNames, "complete-names",
     "complete-names items|texts|groups|prefixes [START] [--project DB]",
     "prints the names of the project database that start with START, one a line", kDialogProject,
     1, 2, "START"},
};

const CommandInfo& infoOf(Command command) {
    for (const CommandInfo& info : kCommands)
        if (info.command == command)
            return info;
    // Reached only for a command without a row; a new Command value needs its row in the table, or
    // it would go by the first row's name.
    return kCommands[0];
}

// Arguments reach Qt's parser as Latin-1, one character per byte, so that every byte comes back
// exactly as given (a file name need not be UTF-8); only option names, which are ASCII, are
// looked at.
QString bytesToQt(std::string_view bytes) {
    // Byte 0xE4 becomes U+00E4 and qtToBytes turns it back into 0xE4. A UTF-8 "ü" (C3 BC) is thus
    // two characters while Qt holds it, so nothing may treat such a string as readable text before
    // it is converted back.
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
std::string qtToBytes(const QString& text) {
    // The inverse of bytesToQt, exact for characters up to U+00FF. Text that came from elsewhere
    // with higher characters would not survive it.
    return text.toLatin1().toStdString();
}

// A message the tool has in English only (as Qt's parser gives it) is shown as it is.
CommandLine error(std::string message) {
    CommandLine line;
    line.kind = CommandLine::Kind::Error;
    // The copy has to come before the move in the next statement, which leaves `message` without
    // its text.
    line.german = message;
    line.text = std::move(message);
    return line;
}

// For messages that exist in both languages; which one is shown is left to the caller, as the
// --lang option may itself be what went wrong.
CommandLine error(Bilingual message) {
    CommandLine line;
    line.kind = CommandLine::Kind::Error;
    line.text = std::move(message.english);
    line.german = std::move(message.german);
    return line;
}

// "--NAME needs ..." in German, by option; an option missing here keeps its English text.
struct GermanNeeds {
    Option option;
    const char* needs;
};
constexpr GermanNeeds kGermanNeeds[] = {
    {kScreenshot, "einen Dateinamen"},
    {kParams, "die Parameternamen, getrennt durch \";\""},
    {kLcid, "eine Gebietsschema-ID (eine 32-Bit-Zahl)"},
    {kFont, "einen Schriftnamen, wahlweise gefolgt von \",PUNKTE\""},
    {kItemType, "integer, numeric, all oder eine 32-Bit-Zahl"},
    {kTextType, "text, group, prefix oder eine 32-Bit-Zahl"},
    {kItems, "die Item-Namen, getrennt durch \";\""},
    {kNow, "ein Datum mit Uhrzeit nach ISO 8601"},
    {kAt, "ein Datum mit Uhrzeit nach ISO 8601"},
    {kLang, "de oder en"},
    {kTitle, "einen Fenstertitel"},
    {kAttach, "eine X11-Fenster-ID"},
    {kParamCount, "eine Parameteranzahl"},
    {kProject, "eine Projektdatenbankdatei"},
    {kTimeout, "eine Anzahl Sekunden"},
    {kSeparator, "ein Trennzeichen"},
    {kDialogProject, "eine Projektdatenbankdatei"},
    {kUnset, "lang oder project"},
};

// "{command}: --NAME needs ..." of an option.
Bilingual needs(std::string_view command, const OptionInfo& o) {
    // Both languages first get the English phrase. If the option has a row in kGermanNeeds, the
    // German half is built again with that phrase, so "--lang" ends in "de oder en" there and in
    // "de or en" in English.
    Bilingual said = say(Text::Needs, {command, std::string("--") + o.name, o.needs});
    for (const GermanNeeds& g : kGermanNeeds)
        if (g.option == o.option)
            said.german = say(Text::Needs, {command, std::string("--") + o.name, g.needs}).german;
    return said;
}

const OptionInfo& optionInfo(Option option) {
    for (const OptionInfo& o : kOptions)
        if (o.option == option)
            return o;
    // Only reached for an option without a row. The callers pass constants that have one.
    return kOptions[0];
}

// "{command}: --NAME needs WHAT, got 'VALUE'".
Bilingual needsGot(std::string_view command, std::string_view option, Bilingual what,
                   std::string_view value) {
    // The phrase for what is needed differs by language, while say() takes one set of arguments
    // for both. It is therefore called twice, and from each result only the half that matches its
    // phrase is kept.
    return {say(Text::NeedsGot, {command, option, what.english, quoted(value)}).english,
            say(Text::NeedsGot, {command, option, what.german, quoted(value)}).german};
}

// A 32-bit value: decimal (signed) or hexadecimal "0x..." up to 0xFFFFFFFF (its bit pattern).
std::optional<int32_t> parseInt32(std::string_view text) {
    // from_chars does not accept the "0x" prefix, so it is skipped by hand. A bare "0x" fails the
    // length test and falls through to the decimal branch, which stops at the "x" and refuses it.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        uint32_t value = 0;
        const auto [end, ec] =
            std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
        // from_chars stops at the first character that is no digit and still reports success, so
        // the end has to be compared as well: "0x12g" would otherwise pass as 18.
        if (ec != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        // The bit pattern is kept, so "0xFFFFFFFF" gives -1 and "0x409" gives 1033. Callers that
        // want only positive numbers must test the sign after this.
        return static_cast<int32_t>(value);
    }
    // The decimal form takes a minus sign but no plus sign and no spaces. Empty text is an error,
    // and so is 2147483648, one above the largest value.
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Qt compares bytes as Latin-1, which for the ASCII names below is the ASCII case rule: no other
// byte folds into ASCII.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return QByteArrayView(a.data(), static_cast<qsizetype>(a.size()))
               .compare(QByteArrayView(b.data(), static_cast<qsizetype>(b.size())),
                        Qt::CaseInsensitive) == 0;
}

// The offset of the first byte that does not belong to a well-formed UTF-8 sequence (no overlong
// forms, no surrogates, nothing above U+10FFFF), or nothing when all of `text` is UTF-8.
std::optional<std::size_t> invalidUtf8At(std::string_view text) {
    // Goes from one sequence to the next; `i` stands on a lead byte at each turn. A broken
    // sequence is reported at its lead byte, not at the byte that broke it: in "M", 0xE4, "rz" the
    // lead 0xE4 announces three bytes, "r" is no continuation byte, and the result is 1.
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
        const unsigned char lead = byte(i);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF; // the range of the second byte
        // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII
        // characters.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // After 0xE0 a second byte below 0xA0 would be an overlong form. After 0xED one above
            // 0x9F would be a surrogate: ED A0 80 would stand for U+D800.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // F0 90 80 80 is U+10000, the first character that needs four bytes, and F4 8F BF BF
            // is U+10FFFF, the last one there is. The narrowed range of the second byte cuts off
            // what lies outside.
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            // A continuation byte without a lead, 0xC0, 0xC1, or anything from 0xF5 up.
            return i;
        }
        for (std::size_t k = 1; k < length; ++k) {
            // The text ends inside a sequence. The test has to come before the byte is read.
            if (i + k >= text.size())
                return i;
            const unsigned char c = byte(i + k);
            // Only the second byte has a range that depends on the lead; the later ones may be
            // anything from 0x80 to 0xBF.
            if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF))
                return i;
        }
        i += length;
    }
    return std::nullopt;
}

// `offset` counts bytes from 0, as invalidUtf8At returns it.
Bilingual notUtf8(std::string_view command, std::string_view argument, std::size_t offset) {
    return say(Text::NotUtf8, {command, argument, std::to_string(offset)});
}

struct TypeName {
    const char* name;
    int32_t value;
};
// The numbers come from the library's enumerations, so the names stay in step with them.
constexpr TypeName kItemTypes[] = {
    {"integer", static_cast<int32_t>(KRSCommonDialog::EItemType::itInteger)},
    {"numeric", static_cast<int32_t>(KRSCommonDialog::EItemType::itNumeric)},
    {"all", static_cast<int32_t>(KRSCommonDialog::EItemType::itAll)},
};
constexpr TypeName kTextTypes[] = {
    {"text", static_cast<int32_t>(KRSCommonDialog::EIndexTextType::ittText)},
    {"group", static_cast<int32_t>(KRSCommonDialog::EIndexTextType::ittGroup)},
    {"prefix", static_cast<int32_t>(KRSCommonDialog::EIndexTextType::ittPrefix)},
};

// Names are tried first, in any case, then numbers. Any 32-bit number is let through, also one
// without a name, as the help promises. N is deduced from the table, so a row can be added without
// touching this.
template <std::size_t N>
std::optional<int32_t> parseType(std::string_view text, const TypeName (&names)[N]) {
    for (const TypeName& t : names)
        if (equalsIgnoringCase(text, t.name))
            return t.value;
    return parseInt32(text);
}

// FACE[,POINTS]: the last comma separates the size when what follows it is a size.
std::optional<FontChoice> parseFont(std::string_view text, Bilingual& problem) {
    // A comma anywhere makes the part after the last one the size, and that part must then be
    // valid: "Sans,12" is Sans at 12 points, "A,B,9.5" is the face "A,B" at 9.5, and "Sans,x" is
    // refused. Without a comma the points keep the default of FontChoice. On failure `problem`
    // holds the reason, without the command's name.
    FontChoice font;
    std::string_view face = text;
    if (const auto comma = text.rfind(','); comma != std::string_view::npos) {
        const std::string_view size = text.substr(comma + 1);
        double points = 0;
        const auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), points);
        // from_chars also reads "nan" and "inf". NaN would pass both comparisons that follow,
        // since each is false for it, so isfinite has to be asked as well.
        if (ec != std::errc() || end != size.data() + size.size() || !std::isfinite(points) ||
            points <= 0 || points > 1638) {
            problem = say(Text::FontSize, {quoted(size)});
            return std::nullopt;
        }
        font.points = points;
        face = text.substr(0, comma);
    }
    if (face.empty()) {
        problem = say(Text::FontFace);
        return std::nullopt;
    }
    // The caller has already checked the whole option value as UTF-8, and cutting it at an ASCII
    // comma can't split a character.
    font.face = fromUtf8(face);
    return font;
}

// The argument that Qt's parser rejected as the unknown option `name`, as the user typed it.
std::string typedOption(std::span<const std::string> arguments, const QString& name) {
    // Qt reports only the bare name, without its dashes and value. The arguments are therefore
    // searched again and compared in the same bare form: "-foo=3" is cut down to "foo", and on a
    // match the argument is returned whole.
    const std::string wanted = qtToBytes(name);
    for (const std::string& a : arguments) {
        // What follows "--" is positional and can't be the option that was refused.
        if (a == "--")
            break;
        std::string_view n = a;
        while (n.starts_with('-'))
            n.remove_prefix(1);
        n = n.substr(0, n.find('='));
        // The dash is required, so that a positional argument that happens to equal the name is
        // not taken for the option.
        if (a.starts_with('-') && n == wanted)
            return a;
    }
    return "--" + wanted;
}

// Turns a failure of Qt's parser into the tool's own one-line message.
Bilingual parseFailure(const QCommandLineParser& parser, std::span<const std::string> arguments,
                       const CommandInfo& info) {
    // The cases go from the exact to the general: an unknown option, a flag with a value, an
    // option without its value, and at last Qt's own words. The first three are found again from
    // the arguments, because Qt's error text is not in the tool's form and not in both languages.
    const std::string prefix = std::string(info.name) + ": ";
    if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty()) {
        const std::string typed = typedOption(arguments, unknown.front());
        Bilingual message = say(Text::UnknownOption, {info.name, quoted(typed)});
        // With a single dash the user may have meant a text that starts with "-", which has to
        // follow "--"; hence the added hint.
        if (!typed.starts_with("--"))
            message = message + say(Text::DashHint);
        return message;
    }
    for (const OptionInfo& o : kOptions) {
        if (!((info.options | kVerbose) & o.option))
            continue;
        const std::string flag = std::string("--") + o.name;
        for (const std::string& a : arguments) {
            if (a == "--")
                break;
            if (!o.valueName && a.starts_with(flag + "="))
                return say(Text::TakesNoValue, {info.name, flag});
        }
        // Qt takes the next argument as the value whatever it looks like, so "--lang --json" reads
        // "--json" as the language. A value can thus be missing only when the option is the very
        // last argument.
        if (o.valueName && !arguments.empty() &&
            (arguments.back() == flag || arguments.back() == "-" + std::string(o.name)))
            return needs(info.name, o);
    }
    const std::string qt = prefix + oneLine(qtToBytes(parser.errorText()));
    return {qt, qt};
}

// Declared early because parseCommand needs it for --help. The definition stands in the unnamed
// namespace that is opened again further down, which is the same one.
std::string commandHelp(const CommandInfo& c, unsigned options);

// --params N, --project DB, --no-project and -0 of check; false after putting a usage error into
// `line`.
template <typename Value>
bool parseCheckOptions(Invocation& run, const Value& value, const QCommandLineParser& parser,
                       const std::string& prefix, CommandLine& line) {
    // `value` is parseCommand's lambda, passed as a template argument. A count left out leaves
    // parameterCount unset, which differs from 0.
    if (const auto text = value("params")) {
        const std::optional<int32_t> n = parseInt32(*text);
        // The sign test also catches large hexadecimal numbers: "0xFFFFFFFF" arrives as -1, while
        // "0x10" is accepted as 16.
        if (!n || *n < 0) {
            line = error(prefix + "--params needs a parameter count (0 to 2147483647), got " +
                         quoted(*text));
            return false;
        }
        run.parameterCount = n;
    }
    run.project = value("project");
    if (run.project && run.project->empty()) {
        line = error(prefix + "--project needs a project database file");
        return false;
    }
    run.noProject = parser.isSet(QStringLiteral("no-project"));
    if (run.project && run.noProject) {
        line = error(prefix + "--project and --no-project exclude each other");
        return false;
    }
    // Spelled -0 or --null like the output option of other commands, but here it describes the
    // input. It has a field of its own, and run.null stays false for check because the command's
    // mask lacks kNull.
    run.nulSeparated = parser.isSet(QStringLiteral("null"));
    // One of the names, ignoring case; false after putting the usage error into `line`.
    const auto choose = [&](const char* option, const char* needs, auto& into,
                            std::initializer_list<std::pair<const char*, int>> names) {
        const auto text = value(option);
        // An option not given is no error; `into` keeps the default it has in Invocation.
        if (!text)
            return true;
        for (const auto& [name, n] : names)
            if (equalsIgnoringCase(*text, name)) {
                // `into` is a reference, so its type has to be stripped before it can be the
                // target of the cast. The values travel as int so that one list type serves three
                // different enumerations.
                into = static_cast<std::remove_reference_t<decltype(into)>>(n);
                return true;
            }
        line = error(prefix + "--" + option + " needs " + needs + ", got " + quoted(*text));
        return false;
    };
    // The && chain stops at the first bad option, so `line` keeps that message and a later one
    // can't replace it.
    return choose("column-unit", "display, byte, char or utf16", run.columnUnit,
                  {{"display", int(ColumnUnit::Display)},
                   {"byte", int(ColumnUnit::Byte)},
                   {"char", int(ColumnUnit::Char)},
                   {"utf16", int(ColumnUnit::Utf16)}}) &&
           choose("encoding", "utf-8, utf-16 or windows-1252", run.encoding,
                  {{"utf-8", int(TextEncoding::Utf8)},
                   {"utf8", int(TextEncoding::Utf8)},
                   {"utf-16", int(TextEncoding::Utf16)},
                   {"utf16", int(TextEncoding::Utf16)},
                   {"windows-1252", int(TextEncoding::Windows1252)},
                   {"cp1252", int(TextEncoding::Windows1252)}}) &&
           choose("fail-on", "error, warning or never", run.failOn,
                  {{"warning", int(FailOn::Warning)},
                   {"error", int(FailOn::Error)},
                   {"never", int(FailOn::Never)}});
}

// config's arguments; false after putting a usage error into `line`.
bool parseConfig(Invocation& run, const QStringList& positional, std::optional<std::string> unset,
                 CommandLine& line) {
    constexpr std::string_view command = "config";
    // Setting names must match exactly, unlike the values de and en, which are compared without
    // regard to case.
    const auto isSetting = [](const std::string& name) {
        return name == "lang" || name == "project";
    };
    // --unset carries the setting's name as its own value, so a positional argument beside it
    // would name a second setting and is refused.
    if (unset) {
        if (!positional.isEmpty()) {
            line = error(say(Text::UnsetTakesNoOther, {command, quoted(qtToBytes(positional[0]))}));
            return false;
        }
        if (!isSetting(*unset)) {
            line = error(needsGot(command, "--unset", say(Text::NeedsSettingName), *unset));
            return false;
        }
        run.unset = true;
        run.setting = unset;
        return true;
    }
    // The number of arguments picks the action: none leaves `setting` empty, one names the setting
    // to print, and two also fill `settingValue` with what is to be stored.
    if (positional.isEmpty())
        return true;
    run.setting = qtToBytes(positional[0]);
    if (!isSetting(*run.setting)) {
        line = error(say(Text::UnknownSetting, {command, quoted(*run.setting)}));
        return false;
    }
    if (positional.size() < 2)
        return true;
    run.settingValue = qtToBytes(positional[1]);
    if (*run.setting == "lang") {
        // Stored in lower case however it was typed: "DE" becomes "de", so readers of the setting
        // need not fold case.
        if (equalsIgnoringCase(*run.settingValue, "de"))
            run.settingValue = "de";
        else if (equalsIgnoringCase(*run.settingValue, "en"))
            run.settingValue = "en";
        else {
            line = error(needsGot(command, "lang", say(Text::NeedsLang), *run.settingValue));
            return false;
        }
    } else if (run.settingValue->empty()) {
        // Not built with needs(), which would put "--" before the name: here project is a
        // positional word. That is why the German phrase is spelled out once more.
        line = error(Bilingual{
            say(Text::Needs, {command, "project", optionInfo(kDialogProject).needs}).english,
            say(Text::Needs, {command, "project", "eine Projektdatenbankdatei"}).german});
        return false;
    } else if (const auto bad = invalidUtf8At(*run.settingValue)) {
        // The registry file holds text.
        const Bilingual what = say(Text::ProjectDatabaseName);
        // Built twice, because the name of the argument is itself translated.
        line = error(Bilingual{notUtf8(command, what.english, *bad).english,
                               notUtf8(command, what.german, *bad).german});
        return false;
    }
    return true;
}

// Any return before the end is an error or the help. `arguments` starts after the command's name.
// The checks run in a fixed order, and some later ones rely on earlier ones, as noted at those
// places.
CommandLine parseCommand(const CommandInfo& info, std::span<const std::string> arguments) {
    const std::string prefix = std::string(info.name) + ": ";
    // --verbose belongs to every command and is added here, so no row of the table lists it.
    const unsigned options = info.options | kVerbose;
    QCommandLineParser parser;
    // "-json" is "--json"; a single dash never bundles letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringLiteral("help"));
    parser.addOption(help);
    // Only the options in the mask are registered. One that belongs to another command is thus
    // reported as unknown, and spellings shared by several rows don't collide.
    for (const OptionInfo& o : kOptions) {
        if (!(options & o.option))
            continue;
        QStringList names{QString::fromLatin1(o.name)};
        if (o.shortName)
            names << QString::fromLatin1(o.shortName);
        if (o.valueName)
            parser.addOption(
                QCommandLineOption(names, QString(), QString::fromLatin1(o.valueName)));
        else
            parser.addOption(QCommandLineOption(names));
    }
    // Qt skips the first entry as the program's name, so one has to be put there or the first real
    // argument would be lost.
    QStringList qtArguments{QStringLiteral("krsdlg")};
    for (const std::string& a : arguments)
        qtArguments << bytesToQt(a);
    // parse() only reports a failure, where process() would print its own message and end the
    // program.
    if (!parser.parse(qtArguments))
        return error(parseFailure(parser, arguments, info));
    // Asked before the positional arguments are counted, so "check --help" and "string --help"
    // work without the arguments the commands otherwise need. An unknown option beside it is still
    // an error, as parsing has already failed by then.
    if (parser.isSet(help)) {
        CommandLine line;
        line.kind = CommandLine::Kind::Help;
        // commandHelp starts with two spaces of indent. Dropping one leaves a single space between
        // the tool's name and the usage.
        line.text = "Usage: krsdlg" + commandHelp(info, options).substr(1);
        return line;
    }

    CommandLine line;
    line.kind = CommandLine::Kind::Run;
    Invocation& run = line.invocation;
    run.command = info.command;

    const QStringList positional = parser.positionalArguments();
    const int count = static_cast<int>(positional.size());
    if (count > info.maxPositional) {
        const std::string extra = qtToBytes(positional[info.maxPositional]);
        if (info.command == Command::String)
            return error(say(Text::MoreThanOneId, {info.name}));
        if (info.minPositional == 1)
            return error(say(Text::OnlyOne, {info.name, info.subject, quoted(extra)}));
        // Names are easily given as plain arguments here, so the message also points to the option
        // for them.
        if (info.command == Command::MultiSelect)
            return error(say(Text::UnexpectedArgument, {info.name, quoted(extra)}) +
                         say(Text::ItemsHint));
        return error(say(Text::UnexpectedArgument, {info.name, quoted(extra)}));
    }
    if (count < info.minPositional) {
        if (info.command == Command::String)
            return error(say(Text::NoStringId, {info.name}));
        // Any command that requires a positional argument needs a subject in its row, since it
        // goes into this message.
        return error(say(Text::NoSubject, {info.name, info.subject}));
    }

    if (info.command == Command::String) {
        const std::string text = qtToBytes(positional[0]);
        int32_t id = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
        // Told apart from text that is no number: "99999999999" is out of range, while "12x" stops
        // at the "x" and falls to the next test.
        if (ec == std::errc::result_out_of_range)
            return error(say(Text::IdOutOfRange, {info.name, quoted(text)}));
        if (ec != std::errc() || end != text.data() + text.size())
            return error(say(Text::IdNotNumber, {info.name, quoted(text)}));
        run.stringId = id;
    } else if (info.command == Command::Check) {
        // File names stay as bytes and are not checked as UTF-8, so a file with any name can be
        // opened.
        for (const QString& file : positional)
            run.files.push_back(qtToBytes(file));
    } else if (info.command == Command::Config) {
        const QString unset = QStringLiteral("unset");
        if (!parseConfig(run, positional,
                         parser.isSet(unset)
                             ? std::optional(qtToBytes(parser.values(unset).constLast()))
                             : std::nullopt,
                         line))
            return line;
    } else if (info.command == Command::CompleteNames) {
        run.nameKind = qtToBytes(positional[0]);
        if (run.nameKind != "items" && run.nameKind != "texts" && run.nameKind != "groups" &&
            run.nameKind != "prefixes")
            return error(say(Text::NeedsNameKind, {info.name, quoted(run.nameKind)}));
        // Without START the subject is the empty string, which every name starts with.
        run.subject = count == 2 ? fromUtf8(qtToBytes(positional[1])) : std::u16string();
    } else if (count == 1) {
        const std::string text = qtToBytes(positional[0]);
        if (const auto bad = invalidUtf8At(text))
            return error(notUtf8(info.name, info.subject, *bad));
        run.subject = fromUtf8(text);
    }

    const auto value = [&](const char* name) -> std::optional<std::string> {
        const QString n = QString::fromLatin1(name);
        // The test also guards constLast, which must not be called on an empty list.
        if (!parser.isSet(n))
            return std::nullopt;
        // The last one given counts, as with most tools.
        return qtToBytes(parser.values(n).constLast());
    };

    // The mask is tested first, so that Qt is not asked about an option that was never registered
    // for this command. The other option blocks do the same.
    run.json =
        (info.options & (kJson | kCheckJson | kConfigJson)) && parser.isSet(QStringLiteral("json"));
    if (info.command == Command::Check && !parseCheckOptions(run, value, parser, prefix, line))
        return line;
    if (info.options & kScreenshot) {
        // Must be read before --attach, which tests run.screenshot. An empty name can come from
        // "--screenshot=" and is treated like a missing value.
        run.screenshot = value("screenshot");
        if (run.screenshot && run.screenshot->empty())
            return error(needs(info.name, optionInfo(kScreenshot)));
    }
    // Every text option must be UTF-8; --screenshot is a file name, kept as its bytes.
    for (const OptionInfo& o : kOptions) {
        // Has to run before the conversions with fromUtf8 below, as names, title and font are not
        // checked again there. --separator has its own check because it is kept as bytes.
        if (!(info.options & o.option & (kParams | kItems | kFont | kTitle)))
            continue;
        if (const auto text = value(o.name)) {
            if (const auto bad = invalidUtf8At(*text))
                return error(notUtf8(info.name, std::string("--") + o.name, *bad));
        }
    }
    // Both options fill the same field; the command tells whether the names are parameters or
    // items.
    if (info.options & (kParams | kItems))
        if (const auto names = value(info.options & kParams ? "params" : "items"))
            run.names = fromUtf8(*names);
    run.null = (info.options & kNull) && parser.isSet(QStringLiteral("null"));
    run.verbose = parser.isSet(QStringLiteral("verbose"));
    if (info.options & kDialogProject) {
        run.project = value("project");
        if (run.project && run.project->empty())
            return error(needs(info.name, optionInfo(kDialogProject)));
    }
    if (info.options & kTimeout) {
        if (const auto text = value("timeout")) {
            const auto seconds = parseInt32(*text);
            // The library's timer counts milliseconds in 32 bits.
            if (!seconds || *seconds < 1 || *seconds > INT_MAX / 1000 || text->starts_with("0x") ||
                text->starts_with("0X"))
                return error(needsGot(info.name, "--timeout",
                                      say(Text::NeedsSeconds, {std::to_string(INT_MAX / 1000)}),
                                      *text));
            run.timeout = seconds;
        }
    }
    if (info.options & kSeparator) {
        if (const auto text = value("separator")) {
            if (text->empty())
                return error(needs(info.name, optionInfo(kSeparator)));
            if (const auto bad = invalidUtf8At(*text))
                return error(notUtf8(info.name, "--separator", *bad));
            run.separator = text;
        }
    }
    // Not given, the field stays unset, which leaves the configured language in force.
    if (info.options & kLang) {
        if (const auto text = value("lang")) {
            if (equalsIgnoringCase(*text, "de"))
                run.language = Language::German;
            else if (equalsIgnoringCase(*text, "en"))
                run.language = Language::English;
            else
                return error(needsGot(info.name, "--lang", say(Text::NeedsLang), *text));
        }
    }
    if (info.options & kTitle)
        if (const auto text = value("title"))
            run.title = fromUtf8(*text);
    if (info.options & kAttach) {
        if (const auto text = value("attach")) {
            // Both forms are useful for window ids: "0x3a00007" and "60817415" name the same
            // window. The sign test also refuses hexadecimal values from 0x80000000 up, which
            // arrive as negative numbers.
            const auto id = parseInt32(*text);
            // X11 ids are 29-bit numbers above 0.
            if (!id || *id <= 0 || *id > 0x1FFFFFFF)
                return error(needsGot(info.name, "--attach", say(Text::NeedsWindowId), *text));
            run.attach = static_cast<uint32_t>(*id);
            if (run.screenshot)
                return error(say(Text::AttachWithScreenshot, {info.name}));
        }
    }
    if (info.options & kLcid) {
        if (const auto text = value("lcid")) {
            run.lcid = parseInt32(*text);
            if (!run.lcid)
                return error(needsGot(info.name, "--lcid", say(Text::Needs32Bit), *text));
        }
    }
    if (info.options & kFont) {
        if (const auto text = value("font")) {
            Bilingual problem;
            run.font = parseFont(*text, problem);
            // parseFont doesn't know the command, so its name is put in front of both languages
            // here.
            if (!run.font)
                return error(Bilingual{prefix, prefix} + problem);
        }
    }
    if (info.options & (kItemType | kTextType)) {
        if (const auto text = value("type")) {
            const bool items = info.options & kItemType;
            run.type = items ? parseType(*text, kItemTypes) : parseType(*text, kTextTypes);
            if (!run.type)
                return error(needsGot(info.name, "--type",
                                      say(items ? Text::NeedsItemType : Text::NeedsTextType),
                                      *text));
        }
    }
    if (info.options & (kNow | kAt)) {
        // A command has either --now or --at, and both end in the same field. An unset moment
        // means the current time, as the help says.
        if (const auto text = value(info.options & kNow ? "now" : "at")) {
            run.moment = KRSCommonDialog::parseIsoDateTime(*text);
            if (!run.moment)
                return error(say(Text::MalformedMoment, {info.name, quoted(*text)}));
        }
    }
    return line;
}

} // namespace

// The view points into the static table, so it stays valid for the whole run.
std::string_view commandName(Command command) {
    return infoOf(command).name;
}

namespace {

// `text` wrapped at 79 columns, every line indented by `indent` spaces; with `column` the text
// continues a line already that long.
std::string wrapped(std::string_view text, std::size_t indent, std::size_t column = 0) {
    std::string out;
    std::size_t at = column;
    // Column 0 starts a new line with its indent. With a column equal to the indent, the first
    // word follows directly without a space, which is how optionsHelp continues behind an option's
    // name.
    if (at == 0) {
        out.append(indent, ' ');
        at = indent;
    }
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        // The 1 is the space before the word: at column 70 a word of 8 letters ends at 79 and
        // stays, one of 9 moves to the next line. The test against the indent lets a word too long
        // for any line stand alone instead of adding an empty line before it.
        if (at > indent && at + 1 + word.size() > 79) {
            out += "\n" + std::string(indent, ' ');
            at = indent;
        } else if (at > indent) {
            out += ' ';
            ++at;
        }
        out += word;
        at += word.size();
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    }
    return out + "\n";
}

// The options of a command, one a line with their explanation.
std::string optionsHelp(unsigned options) {
    std::string text;
    for (const OptionInfo& o : kOptions) {
        if (!(options & o.option))
            continue;
        // "  -0, " and the six spaces have the same width, so the long names line up whether or
        // not there is a short one.
        std::string usage = o.shortName ? std::string("  -") + o.shortName + ", --" + o.name
                                        : std::string("      --") + o.name;
        if (o.valueName)
            usage += std::string(" ") + o.valueName;
        text += usage;
        // The explanations start at column 29. "      --lcid N" has 14 characters and gets 15
        // spaces; a usage of 29 or more would touch the explanation, so that goes to a line of its
        // own.
        if (usage.size() < 29)
            text += std::string(29 - usage.size(), ' ');
        else
            text += "\n" + std::string(29, ' ');
        text += wrapped(o.help, 29, 29);
    }
    return text;
}

std::string commandHelp(const CommandInfo& c, unsigned options) {
    std::string does = c.does;
    // Works only for a lower-case ASCII letter, so each description in the table must start with
    // one. It must not end in a full stop either, as one is added below.
    does[0] = static_cast<char>(does[0] - 'a' + 'A');
    return std::string("  ") + c.usage + "\n" + wrapped(does + ".", 6) + optionsHelp(options);
}

} // namespace

std::string helpText() {
    std::string text = "Usage: krsdlg COMMAND [ARGUMENTS]\n"
                       "Opens the KorvanaStudio common dialogs from scripts and renders "
                       "previews.\n\nCommands:\n";
    // complete-names is left out of this list but still answers its own --help. For dialog
    // commands, known by their kScreenshot bit, the shared options are masked out here and listed
    // once at the end; --verbose is in no row and is listed there too.
    for (const CommandInfo& c : kCommands)
        if (c.command != Command::CompleteNames)
            text += commandHelp(c, c.options & kScreenshot ? c.options & ~unsigned(kDialog)
                                                           : c.options);
    std::string dialogs;
    for (const CommandInfo& c : kCommands)
        if (c.options & kScreenshot)
            dialogs += (dialogs.empty() ? "" : ", ") + std::string(c.name);
    text += "\n" +
            wrapped("The dialog commands (" + dialogs +
                        ") also take these, item-datatype takes --json:",
                    0) +
            optionsHelp(kDialog) + "\nEvery command also takes:\n" + optionsHelp(kVerbose) +
            "\n  krsdlg COMMAND --help    the usage of one command\n"
            "  krsdlg --version         the version of krsdlg\n"
            "\nA TEXT or PATTERN that starts with '-' follows \"--\", which ends the options.\n"
            "Without -0 a printed text that holds a line break can't be told from two texts.\n"
            "Exit codes: 0 OK, 1 Cancel, 2 usage error or failure (one line on standard "
            "error),\n5 the dialog was closed by --timeout.\n"
            "The language and the project database come from the registry file named by\n"
            "KORVANA_REGISTRY, else ~/.config/korvana/registry.reg, else "
            "/etc/korvana/registry.reg.\n";
    return text;
}

// Expects the arguments without the program's name: the first one is the command.
CommandLine parseCommandLine(std::span<const std::string> arguments) {
    if (arguments.empty())
        return error(say(Text::NoCommand));
    const std::string& command = arguments.front();
    // Tested before the words themselves are handled, so "help check" is not silently answered
    // with the general help. The hint about the help of one command makes no sense after --version
    // and is left out there.
    if ((command == "--help" || command == "-h" || command == "help" || command == "--version") &&
        arguments.size() > 1)
        return error(say(Text::TakesNoArguments, {command, quoted(arguments[1])}) +
                     (command == "--version" ? Bilingual() : say(Text::OneCommandHint)));
    if (command == "--help" || command == "-h" || command == "help") {
        CommandLine line;
        line.kind = CommandLine::Kind::Help;
        line.text = helpText();
        return line;
    }
    if (command == "--version") {
        // Only the kind is set; putting the version into words is up to the caller.
        CommandLine line;
        line.kind = CommandLine::Kind::Version;
        return line;
    }
    // The name must match exactly, and it must come first: with "--lang de check" the option
    // itself is looked up as a command and reported as unknown.
    for (const CommandInfo& info : kCommands)
        if (command == info.name)
            return parseCommand(info, arguments.subspan(1));
    return error(say(Text::UnknownCommand, {quoted(command)}));
}

} // namespace krsdlg
