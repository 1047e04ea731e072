// krsdlg string, typelib, register, unregister.
#include "Commands.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/Server.h>
#include <KRSCommonDialog/Tooling.h>

#include <iostream>

namespace krsdlg {

namespace {

using namespace KRSCommonDialog;

// Runs an entry point of libKRSCommonDialog.so, which registers the path it was loaded from; a
// failure is one line with its description.
int runEntryPoint(const Invocation& run, HRESULT (*entry)()) {
    const HRESULT result = entry();
    if (result >= 0)
        return 0;
    const auto error = takeErrorInfo();
    // Without a description the code is all there is to say.
    std::string message = std::string(commandName(run.command)) + ": " +
                          (error ? error->description() : AutomationError::hex(result));
    if (error && run.verbose)
        message += " (" + AutomationError::hex(result) + ")";
    return fail(message);
}

} // namespace

int cmdString(const Invocation& run) {
    printResult(run, toUtf8(tooling::resourceString(run.stringId)));
    return 0;
}

int cmdTypelib(const Invocation&) {
    std::cout << tooling::typeLibraryText();
    return 0;
}

int cmdRegister(const Invocation& run) {
    return runEntryPoint(run, &DllRegisterServer);
}

int cmdUnregister(const Invocation& run) {
    return runEntryPoint(run, &DllUnregisterServer);
}

} // namespace krsdlg
