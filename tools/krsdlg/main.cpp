// krsdlg: opens the library's dialogs from shell scripts and renders previews without a dialog.
#include "CommandLine.h"
#include "Commands.h"
#include "Messages.h"

#include <KRSCommonDialog/Tooling.h>

#include <iostream>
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
void chooseMessageLanguage(const Invocation& run) {
    if (run.language) {
        useEnglishMessages(*run.language == Language::English);
        return;
    }
    try {
        useEnglishMessages(KRSCommonDialog::tooling::settingsOverview().dialogLanguage == 1033);
    } catch (const std::exception&) {
        useEnglishMessages(false);
    }
}

int run(const CommandLine& line) {
    switch (line.kind) {
    case CommandLine::Kind::Error:
        return fail(line.text);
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
            chooseMessageLanguage(line.invocation);
            return run(line);
        },
        std::cerr, how));
}
