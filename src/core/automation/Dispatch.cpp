#include <KRSCommonDialog/Automation.h>

#include "core/automation/OutOfMemory.h"

#include <optional>

namespace KRSCommonDialog {

namespace {
// One per thread, as each thread's calls report their own failures.
thread_local std::optional<AutomationError> t_errorInfo;
} // namespace

void setErrorInfo(const AutomationError& error) {
    // A newer error replaces one that was not collected.
    t_errorInfo = error;
}

std::optional<AutomationError> takeErrorInfo() {
    std::optional<AutomationError> out;
    // The swap empties the slot, so an error is reported once and a second call returns nothing.
    out.swap(t_errorInfo);
    return out;
}

IClassFactory::~IClassFactory() = default;

bool IDispatch::supportsInterface(const Guid& iid) const {
    return iid == iid::kIUnknown || iid == iid::kIDispatch;
}

bool IFontDisp::supportsInterface(const Guid& iid) const {
    return iid == iid::kIFontDisp || IDispatch::supportsInterface(iid);
}

DispatchPtr IDispatch::queryInterface(const Guid& iid) {
    if (!supportsInterface(iid))
        throw AutomationError(hr::E_NOINTERFACE,
                              "No such interface supported: the object does not offer " +
                                  iid.toString());
    // The object must already be owned by a shared_ptr; otherwise shared_from_this throws
    // std::bad_weak_ptr.
    return shared_from_this();
}

// By name the call crosses the boundary here, whatever the object: no std::bad_alloc leaves it.
Variant IDispatch::invokeByName(std::u16string_view name, std::span<Variant> args, uint16_t kind) {
    // The name lookup runs inside the lambda too, so that an allocation failure there is
    // translated like one in invoke.
    return automation::translateBadAlloc("Invoke",
                                         [&] { return invoke(idOfName(name), kind, args); });
}

Variant IDispatch::getProperty(std::u16string_view name) {
    return automation::translateBadAlloc(
        "Invoke", [&] { return invoke(idOfName(name), dispatch::kPropertyGet, {}); });
}

void IDispatch::putProperty(std::u16string_view name, Variant value) {
    automation::translateBadAlloc("Invoke", [&] {
        // The span points at the by-value parameter, which lives until invoke has returned.
        invoke(idOfName(name), dispatch::kPropertyPut, std::span<Variant>(&value, 1));
    });
}

FontPtr queryFont(const DispatchPtr& object) {
    if (!object)
        return nullptr;
    // The cast can still give null when a class claims the interface id without deriving from
    // IFontDisp; the check below reports both cases alike.
    auto font = object->supportsInterface(iid::kIFontDisp)
                    ? std::dynamic_pointer_cast<IFontDisp>(object->queryInterface(iid::kIFontDisp))
                    : nullptr;
    if (!font)
        throw AutomationError(hr::E_NOINTERFACE,
                              "No such interface supported: the object does not offer IFontDisp " +
                                  iid::kIFontDisp.toString());
    return font;
}

} // namespace KRSCommonDialog
