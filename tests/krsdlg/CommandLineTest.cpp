// The command line reader of krsdlg, called directly: what each command's arguments become, and
// the one-line message of each usage error. Nothing runs, so nothing needs a display.
#include "CommandLine.h"
#include "Output.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using krsdlg::Command;
using krsdlg::CommandLine;
using krsdlg::FontChoice;
using krsdlg::Invocation;
using krsdlg::Language;
using krsdlg::parseCommandLine;

// Builds the expected result of a case from a default Invocation: sets the command, then lets the
// setter overwrite the fields its arguments should change. As the whole Invocation is compared
// later, a field the setter leaves alone is checked too: the parser must have left it at its
// default. The setter is a plain function pointer, so the lambdas in the table can't capture
// anything.
Invocation make(Command command, void (*set)(Invocation&) = nullptr) {
    Invocation invocation;
    invocation.command = command;
    // Commands given without arguments pass no setter, so their expected result is the defaults
    // plus the command.
    if (set)
        set(invocation);
    return invocation;
}

// Gives braced argument lists a concrete type, so that a test can write parse({"--help"}). The
// list starts with the command or a global option; the program's name is not part of it.
CommandLine parse(const std::vector<std::string>& args) {
    return parseCommandLine(args);
}

// Parses each row and compares the complete Invocation with the expected one. A new field of
// Invocation is covered here only if its operator== compares it.
TEST(KrsdlgCommandLine, EachCommandReadsItsArguments) {
    // Static storage lets the captureless lambdas below name this value; a plain local copied into
    // the Invocation would need a capture. It is the expected moment for both "2002-04-07T15:08"
    // and "2002-04-07T15:08:00", since left-out seconds count as 0.
    static constexpr KRSCommonDialog::DateTime at{2002, 4, 7, 15, 8, 0};
    struct Case {
        std::vector<std::string> args;
        Invocation expected;
    } const cases[] = {
        {{"edit-indextext"}, make(Command::EditIndextext)},
        {{"edit-indextext", "Level @1v5.2@", "--params", "Tank1.Level;Tank2.Level", "--lcid",
          "1041", "--font", "DejaVu Sans,12.5", "--json"},
         make(Command::EditIndextext,
              [](Invocation& i) {
                  // The placeholder is not interpreted while parsing: the text arrives with its
                  // "@" signs and format as typed.
                  i.subject = u"Level @1v5.2@";
                  // The list stays one string with its semicolons; the parser does not split it
                  // into names.
                  i.names = u"Tank1.Level;Tank2.Level";
                  i.lcid = 1041;
                  // The value is cut at its last comma, "DejaVu Sans" before it and 12.5 after it,
                  // so a size may have a fraction.
                  i.font = FontChoice{u"DejaVu Sans", 12.5};
                  i.json = true;
              })},
        // A face alone takes the dialog's size; only the last comma can start a size.
        {{"edit-indextext", "--font=Noto Sans CJK"},
         make(Command::EditIndextext,
              [](Invocation& i) {
                  // The "--font=" form takes everything after the equals sign, spaces included.
                  // With no comma in the value there is no size to read, and 8 is filled in.
                  i.font = FontChoice{u"Noto Sans CJK", 8};
              })},
        {{"edit-indextext", "--font", "Foo, Bar,9"},
         make(Command::EditIndextext,
              [](Invocation& i) {
                  // Cutting at the first comma instead would give the face "Foo" and the
                  // unreadable size " Bar,9".
                  i.font = FontChoice{u"Foo, Bar", 9};
              })},
        // Any 32-bit locale id, also as its hexadecimal bit pattern.
        {{"edit-indextext", "--lcid", "-2147483648"},
         make(Command::EditIndextext, [](Invocation& i) { i.lcid = INT32_MIN; })},
        {{"edit-indextext", "--lcid", "0xFFFFFFFF"},
         make(Command::EditIndextext, [](Invocation& i) { i.lcid = -1; })},
        {{"edit-indextext", "--params", ""},
         make(Command::EditIndextext, [](Invocation& i) { i.names = u""; })},
        {{"edit-datetime", "hh:nn", "--screenshot", "a.png"},
         make(Command::EditDateTime,
              [](Invocation& i) {
                  // The positional text goes to subject whatever the command calls it: TEXT for
                  // edit-indextext, PATTERN here, NAME for select-item.
                  i.subject = u"hh:nn";
                  i.screenshot = "a.png";
              })},
        // The file name's bytes pass untouched, UTF-8 or not; the text becomes UTF-16.
        {{"edit-datetime", "--screenshot=\xff\xfe.png", "--", "--ä"},
         make(Command::EditDateTime,
              [](Invocation& i) {
                  // After "--" nothing is read as an option, so a text that itself starts with two
                  // dashes becomes the subject. Without it, "--ä" would be looked up as an option.
                  i.subject = u"--ä";
                  // The hexadecimal escape ends at the dot because a dot is no hex digit. A file
                  // name starting with a letter from a to f would be swallowed into the escape and
                  // would need a split literal.
                  i.screenshot = "\xff\xfe.png";
              })},
        {{"select-item", "Tank1.Level", "--type", "numeric"},
         make(Command::SelectItem,
              [](Invocation& i) {
                  i.subject = u"Tank1.Level";
                  // The words of --type become numbers, and the mapping depends on the command.
                  // For select-item, integer is 16, numeric 32 and all 256; upper case is
                  // accepted, as the INTEGER row shows. A number is taken as it is, also a
                  // negative one such as -7.
                  i.type = 32;
              })},
        {{"select-item", "--type", "INTEGER"},
         make(Command::SelectItem, [](Invocation& i) { i.type = 16; })},
        {{"select-item", "--type", "all"},
         make(Command::SelectItem, [](Invocation& i) { i.type = 256; })},
        {{"select-item", "--type", "-7"},
         make(Command::SelectItem, [](Invocation& i) { i.type = -7; })},
        {{"select-indextext", "Alarm", "--type", "group"},
         make(Command::SelectIndextext,
              [](Invocation& i) {
                  i.subject = u"Alarm";
                  // The same 16 that means integer for select-item means group here, so a type
                  // value can only be read together with its command. The word tables are separate
                  // as well: select-indextext refuses "integer", and select-item refuses "text".
                  i.type = 16;
              })},
        {{"select-indextext", "--type=prefix"},
         make(Command::SelectIndextext, [](Invocation& i) { i.type = 64; })},
        {{"select-indextext", "--type", "text"},
         make(Command::SelectIndextext, [](Invocation& i) { i.type = 256; })},
        {{"select-indextext", "--type", "2147483647"},
         make(Command::SelectIndextext, [](Invocation& i) { i.type = INT32_MAX; })},
        {{"multi-select", "--items", "a;b", "--json"},
         make(Command::MultiSelect,
              [](Invocation& i) {
                  // The names of --items land in the same field as those of --params for
                  // edit-indextext, again as one unsplit string.
                  i.names = u"a;b";
                  i.json = true;
              })},
        {{"item-datatype", "Tank1.Level", "--json"},
         make(Command::ItemDataType,
              [](Invocation& i) {
                  i.subject = u"Tank1.Level";
                  i.json = true;
              })},
        {{"preview", "@add/mm/yy hh:nn@", "--now", "2002-04-07T15:08"},
         make(Command::Preview,
              [](Invocation& i) {
                  i.subject = u"@add/mm/yy hh:nn@";
                  // The constant can be used without a capture because it is static.
                  i.moment = at;
              })},
        {{"format-datetime", "-", "--at=2002-04-07T15:08:00"},
         make(Command::FormatDateTime,
              [](Invocation& i) {
                  // A dash alone is an ordinary argument and becomes the subject, whereas a dash
                  // followed by more, such as "-5", is read as an option unless "--" comes first.
                  i.subject = u"-";
                  // The --at of format-datetime fills the same field as the --now of preview and
                  // format-preview.
                  i.moment = at;
              })},
        // The last of a repeated option counts.
        {{"format-preview", "d", "--now", "1999-01-01", "--now", "2002-04-07T15:08"},
         make(Command::FormatPreview,
              [](Invocation& i) {
                  i.subject = u"d";
                  // The second --now replaces the first entirely; nothing of 1999-01-01 remains.
                  i.moment = at;
              })},
        {{"string", "--", "-5"}, make(Command::String, [](Invocation& i) { i.stringId = -5; })},
        // The options of script writers: language, title, parent window, NUL-ended results.
        {{"select-item", "--lang", "EN", "--title", "Pumpe wählen", "--attach", "0x3a00007", "-0"},
         make(Command::SelectItem,
              [](Invocation& i) {
                  // The language code is matched without regard to case: "EN" here and "en"
                  // further down give the same value.
                  i.language = Language::English;
                  i.title = u"Pumpe wählen";
                  // Window ids may be written in hexadecimal or decimal. This one is 3 * 16^6 + 10
                  // * 16^5 + 7 = 60817415, the very id that the next case gives in decimal.
                  i.attach = 0x3a00007;
                  // The short form -0 sets the same flag as --null. It has to be recognised as an
                  // option before the rule about unknown single-dash arguments applies;
                  // item-datatype, which lacks it, reports it as unknown.
                  i.null = true;
              })},
        {{"edit-datetime", "--lang=de", "--attach", "60817415", "--null", "--title", ""},
         make(Command::EditDateTime,
              [](Invocation& i) {
                  i.language = Language::German;
                  i.attach = 60817415;
                  i.null = true;
                  // An empty title is a valid value, unlike an empty --font, --screenshot or
                  // --project, which are usage errors.
                  i.title = u"";
              })},
        {{"string", "12", "--lang", "en", "-0"},
         make(Command::String,
              [](Invocation& i) {
                  // The argument of this command is read as a number into stringId, and subject
                  // keeps its default. A negative id needs "--" before it, as in the "-5" case
                  // above.
                  i.stringId = 12;
                  i.language = Language::English;
                  i.null = true;
              })},
        {{"preview", "a", "--null"},
         make(Command::Preview,
              [](Invocation& i) {
                  i.subject = u"a";
                  i.null = true;
              })},
        {{"typelib"}, make(Command::Typelib)},
        // The project database of a run, for every command that reads it.
        {{"select-item", "--project", "/p/a b.db", "--timeout", "30"},
         make(Command::SelectItem,
              [](Invocation& i) {
                  i.project = "/p/a b.db";
                  i.timeout = 30;
              })},
        {{"item-datatype", "Tank1.Level", "--project=x\xff.db", "--verbose"},
         make(Command::ItemDataType,
              [](Invocation& i) {
                  i.subject = u"Tank1.Level";
                  // A database given with --project may have a name that is not valid UTF-8, and
                  // its bytes are kept. The config command is stricter: it rejects such a name for
                  // its project setting.
                  i.project = "x\xff.db";
                  i.verbose = true;
              })},
        {{"edit-indextext", "--project", "p.db"},
         make(Command::EditIndextext, [](Invocation& i) { i.project = "p.db"; })},
        {{"select-indextext", "--project", "p.db"},
         make(Command::SelectIndextext, [](Invocation& i) { i.project = "p.db"; })},
        {{"multi-select", "--separator", " | ", "--project", "p.db", "-0"},
         make(Command::MultiSelect,
              [](Invocation& i) {
                  // The spaces around the bar belong to the separator and must not be trimmed. It
                  // is kept as bytes rather than UTF-16, yet it must be valid UTF-8, as the error
                  // cases show.
                  i.separator = " | ";
                  i.project = "p.db";
                  i.null = true;
              })},
        {{"config"}, make(Command::Config)},
        {{"config", "--json"}, make(Command::Config, [](Invocation& i) { i.json = true; })},
        {{"config", "lang"}, make(Command::Config, [](Invocation& i) { i.setting = "lang"; })},
        {{"config", "lang", "EN"},
         make(Command::Config,
              [](Invocation& i) {
                  i.setting = "lang";
                  // The value is stored in lower case, so "EN" and "en" lead to the same setting.
                  // This applies to the language; a project path is kept as typed.
                  i.settingValue = "en";
              })},
        {{"config", "project", "../p.db"},
         make(Command::Config,
              [](Invocation& i) {
                  i.setting = "project";
                  // A relative path is passed on unchanged; parsing does not resolve it against
                  // the current directory.
                  i.settingValue = "../p.db";
              })},
        {{"config", "--unset", "project"},
         make(Command::Config,
              [](Invocation& i) {
                  i.setting = "project";
                  // With --unset the name still goes into setting, while settingValue keeps its
                  // default. A value after the name is an error, since there is nothing to store.
                  i.unset = true;
              })},
        {{"complete-names", "items", "Tank1.", "--project", "p.db"},
         make(Command::CompleteNames,
              [](Invocation& i) {
                  // The first argument chooses the kind of name and the second is the text typed
                  // so far. That order matters, because only the second goes to subject.
                  i.nameKind = "items";
                  i.subject = u"Tank1.";
                  i.project = "p.db";
              })},
        {{"complete-names", "groups"},
         make(Command::CompleteNames,
              [](Invocation& i) {
                  i.nameKind = "groups";
                  // Leaving out the text typed so far counts as an empty one, not as a missing
                  // argument.
                  i.subject = u"";
              })},
        {{"register"}, make(Command::Register)},
        {{"unregister"}, make(Command::Unregister)},
    };
    for (const Case& c : cases) {
        // Names the failing row by its command and first argument. front() needs at least one
        // argument, which holds for each row of this table; a row with an empty list belongs in
        // the error table, which is traced by message.
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const CommandLine line = parse(c.args);
        // The invocation is worth comparing only after a successful parse. A failure here ends the
        // test, so later rows are not run, and the parser's message tells why the row was refused.
        ASSERT_EQ(line.kind, CommandLine::Kind::Run) << line.text;
        // A failure reports only that the two differ, not which field, so the trace above is
        // needed to find the row.
        EXPECT_TRUE(line.invocation == c.expected);
    }
}

