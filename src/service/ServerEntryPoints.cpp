// The entry points of the in-process server, exported with C linkage.
#include "service/ServerEntryPoints.h"

#include "core/automation/ComponentServer.h"
#include "core/classregistry/ClassRegistry.h"
#include "service/GlobalIdentity.h"
#include "service/GlobalObject.h"
#include "service/Registration.h"

#include <KRSCommonDialog/Automation.h>

using namespace KRSCommonDialog;

namespace {

// The address of a function compiled into this library identifies the module, so the result is the
// library's own path and not that of the host program.
std::filesystem::path ownLibrary() {
    return automation::modulePathOf(reinterpret_cast<const void*>(&ownLibrary));
}

// Runs `change` on the current registry store and turns exceptions into an HRESULT, as callers of
// the C entry points expect. The original error code is replaced by SELFREG_E_CLASS; its text
// survives in the error info, as in "Registering KRSCommonDialog.Global failed: ...".
HRESULT selfRegistration(const char* what,
                         const std::function<void(registry::RegistryStore&)>& change) {
    try {
        registry::updateCurrent(change);
        return hr::S_OK;
    } catch (const AutomationError& e) {
        setErrorInfo(AutomationError(hr::SELFREG_E_CLASS, std::string(what) + " " +
                                                              toUtf8(service::kProgId) +
                                                              " failed: " + e.description()));
    } catch (const std::exception& e) {
        setErrorInfo(AutomationError(hr::SELFREG_E_CLASS, std::string(what) + " " +
                                                              toUtf8(service::kProgId) +
                                                              " failed: " + e.what()));
    }
    return hr::SELFREG_E_CLASS;
}

// The one class this library serves; its class factory keeps the library loaded.
const automation::ComponentClass kClasses[] = {
    {service::kProgId, service::kClsidGlobal, [] { return service::createGlobalObject(); },
     [] { return std::make_shared<service::ModuleReference>(); }},
};

} // namespace

extern "C" {

// The path is found before the store is touched, so a failure here leaves the registry as it was.
HRESULT DllRegisterServer() {
    std::filesystem::path library;
    try {
        library = ownLibrary();
    } catch (const AutomationError& e) {
        setErrorInfo(AutomationError(hr::SELFREG_E_CLASS, e.description()));
        return hr::SELFREG_E_CLASS;
    }
    return selfRegistration("Registering", [&](registry::RegistryStore& store) {
        service::registerServer(store, library);
    });
}

// Needs no library path, because the keys to delete follow from the ids and the version alone.
HRESULT DllUnregisterServer() {
    return selfRegistration(
        "Unregistering", [](registry::RegistryStore& store) { service::unregisterServer(store); });
}

HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** object) {
    return automation::serveClassObject(kClasses, clsid, iid, object);
}

// Looks in the same kClasses table as DllGetClassObject, so both know the same classes.
HRESULT DllClassIdFromProgId(const char* progIdUtf8, Guid* clsid) {
    return automation::serveClassIdFromProgId(kClasses, progIdUtf8, clsid);
}

// Every GlobalObject holds a ModuleReference, and kClasses supplies one for the factory; a single
// survivor makes the answer S_FALSE.
HRESULT DllCanUnloadNow() {
    return service::ModuleReference::liveCount() == 0 ? hr::S_OK : hr::S_FALSE;
}

} // extern "C"
