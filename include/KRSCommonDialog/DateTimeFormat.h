// The date/time pattern renderer, its preview rule and the token catalogue. No toolkit involved:
// a host can render date/time format texts without opening a dialog.
#pragma once

#include <KRSCommonDialog/CoreExport.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KRSCommonDialog {

// A local calendar date and time of day to the second. No time zone is involved.
struct KRSCOMMONDIALOG_CORE_EXPORT DateTime {
    int year = 2000; // 1 to 9999
    int month = 1;   // 1 to 12
    int day = 1;     // 1 to the length of the month
    int hour = 0;    // 0 to 23
    int minute = 0;  // 0 to 59
    int second = 0;  // 0 to 59

    // True when every field lies in its range and the day exists in that month.
    bool isValid() const noexcept;
    // 0 Sunday, 1 Monday, ..., 6 Saturday. Only meaningful for a valid value.
    int weekday() const noexcept;

    bool operator==(const DateTime&) const = default;
};

// The week settings of the renderer, numbered as the automation language numbers them. No token
// of the catalogue depends on them; they are accepted so that callers pass what they mean.
enum class FirstDayOfWeek : int32_t {
    System = 0,
    Sunday = 1,
    Monday = 2,
    Tuesday = 3,
    Wednesday = 4,
    Thursday = 5,
    Friday = 6,
    Saturday = 7
};
enum class FirstWeekOfYear : int32_t { System = 0, Jan1 = 1, FirstFourDays = 2, FirstFullWeek = 3 };

// The language of the day and month names and of the general form, numbered by its language id.
enum class Language : int32_t { German = 1031, English = 1033 };

// Renders `moment` with `pattern`, scanning the pattern once from the left:
//  1. "\" and the next character: that character literally ("\" at the very end renders "\");
//  2. text in double quotes: the text literally, without the quotes ('hh "Uhr"' renders
//     '09 Uhr'; '""' renders nothing; a quote never closed runs to the end of the pattern);
//  3. a 12-hour marker "AM/PM", "am/pm", "A/P" or "a/p": "AM"/"PM", "am"/"pm", "A"/"P", "a"/"p";
//  4. a token, longest first: "d" "dd" "ddd" "dddd", "m" "mm" "mmm" "mmmm", "yy" "yyyy",
//     "h" "hh", "n" "nn", "s" "ss" (lower case only; "ddddd" is "dddd" then "d");
//  5. any other character, copied unchanged.
// "m" and "mm" are the month, except directly after an hour: an "m" or "mm" whose nearest token
// before it is "h" or "hh", with only literal text between (characters, escapes, quoted text),
// renders the minutes as "n" and "nn" do ("hh:mm" renders "09:08"). After any other token,
// minutes included, they stay the month ("hh:mm:mm" renders "09:08:04"); "mmm" and "mmmm" are
// always month names.
// The hour is on the 12-hour clock (0 as 12, 13 to 23 as 1 to 11) when a marker stands anywhere
// in the pattern outside an escape and outside quotes, otherwise on the 24-hour clock. Day and
// month names follow the string table's language (English when English is selected, German
// otherwise). An empty pattern renders the general date-and-time form: German
// "07.04.2002 09:08:07", English "4/7/2002 9:08:07 AM".
// The language is read from the language setting on a thread's first use of the string table,
// where no Global did so before. Every pattern is accepted. An invalid `moment` throws
// AutomationError (E_INVALIDARG), lack of memory AutomationError (E_OUTOFMEMORY), and a language
// setting that can't be read the registry store's AutomationError.
KRSCOMMONDIALOG_CORE_EXPORT std::u16string
FormatDateTime(const DateTime& moment, std::u16string_view pattern,
               FirstDayOfWeek firstDayOfWeek = FirstDayOfWeek::Sunday,
               FirstWeekOfYear firstWeekOfYear = FirstWeekOfYear::Jan1);

// FormatDateTime with the names and the general form of `language`, whatever the string table
// selected: it reads no setting, so a host renders without the registry. A `language` that is
// neither German nor English throws AutomationError (E_INVALIDARG).
KRSCOMMONDIALOG_CORE_EXPORT std::u16string
FormatDateTime(const DateTime& moment, std::u16string_view pattern, Language language,
               FirstDayOfWeek firstDayOfWeek = FirstDayOfWeek::Sunday,
               FirstWeekOfYear firstWeekOfYear = FirstWeekOfYear::Jan1);

// The date/time editor's preview: `text` rendered for `now` as if every "/" outside double
// quotes were escaped ("\/"), so slashes show literally and no 12-hour marker is recognised.
// The one-argument form reads the clock (currentDateTime()); the form with a `language` renders
// in that language as FormatDateTime with a language does.
KRSCOMMONDIALOG_CORE_EXPORT std::u16string FormatPreview(std::u16string_view text);
KRSCOMMONDIALOG_CORE_EXPORT std::u16string FormatPreview(std::u16string_view text,
                                                         const DateTime& now);
KRSCOMMONDIALOG_CORE_EXPORT std::u16string FormatPreview(std::u16string_view text,
                                                         const DateTime& now, Language language);

// The local date and time of the machine, to the second: the moment the one-argument previews
// show.
KRSCOMMONDIALOG_CORE_EXPORT DateTime currentDateTime();

// Reads an ISO 8601 local date and time: "YYYY-MM-DD", optionally followed by "T" or a space and
// "hh:mm" or "hh:mm:ss". Anything else (zone designators, fractions, out-of-range fields, a day
// the month lacks) gives std::nullopt.
KRSCOMMONDIALOG_CORE_EXPORT std::optional<DateTime> parseIsoDateTime(std::string_view text);

// The token catalogue: one string-table entry per token, "token|example|description" in the
// dialog language. Ids 620 to 629 are the date tokens, 640 to 649 the time tokens.
constexpr int32_t kDateTokensFirstId = 620;
constexpr int32_t kTimeTokensFirstId = 640;
// A list shows the entries first to first + kTokenListLastOffset inclusive (ten rows).
constexpr int32_t kTokenListLastOffset = 9;

struct CatalogueEntry {
    std::u16string token;
    std::u16string example;
    std::u16string description;

    bool operator==(const CatalogueEntry&) const = default;
};

// Splits a catalogue text at every "|"; empty fields count ("a||b" gives three fields).
KRSCOMMONDIALOG_CORE_EXPORT std::vector<std::u16string>
splitCatalogueText(std::u16string_view text);

// The entry of string id `id` in the current language, or std::nullopt when its text does not
// split into exactly three fields (also when the table lacks the id).
KRSCOMMONDIALOG_CORE_EXPORT std::optional<CatalogueEntry> catalogueEntry(int32_t id);

} // namespace KRSCommonDialog
