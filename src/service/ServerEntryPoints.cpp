// The entry points of the in-process server, exported with C linkage.
#include "ServerEntryPoints.h"

#include "GlobalIdentity.h"
#include "GlobalObject.h"
#include "Registration.h"
#include "automation/DispatchHelpers.h"
#include "classregistry/ClassRegistry.h"

#include <KRSCommonDialog/Automation.h>

using namespace KRSCommonDialog;

namespace {

std::filesystem::path ownLibrary() {
    return automation::modulePathOf(reinterpret_cast<const void*>(&ownLibrary));
}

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

// A failing entry point leaves its description for takeErrorInfo().
HRESULT failure(HRESULT result, const std::string& description) {
    setErrorInfo(AutomationError(result, description));
    return result;
}

} // namespace

extern "C" {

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

HRESULT DllUnregisterServer() {
    return selfRegistration(
        "Unregistering", [](registry::RegistryStore& store) { service::unregisterServer(store); });
}

HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** object) {
    if (!object)
        return failure(hr::E_POINTER, "DllGetClassObject: no place for the class object");
    *object = nullptr;
    if (!clsid || !iid)
        return failure(hr::E_POINTER, "DllGetClassObject: no class id or interface id given");
    if (*clsid != service::kClsidGlobal)
        return failure(hr::CLASS_E_CLASSNOTAVAILABLE, "Class not available: this library serves " +
                                                          service::kClsidGlobal.toString() +
                                                          ", not " + clsid->toString());
    if (*iid != iid::kIClassFactory && *iid != iid::kIUnknown)
        return failure(hr::E_NOINTERFACE,
                       "No such interface supported: the class object offers IClassFactory, not " +
                           iid->toString());
    try {
        *object = new ClassFactoryPtr(std::make_shared<service::GlobalClassFactory>());
        return hr::S_OK;
    } catch (const std::bad_alloc&) {
        return failure(hr::E_OUTOFMEMORY, "DllGetClassObject: out of memory");
    }
}

HRESULT DllClassIdFromProgId(const char* progIdUtf8, Guid* clsid) {
    if (!progIdUtf8 || !clsid)
        return failure(hr::E_POINTER, "DllClassIdFromProgId: no program id or no place for the "
                                      "class id");
    if (!automation::equalsIgnoreCase(fromUtf8(progIdUtf8), service::kProgId))
        return failure(hr::REGDB_E_CLASSNOTREG, "Class not registered: this library serves " +
                                                    toUtf8(service::kProgId) + ", not '" +
                                                    progIdUtf8 + "'");
    *clsid = service::kClsidGlobal;
    return hr::S_OK;
}

HRESULT DllCanUnloadNow() {
    return service::ModuleReference::liveCount() == 0 ? hr::S_OK : hr::S_FALSE;
}

} // extern "C"
