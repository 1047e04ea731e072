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
int runEntryPoint(std::string_view command, HRESULT (*entry)()) {
    const HRESULT result = entry();
    if (result >= 0)
        return 0;
    const auto error = takeErrorInfo();
    return fail(std::string(command) + ": " +
                (error ? error->description() : std::string("failed")) + " (" +
                AutomationError::hex(result) + ")");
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

int cmdRegister(const Invocation&) {
    return runEntryPoint("register", &DllRegisterServer);
}

int cmdUnregister(const Invocation&) {
    return runEntryPoint("unregister", &DllUnregisterServer);
}

} // namespace krsdlg
