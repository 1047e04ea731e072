#include "service/GlobalIdentity.h"

namespace KRSCommonDialog::service {

namespace {

using namespace typelib;

constexpr uint32_t kInOut = param::kIn | param::kOut;
constexpr uint32_t kResult = param::kOut | param::kRetval;

constexpr Param kEditIndextextParams[] = {
    {"Indextext", "BSTR", true, kInOut},          {"ParamNames", "VARIANT", true, kInOut},
    {"LCID", "long", false, param::kIn},          {"Font", "IFontDisp*", true, kInOut},
    {"Authorization", "long", false, param::kIn}, {"", "VARIANT_BOOL", true, kResult},
};
constexpr Param kSelectItemParams[] = {
    {"InitItem", "BSTR", true, kInOut},
    {"ItemType", "EItemType", true, kInOut},
    {"", "BSTR", true, kResult},
};
constexpr Param kSelectIndextextParams[] = {
    {"InitText", "BSTR", true, kInOut},
    {"IndextextType", "EIndexTextType", true, kInOut},
    {"", "BSTR", true, kResult},
};
constexpr Param kEditDateTimeTextParams[] = {
    {"DateTimeText", "BSTR", true, kInOut},
    {"Authorization", "long", false, param::kIn},
    {"", "VARIANT_BOOL", true, kResult},
};
constexpr Param kSilentItemDataTypeParams[] = {
    {"ItemName", "BSTR", true, kInOut},
    {"", "long", true, kResult},
};
constexpr Param kMultiSelectItemParams[] = {
    {"InitItems", "VARIANT", true, kInOut},
    {"ChoosedItems", "VARIANT", true, kInOut},
    {"", "VARIANT_BOOL", true, kResult},
};

constexpr Method kGlobalMethods[] = {
    {1, kDispIdEditIndextext, "EditIndextext", kEditIndextextParams},
    {2, kDispIdSelectItem, "SelectItem", kSelectItemParams},
    {3, kDispIdSelectIndextext, "SelectIndextext", kSelectIndextextParams},
    {4, kDispIdEditDateTimeText, "EditDateTimeText", kEditDateTimeTextParams},
    {5, kDispIdKRCDLGetSilentItemDataType, "KRCDLGetSilentItemDataType", kSilentItemDataTypeParams},
    {6, kDispIdMultiSelectItem, "MultiSelectItem", kMultiSelectItemParams},
};

constexpr EnumValue kEIndexTextTypeValues[] = {
    {"ittText", 256},
    {"ittGroup", 16},
    {"ittPrefix", 64},
};
constexpr EnumValue kEItemTypeValues[] = {
    {"itInteger", 16},
    {"itNumeric", 32},
    {"itAll", 256},
};

constexpr TypeInfo kTypes[] = {
    {TypeKind::Interface,
     "_Global",
     kIidGlobal,
     kHelpString,
     flag::kHidden | flag::kDual | flag::kNonExtensible | flag::kOleAutomation |
         flag::kDispatchable,
     "IDispatch",
     kGlobalMethods,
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
