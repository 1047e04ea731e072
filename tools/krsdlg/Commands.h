// The commands of krsdlg. Each runs one checked Invocation (CommandLine.h) and returns the exit
// code: 0 OK, 1 Cancel, 2 failure (after one line on standard error). Failures of the library
// are thrown as AutomationError and reported by the caller (Messages.h, guarded()).
#pragma once

#include "CommandLine.h"

#include <string_view>

namespace krsdlg {

// Prints "krsdlg: <message>" on standard error and returns 2.
int fail(std::string_view message);

// Prints one result (UTF-8) on standard output, ended by a line break, or by NUL with -0/--null.
void printResult(const Invocation& run, std::string_view utf8);

// Service and registry.
int cmdString(const Invocation& run);
int cmdTypelib(const Invocation& run);
int cmdRegister(const Invocation& run);
int cmdUnregister(const Invocation& run);

// Previews without a dialog.
int cmdPreview(const Invocation& run);
int cmdFormatDateTime(const Invocation& run);
int cmdFormatPreview(const Invocation& run);

// Checks index texts from files or standard input (CommandsCheck.cpp): 0 without findings, 1
// with findings.
int cmdCheck(const Invocation& run);

// Dialogs, each through its Global method (CommandsDialogs.cpp): cmdEditIndextext, ... for the
// commands of the dialog table.
#define KRS_DIALOG_COMMAND(id, ...) int cmd##id(const Invocation& run);
#include "DialogCommands.inc"
#undef KRS_DIALOG_COMMAND

} // namespace krsdlg
