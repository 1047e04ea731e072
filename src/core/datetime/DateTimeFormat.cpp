// FormatDateTime, FormatPreview, the clock and the ISO reader of the command line.
#include "core/datetime/Clock.h"
#include "core/datetime/DateTimePattern.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/DateTimeFormat.h>

#include "core/automation/OutOfMemory.h"
#include "core/resources/MResources.h"

#include <array>
#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace KRSCommonDialog {

using datetime::Clock;

namespace datetime {

namespace {

bool startsWith(std::u16string_view text, std::size_t pos, std::u16string_view prefix) {
    return text.substr(pos, prefix.size()) == prefix;
}

std::size_t runLength(std::u16string_view text, std::size_t pos, std::size_t limit) {
    std::size_t n = 0;
    while (n < limit && pos + n < text.size() && text[pos + n] == text[pos])
        ++n;
    return n;
}

PatternUnit tokenUnit(Token token, std::size_t length) {
    return {PatternUnit::Kind::Token, {}, token, length};
}

PatternUnit literalUnit(std::u16string_view literal, std::size_t length) {
    return {PatternUnit::Kind::Literal, literal, Token::Day, length};
}

// The unit that starts at `pos` (< pattern.size()):
//  - "\" and the next character: that character ("\" at the very end stands for itself);
//  - text in double quotes: the text, without the quotes ("" is empty; a quote that is never
//    closed runs to the end of the pattern); nothing inside is a token or a marker;
//  - a 12-hour marker "AM/PM", "am/pm", "A/P", "a/p";
//  - a token, longest first ("ddddd" is "dddd" then "d"; a single "y" is text);
//  - any other character, itself.
// Inlined into the renderer's loop, which calls it once per unit.
[[gnu::always_inline]] inline PatternUnit scan(std::u16string_view pattern, std::size_t pos,
                                               PatternMode mode) {
    const char16_t c = pattern[pos];
    switch (c) {
    case u'\\':
        // A final backslash has nothing to escape: it stands for itself, so nothing typed is lost.
        // In the preview a backslash before a slash stands for itself too (the slash counts as
        // escaped already, as if the preview had written "\\/").
        if (pos + 1 < pattern.size() && !(mode == PatternMode::Preview && pattern[pos + 1] == u'/'))
            return literalUnit(pattern.substr(pos + 1, 1), 2);
        return literalUnit(pattern.substr(pos, 1), 1);
    case u'"': {
        const std::size_t close = pattern.find(u'"', pos + 1);
        if (close == std::u16string_view::npos)
            return literalUnit(pattern.substr(pos + 1), pattern.size() - pos);
        return literalUnit(pattern.substr(pos + 1, close - pos - 1), close - pos + 1);
    }
    case u'A':
        if (mode == PatternMode::Renderer) {
            if (startsWith(pattern, pos, u"AM/PM"))
                return tokenUnit(Token::MarkerAmPm, 5);
            if (startsWith(pattern, pos, u"A/P"))
                return tokenUnit(Token::MarkerAP, 3);
        }
        break;
    case u'a':
        if (mode == PatternMode::Renderer) {
            if (startsWith(pattern, pos, u"am/pm"))
                return tokenUnit(Token::MarkerAmPmLow, 5);
            if (startsWith(pattern, pos, u"a/p"))
                return tokenUnit(Token::MarkerAPLow, 3);
        }
        break;
    case u'd': {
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
        if (n >= 2)
            return tokenUnit(Token::Year2, 2);
        break; // a single "y" is no token
    }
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
    return literalUnit(pattern.substr(pos, 1), 1);
}

} // namespace

} // namespace datetime

namespace {

using datetime::PatternMode;
using datetime::PatternUnit;
using datetime::Token;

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

struct Names {
    const std::u16string_view* days;
    const std::u16string_view* days3;
    const std::u16string_view* months;
    const std::u16string_view* months3;
    std::u16string_view generalForm;
};

constexpr Names kGerman{kGermanDays, kGermanDays3, kGermanMonths, kGermanMonths3,
                        u"dd.mm.yyyy hh:nn:ss"};
constexpr Names kEnglish{kEnglishDays, kEnglishDays3, kEnglishMonths, kEnglishMonths3,
                         u"m/d/yyyy h:nn:ss AM/PM"};

const Names& namesOf(Language language) {
    switch (language) {
    case Language::German:
        return kGerman;
    case Language::English:
        return kEnglish;
    }
    throw AutomationError(hr::E_INVALIDARG, "FormatDateTime: language " +
                                                std::to_string(static_cast<int32_t>(language)) +
                                                " is neither German (1031) nor English (1033)");
}

// The names a rendering uses: the given language's, or, without a language argument, those of
// the string table's dialog language, looked up only when a pattern needs a name (so a pattern
// of numbers never reads the language setting).
class NameSource {
public:
    NameSource() = default;
    explicit NameSource(Language language) : m_names(&namesOf(language)) {}
    const Names& names() {
        if (!m_names)
            m_names =
                resources::languageOffset() == resources::kEnglishOffset ? &kEnglish : &kGerman;
        return *m_names;
    }

private:
    const Names* m_names = nullptr;
};

// "00" to "99", so that a number takes one table read instead of a division per digit.
constexpr auto kTwoDigits = [] {
    std::array<char16_t, 200> digits{};
    for (int i = 0; i < 100; ++i) {
        digits[2 * i] = static_cast<char16_t>(u'0' + i / 10);
        digits[2 * i + 1] = static_cast<char16_t>(u'0' + i % 10);
    }
    return digits;
}();

// Collects the rendering in a buffer on the stack and allocates only the result: short
// renderings (every pattern up to the buffer's size) cost exactly one allocation.
class Output {
public:
    void put(char16_t c) {
        if (m_used == kBuffer)
            spill();
        m_buffer[m_used++] = c;
    }
    void put(std::u16string_view text) {
        if (text.size() > kBuffer - m_used) {
            spill();
            if (text.size() > kBuffer) {
                m_spilled.append(text);
                return;
            }
        }
        // Mostly one to ten characters: a plain loop beats a call to memcpy.
        for (const char16_t c : text)
            m_buffer[m_used++] = c;
    }
    // 0 to 99; two digits always, or one below 10 when `pad` is false.
    void number(int value, bool pad) {
        if (value < 10 && !pad) {
            put(static_cast<char16_t>(u'0' + value));
            return;
        }
        put(std::u16string_view(&kTwoDigits[static_cast<std::size_t>(2 * value)], 2));
    }
    std::u16string take() {
        if (m_spilled.empty())
            return std::u16string(m_buffer, m_used);
        spill();
        return std::move(m_spilled);
    }

private:
    void spill() {
        m_spilled.append(m_buffer, m_used);
        m_used = 0;
    }

