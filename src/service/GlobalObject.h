// The automation object of Global (dispatch interface _Global) and its class factory.
#pragma once

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/Global.h>

namespace KRSCommonDialog::service {

// Keeps the library loaded while alive: DllCanUnloadNow answers S_OK only when none is left.
class ModuleReference {
public:
    ModuleReference();
    ModuleReference(const ModuleReference&);
    ModuleReference& operator=(const ModuleReference&) = default;
    ~ModuleReference();
    static int liveCount();
};

// _Global through the dispatch interface: the methods of kGlobalMethods (GlobalMethods.h) by
// dispatch id or by name. Arguments are converted before the call, so a conversion failure
// changes nothing; the by-reference arguments are written back after a successful call only, and
// only those the call changed, so a failing or cancelled call leaves the caller's variants as
// they were (types included).
class GlobalObject final : public IDispatch {
public:
    GlobalObject() = default;

    DispId idOfName(std::u16string_view name) const override;
    Variant invoke(DispId id, uint16_t kind, std::span<Variant> args) override;
    bool supportsInterface(const Guid& iid) const override;

    Global& global() { return m_global; }

private:
    // invoke() without the translation of allocation failure into E_OUTOFMEMORY.
    Variant invokeMember(DispId id, uint16_t kind, std::span<Variant> args);

    ModuleReference m_module;
    Global m_global;
};

// A new Global automation object, as the class factory of DllGetClassObject makes it.
DispatchPtr createGlobalObject();

} // namespace KRSCommonDialog::service
