// The index text checker: the placeholders of an index text that render differently from what
// was written. No toolkit involved; the editor marks its findings while the user types, and
// `krsdlg check` reports them for whole files of texts.
//
//     IndexTextCheckContext context;
//     context.parameterCount = 2;
//     for (const IndexTextFinding& f : CheckIndexText(u"Level @3v5.2@ m", context))
//         std::cout << f.start << ": " << IndexTextFindingName(f.code) << '\n';
//     // 7: item-number-beyond
//
// The checker pairs "@" exactly as Preview and FindPlaceholder do (it uses the same scanner),
// and each of its rules names a way in which the preview, or the run-time screen, shows
// something other than the text says:
//
//   code                    severity  range                 when
//   unpaired-at             warning   the "@"               an odd last "@" (shown as text)
//   empty-placeholder       error     the placeholder       "@@" (renders empty)
//   missing-format-letter   error     the placeholder       digits only, "@1@" (renders empty)
//   unknown-format-letter   error     the letter            no such format letter (renders empty)
//   missing-item-number     error     the letter            d v r f x h o q z b s t g without an
//                                                           item number (no value to show)
//   item-number-zero        error     the item number       parameters count from 1
//   item-number-beyond      error     the item number       more than the parameter count (when
//                                                           known)
//   ignored-item-number     warning   the item number       on i, whose text is constant
//   missing-name            error     the placeholder       i or g without a name (renders
//                                                           empty)
//   digits-before-name      error     the width/fraction    i g a: digits or "." at the start
//                                                           of the name or pattern are read as
//                                                           width and fraction and dropped
//   unknown-index-text      error     the name              i naming no index text of the
//                                                           project (when a look-up is given)
//   unknown-index-group     error     the name              g naming no index group (idem)
//   ignored-fraction        warning   "." and its digits    x h o q z b s t ignore fractions
//   empty-fraction          warning   the "."               d v r f: "." without digits shows
//                                                           no point
//   ignored-text            warning   the text              text after the digits of a numeric
//                                                           placeholder, which is not shown
//   count-too-large         warning   the digits            a width or fraction beyond 32,767,
//                                                           which renders as 32,767
//   text-too-long           warning   from character 256    longer than the editor's 255
//                                                           characters (it keeps the first 255)
//   zero-width              warning   the width             v f: a width of 0 shows no digit
//                                                           (nothing, or only the fraction)
//
// A placeholder with an unknown or missing letter gets only that finding. Codes are stable: a
// script may rely on them; the messages are for people and may be reworded.
#pragma once

#include <KRSCommonDialog/CoreExport.h>
#include <KRSCommonDialog/IndexText.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KRSCommonDialog {

enum class IndexTextSeverity : uint8_t {
    Error,   // renders differently from what was plainly meant
    Warning, // legal, but probably not what was meant
};

enum class IndexTextFindingCode : uint8_t {
    UnpairedAt,
    EmptyPlaceholder,
    MissingFormatLetter,
    UnknownFormatLetter,
    MissingItemNumber,
    ItemNumberZero,
    ItemNumberBeyond,
    IgnoredItemNumber,
    MissingName,
    DigitsBeforeName,
    UnknownIndexText,
    UnknownIndexGroup,
    IgnoredFraction,
    EmptyFraction,
    IgnoredText,
    CountTooLarge,
    TextTooLong,
    ZeroWidth,
};

// The longest text the index text editor holds.
constexpr TextPosition kIndexTextEditorLength = 255;

// What the checker knows beyond the text. Everything is optional: without a parameter count no
// item number is too large, without a look-up no name is unknown.
struct IndexTextCheckContext {
    // The number of entries in the parameter list.
    std::optional<int32_t> parameterCount;
    // Whether the project has an index text / an index group of that name.
    std::function<bool(std::u16string_view name)> indexTextExists;
    std::function<bool(std::u16string_view name)> indexGroupExists;
};

struct IndexTextFinding {
    // The characters the finding covers, 1-based and inclusive (as FindPlaceholder gives a
    // placeholder's start and end); start <= end, and both lie within the text.
    TextPosition start;
    TextPosition end;
    // item-number-beyond: the parameter count; count-too-large: the value that renders;
    // text-too-long: the characters of the text (a surrogate pair counts once; `end` counts
    // UTF-16 units); zero-width: the fractional digits shown, or -1 for none.
    int32_t limit = 0;
    IndexTextFindingCode code;
    IndexTextSeverity severity;

    bool operator==(const IndexTextFinding&) const = default;
};

// The findings of `text`, ordered by start (a placeholder's findings from its left). Runs in
// time linear in the length of the text (plus the look-ups, one per i or g placeholder) and
// reads no clock, setting or file. Lack of memory throws AutomationError (E_OUTOFMEMORY).
KRSCOMMONDIALOG_CORE_EXPORT std::vector<IndexTextFinding>
CheckIndexText(std::u16string_view text, const IndexTextCheckContext& context = {});

// The stable code of a finding: "unpaired-at", "unknown-format-letter", ...
KRSCOMMONDIALOG_CORE_EXPORT std::string_view IndexTextFindingName(IndexTextFindingCode code);

// The severity of every finding of that rule.
KRSCOMMONDIALOG_CORE_EXPORT IndexTextSeverity IndexTextRuleSeverity(IndexTextFindingCode code);

// "error" or "warning".
KRSCOMMONDIALOG_CORE_EXPORT std::string_view IndexTextSeverityName(IndexTextSeverity severity);

enum class IndexTextMessageLanguage : uint8_t { German, English };

// One sentence for people, quoting from `text` (the text the finding was made on) what it is
// about; a lone invisible character is named ("the blank U+0020"). The quote is the text's own:
// a caller that prints it to a terminal escapes control characters itself. text-too-long needs
// no text (it reads the finding's end and limit).
KRSCOMMONDIALOG_CORE_EXPORT std::u16string
IndexTextFindingMessage(const IndexTextFinding& finding, std::u16string_view text,
                        IndexTextMessageLanguage language);

} // namespace KRSCommonDialog
