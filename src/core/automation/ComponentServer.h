// The in-process server side of a component library: a table of the classes it serves, and the
// entry points CreateObject looks for, answered from that table.
//
//     const automation::ComponentClass kClasses[] = {
//         {u"KRSPropertyPages.KRItems", kClsidKRItems, [] { return makeItems(); }},
//     };
//     extern "C" KRSCOMMONDIALOG_COMPONENT_EXPORT HRESULT DllGetClassObject(const Guid* c,
//                                                                      const Guid* i, void** o) {
//         return automation::serveClassObject(kClasses, c, i, o);
//     }
//     extern "C" KRSCOMMONDIALOG_COMPONENT_EXPORT HRESULT DllClassIdFromProgId(const char* p,
//                                                                         Guid* c) {
//         return automation::serveClassIdFromProgId(kClasses, p, c);
//     }
#pragma once

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/ComponentExport.h>

#include <functional>
#include <memory>
#include <span>
#include <string_view>

#pragma GCC visibility push(default)

namespace KRSCommonDialog::automation {

struct ComponentClass {
    std::u16string_view progId;
    Guid clsid;
    // A new object of the class; its own failures travel as AutomationError.
    std::function<DispatchPtr()> create;
    // Optional: what the class factory holds while it lives, so that the serving library's
    // DllCanUnloadNow answers S_FALSE meanwhile.
    std::function<std::shared_ptr<void>()> holdLibrary = {};
};

// DllGetClassObject over `classes`: a class factory for a served class id and IClassFactory or
// IUnknown; CLASS_E_CLASSNOTAVAILABLE or E_NOINTERFACE otherwise. Failures leave their
// description for takeErrorInfo().
HRESULT serveClassObject(std::span<const ComponentClass> classes, const Guid* clsid,
                         const Guid* iid, void** object) noexcept;

// DllClassIdFromProgId over `classes` (program ids compare case-insensitively).
HRESULT serveClassIdFromProgId(std::span<const ComponentClass> classes, const char* progIdUtf8,
                               Guid* clsid) noexcept;

} // namespace KRSCommonDialog::automation

#pragma GCC visibility pop
