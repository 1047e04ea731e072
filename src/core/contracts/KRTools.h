// The contract of the tools component KRTools: the program id and class id of its Unicode text
// box KRTools.KRTextBox, and the dispatch ids of the box's members. The component serves them;
// the East Asian index text editor creates the box by program id and calls it by dispatch id,
// without linking the component.
#pragma once

#include <KRSCommonDialog/Automation.h>

#include <string_view>

namespace KRSCommonDialog::krtools {

inline constexpr std::u16string_view kProgIdKRTextBox = u"KRTools.KRTextBox";
inline constexpr Guid kClsidKRTextBox = Guid::literal("{49863C7A-8AE0-40E1-9943-E20234654556}");

namespace dispid {
inline constexpr DispId kText = 0x68030001;      // string: the whole text
inline constexpr DispId kLcid = 0x68030002;      // long: the locale id
inline constexpr DispId kMaxLength = 0x68030003; // long: 0 for no limit
inline constexpr DispId kFont = 0x68030004;      // object: the caller's font (IFontDisp)
inline constexpr DispId kSelStart = 0x68030005;  // long: 0-based caret position
inline constexpr DispId kSelLength = 0x68030006; // long: length of the selection
inline constexpr DispId kSelText = 0x68030007;   // string: the selected text
} // namespace dispid

} // namespace KRSCommonDialog::krtools