    static constexpr std::size_t kBuffer = 120;
    char16_t m_buffer[kBuffer];
    std::size_t m_used = 0;
    std::u16string m_spilled;
};

[[gnu::always_inline]] inline void renderToken(Output& out, Token token, const DateTime& t,
                                               bool twelveHour, NameSource& names) {
    const bool pm = t.hour >= 12;
    int hour = t.hour;
    if (twelveHour) {
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    switch (token) {
    case Token::Day:
    case Token::Day2:
        out.number(t.day, token == Token::Day2);
        break;
    case Token::DayName3:
        out.put(names.names().days3[t.weekday()]);
        break;
    case Token::DayName:
        out.put(names.names().days[t.weekday()]);
        break;
    case Token::Month:
    case Token::Month2:
        out.number(t.month, token == Token::Month2);
        break;
    case Token::MonthName3:
        out.put(names.names().months3[t.month - 1]);
        break;
    case Token::MonthName:
        out.put(names.names().months[t.month - 1]);
        break;
    case Token::Year2:
        out.number(t.year % 100, true);
        break;
    case Token::Year4:
        out.number(t.year / 100, true);
        out.number(t.year % 100, true);
        break;
    case Token::Hour:
    case Token::Hour2:
        out.number(hour, token == Token::Hour2);
        break;
    case Token::Minute:
    case Token::Minute2:
        out.number(t.minute, token == Token::Minute2);
        break;
    case Token::Second:
    case Token::Second2:
        out.number(t.second, token == Token::Second2);
        break;
    case Token::MarkerAmPm:
        out.put(pm ? u"PM" : u"AM");
        break;
    case Token::MarkerAmPmLow:
        out.put(pm ? u"pm" : u"am");
        break;
    case Token::MarkerAP:
        out.put(pm ? u'P' : u'A');
        break;
    case Token::MarkerAPLow:
        out.put(pm ? u'p' : u'a');
        break;
    }
}

bool isHour(Token t) {
    return t == Token::Hour || t == Token::Hour2;
}

// An "m" or "mm" whose nearest token before it is an hour ("h", "hh") shows the minutes, as
// people write "hh:mm"; literal text between (also quoted or escaped) keeps the rule, any other
// token ends it. "mmm" and "mmmm" stay month names.
Token minutesAfterHour(Token token) {
    if (token == Token::Month)
        return Token::Minute;
    if (token == Token::Month2)
        return Token::Minute2;
    return token;
}

// `moment` is valid and `pattern` is not empty.
std::u16string render(const DateTime& moment, std::u16string_view pattern, PatternMode mode,
                      NameSource& names) {
    // The clock is decided by the whole pattern. Rendering starts on the 24-hour clock; a marker
    // switches it, and only when an hour was written before the marker does the pattern render
    // again from the start, so a pattern without a marker is scanned once.
    bool twelveHour = false;
    for (;;) {
        Output out;
        bool hourWritten = false;
        bool again = false;
        bool afterHour = false; // the last token rendered was an hour
        for (std::size_t pos = 0; pos < pattern.size();) {
            const PatternUnit unit = datetime::scan(pattern, pos, mode);
            pos += unit.length;
            if (unit.kind == PatternUnit::Kind::Literal) {
                out.put(unit.literal);
                continue;
            }
            if (datetime::isMarker(unit.token) && !twelveHour) {
                twelveHour = true;
                if (hourWritten) {
                    again = true;
                    break;
                }
            }
            hourWritten = hourWritten || isHour(unit.token);
            const Token token = afterHour ? minutesAfterHour(unit.token) : unit.token;
            renderToken(out, token, moment, twelveHour, names);
            afterHour = isHour(token);
        }
        if (!again)
            return out.take();
    }
}

std::u16string formatDateTime(const DateTime& moment, std::u16string_view pattern, PatternMode mode,
                              NameSource names) {
    if (!moment.isValid())
        throw AutomationError(hr::E_INVALIDARG,
                              "FormatDateTime: the date and time lie outside their ranges");
    // The general form is the renderer's own pattern, markers included.
    if (pattern.empty())
        return render(moment, names.names().generalForm, PatternMode::Renderer, names);
    return render(moment, pattern, mode, names);
}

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

// The replaceable clock. A reader copies the shared pointer under the lock and calls the clock
// outside it, so a replacement never pulls a clock from under a running preview.
struct ClockSource {
    std::mutex mutex;
    std::shared_ptr<const Clock> clock;
};

ClockSource& clockSource() {
    static ClockSource source;
    return source;
}

} // namespace

bool DateTime::isValid() const noexcept {
    if (year < 1 || year > 9999 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59 || month < 1 || month > 12 || day < 1)
        return false;
    constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDaysInMonth[month - 1] + (month == 2 && leap ? 1 : 0);
}

int DateTime::weekday() const noexcept {
    const std::chrono::sys_days days{std::chrono::year{year} /
                                     std::chrono::month{static_cast<unsigned>(month)} /
                                     std::chrono::day{static_cast<unsigned>(day)}};
    return static_cast<int>(std::chrono::weekday{days}.c_encoding());
}

std::u16string FormatDateTime(const DateTime& moment, std::u16string_view pattern, FirstDayOfWeek,
                              FirstWeekOfYear) {
    return automation::translateBadAlloc("FormatDateTime", [&] {
        return formatDateTime(moment, pattern, PatternMode::Renderer, NameSource());
    });
}

std::u16string FormatDateTime(const DateTime& moment, std::u16string_view pattern,
                              Language language, FirstDayOfWeek, FirstWeekOfYear) {
    const NameSource names(language);
    return automation::translateBadAlloc("FormatDateTime", [&] {
        return formatDateTime(moment, pattern, PatternMode::Renderer, names);
    });
}

// Reading the text in preview mode is what escaping every "/" as "\/" and rendering the result
// would give, without building the escaped copy.
std::u16string FormatPreview(std::u16string_view text, const DateTime& now) {
    return automation::translateBadAlloc("FormatPreview", [&] {
        return formatDateTime(now, text, PatternMode::Preview, NameSource());
    });
}

std::u16string FormatPreview(std::u16string_view text, const DateTime& now, Language language) {
    const NameSource names(language);
    return automation::translateBadAlloc(
        "FormatPreview", [&] { return formatDateTime(now, text, PatternMode::Preview, names); });
}

std::u16string FormatPreview(std::u16string_view text) {
    return FormatPreview(text, currentDateTime());
}

DateTime currentDateTime() {
    std::shared_ptr<const Clock> clock;
    {
        ClockSource& source = clockSource();
        const std::lock_guard lock(source.mutex);
        clock = source.clock;
    }
    return clock ? (*clock)() : machineClock();
}

datetime::Clock datetime::setClockForTesting(Clock clock) {
    auto replacement = clock ? std::make_shared<const Clock>(std::move(clock)) : nullptr;
    ClockSource& source = clockSource();
    const std::lock_guard lock(source.mutex);
    std::shared_ptr<const Clock> previous = std::exchange(source.clock, std::move(replacement));
    return previous ? *previous : Clock();
}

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
    auto separator = [&](char c) {
        if (pos >= text.size() || text[pos] != c)
            return false;
        ++pos;
        return true;
    };
    DateTime t;
    t.hour = t.minute = t.second = 0;
    if (!field(4, t.year) || !separator('-') || !field(2, t.month) || !separator('-') ||
        !field(2, t.day))
        return std::nullopt;
    if (pos < text.size()) {
        if (!separator('T') && !separator(' '))
            return std::nullopt;
        if (!field(2, t.hour) || !separator(':') || !field(2, t.minute))
            return std::nullopt;
        if (pos < text.size() && (!separator(':') || !field(2, t.second)))
            return std::nullopt;
        if (pos != text.size())
            return std::nullopt;
    }
    if (!t.isValid())
        return std::nullopt;
    return t;
}

} // namespace KRSCommonDialog
