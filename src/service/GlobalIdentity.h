// The public identity of the library: the ids of the type library and its types, the program id,
// the dispatch ids of _Global (named here, defined by its method table), and the type library
// description that holds them all.
#pragma once

#include "core/automation/TypeLibrary.h"
#include "service/GlobalMethods.h"

#include <KRSCommonDialog/Automation.h>

namespace KRSCommonDialog::service {

inline constexpr Guid kLibId = Guid::literal("{1384B839-0649-11D5-89C7-0050BAB20053}");
inline constexpr Guid kClsidGlobal = Guid::literal("{1384B83C-0649-11D5-89C7-0050BAB20053}");
inline constexpr Guid kIidGlobal = Guid::literal("{3061469D-3F40-11D7-A4B8-0050BAC3B25B}");
inline constexpr Guid kIidGlobalV0 = Guid::literal("{A5812000-1C87-11D5-89DF-0050BAB20053}");
inline constexpr Guid kIidGlobalV1 = Guid::literal("{88723D92-5B4D-11D6-8B25-0050BAB20053}");
inline constexpr Guid kIdEIndexTextType = Guid::literal("{1384B83D-0649-11D5-89C7-0050BAB20053}");
inline constexpr Guid kIdEItemType = Guid::literal("{1384B83E-0649-11D5-89C7-0050BAB20053}");

inline constexpr std::u16string_view kProgId = u"KRSCommonDialog.Global";
inline constexpr std::string_view kHelpString = "KorvanaStudio Common Dialogs";
inline constexpr uint16_t kMajorVersion = 2;
inline constexpr uint16_t kMinorVersion = 2;

inline constexpr DispId kDispIdEditIndextext = dispIdOf<&Global::EditIndextext>();
inline constexpr DispId kDispIdSelectItem = dispIdOf<&Global::SelectItem>();
inline constexpr DispId kDispIdSelectIndextext = dispIdOf<&Global::SelectIndextext>();
inline constexpr DispId kDispIdEditDateTimeText = dispIdOf<&Global::EditDateTimeText>();
inline constexpr DispId kDispIdKRCDLGetSilentItemDataType =
    dispIdOf<&Global::KRCDLGetSilentItemDataType>();
inline constexpr DispId kDispIdMultiSelectItem = dispIdOf<&Global::MultiSelectItem>();

// The type library KRSCommonDialog 2.2.
const typelib::Library& typeLibrary();
// Its interface _Global.
const typelib::TypeInfo& globalInterface();

} // namespace KRSCommonDialog::service
