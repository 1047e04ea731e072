// krsdlg string, typelib, register, unregister.
#include "Commands.h"

#include "platform/classregistry/ClassRegistry.h"
#include "resources/MResources.h"
#include "service/GlobalIdentity.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/Global.h>

#include <dlfcn.h>

#include <charconv>
#include <iostream>

namespace krsdlg {

namespace {

using namespace KRSCommonDialog;

int noArguments(const char* command, const Args& args) {
    return fail(std::string(command) + ": unexpected argument '" + args.front() + "'");
}

// Runs an entry point of libKRSCommonDialog.so, loaded from beside the core library (it
// registers its own path, so krsdlg must not run its own copy); a failure is one line with its
// description.
int runEntryPoint(const char* command, const char* name) {
    const auto library =
        automation::modulePathOf(reinterpret_cast<const void*>(&CreateObject)).parent_path() /
        "libKRSCommonDialog.so";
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

int cmdString(const Args& args) {
    if (args.size() != 1)
        return fail(args.empty() ? "string: no string ID given (usage: krsdlg string ID)"
                                 : "string: more than one string ID given");
    const std::string& text = args[0];
    int32_t id = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (ec == std::errc::result_out_of_range)
        return fail("string: the ID '" + text + "' is outside the 32-bit range");
    if (ec != std::errc() || end != text.data() + text.size())
        return fail("string: the ID '" + text + "' is not a number");
    resources::InitResources();
    std::cout << toUtf8(resources::GetResString(id)) << '\n';
    return 0;
}

int cmdTypelib(const Args& args) {
    if (!args.empty())
        return noArguments("typelib", args);
    std::cout << typelib::printIdl(service::typeLibrary());
    return 0;
}

int cmdRegister(const Args& args) {
    if (!args.empty())
        return noArguments("register", args);
    return runEntryPoint("register", "DllRegisterServer");
}

int cmdUnregister(const Args& args) {
    if (!args.empty())
        return noArguments("unregister", args);
    return runEntryPoint("unregister", "DllUnregisterServer");
}

} // namespace krsdlg