// Compares messages word for word, so rewording one in the parser means changing it here. They
// start with the command and a colon, except where no valid command was found or a global option
// such as --version is at fault. Several rows sit just outside a limit: --lcid accepts 0xFFFFFFFF
// in the test above but refuses 0x100000000, and --timeout refuses both 0 and 2147484 for a range
// of 1 to 2147483.
TEST(KrsdlgCommandLine, UsageErrorsAreOneLineNamingTheFault) {
    struct Case {
        // Some arguments are deliberately broken UTF-8. The offset counts bytes from the start of
        // the value and points at the beginning of the bad sequence: in "\xc3\xa4\xc3" the first
        // two bytes form a valid "ä", so the lone third one is reported at 2. In "A\xe2\x82,9" the
        // sequence breaks off at the comma but is reported at 1, where it began.
        std::vector<std::string> args;
        // The expected message is itself readable text: the raw byte 0xff given after -h must come
        // back as the four characters \xff, hence the doubled backslash in that row.
        const char* message;
    } const cases[] = {
        {{}, "no command given (try 'krsdlg --help')"},
        {{"edit-text"}, "unknown command 'edit-text' (try 'krsdlg --help')"},
        {{"edit-indextext", "a", "b"}, "edit-indextext: unexpected argument 'b'"},
        {{"edit-indextext", "--lcid", "x1"},
         "edit-indextext: --lcid needs a 32-bit number, got 'x1'"},
        {{"edit-indextext", "--lcid", "4294967296"},
         "edit-indextext: --lcid needs a 32-bit number, got '4294967296'"},
        {{"edit-indextext", "--lcid", "0x100000000"},
         "edit-indextext: --lcid needs a 32-bit number, got '0x100000000'"},
        {{"edit-indextext", "--lcid"},
         "edit-indextext: --lcid needs a locale id (a 32-bit number)"},
        {{"edit-indextext", "--params"},
         "edit-indextext: --params needs the parameter names, separated by \";\""},
        {{"edit-indextext", "--font", ""}, "edit-indextext: --font needs a face name"},
        {{"edit-indextext", "--font", ",9"}, "edit-indextext: --font needs a face name"},
        {{"edit-indextext", "--font", "Arial,0"},
         "edit-indextext: --font: the size '0' is not a point size (a number above 0 and up to "
         "1638)"},
        {{"edit-indextext", "--font", "Arial,nan"},
         "edit-indextext: --font: the size 'nan' is not a point size (a number above 0 and up "
         "to 1638)"},
        {{"edit-indextext", "--items", "a"}, "edit-indextext: unknown option '--items'"},
        {{"edit-datetime", "--lcid", "1"}, "edit-datetime: unknown option '--lcid'"},
        {{"edit-datetime", "--screenshot="}, "edit-datetime: --screenshot needs a file name"},
        {{"edit-datetime", "--json=yes"}, "edit-datetime: --json takes no value"},
        {{"select-item", "--type", "text"},
         "select-item: --type needs integer, numeric, all or a 32-bit number, got 'text'"},
        {{"select-item", "--type", "2147483648"},
         "select-item: --type needs integer, numeric, all or a 32-bit number, got "
         "'2147483648'"},
        {{"select-indextext", "--type", "integer"},
         "select-indextext: --type needs text, group, prefix or a 32-bit number, got "
         "'integer'"},
        {{"select-indextext", "a", "b"}, "select-indextext: unexpected argument 'b'"},
        {{"multi-select", "a"},
         "multi-select: unexpected argument 'a' (the items are given with --items)"},
        {{"multi-select", "--items"},
         "multi-select: --items needs the item names, separated by \";\""},
        {{"item-datatype"}, "item-datatype: no NAME given"},
        {{"item-datatype", "a", "b"}, "item-datatype: only one NAME is taken, got 'b' too"},
        {{"item-datatype", "a", "--screenshot", "x.png"},
         "item-datatype: unknown option '--screenshot'"},
        // A single dash starts an option too; "--" lets such a text through.
        {{"preview", "-5"},
         "preview: unknown option '-5' (put -- before a text that starts with '-')"},
        {{"preview", "@a@", "--now", "2002-02-30"},
         "preview: malformed date and time '2002-02-30' (expected YYYY-MM-DD, "
         "YYYY-MM-DDThh:mm or YYYY-MM-DDThh:mm:ss)"},
        {{"typelib", "extra"}, "typelib: unexpected argument 'extra'"},
        {{"register", "--json"}, "register: unknown option '--json'"},
        // Texts must be UTF-8: the argument and the offset of the first bad byte are named.
        {{"edit-indextext", "ab\xff"},
         "edit-indextext: TEXT is not valid UTF-8 (at byte offset 2)"},
        {{"preview", "\xc3\xa4\xc3"}, "preview: TEXT is not valid UTF-8 (at byte offset 2)"},
        {{"select-item", "\xc0\xaf"}, "select-item: NAME is not valid UTF-8 (at byte offset 0)"},
        {{"format-preview", "\xed\xa0\x80"},
         "format-preview: PATTERN is not valid UTF-8 (at byte offset 0)"},
        {{"edit-indextext", "--params", "a;\xf4\x90\x80\x80"},
         "edit-indextext: --params is not valid UTF-8 (at byte offset 2)"},
        {{"multi-select", "--items=x\x80"},
         "multi-select: --items is not valid UTF-8 (at byte offset 1)"},
        {{"edit-indextext", "--font", "A\xe2\x82,9"},
         "edit-indextext: --font is not valid UTF-8 (at byte offset 1)"},
        {{"edit-datetime", "--title", "T\xfe"},
         "edit-datetime: --title is not valid UTF-8 (at byte offset 1)"},
        {{"--version", "x"}, "--version takes no arguments, got 'x'"},
        {{"--help", "select-item"},
         "--help takes no arguments, got 'select-item' (krsdlg COMMAND --help shows one command)"},
        {{"-h", "\xff"},
         "-h takes no arguments, got '\\xff' (krsdlg COMMAND --help shows one command)"},
        {{"select-item", "--lang", "fr"}, "select-item: --lang needs de or en, got 'fr'"},
        {{"select-item", "--lang"}, "select-item: --lang needs de or en"},
        {{"select-item", "--attach", "x"},
         "select-item: --attach needs an X11 window id (a number, decimal or 0x..., above 0), "
         "got 'x'"},
        {{"select-item", "--attach", "0"},
         "select-item: --attach needs an X11 window id (a number, decimal or 0x..., above 0), "
         "got '0'"},
        {{"select-item", "--attach", "1", "--screenshot", "a.png"},
         "select-item: --attach needs a display: it can't be combined with --screenshot"},
        {{"item-datatype", "a", "-0"},
         "item-datatype: unknown option '-0' (put -- before a text "
         "that starts with '-')"},
        {{"typelib", "--lang", "de"}, "typelib: unknown option '--lang'"},
        {{"select-item", "--project", ""}, "select-item: --project needs a project database file"},
        {{"preview", "a", "--project", "p.db"}, "preview: unknown option '--project'"},
        {{"edit-datetime", "--project", "p.db"}, "edit-datetime: unknown option '--project'"},
        {{"select-item", "--timeout"}, "select-item: --timeout needs a number of seconds"},
        {{"select-item", "--timeout", "0"},
         "select-item: --timeout needs a whole number of seconds from 1 to 2147483, got '0'"},
        {{"select-item", "--timeout", "2147484"},
         "select-item: --timeout needs a whole number of seconds from 1 to 2147483, got "
         "'2147484'"},
        {{"select-item", "--timeout", "1.5"},
         "select-item: --timeout needs a whole number of seconds from 1 to 2147483, got '1.5'"},
        {{"select-item", "--timeout", "0x10"},
         "select-item: --timeout needs a whole number of seconds from 1 to 2147483, got '0x10'"},
        {{"item-datatype", "a", "--timeout", "5"}, "item-datatype: unknown option '--timeout'"},
        {{"select-item", "--separator", ";"}, "select-item: unknown option '--separator'"},
        {{"multi-select", "--separator="}, "multi-select: --separator needs a separator"},
        {{"multi-select", "--separator", "\xfe"},
         "multi-select: --separator is not valid UTF-8 (at byte offset 0)"},
        {{"config", "colour"}, "config: unknown setting 'colour' (lang or project)"},
        {{"config", "lang", "fr"}, "config: lang needs de or en, got 'fr'"},
        {{"config", "project", ""}, "config: project needs a project database file"},
        {{"config", "project", "a\xff.db"},
         "config: the project database name is not valid UTF-8 (at byte offset 1)"},
        {{"config", "lang", "en", "x"}, "config: unexpected argument 'x'"},
        {{"config", "--unset", "lang", "en"}, "config: --unset takes no other argument, got 'en'"},
        {{"config", "--unset", "LCID"}, "config: --unset needs lang or project, got 'LCID'"},
        {{"complete-names", "users"},
         "complete-names: needs items, texts, groups or prefixes, got 'users'"},
        {{"typelib", "--verbose=1"}, "typelib: --verbose takes no value"},
    };
    for (const Case& c : cases) {
        // Traces by message rather than by arguments, because the first row has no arguments at
        // all.
        SCOPED_TRACE(c.message);
        const CommandLine line = parse(c.args);
        // Not fatal, so one wrong row doesn't hide the others, and the text is compared even when
        // the kind is wrong.
        EXPECT_EQ(line.kind, CommandLine::Kind::Error);
        EXPECT_EQ(line.text, c.message);
    }
}

