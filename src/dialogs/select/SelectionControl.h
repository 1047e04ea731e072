// The pickers' side of the selection controls: their program ids and the dispatch ids of the
// members the pickers call. The controls themselves belong to another component, created by
// program id; the pickers never see its headers.
#pragma once

#include "automation/DispatchHelpers.h"

#include <KRSCommonDialog/Automation.h>

#include <string_view>

namespace KRSCommonDialog::select {

inline constexpr std::u16string_view kProgIdKRItems = u"KRSPropertyPages.KRItems";
inline constexpr std::u16string_view kProgIdKRIndextexts = u"KRSPropertyPages.KRIndextexts";
inline constexpr std::u16string_view kProgIdKRMultiItems = u"KRSPropertyPages.KRMultiItems";

namespace kri {
inline constexpr DispId InitSelection = 0x6003000A;
inline constexpr DispId SelectionKind = 0x68030007;
inline constexpr DispId SelectedItemName = 0x68030006;
inline constexpr DispId SelectedDataType = 0x68030003;
} // namespace kri

namespace krit {
inline constexpr DispId InitSelection = 0x6003000B;
inline constexpr DispId SelectionKind = 0x68030005;
inline constexpr DispId SelectedIndextext = 0x68030003;
inline constexpr DispId SelectedGroup = 0x68030004;
inline constexpr DispId SelectedPrefix = 0x68030002;
} // namespace krit

namespace krmi {
inline constexpr DispId ItemTypeFilter = 0x68030000;
inline constexpr DispId ItemList = 0x68030001;
} // namespace krmi

// The pickers read and write the controls' properties by these dispatch ids.
using automation::getProperty;
using automation::putProperty;

} // namespace KRSCommonDialog::select
