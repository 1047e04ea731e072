// Index texts: the placeholder syntax and the preview renderer. No toolkit involved: a host can
// render index text previews without opening a dialog.
//
// An index text is a UTF-16 string in which "@" characters delimit placeholders. The "@" pair
// strictly in order (1st with 2nd, 3rd with 4th, ...); an unpaired last "@" is ordinary text.
// A placeholder body reads: item number (digits), format letter (one character), width
// (digits), optionally "." and the fractional digit count (digits), then the argument.
// Only "0" to "9" count as digits.
#pragma once

#include <KRSCommonDialog/CoreExport.h>
#include <KRSCommonDialog/DateTimeFormat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace KRSCommonDialog {

// 1-based character positions in an index text. Wider than the editors' 16 bits, so that texts
// longer than 32,767 characters are handled whole.
using TextPosition = std::ptrdiff_t;

// The largest width or fractional digit count that a preview renders; larger counts render as
// this one (it is the longest text the editors can hold).
constexpr int32_t kMaxPreviewCount = 32767;

// The longest preview rendered, in characters: what an index text of 32,767 characters (the
// longest an editor holds) can render to at most, as no placeholder renders more than 65,535
// characters from its 14 ("@v32767.32767@"). Memory for a preview stays within this bound.
constexpr int64_t kMaxPreviewLength = (int64_t{32767} * 65535 + 13) / 14;

// The preview of an index text: characters outside placeholders are copied, each placeholder is
// replaced by FormatInterpret of it. Runs in time linear in the length of the text and allocates
// the result once. The one-argument form reads the clock (currentDateTime()) once, and only if a
// date/time placeholder needs it. A text whose preview would be longer than kMaxPreviewLength,
// and lack of memory, throw AutomationError (E_OUTOFMEMORY).
KRSCOMMONDIALOG_CORE_EXPORT std::u16string Preview(std::u16string_view sDB);
KRSCOMMONDIALOG_CORE_EXPORT std::u16string Preview(std::u16string_view sDB, const DateTime& now);

// The rendering of one placeholder `p`, both "@" included (the first and last character are
// dropped unread). By format letter, either case:
//   v f: width (default 5) times "0"; d r: width-1 spaces and "0"  (then "." and the fractional
//        count of "0" when a fractional count is written);
//   h / x: "0"s / spaces and "F" (default width 4); q / o: ... "8" (6); b / z: ... "1" (16);
//   t / s: ... "T" (16); a width of 0 counts as 1 for these letters;
//   i g: the argument; a: the argument rendered by FormatPreview for `now`
//   (an empty argument gives the general date-and-time form); anything else: "".
// Throws AutomationError (E_INVALIDARG) when `p` has fewer than two characters.
KRSCOMMONDIALOG_CORE_EXPORT std::u16string FormatInterpret(std::u16string_view p);
KRSCOMMONDIALOG_CORE_EXPORT std::u16string FormatInterpret(std::u16string_view p,
                                                           const DateTime& now);

// The longest prefix of `s` made of the digits "0" to "9" (empty if `s` does not start with one).
KRSCOMMONDIALOG_CORE_EXPORT std::u16string Digits(std::u16string_view s);

// Whether a placeholder contains the 1-based position `pos`, i.e. start <= pos < end, where start
// and end are the positions of its opening and closing "@". On true, writes start and end; on
// false leaves them alone. A closing "@" and any pos <= 0 lie in no placeholder.
KRSCOMMONDIALOG_CORE_EXPORT bool FindPlaceholder(std::u16string_view text, TextPosition pos,
                                                 TextPosition& start, TextPosition& end);

} // namespace KRSCommonDialog