// The same errors in German, the tool's default language: the input, option names and numbers
// are as in English.
TEST(KrsdlgCommandLine, UsageErrorsAreInGermanToo) {
    // A selection of the rows above, with at least one for the different shapes of message: no
    // command, unknown command, bad value, missing value, unknown option and invalid UTF-8.
    struct Case {
        std::vector<std::string> args;
        const char* german;
    } const cases[] = {
        {{}, "kein Befehl angegeben (siehe 'krsdlg --help')"},
        {{"edit-text"}, "unbekannter Befehl 'edit-text' (siehe 'krsdlg --help')"},
        {{"edit-indextext", "--lcid", "x1"},
         "edit-indextext: --lcid braucht eine 32-Bit-Zahl, nicht 'x1'"},
        {{"edit-indextext", "--lcid"},
         "edit-indextext: --lcid braucht eine Gebietsschema-ID (eine 32-Bit-Zahl)"},
        {{"preview", "-5"},
         "preview: unbekannte Option '-5' (vor einen Text, der mit '-' beginnt, gehört --)"},
        {{"edit-datetime", "--json=yes"}, "edit-datetime: --json nimmt keinen Wert"},
        {{"item-datatype", "a", "b"}, "item-datatype: nur ein NAME wird genommen, 'b' ist zu viel"},
        {{"select-item", "\xc0\xaf"},
         "select-item: NAME ist kein gültiges UTF-8 (bei Byte 0, von 0 gezählt)"},
        {{"select-item", "--timeout", "0"},
         "select-item: --timeout braucht eine ganze Zahl von Sekunden von 1 bis 2147483, nicht "
         "'0'"},
        {{"multi-select", "--separator="}, "multi-select: --separator braucht ein Trennzeichen"},
        {{"config", "lang", "fr"}, "config: lang braucht de oder en, nicht 'fr'"},
        {{"--version", "x"}, "--version nimmt keine Argumente, nicht 'x'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.german);
        // No language is passed in: an error carries its English wording in text and its German
        // one in german, and choosing between them is left to the caller.
        const CommandLine line = parse(c.args);
        EXPECT_EQ(line.kind, CommandLine::Kind::Error);
        // Reads the german member; the English text of the same errors is checked in the test
        // before.
        EXPECT_EQ(line.german, c.german);
    }
}

TEST(KrsdlgCommandLine, HelpNamesEveryCommandAndOption) {
    // Without a command, --help gives the overview of the whole tool.
    const CommandLine help = parse({"--help"});
    ASSERT_EQ(help.kind, CommandLine::Kind::Help);
    // These are searched as substrings, so order and surrounding layout may change freely, but the
    // spacing and brackets inside each piece must match. A change to a command's synopsis has to
    // be made here too.
    for (const char* expected :
         {"edit-indextext [TEXT] [--params NAMES] [--lcid N] [--font FACE[,POINTS]]",
          "edit-datetime [PATTERN]",
          "select-item [NAME] [--type integer|numeric|all|N]",
          "select-indextext [NAME] [--type text|group|prefix|N]",
          "multi-select [--items NAMES]",
          "item-datatype NAME",
          "preview TEXT [--now ISO-8601]",
          "format-datetime PATTERN [--at ISO-8601]",
          "format-preview PATTERN [--now ISO-8601]",
          "string ID",
          "typelib",
          "register",
          "unregister",
          "--json",
          "--screenshot FILE.png",
          "--lang de|en",
          "--title TEXT",
          "--attach WINID",
          "-0, --null",
          "--version",
          "Exit codes: 0 OK, 1 Cancel, 2"})
        EXPECT_NE(help.text.find(expected), std::string::npos) << expected;
    // Both spellings must give identical text, not merely the same kind.
    EXPECT_EQ(parse({"-h"}).text, help.text);
    EXPECT_EQ(parse({"--version"}).kind, CommandLine::Kind::Version);

    // After a command: its own usage with all its options, also where other arguments are bad.
    const CommandLine one = parse({"select-item", "--help", "--type", "bogus"});
    // The bad --type value would be a usage error on its own. Help takes precedence, so someone
    // who got an option wrong can still add --help and read what is allowed.
    ASSERT_EQ(one.kind, CommandLine::Kind::Help);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test that the text begins with the usage line.
    EXPECT_EQ(one.text.rfind("Usage: krsdlg select-item [NAME]", 0), 0u) << one.text;
    for (const char* option : {"--type TYPE", "--json", "--screenshot FILE.png"})
        EXPECT_NE(one.text.find(option), std::string::npos) << option;
    // This option belongs to edit-indextext. Its absence shows that the help of one command is
    // limited to that command and is not the overview again.
    EXPECT_EQ(one.text.find("--lcid"), std::string::npos);
    // The completion's helper is no command a user types.
    EXPECT_EQ(help.text.find("complete-names"), std::string::npos);
}

} // namespace

