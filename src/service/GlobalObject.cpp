#include "service/GlobalObject.h"

#include "core/automation/DispatchHelpers.h"
#include "core/automation/OutOfMemory.h"
#include "service/GlobalIdentity.h"

#include <atomic>
#include <string>
#include <vector>

namespace KRSCommonDialog::service {

namespace {

std::atomic<int> g_liveObjects{0};

using automation::checkArgCount;
using automation::convertArgument;
using automation::fontArgument;

std::u16string stringArgument(std::string_view member, std::string_view parameter,
                              const Variant& v) {
    return convertArgument(member, parameter, [&] { return v.toString(); });
}

int32_t longArgument(std::string_view member, std::string_view parameter, const Variant& v) {
    return convertArgument(member, parameter, [&] { return v.toInt32(); });
}

// A by-reference result goes back into the caller's variant only when the method changed it, so
// that an argument it left alone keeps the caller's own value and type (a number passed for a
// string stays a number, also after Cancel).
void writeBack(Variant& arg, const std::u16string& passed, std::u16string&& now) {
    if (now != passed)
        arg = Variant(std::move(now));
}

void writeBack(Variant& arg, int32_t passed, int32_t now) {
    if (now != passed)
        arg = Variant(now);
}

// The members of _Global by name, as its type library names them.
const std::vector<automation::MemberName>& memberNames() {
    static const std::vector<std::u16string> names = [] {
        std::vector<std::u16string> all;
        for (const auto& method : globalInterface().methods)
            all.emplace_back(method.name.begin(), method.name.end());
        return all;
    }();
    static const std::vector<automation::MemberName> members = [] {
        std::vector<automation::MemberName> all;
        for (std::size_t i = 0; i < names.size(); ++i)
            all.push_back({globalInterface().methods[i].id, names[i]});
        return all;
    }();
    return members;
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
    return automation::findMember(memberNames(), name, "_Global");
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
        const std::u16string passedText = stringArgument(m, "Indextext", args[0]);
        std::u16string Indextext = passedText;
        Variant ParamNames = args[1];
        const int32_t LCID = longArgument(m, "LCID", args[2]);
        FontPtr Font = fontArgument(m, "Font", args[3]);
        const int32_t Authorization = longArgument(m, "Authorization", args[4]);
        const bool result =
            m_global.EditIndextext(Indextext, ParamNames, LCID, Font, Authorization);
        writeBack(args[0], passedText, std::move(Indextext));
        args[1] = std::move(ParamNames);
        if (Font || args[3].isObject())
            args[3] = Variant(DispatchPtr(Font));
        return Variant(result);
    }
    case kDispIdSelectItem: {
        constexpr std::string_view m = "SelectItem";
        checkArgCount(args, 2, m);
        const std::u16string passedItem = stringArgument(m, "InitItem", args[0]);
        const int32_t passedType = longArgument(m, "ItemType", args[1]);
        std::u16string InitItem = passedItem;
        auto ItemType = static_cast<EItemType>(passedType);
        std::u16string result = m_global.SelectItem(InitItem, ItemType);
        writeBack(args[0], passedItem, std::move(InitItem));
        writeBack(args[1], passedType, static_cast<int32_t>(ItemType));
        return Variant(std::move(result));
    }
    case kDispIdSelectIndextext: {
        constexpr std::string_view m = "SelectIndextext";
        checkArgCount(args, 2, m);
        const std::u16string passedText = stringArgument(m, "InitText", args[0]);
        const int32_t passedType = longArgument(m, "IndextextType", args[1]);
        std::u16string InitText = passedText;
        auto IndextextType = static_cast<EIndexTextType>(passedType);
        std::u16string result = m_global.SelectIndextext(InitText, IndextextType);
        writeBack(args[0], passedText, std::move(InitText));
        writeBack(args[1], passedType, static_cast<int32_t>(IndextextType));
        return Variant(std::move(result));
    }
    case kDispIdEditDateTimeText: {
        constexpr std::string_view m = "EditDateTimeText";
        checkArgCount(args, 2, m);
        const std::u16string passedText = stringArgument(m, "DateTimeText", args[0]);
        std::u16string DateTimeText = passedText;
        const int32_t Authorization = longArgument(m, "Authorization", args[1]);
        const bool result = m_global.EditDateTimeText(DateTimeText, Authorization);
        writeBack(args[0], passedText, std::move(DateTimeText));
        return Variant(result);
    }
    case kDispIdKRCDLGetSilentItemDataType: {
        constexpr std::string_view m = "KRCDLGetSilentItemDataType";
        checkArgCount(args, 1, m);
        const std::u16string passedName = stringArgument(m, "ItemName", args[0]);
        std::u16string ItemName = passedName;
        const int32_t result = m_global.KRCDLGetSilentItemDataType(ItemName);
        writeBack(args[0], passedName, std::move(ItemName));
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

DispatchPtr createGlobalObject() {
    return std::make_shared<GlobalObject>();
}

} // namespace KRSCommonDialog::service
