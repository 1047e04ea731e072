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
    }
    return fail("unknown command");
}

// What a command printed is its result: when it could not be written (a full disk, a closed
// standard output), the run failed, whatever the command itself returned.
int finished(int exitCode) {
    std::cout.flush();
    if (!std::cout && exitCode != 2)
        return fail("the result can't be written to standard output");
    return exitCode;
}

int run(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const CommandLine line = parseCommandLine(arguments);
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
    return runCommand(line.invocation);
}

} // namespace
} // namespace krsdlg

int main(int argc, char** argv) {
    using namespace krsdlg;
    return finished(guarded([&] { return run(argc, argv); }, std::cerr));
}