// Checks the two output forms. Without a separator the end character follows each name, so "a" and
// "b" give "a\nb\n". With one, the names are joined and the end character comes once: "a", "b",
// "c" and "|" give "a|b|c\n".
TEST(KrsdlgOutput, ChosenNamesAreOneALineOrJoinedByTheSeparator) {
    using krsdlg::namesOutput;
    struct Case {
        std::vector<std::string> names;
        // No separator and a given separator differ even when there is nothing to join: an empty
        // list gives no output in the first case and a single end character in the second.
        std::optional<std::string> separator;
        // Either a line break or a NUL, the latter for results that a script reads NUL-ended.
        char end;
        // A std::string, because some results contain NULs, which would cut a C string short. Such
        // rows state the length themselves: "Tank1.Level ; Tank 2" has 11 + 3 + 6 = 20 characters,
        // and the closing NUL makes 21.
        std::string expected;
    } const cases[] = {
        {{"a", "b"}, std::nullopt, '\n', "a\nb\n"},
        {{"a", "b"}, std::nullopt, '\0', std::string("a\0b\0", 4)},
        {{"a", "b", "c"}, "|", '\n', "a|b|c\n"},
        {{"Tank1.Level", "Tank 2"}, " ; ", '\0', std::string("Tank1.Level ; Tank 2\0", 21)},
        {{"a"}, ",", '\n', "a\n"},
        {{}, std::nullopt, '\n', ""},
        // A separator always gives one line, also an empty one.
        {{}, ",", '\n', "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Compares complete strings including NULs, so a missing or extra end character fails.
        EXPECT_EQ(namesOutput(c.names, c.separator, c.end), c.expected);
    }
}
