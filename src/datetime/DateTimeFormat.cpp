// FormatDateTime, FormatPreview, the clock and the ISO reader of the command line.
#include "DateTimePattern.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/DateTimeFormat.h>

#include "resources/MResources.h"

#include <chrono>
#include <ctime>

namespace KRSCommonDialog {

namespace datetime {

namespace {

// Compares case-sensitively. substr shortens at the end of the text, so a cut-off "AM/" simply
// fails to match; `pos` must not exceed the text's size, or substr throws.
bool startsWith(std::u16string_view text, std::size_t pos, std::u16string_view prefix) {
    return text.substr(pos, prefix.size()) == prefix;
}

// Counts how often the character at `pos` repeats, up to `limit`. For a `pos` inside the text the
// result is at least 1, which the `n - 1` table indexes in scanUnit depend on.
std::size_t runLength(std::u16string_view text, std::size_t pos, std::size_t limit) {
    std::size_t n = 0;
    while (n < limit && pos + n < text.size() && text[pos + n] == text[pos])
        ++n;
    return n;
}

PatternUnit tokenUnit(Token token, std::size_t length) {
    return {PatternUnit::Kind::Token, u'\0', token, length};
}

} // namespace

// Takes the longest token that starts at `pos` and falls back to a one-character literal. Letters
// are case-sensitive: "m" is always the month, minutes are "n", and "D" or "H" are copied as they
// stand. Every unit has a length of at least 1, so a caller that adds it to `pos` reaches the end.
PatternUnit scanUnit(std::u16string_view pattern, std::size_t pos) {
    const char16_t c = pattern[pos];
    switch (c) {
    case u'\\':
        // A final backslash has nothing to escape: it stands for itself, so nothing typed is lost.
        if (pos + 1 < pattern.size())
            return {PatternUnit::Kind::Literal, pattern[pos + 1], Token::Day, 2};
        return {PatternUnit::Kind::Literal, c, Token::Day, 1};
    // An "A" that opens no complete marker leaves the switch and becomes a literal, so "April" in
    // a pattern does not switch the clock.
    case u'A':
        if (startsWith(pattern, pos, u"AM/PM"))
            return tokenUnit(Token::MarkerAmPm, 5);
        if (startsWith(pattern, pos, u"A/P"))
            return tokenUnit(Token::MarkerAP, 3);
        break;
    case u'a':
        if (startsWith(pattern, pos, u"am/pm"))
            return tokenUnit(Token::MarkerAmPmLow, 5);
        if (startsWith(pattern, pos, u"a/p"))
            return tokenUnit(Token::MarkerAPLow, 3);
        break;
    case u'd': {
        // A longer run is split: "ddddd" gives the full day name and then a one-digit day.
        const std::size_t n = runLength(pattern, pos, 4);
        constexpr Token kDays[] = {Token::Day, Token::Day2, Token::DayName3, Token::DayName};
        return tokenUnit(kDays[n - 1], n);
    }
    case u'm': {
        const std::size_t n = runLength(pattern, pos, 4);
        constexpr Token kMonths[] = {Token::Month, Token::Month2, Token::MonthName3,
                                     Token::MonthName};
        return tokenUnit(kMonths[n - 1], n);
    }
    case u'y': {
        const std::size_t n = runLength(pattern, pos, 4);
        if (n == 4)
            return tokenUnit(Token::Year4, 4);
        // Three letters also land here but only two are consumed. "yyy" for 2002 therefore renders
        // as "02y", the last "y" being a literal.
        if (n >= 2)
            return tokenUnit(Token::Year2, 2);
        break; // a single "y" is no token
    }
    // Hours, minutes and seconds have no form longer than two letters, so "hhh" reads as "hh"
    // followed by "h".
    case u'h':
        return runLength(pattern, pos, 2) == 2 ? tokenUnit(Token::Hour2, 2)
                                               : tokenUnit(Token::Hour, 1);
    case u'n':
        return runLength(pattern, pos, 2) == 2 ? tokenUnit(Token::Minute2, 2)
                                               : tokenUnit(Token::Minute, 1);
    case u's':
        return runLength(pattern, pos, 2) == 2 ? tokenUnit(Token::Second2, 2)
                                               : tokenUnit(Token::Second, 1);
    default:
        break;
    }
    // Token::Day is only a filler in literal units, so callers must look at `kind` before `token`.
    return {PatternUnit::Kind::Literal, c, Token::Day, 1};
}

} // namespace datetime

namespace {

using datetime::PatternUnit;
using datetime::Token;

// Indexed by DateTime::weekday(), so Sunday has to come first in all four day tables; the month
// tables are indexed by month minus 1.
constexpr std::u16string_view kGermanDays[] = {u"Sonntag",    u"Montag",  u"Dienstag", u"Mittwoch",
                                               u"Donnerstag", u"Freitag", u"Samstag"};
constexpr std::u16string_view kGermanDays3[] = {u"So", u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa"};
constexpr std::u16string_view kGermanMonths[] = {
    u"Januar", u"Februar", u"M\u00e4rz", u"April",   u"Mai",      u"Juni",
    u"Juli",   u"August",  u"September", u"Oktober", u"November", u"Dezember"};
constexpr std::u16string_view kGermanMonths3[] = {u"Jan", u"Feb", u"M\u00e4r", u"Apr",
                                                  u"Mai", u"Jun", u"Jul",      u"Aug",
                                                  u"Sep", u"Okt", u"Nov",      u"Dez"};
constexpr std::u16string_view kEnglishDays[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                                u"Thursday", u"Friday", u"Saturday"};
constexpr std::u16string_view kEnglishDays3[] = {u"Sun", u"Mon", u"Tue", u"Wed",
                                                 u"Thu", u"Fri", u"Sat"};
constexpr std::u16string_view kEnglishMonths[] = {
    u"January", u"February", u"March",     u"April",   u"May",      u"June",
    u"July",    u"August",   u"September", u"October", u"November", u"December"};
constexpr std::u16string_view kEnglishMonths3[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                   u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

// One language's names plus the pattern used when the caller gives none. It only points into the
// constant tables above, so copies are cheap and cannot dangle.
struct Names {
    const std::u16string_view* days;
    const std::u16string_view* days3;
    const std::u16string_view* months;
    const std::u16string_view* months3;
    std::u16string_view generalForm;
};

// The renderer takes no language argument: it follows the dialog language of the string table.
Names currentNames() {
    // This query may initialise the thread's string table, so a failing language setting can
    // surface from a formatting call. Any offset other than the English one gives German.
    if (resources::languageOffset() == resources::kEnglishOffset)
        return {kEnglishDays, kEnglishDays3, kEnglishMonths, kEnglishMonths3,
                u"m/d/yyyy h:nn:ss AM/PM"};
    return {kGermanDays, kGermanDays3, kGermanMonths, kGermanMonths3, u"dd.mm.yyyy hh:nn:ss"};
}

// Collects the digits from the last to the first, pads with zeros, then writes them in reverse: 7
// with two digits gives "07", and 5 with four gives "0005". `value` must not be negative.
void appendNumber(std::u16string& out, int value, int minDigits) {
    char16_t digits[12];
    int n = 0;
    // The body runs once even for 0, so that 0 yields one digit.
    do {
        digits[n++] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = n; i < minDigits; ++i)
        out += u'0';
    while (n > 0)
        out += digits[--n];
}

// Appends one token. `weekday` and `twelveHour` are worked out once by render() and passed in, as
// they are the same for the whole pattern. The moment must be valid, because month and weekday
// index the name tables unchecked.
void renderToken(std::u16string& out, Token token, const DateTime& t, int weekday, bool twelveHour,
                 const Names& names) {
    // Taken from the 24-hour value, before the reduction below loses the half of the day.
    const bool pm = t.hour >= 12;
    int hour = t.hour;
    if (twelveHour) {
        // 21 becomes 9, while 0 and 12 both leave a remainder of 0 and are shown as 12.
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    switch (token) {
    case Token::Day:
        appendNumber(out, t.day, 1);
        break;
    case Token::Day2:
        appendNumber(out, t.day, 2);
        break;
    case Token::DayName3:
        out += names.days3[weekday];
        break;
    case Token::DayName:
        out += names.days[weekday];
        break;
    case Token::Month:
        appendNumber(out, t.month, 1);
        break;
    case Token::Month2:
        appendNumber(out, t.month, 2);
        break;
    case Token::MonthName3:
        out += names.months3[t.month - 1];
        break;
    case Token::MonthName:
        out += names.months[t.month - 1];
        break;
    case Token::Year2:
        appendNumber(out, t.year % 100, 2);
        break;
    case Token::Year4:
        appendNumber(out, t.year, 4);
        break;
    case Token::Hour:
        appendNumber(out, hour, 1);
        break;
    case Token::Hour2:
        appendNumber(out, hour, 2);
        break;
    case Token::Minute:
        appendNumber(out, t.minute, 1);
        break;
    case Token::Minute2:
        appendNumber(out, t.minute, 2);
        break;
    case Token::Second:
        appendNumber(out, t.second, 1);
        break;
    case Token::Second2:
        appendNumber(out, t.second, 2);
        break;
    case Token::MarkerAmPm:
        out += pm ? u"PM" : u"AM";
        break;
    case Token::MarkerAmPmLow:
        out += pm ? u"pm" : u"am";
        break;
    case Token::MarkerAP:
        out += pm ? u'P' : u'A';
        break;
    case Token::MarkerAPLow:
        out += pm ? u'p' : u'a';
        break;
    }
}

// Scans the pattern twice. A marker changes hours that stand before it as well: "h AM/PM" at 21:00
// must give "9 PM", and the "h" is written before the marker is reached.
std::u16string render(const DateTime& moment, std::u16string_view pattern, const Names& names) {
    // The clock is decided by the whole pattern before anything is rendered. Every marker holds
    // a "/", so a pattern without one needs no look.
    bool twelveHour = false;
    const bool mayHoldMarker = pattern.find(u'/') != std::u16string_view::npos;
    for (std::size_t pos = 0; mayHoldMarker && pos < pattern.size() && !twelveHour;) {
        // Uses the same scanner as the rendering loop instead of a text search, so an escaped
        // marker such as "A\/P" does not count.
        const PatternUnit unit = datetime::scanUnit(pattern, pos);
        twelveHour = unit.kind == PatternUnit::Kind::Token && datetime::isMarker(unit.token);
        pos += unit.length;
    }
    const int weekday = moment.weekday();
    std::u16string out;
    // Only an estimate; long day or month names may still make the string grow.
    out.reserve(pattern.size() + 16);
    for (std::size_t pos = 0; pos < pattern.size();) {
        const PatternUnit unit = datetime::scanUnit(pattern, pos);
        if (unit.kind == PatternUnit::Kind::Literal)
            out += unit.literal;
        else
            renderToken(out, unit.token, moment, weekday, twelveHour, names);
        pos += unit.length;
    }
    return out;
}

// Puts a backslash before every "/", which scanUnit then reads as a literal slash. "dd/mm" still
// renders as "07/04", but "h AM/PM" no longer holds a marker: the letters are copied and the hour
// stays on the 24-hour clock.
std::u16string escapeSlashes(std::u16string_view text) {
    std::u16string escaped;
    escaped.reserve(text.size() + 8);
    for (const char16_t c : text) {
        if (c == u'/')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

// Local time, broken down into a caller-owned buffer so that threads do not share one. A leap
// second is cut to 59 because isValid() rejects 60.
DateTime machineClock() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    DateTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec > 59 ? 59 : local.tm_sec; // a leap second shows as :59
    return t;
}

// One clock for the whole process, unlike the string table, which exists per thread. While it
// tests false, currentDateTime() uses the machine's time.
Clock& clockSource() {
    static Clock clock;
    return clock;
}

} // namespace

bool DateTime::isValid() const noexcept {
    if (year < 1 || year > 9999 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59 || month < 1 || month > 12 || day < 1)
        return false;
    // Knows the month lengths and leap years: 29 February 2024 passes, 29 February 2023 does not.
    // The casts are harmless because the checks above have excluded values below 1.
    const std::chrono::year_month_day ymd{std::chrono::year{year},
                                          std::chrono::month{static_cast<unsigned>(month)},
                                          std::chrono::day{static_cast<unsigned>(day)}};
    return ymd.ok();
}

// Returns 0 for Sunday to 6 for Saturday; 7 April 2002 gives 0. The date must be valid, which
// FormatDateTime checks before rendering.
int DateTime::weekday() const noexcept {
    const std::chrono::sys_days days{std::chrono::year{year} /
                                     std::chrono::month{static_cast<unsigned>(month)} /
                                     std::chrono::day{static_cast<unsigned>(day)}};
    return static_cast<int>(std::chrono::weekday{days}.c_encoding());
}

// The two week arguments have no effect on the result, as no token of the pattern language depends
// on them.
std::u16string FormatDateTime(const DateTime& moment, std::u16string_view pattern, FirstDayOfWeek,
                              FirstWeekOfYear) {
    // Guards the table lookups in renderToken, which would otherwise index with an impossible
    // month.
    if (!moment.isValid())
        throw AutomationError(hr::E_INVALIDARG,
                              "FormatDateTime: the date and time lie outside their ranges");
    const Names names = currentNames();
    // An empty pattern selects the language's general form: 7 April 2002, 09:08:07 becomes
    // "07.04.2002 09:08:07" in German and "4/7/2002 9:08:07 AM" in English.
    return render(moment, pattern.empty() ? names.generalForm : pattern, names);
}

std::u16string FormatPreview(std::u16string_view text, const DateTime& now) {
    return FormatDateTime(now, escapeSlashes(text), FirstDayOfWeek::Sunday, FirstWeekOfYear::Jan1);
}

std::u16string FormatPreview(std::u16string_view text) {
    return FormatPreview(text, currentDateTime());
}

DateTime currentDateTime() {
    const Clock& clock = clockSource();
    return clock ? clock() : machineClock();
}

// Returns the replaced clock so that the caller can put it back afterwards.
Clock setClockForTesting(Clock clock) {
    Clock previous = std::move(clockSource());
    clockSource() = std::move(clock);
    return previous;
}

// Accepts "2002-04-07", optionally followed by "T" or a space and "09:08" or "09:08:07". The two
// lambdas share `pos` and consume text from left to right; any deviation ends in std::nullopt,
// never in an exception.
std::optional<DateTime> parseIsoDateTime(std::string_view text) {
    std::size_t pos = 0;
    // Exactly `digits` ASCII digits.
    auto field = [&](std::size_t digits, int& value) {
        if (pos + digits > text.size())
            return false;
        value = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            const char c = text[pos + i];
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        pos += digits;
        return true;
    };
    // Moves on only when the character matches, so a failed try for "T" can be followed by one for
    // a space.
    auto separator = [&](char c) {
        if (pos >= text.size() || text[pos] != c)
            return false;
        ++pos;
        return true;
    };
    DateTime t;
    // A date without a time means midnight.
    t.hour = t.minute = t.second = 0;
    if (!field(4, t.year) || !separator('-') || !field(2, t.month) || !separator('-') ||
        !field(2, t.day))
        return std::nullopt;
    if (pos < text.size()) {
        if (!separator('T') && !separator(' '))
            return std::nullopt;
        if (!field(2, t.hour) || !separator(':') || !field(2, t.minute))
            return std::nullopt;
        // Seconds may be missing, but anything after the minutes must start with a colon and two
        // digits.
        if (pos < text.size() && (!separator(':') || !field(2, t.second)))
            return std::nullopt;
        // Refuses trailing text such as a "Z" or fractions of a second.
        if (pos != text.size())
            return std::nullopt;
    }
    // The digit checks alone would let "2002-13-01" through.
    if (!t.isValid())
        return std::nullopt;
    return t;
}

} // namespace KRSCommonDialog
