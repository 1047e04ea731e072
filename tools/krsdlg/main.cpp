// krsdlg: opens the library's dialogs from shell scripts and renders previews without a dialog.
#include "Commands.h"

#include <KRSCommonDialog/Automation.h>

#include <cstdio>
#include <iostream>
#include <string_view>

namespace krsdlg {

int fail(const std::string& message) {
    std::cerr << "krsdlg: " << message << '\n';
    return 2;
}

namespace {

struct Command {
    std::string_view name;
    int (*run)(const Args&);
    std::string_view usage;
};

constexpr Command kCommands[] = {
    {"edit-indextext", cmdEditIndextext,
     "edit-indextext [TEXT] [--params NAMES] [--lcid N] [--font FACE[,POINTS]]"},
    {"edit-datetime", cmdEditDateTime, "edit-datetime [PATTERN]"},
    {"select-item", cmdSelectItem, "select-item [NAME] [--type integer|numeric|all|N]"},
    {"select-indextext", cmdSelectIndextext,
     "select-indextext [NAME] [--type text|group|prefix|N]"},
    {"multi-select", cmdMultiSelect, "multi-select [--items NAMES]"},
    {"item-datatype", cmdItemDataType, "item-datatype NAME"},
    {"preview", cmdPreview, "preview TEXT [--now ISO-8601]"},
    {"format-datetime", cmdFormatDateTime, "format-datetime PATTERN [--at ISO-8601]"},
    {"format-preview", cmdFormatPreview, "format-preview PATTERN [--now ISO-8601]"},
    {"string", cmdString, "string ID"},
    {"typelib", cmdTypelib, "typelib"},
    {"register", cmdRegister, "register"},
    {"unregister", cmdUnregister, "unregister"},
};

void printHelp() {
    std::cout << "Usage: krsdlg COMMAND [ARGUMENTS]\n"
                 "Opens the KorvanaStudio common dialogs from scripts and renders previews.\n\n"
                 "Commands:\n";
    for (const auto& c : kCommands)
        std::cout << "  " << c.usage << '\n';
    std::cout << "\nDialog commands also take --json (print every by-reference argument and the\n"
                 "result as one JSON object) and --screenshot FILE.png (write a picture of the\n"
                 "dialog once painted, close it as Cancel and exit 0; works without a display).\n\n"
                 "Exit codes: 0 OK, 1 Cancel, 2 usage error or failure.\n"
                 "The language and the project database come from the registry file named by\n"
                 "KORVANA_REGISTRY, else ~/.config/korvana/registry.reg, else "
                 "/etc/korvana/registry.reg.\n";
}

// What a command printed is its result: when it could not be written (a full disk, a closed
// standard output), the run failed, whatever the command itself returned.
int finished(int exitCode) {
    std::cout.flush();
    if (!std::cout && exitCode != 2)
        return fail("the result can't be written to standard output");
    return exitCode;
}

} // namespace
} // namespace krsdlg

int main(int argc, char** argv) {
    using namespace krsdlg;
    if (argc < 2)
        return fail("no command given (try 'krsdlg --help')");
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        printHelp();
        return finished(0);
    }
    if (command == "--version") {
        std::cout << "krsdlg " << KRS_VERSION << '\n';
        return finished(0);
    }
    const Args args(argv + 2, argv + argc);
    for (const auto& c : kCommands) {
        if (c.name != command)
            continue;
        try {
            return finished(c.run(args));
        } catch (const KRSCommonDialog::AutomationError& e) {
            return fail(e.description() + " (" +
                        KRSCommonDialog::AutomationError::hex(e.hresult()) + ")");
        } catch (const std::exception& e) {
            return fail(e.what());
        }
    }
    return fail("unknown command '" + std::string(command) + "' (try 'krsdlg --help')");
}
