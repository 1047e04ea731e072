// krsdlg string, typelib, register, unregister.
#include "Commands.h"

#include "GlobalIdentity.h"
#include "classregistry/ClassRegistry.h"
#include "resources/MResources.h"

#include <KRSCommonDialog/Automation.h>

#include <dlfcn.h>

#include <iostream>

namespace krsdlg {

namespace {

using namespace KRSCommonDialog;

// Runs an entry point of libKRSCommonDialog.so, loaded by its SONAME from beside the core library
// (it registers its own path, so krsdlg must not run its own copy; the unversioned link belongs
// to the development files); a failure is one line with its description.
int runEntryPoint(std::string_view command, const char* name) {
    const auto library =
        automation::modulePathOf(reinterpret_cast<const void*>(&CreateObject)).parent_path() /
        KRS_LIBRARY_SONAME;
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* symbol = handle ? dlsym(handle, name) : nullptr;
    if (!symbol) {
        const char* message = dlerror();
        return fail(std::string(command) + ": cannot load " + name + " from " + library.string() +
                    ": " + (message ? message : "unknown loader error"));
    }
    const auto entry = reinterpret_cast<DllEntryFn>(symbol);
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
    resources::InitResources();
    printResult(run, toUtf8(resources::GetResString(run.stringId)));
    return 0;
}

int cmdTypelib(const Invocation&) {
    std::cout << typelib::printIdl(service::typeLibrary());
    return 0;
}

int cmdRegister(const Invocation&) {
    return runEntryPoint("register", "DllRegisterServer");
}

int cmdUnregister(const Invocation&) {
    return runEntryPoint("unregister", "DllUnregisterServer");
}

} // namespace krsdlg
