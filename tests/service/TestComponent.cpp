// A component as the class registry loads it by program id, built like the product's components
// (hidden visibility, only the C entry points exported, on the shared core):
// "KRSTestComponent.Thing" answers 42 to Answer and fails Fail with an AutomationError;
// "KRSTestComponent.Broken" is a class whose class object can't be made.
#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/ComponentExport.h>

#include <cstring>

using namespace KRSCommonDialog;

namespace {

constexpr Guid kThing = Guid::literal("{6D1F3C20-6A2B-4C59-9E43-0B7A1D2C3E40}");
constexpr Guid kBroken = Guid::literal("{6D1F3C20-6A2B-4C59-9E43-0B7A1D2C3E41}");

class Thing final : public IDispatch {
public:
    DispId idOfName(std::u16string_view name) const override {
        if (name == u"Answer")
            return 1;
        if (name == u"Fail")
            return 2;
        throw AutomationError(hr::DISP_E_UNKNOWNNAME, "Thing has no member " + toUtf8(name));
    }
    Variant invoke(DispId id, uint16_t, std::span<Variant>) override {
        if (id == 1)
            return Variant(int32_t{42});
        throw AutomationError(hr::E_FAIL, "Thing.Fail failed as asked");
    }
};

class ThingFactory final : public IClassFactory {
public:
    DispatchPtr createInstance(const Guid& iid) override {
        auto thing = std::make_shared<Thing>();
        return thing->queryInterface(iid);
    }
};

} // namespace

extern "C" {

KRSCOMMONDIALOG_COMPONENT_EXPORT HRESULT DllClassIdFromProgId(const char* progIdUtf8, Guid* clsid) {
    if (std::strcmp(progIdUtf8, "KRSTestComponent.Thing") == 0)
        *clsid = kThing;
    else if (std::strcmp(progIdUtf8, "KRSTestComponent.Broken") == 0)
        *clsid = kBroken;
    else
        return hr::REGDB_E_CLASSNOTREG;
    return hr::S_OK;
}

KRSCOMMONDIALOG_COMPONENT_EXPORT HRESULT DllGetClassObject(const Guid* clsid, const Guid*,
                                                           void** object) {
    if (*clsid != kThing) {
        setErrorInfo(AutomationError(hr::CLASS_E_CLASSNOTAVAILABLE, "the broken class refuses"));
        return hr::CLASS_E_CLASSNOTAVAILABLE;
    }
    *object = new ClassFactoryPtr(std::make_shared<ThingFactory>());
    return hr::S_OK;
}

KRSCOMMONDIALOG_COMPONENT_EXPORT HRESULT DllCanUnloadNow() {
    return hr::S_FALSE;
}
}
