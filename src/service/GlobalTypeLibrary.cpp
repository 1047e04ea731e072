/*
 * Builds the type library description as compile-time constants. Each entry of kGlobalMethods
 * becomes a parameter array and then a Method; the methods fill the _Global entry of kTypes, and
 * kTypes goes into kLibrary. A change to the method table therefore reaches the description
 * without an edit here. GlobalObject also takes its member names and ids from globalInterface().
 */
#include "service/GlobalIdentity.h"

#include <array>
#include <utility>

namespace KRSCommonDialog::service {

namespace {

using namespace typelib;

constexpr std::string_view typeName(ArgType type) {
    switch (type) {
    case ArgType::String:
        return "BSTR";
    case ArgType::Variant:
        return "VARIANT";
    case ArgType::Long:
        return "long";
    case ArgType::Bool:
        return "VARIANT_BOOL";
    case ArgType::Font:
        return "IFontDisp*";
    case ArgType::ItemType:
        return "EItemType";
    case ArgType::IndexTextType:
        return "EIndexTextType";
    }
    // Only a value without a case gets here. During constant evaluation the throw stops
    // compilation, so a table entry cannot use a new ArgType until it has a name above.
    throw "an automation type without a type library name";
}

// The parameters of method I as the type library lists them, the [out, retval] result last.
template <std::size_t I>
constexpr auto kParams = [] {
    constexpr const auto& entry = kGlobalMethod<I>;
    // One slot more than the method has parameters, for the result: EditIndextext takes five, so
    // its array has six.
    std::array<Param, entry.params.size() + 1> params{};
    for (std::size_t k = 0; k < entry.params.size(); ++k) {
        const ParamEntry& p = entry.params[k];
        params[k] = {p.name, typeName(p.type), p.byRef,
                     p.byRef ? param::kIn | param::kOut : param::kIn};
    }
    // The result has no name and counts as by reference, since the caller receives it through a
    // pointer.
    params.back() = {"", typeName(entry.result), true, param::kOut | param::kRetval};
    return params;
}();

template <std::size_t... I>
constexpr std::array<Method, sizeof...(I)> methods(std::index_sequence<I...>) {
    // Slots count from 1 in table order: EditIndextext is slot 1 and MultiSelectItem slot 6, so
    // reordering the table renumbers them.
    return {
        Method{static_cast<int>(I) + 1, kGlobalMethod<I>.id, kGlobalMethod<I>.name, kParams<I>}...};
}

constexpr auto kMethods = methods(std::make_index_sequence<kGlobalMethodCount>());

constexpr EnumValue kEIndexTextTypeValues[] = {
    {"ittText", static_cast<int32_t>(EIndexTextType::ittText)},
    {"ittGroup", static_cast<int32_t>(EIndexTextType::ittGroup)},
    {"ittPrefix", static_cast<int32_t>(EIndexTextType::ittPrefix)},
};
constexpr EnumValue kEItemTypeValues[] = {
    {"itInteger", static_cast<int32_t>(EItemType::itInteger)},
    {"itNumeric", static_cast<int32_t>(EItemType::itNumeric)},
    {"itAll", static_cast<int32_t>(EItemType::itAll)},
};

// _Global must stay first, because globalInterface() returns element 0.
constexpr TypeInfo kTypes[] = {
    {TypeKind::Interface,
     "_Global",
     kIidGlobal,
     kHelpString,
     flag::kHidden | flag::kDual | flag::kNonExtensible | flag::kOleAutomation |
         flag::kDispatchable,
     "IDispatch",
     kMethods,
     {}},
    {TypeKind::CoClass,
     "Global",
     kClsidGlobal,
     kHelpString,
     flag::kAppObject | flag::kCanCreate | flag::kPredeclId,
     "_Global",
     {},
     {}},
    {TypeKind::Alias, "Global___v0", kIidGlobalV0, "", flag::kHidden, "_Global", {}, {}},
    {TypeKind::Alias, "Global___v1", kIidGlobalV1, "", flag::kHidden, "_Global", {}, {}},
    {TypeKind::Enum,
     "EIndexTextType",
     kIdEIndexTextType,
     kHelpString,
     0,
     "",
     {},
     kEIndexTextTypeValues},
    {TypeKind::Enum, "EItemType", kIdEItemType, kHelpString, 0, "", {}, kEItemTypeValues},
};

// IDispatch and the font type come from the standard automation library.
constexpr std::string_view kImports[] = {"stdole2.tlb"};

constexpr Library kLibrary = {
    "KRSCommonDialog",     kLibId, kMajorVersion, kMinorVersion, 0x0409, kHelpString,
    "Indextextsystem.chm", 0,      kImports,      kTypes,
};

} // namespace

const Library& typeLibrary() {
    return kLibrary;
}

const TypeInfo& globalInterface() {
    return kTypes[0];
}

} // namespace KRSCommonDialog::service
