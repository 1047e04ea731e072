#include "GlobalObject.h"

#include "GlobalIdentity.h"
#include "platform/automation/DispatchHelpers.h"
#include "platform/automation/OutOfMemory.h"

#include <atomic>

namespace KRSCommonDialog::service {

namespace {

std::atomic<int> g_liveObjects{0};

using automation::checkArgCount;
using automation::convertArgument;

std::u16string stringArgument(std::string_view member, std::string_view parameter,
                              const Variant& v) {
    return convertArgument(member, parameter, [&] { return v.toString(); });
}

int32_t longArgument(std::string_view member, std::string_view parameter, const Variant& v) {
    return convertArgument(member, parameter, [&] { return v.toInt32(); });
}

// Empty or Nothing is no font; an object must offer IFontDisp.
FontPtr fontArgument(std::string_view member, std::string_view parameter, const Variant& v) {
    return convertArgument(member, parameter, [&]() -> FontPtr {
        if (v.isEmpty())
            return nullptr;
        if (!v.isObject())
            throw AutomationError(hr::CTL_E_TYPEMISMATCH,
                                  "Type mismatch: a font object was expected, not " + v.typeName());
        return queryFont(v.asObject());
    });
}

} // namespace

ModuleReference::ModuleReference() {
    ++g_liveObjects;
}
ModuleReference::ModuleReference(const ModuleReference&) {
    ++g_liveObjects;
}
ModuleReference::~ModuleReference() {
    --g_liveObjects;
}
int ModuleReference::liveCount() {
    return g_liveObjects.load();
}

DispId GlobalObject::idOfName(std::u16string_view name) const {
    for (const auto& m : globalInterface().methods)
        if (automation::equalsIgnoreCase(std::u16string(m.name.begin(), m.name.end()), name))
            return m.id;
    throw AutomationError(hr::DISP_E_UNKNOWNNAME,
                          "Unknown name: _Global has no member '" + toUtf8(name) + "'");
}

bool GlobalObject::supportsInterface(const Guid& iid) const {
    return iid == kIidGlobal || iid == kIidGlobalV0 || iid == kIidGlobalV1 ||
           IDispatch::supportsInterface(iid);
}

Variant GlobalObject::invoke(DispId id, uint16_t kind, std::span<Variant> args) {
    return automation::translateBadAlloc("_Global", [&] { return invokeMember(id, kind, args); });
}

Variant GlobalObject::invokeMember(DispId id, uint16_t kind, std::span<Variant> args) {
    // Methods only; automation clients may ask for a call as method or property get.
    if (!(kind & (dispatch::kMethod | dispatch::kPropertyGet)))
        automation::memberNotFound(id, "_Global");
    switch (id) {
    case kDispIdEditIndextext: {
        constexpr std::string_view m = "EditIndextext";
        checkArgCount(args, 5, m);
        std::u16string Indextext = stringArgument(m, "Indextext", args[0]);
        Variant ParamNames = args[1];
        const int32_t LCID = longArgument(m, "LCID", args[2]);
        FontPtr Font = fontArgument(m, "Font", args[3]);
        const int32_t Authorization = longArgument(m, "Authorization", args[4]);
        const bool result =
            m_global.EditIndextext(Indextext, ParamNames, LCID, Font, Authorization);
        args[0] = Variant(std::move(Indextext));
        args[1] = std::move(ParamNames);
        if (Font || args[3].isObject())
            args[3] = Variant(DispatchPtr(Font));
        return Variant(result);
    }
    case kDispIdSelectItem: {
        constexpr std::string_view m = "SelectItem";
        checkArgCount(args, 2, m);
        std::u16string InitItem = stringArgument(m, "InitItem", args[0]);
        auto ItemType = static_cast<EItemType>(longArgument(m, "ItemType", args[1]));
        std::u16string result = m_global.SelectItem(InitItem, ItemType);
        args[0] = Variant(std::move(InitItem));
        args[1] = Variant(static_cast<int32_t>(ItemType));
        return Variant(std::move(result));
    }
    case kDispIdSelectIndextext: {
        constexpr std::string_view m = "SelectIndextext";
        checkArgCount(args, 2, m);
        std::u16string InitText = stringArgument(m, "InitText", args[0]);
        auto IndextextType = static_cast<EIndexTextType>(longArgument(m, "IndextextType", args[1]));
        std::u16string result = m_global.SelectIndextext(InitText, IndextextType);
        args[0] = Variant(std::move(InitText));
        args[1] = Variant(static_cast<int32_t>(IndextextType));
        return Variant(std::move(result));
    }
    case kDispIdEditDateTimeText: {
        constexpr std::string_view m = "EditDateTimeText";
        checkArgCount(args, 2, m);
        std::u16string DateTimeText = stringArgument(m, "DateTimeText", args[0]);
        const int32_t Authorization = longArgument(m, "Authorization", args[1]);
        const bool result = m_global.EditDateTimeText(DateTimeText, Authorization);
        args[0] = Variant(std::move(DateTimeText));
        return Variant(result);
    }
    case kDispIdKRCDLGetSilentItemDataType: {
        constexpr std::string_view m = "KRCDLGetSilentItemDataType";
        checkArgCount(args, 1, m);
        std::u16string ItemName = stringArgument(m, "ItemName", args[0]);
        const int32_t result = m_global.KRCDLGetSilentItemDataType(ItemName);
        args[0] = Variant(std::move(ItemName));
        return Variant(result);
    }
    case kDispIdMultiSelectItem: {
        constexpr std::string_view m = "MultiSelectItem";
        checkArgCount(args, 2, m);
        Variant InitItems = args[0];
        Variant ChoosedItems = args[1];
        const bool result = m_global.MultiSelectItem(InitItems, ChoosedItems);
        args[0] = std::move(InitItems);
        args[1] = std::move(ChoosedItems);
        return Variant(result);
    }
    default:
        automation::memberNotFound(id, "_Global");
    }
}

DispatchPtr GlobalClassFactory::createInstance(const Guid& iid) {
    auto object = std::make_shared<GlobalObject>();
    return object->queryInterface(iid);
}

} // namespace KRSCommonDialog::service
