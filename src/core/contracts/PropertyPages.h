// The contract of the property-page component KRSPropertyPages: the program ids and class ids of
// its selection controls KRItems, KRIndextexts and KRMultiItems, and the dispatch ids of their
// members. The component serves them; the pickers create the controls by program id and call
// them by dispatch id, without linking the component.
#pragma once

#include <KRSCommonDialog/Automation.h>

#include <string_view>

namespace KRSCommonDialog::propertypages {

inline constexpr std::u16string_view kProgIdKRItems = u"KRSPropertyPages.KRItems";
inline constexpr std::u16string_view kProgIdKRIndextexts = u"KRSPropertyPages.KRIndextexts";
inline constexpr std::u16string_view kProgIdKRMultiItems = u"KRSPropertyPages.KRMultiItems";

inline constexpr Guid kClsidKRItems = Guid::literal("{6B1F0C2A-3D5E-4A71-9C84-2E6F1B7D0A01}");
inline constexpr Guid kClsidKRIndextexts = Guid::literal("{6B1F0C2A-3D5E-4A71-9C84-2E6F1B7D0A02}");
inline constexpr Guid kClsidKRMultiItems = Guid::literal("{6B1F0C2A-3D5E-4A71-9C84-2E6F1B7D0A03}");

// KRItems: one item of the project.
namespace kri {
// InitSelection(kind, ByRef filter, ByRef name)
inline constexpr DispId InitSelection = 0x6003000A;
inline constexpr DispId SelectionKind = 0x68030007;
inline constexpr DispId SelectedItemName = 0x68030006;
inline constexpr DispId SelectedDataType = 0x68030003;
// ProjectNames(type filter, database): the names of the project's items that pass the filter (as
// InitSelection's), in name order, as an array of strings; an empty database is the configured
// one. For completing names on the command line.
inline constexpr DispId ProjectNames = 0x6003000D;
} // namespace kri

// KRIndextexts: an index text, an index group or an index prefix.
namespace krit {
// InitSelection(ByRef kinds(), ByRef types(), ByRef names()), arrays of one element
inline constexpr DispId InitSelection = 0x6003000B;
inline constexpr DispId SelectionKind = 0x68030005;
// In its reference form, with a leading "@".
inline constexpr DispId SelectedIndextext = 0x68030003;
inline constexpr DispId SelectedGroup = 0x68030004;
inline constexpr DispId SelectedPrefix = 0x68030002;
// ProjectNames(type, database): every name of one table of the project database, as an array of
// strings; type 256 index texts, 16 index groups, 64 index prefixes; an empty database is the
// configured one. For the index text checker.
inline constexpr DispId ProjectNames = 0x6003000C;
} // namespace krit

// KRMultiItems: several items in the order chosen.
namespace krmi {
inline constexpr DispId ItemTypeFilter = 0x68030000;
// Empty, Null, a ";"-separated string or an array of strings; reads back as an array of strings.
inline constexpr DispId ItemList = 0x68030001;
} // namespace krmi

} // namespace KRSCommonDialog::propertypages
