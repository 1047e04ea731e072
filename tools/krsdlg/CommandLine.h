// The command line of krsdlg, read into one Invocation without running anything: no Qt
// application, no string table, no registry, no output. The commands get only values that were
// checked here, so every usage error is found before a dialog or the store is touched.
//
//     const CommandLine line = parseCommandLine(arguments);  // argv[1..]
//     if (line.kind == CommandLine::Kind::Error) report(line.message);
#pragma once

#include <KRSCommonDialog/DateTimeFormat.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace krsdlg {

enum class Command {
// The commands that call a Global method, from the dialog table (src/dialogs/Dialogs.cmake).
#define KRS_DIALOG_COMMAND(id, ...) id,
#include "DialogCommands.inc"
#undef KRS_DIALOG_COMMAND
    Preview,
    FormatDateTime,
    FormatPreview,
    String,
    Typelib,
    Register,
    Unregister,
    Check,
};

// --lang
enum class Language { German, English };

// --font FACE[,POINTS]
struct FontChoice {
    std::u16string face;
    double points = 8;

    bool operator==(const FontChoice&) const = default;
};

// One command with its checked arguments. Which fields a command uses is its own matter; the
// rest keep their defaults.
struct Invocation {
    Command command = Command::Typelib;
    // TEXT, PATTERN or NAME; std::nullopt when the command takes it optionally and none was given.
    std::optional<std::u16string> subject;
    // --params (edit-indextext) or --items (multi-select), as given.
    std::optional<std::u16string> names;
    std::optional<int32_t> lcid;
    std::optional<FontChoice> font;
    // --type of the pickers, named or numeric.
    std::optional<int32_t> type;
    // --now or --at.
    std::optional<KRSCommonDialog::DateTime> moment;
    // string ID
    int32_t stringId = 0;
    bool json = false;
    // --screenshot: the file name's bytes as given.
    std::optional<std::string> screenshot;
    // --lang: the dialog language of this run, over the setting.
    std::optional<Language> language;
    // --title: the window title of the dialog shown.
    std::optional<std::u16string> title;
    // --attach: the X11 window the dialog is transient for.
    std::optional<uint32_t> attach;
    // -0/--null: every printed text ends with NUL instead of a line break.
    bool null = false;
    // check: the FILEs' bytes as given (none: standard input), --params N, --project DB (bytes),
    // --no-project, -0/--null.
    std::vector<std::string> files;
    std::optional<int32_t> parameterCount;
    std::optional<std::string> project;
    bool noProject = false;
    bool nulSeparated = false;

    bool operator==(const Invocation&) const = default;
};

struct CommandLine {
    enum class Kind {
        Run,     // run `invocation`
        Help,    // print `text` (the whole help, or one command's usage) and exit 0
        Version, // print the version and exit 0
        Error,   // a usage error: `text` is its one-line message (without "krsdlg: "), exit 2
    };
    Kind kind = Kind::Error;
    Invocation invocation;
    std::string text;
};

// Reads the arguments after the program name. Never throws for any input but std::bad_alloc.
CommandLine parseCommandLine(std::span<const std::string> arguments);

// The whole --help text: every command with its options.
std::string helpText();

// The name of a command as typed ("edit-indextext", ...).
std::string_view commandName(Command command);

} // namespace krsdlg
