#include "core/automation/ComponentServer.h"

#include "core/automation/DispatchHelpers.h"

#include <memory>
#include <new>
#include <string>

namespace KRSCommonDialog::automation {

namespace {

// Stores the description first and hands the code back, so that a noexcept function can report
// both in one return statement.
HRESULT failure(HRESULT result, const std::string& description) {
    setErrorInfo(AutomationError(result, description));
    return result;
}

class TableClassFactory final : public IClassFactory {
public:
    // Calling an empty std::function would throw, so the optional holdLibrary is tested first;
    // without it the factory holds nothing.
    explicit TableClassFactory(const ComponentClass& entry)
        : m_entry(entry), m_hold(entry.holdLibrary ? entry.holdLibrary() : nullptr) {}

    DispatchPtr createInstance(const Guid& iid) override {
        DispatchPtr object = m_entry.create();
        // A create function that returns null is reported like an object without the interface, so
        // no null pointer reaches the caller as a success.
        if (!object || !object->supportsInterface(iid))
            throw AutomationError(hr::E_NOINTERFACE,
                                  "No such interface supported: " + toUtf8(m_entry.progId) +
                                      " does not offer " + iid.toString());
        return object;
    }

private:
    const ComponentClass& m_entry;
    // Held for its lifetime alone: it is released when the factory is destroyed.
    std::shared_ptr<void> m_hold;
};

std::string servedClassIds(std::span<const ComponentClass> classes) {
    std::string ids;
    for (const ComponentClass& entry : classes)
        ids += (ids.empty() ? "" : ", ") + entry.clsid.toString();
    return ids;
}

} // namespace

HRESULT serveClassObject(std::span<const ComponentClass> classes, const Guid* clsid,
                         const Guid* iid, void** object) noexcept {
    if (!object)
        return failure(hr::E_POINTER, "DllGetClassObject: no place for the class object");
    *object = nullptr;
    // *object is already null here, so failures from this point on leave no stale pointer with the
    // caller.
    if (!clsid || !iid)
        return failure(hr::E_POINTER, "DllGetClassObject: no class id or interface id given");
    try {
        for (const ComponentClass& entry : classes) {
            if (entry.clsid != *clsid)
                continue;
            // Both ids get the same result, a ClassFactoryPtr allocated with new, whose ownership
            // passes to the caller.
            if (*iid != iid::kIClassFactory && *iid != iid::kIUnknown)
                return failure(hr::E_NOINTERFACE, "No such interface supported: the class object "
                                                  "offers IClassFactory, not " +
                                                      iid->toString());
            *object = new ClassFactoryPtr(std::make_shared<TableClassFactory>(entry));
            return hr::S_OK;
        }
        return failure(hr::CLASS_E_CLASSNOTAVAILABLE, "Class not available: this library serves " +
                                                          servedClassIds(classes) + ", not " +
                                                          clsid->toString());
    } catch (const std::bad_alloc&) {
        return failure(hr::E_OUTOFMEMORY, "DllGetClassObject: out of memory");
    }
}

HRESULT serveClassIdFromProgId(std::span<const ComponentClass> classes, const char* progIdUtf8,
                               Guid* clsid) noexcept {
    if (!progIdUtf8 || !clsid)
        return failure(hr::E_POINTER,
                       "DllClassIdFromProgId: no program id or no place for the class id");
    try {
        // Ill-formed UTF-8 becomes replacement characters instead of stopping the lookup.
        const std::u16string progId = fromUtf8(progIdUtf8);
        for (const ComponentClass& entry : classes) {
            // The first match wins. *clsid is written only here, so a failed lookup leaves it as
            // it was.
            if (equalsIgnoreCase(progId, entry.progId)) {
                *clsid = entry.clsid;
                return hr::S_OK;
            }
        }
        std::string served;
        for (const ComponentClass& entry : classes)
            served += (served.empty() ? "" : ", ") + toUtf8(entry.progId);
        return failure(hr::REGDB_E_CLASSNOTREG, "Class not registered: this library serves " +
                                                    served + ", not '" + progIdUtf8 + "'");
    } catch (const std::bad_alloc&) {
        return failure(hr::E_OUTOFMEMORY, "DllClassIdFromProgId: out of memory");
    }
}

} // namespace KRSCommonDialog::automation
