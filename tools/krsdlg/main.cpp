// krsdlg: opens the library's dialogs from shell scripts and renders previews without a dialog.
#include "CommandLine.h"
#include "Commands.h"
#include "Messages.h"

#include <KRSCommonDialog/Tooling.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace krsdlg {

int fail(std::string_view message) {
    return report(std::cerr, message);
}

void printResult(const Invocation& run, std::string_view utf8) {
    std::cout << utf8 << (run.null ? '\0' : '\n');
}

namespace {

int runCommand(const Invocation& run) {
    switch (run.command) {
#define KRS_DIALOG_COMMAND(id, ...)                                                                \
    case Command::id:                                                                              \
        return cmd##id(run);
#include "DialogCommands.inc"
#undef KRS_DIALOG_COMMAND
    case Command::Preview:
        return cmdPreview(run);
    case Command::FormatDateTime:
        return cmdFormatDateTime(run);
    case Command::FormatPreview:
        return cmdFormatPreview(run);
    case Command::String:
        return cmdString(run);
    case Command::Typelib:
        return cmdTypelib(run);
    case Command::Register:
        return cmdRegister(run);
    case Command::Unregister:
        return cmdUnregister(run);
    case Command::Check:
        return cmdCheck(run);
    case Command::Config:
        return cmdConfig(run);
    case Command::CompleteNames:
        return cmdCompleteNames(run);
    }
    return fail("unknown command");
}

// What a command printed is its result: when it could not be written (a full disk, a closed
// standard output), the run failed, whatever the command itself returned.
int finished(int exitCode) {
    std::cout.flush();
    if (!std::cout && exitCode != 2)
        return fail(message(Text::ResultNotWritten));
    return exitCode;
}

// The language of the tool's own messages: --lang, else the setting (whose failure is reported
// by the command that reads it).
void chooseMessageLanguage(const Invocation& run, std::optional<Language> asked) {
    if (const auto language = run.language ? run.language : asked) {
        useEnglishMessages(*language == Language::English);
        return;
    }
    try {
        useEnglishMessages(KRSCommonDialog::tooling::settingsOverview().dialogLanguage == 1033);
    } catch (const std::exception&) {
        useEnglishMessages(false);
    }
}

// The --lang of a command line that failed to read, so that its message is in that language too.
std::optional<Language> languageAsked(const std::vector<std::string>& arguments) {
    std::optional<Language> asked;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--")
            break;
        std::string value;
        if ((a == "--lang" || a == "-lang") && i + 1 < arguments.size())
            value = arguments[i + 1];
        else if (a.starts_with("--lang="))
            value = a.substr(7);
        if (value == "en" || value == "EN")
            asked = Language::English;
        else if (value == "de" || value == "DE")
            asked = Language::German;
    }
    return asked;
}

int run(const CommandLine& line) {
    switch (line.kind) {
    case CommandLine::Kind::Error:
        return fail(chosen({line.text, line.german}));
    case CommandLine::Kind::Help:
        std::cout << line.text;
        return 0;
    case CommandLine::Kind::Version:
        std::cout << "krsdlg " << KRS_VERSION << '\n';
        return 0;
    case CommandLine::Kind::Run:
        break;
    }
    // The language ids of the library's tooling.
    if (const auto language = line.invocation.language)
        KRSCommonDialog::tooling::setDialogLanguage(*language == Language::English ? 1033 : 1031);
    // check reads its --project itself; for the others it is the process's project.
    if (line.invocation.project && line.invocation.command != Command::Check)
        KRSCommonDialog::tooling::setProjectDatabase(*line.invocation.project);
    return runCommand(line.invocation);
}

} // namespace
} // namespace krsdlg

int main(int argc, char** argv) {
    using namespace krsdlg;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    CommandLine line;
    if (const int failed = guarded(
            [&] {
                line = parseCommandLine(arguments);
                return 0;
            },
            std::cerr))
        return failed;
    FailureReport how;
    if (line.kind == CommandLine::Kind::Run) {
        how.verbose = line.invocation.verbose;
        // check's --json output is an array of findings, which an error object must not end.
        if (line.invocation.json && line.invocation.command != Command::Check)
            how.json = &std::cout;
        how.end = line.invocation.null ? '\0' : '\n';
    }
    return finished(guarded(
        [&] {
            chooseMessageLanguage(line.invocation, line.kind == CommandLine::Kind::Error
                                                       ? languageAsked(arguments)
                                                       : std::nullopt);
            return run(line);
        },
        std::cerr, how));
}
