// The date/time pattern renderer, its preview rule, the clock, the ISO reader and the catalogue.
#include "Failures.h"
#include "FakeClock.h"
#include "ScopedRegistry.h"
#include "TestMoments.h"
#include "core/registry/RegistryStore.h"
#include "core/resources/MResources.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/DateTimeFormat.h>
#include <KRSCommonDialog/IndexText.h>

#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <random>
#include <string>
#include <thread>

using namespace KRSCommonDialog;

namespace {

using krstest::kSunday;
using krstest::rowName;

// Pins the dialog language through the registry for the lifetime of the fixture.
template <int Lcid> class LanguageTest : public ::testing::Test {
protected:
    // The registry member is built together with the fixture, before SetUp runs, so the language
    // is already in place when the resources are initialised. Calling this from an earlier point
    // would load strings for another language.
    void SetUp() override { resources::InitResources(); }

    krstest::ScopedRegistry m_registry = krstest::ScopedRegistry::withLcid(Lcid);
};
using German = LanguageTest<1031>;
using English = LanguageTest<1033>;

// One row of the renderer's table. The views refer to string literals, which live as long as the
// program, so rows can be copied freely.
struct FormatCase {
    const char* name;
    DateTime moment;
    std::u16string_view pattern;
    std::u16string_view expected;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of FormatCase.
// Without it a failing row would be shown as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs are split longest token first: "ddddd" is dddd then d, giving "Sonntag7", and "yyy" is yy
// then a plain y. An AM/PM marker anywhere in the pattern, even before the hour, switches all of
// it to twelve hours, where 0 and 12 both show as 12 and 15 as 3. An escaped or quoted marker is
// text and leaves 24 hours. A double backslash yields one backslash, so a marker after it still
// counts. Inside quotes a backslash is an ordinary character, and a missing closing quote extends
// the text to the end.
const FormatCase kFormatCases[] = {
    {"catalogue pattern", kSunday, u"dd.mm.yyyy hh:nn:ss", u"07.04.2002 09:08:07"},
    {"short forms", kSunday, u"d.m.yy", u"7.4.02"},
    {"twelve hour afternoon", {2002, 4, 7, 15, 8, 0}, u"h:nn AM/PM", u"3:08 PM"},
    {"twelve hour midnight", {2002, 4, 7, 0, 5, 0}, u"hh:nn am/pm", u"12:05 am"},
    {"twelve hour noon", {2002, 4, 7, 12, 0, 0}, u"h A/P", u"12 P"},
    {"twelve hour last minute", {2002, 4, 7, 23, 59, 0}, u"h a/p", u"11 p"},
    {"twelve hour morning", {2002, 4, 7, 11, 59, 59}, u"hh AM/PM", u"11 AM"},
    {"marker before the hour", {2002, 4, 7, 13, 0, 0}, u"AM/PM hh", u"PM 01"},
    {"twenty-four hour midnight", {2002, 4, 7, 0, 5, 0}, u"h:nn", u"0:05"},
    {"twenty-four hour afternoon", {2002, 4, 7, 15, 8, 0}, u"hh:nn", u"15:08"},
    {"escaped marker keeps 24 hours", {2002, 4, 7, 15, 8, 0}, u"h \\AM/PM", u"15 AM/PM"},
    {"escaped slash is no marker", {2002, 4, 7, 15, 8, 0}, u"h AM\\/PM", u"15 AM/PM"},
    {"escaped backslash then marker", {2002, 4, 7, 15, 8, 0}, u"h \\\\AM/PM", u"3 \\PM"},
    {"all single tokens", kSunday, u"d m yy h n s", u"7 4 02 9 8 7"},
    {"all double tokens", {2009, 11, 23, 14, 5, 9}, u"dd mm yyyy hh nn ss", u"23 11 2009 14 05 09"},
    {"names", kSunday, u"ddd dddd mmm mmmm", u"So Sonntag Apr April"},
    {"umlaut month", {2002, 3, 1, 0, 0, 0}, u"mmm mmmm", u"M\u00e4r M\u00e4rz"},
    {"longer runs split longest first", kSunday, u"ddddd mmmmm yyy hhh",
     u"Sonntag7 April4 02y 099"},
    {"single y is text", kSunday, u"y", u"y"},
    {"upper-case tokens are text", kSunday, u"DD MM YYYY HH NN SS", u"DD MM YYYY HH NN SS"},
    {"backslash escapes a token", kSunday, u"\\d\\myy", u"dm02"},
    {"final backslash stays", kSunday, u"dd\\", u"07\\"},
    {"lone backslash", kSunday, u"\\", u"\\"},
    {"other characters copied", kSunday, u"--", u"--"},
    {"unescaped slash copied", kSunday, u"dd/mm", u"07/04"},
    {"partial markers are text", kSunday, u"AM/P am/p A/ a/", u"AM/P a4/p A/ a/"},
    {"year below 1000 has four digits", {99, 1, 1, 0, 0, 0}, u"yyyy yy", u"0099 99"},
    {"general form German", kSunday, u"", u"07.04.2002 09:08:07"},
    {"quoted text is literal", {2002, 4, 7, 15, 8, 0}, u"hh:nn \"Uhr\"", u"15:08 Uhr"},
    {"tokens inside quotes are text", kSunday, u"\"dd mm yyyy hh nn ss\" d",
     u"dd mm yyyy hh nn ss 7"},
    {"quoted marker does not switch the clock",
     {2002, 4, 7, 15, 8, 0},
     u"h \"AM/PM\"",
     u"15 AM/PM"},
    {"marker outside quotes still switches", {2002, 4, 7, 15, 8, 0}, u"\"h\" h AM/PM", u"h 3 PM"},
    {"empty quotes render nothing", kSunday, u"dd\"\"mm", u"0704"},
    {"unterminated quote runs to the end", kSunday, u"dd \"mm yyyy", u"07 mm yyyy"},
    {"lone quote renders nothing", kSunday, u"\"", u""},
    {"backslash inside quotes is text", kSunday, u"\"a\\b\"d", u"a\\b7"},
    {"escaped quote is a quote character", kSunday, u"\\\"dd\\\"", u"\"07\""},
    {"adjacent quoted runs", kSunday, u"\"d\"\"m\"", u"dm"},
    {"marker between hour and m ends the minutes", kSunday, u"hh AM/PM mm", u"09 AM 04"},
    {"minutes after the hour then the month", {2002, 4, 7, 12, 36, 0}, u"hh :mm:mm", u"12 :36:04"},
};

// The German fixture is needed because rows with day or month names, and the empty pattern, depend
// on the language.
class FormatDateTimeTable : public German, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatDateTimeTable, Renders) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(FormatDateTime(c.moment, c.pattern), c.expected);
}

// gtest wants names that are unique and made of letters, digits and underscores, so two rows must
// not share a name.
INSTANTIATE_TEST_SUITE_P(Table, FormatDateTimeTable, ::testing::ValuesIn(kFormatCases),
                         [](const auto& row) { return rowName(row.param.name); });

// "m" and "mm" after an hour are the minutes wherever a pattern is rendered: the renderer, the
// date/time editor's preview and the index text preview of an "a" placeholder.
struct MinutesCase {
    const char* name;
    std::u16string_view pattern;
    // The two moments differ in month and minute, 9 against 38 and 12 against 5, so a mix-up can't
    // pass unnoticed. The second also has a one-digit minute, which shows the leading zero.
    std::u16string_view atNight;    // Saturday 6 September 2008, 02:38:24
    std::u16string_view inDecember; // Saturday 6 December 2008, 14:05:09: month 12, minute 5
};

void PrintTo(const MinutesCase& c, std::ostream* os) {
    *os << c.name;
}

// Only the token just before decides: literal, quoted and escaped text between doesn't count. In
// "h\hm" the escaped h is text, so m still follows the hour and gives 38. In "hh :mm:mm" the first
// mm is the minute, and the second follows a minute and so is the month. Three or four m are a
// month name even after an hour.
const MinutesCase kMinutesCases[] = {
    {"hh mm is hour and minute", u"hh:mm", u"02:38", u"14:05"},
    {"h m without leading zeros", u"h:m", u"2:38", u"14:5"},
    {"with seconds", u"hh:mm:ss", u"02:38:24", u"14:05:09"},
    {"blank between", u"hh :mm", u"02 :38", u"14 :05"},
    {"quoted text between", u"hh\" Uhr \"mm", u"02 Uhr 38", u"14 Uhr 05"},
    {"quoted token letters between", u"hh\"n\"mm", u"02n38", u"14n05"},
    {"escape between", u"h\\hm", u"2h38", u"14h5"},
    {"after seconds the month", u"hh:mm :ss:mm", u"02:38 :24:09", u"14:05 :09:12"},
    {"after minutes the month", u"dd:hh :mm:mm", u"06:02 :38:09", u"06:14 :05:12"},
    {"after n the month", u"h:n:m", u"2:38:9", u"14:5:12"},
    {"no hour before is the month", u"mm:ss", u"09:24", u"12:09"},
    {"day between is the month", u"h d m", u"2 6 9", u"14 6 12"},
    {"three m after an hour is the month name", u"hh:mmm", u"02:Sep", u"14:Dez"},
    {"four m after an hour is the month name", u"hh mmmm", u"02 September", u"14 Dezember"},
    {"date then time", u"yyyy-mm-dd hh:mm", u"2008-09-06 02:38", u"2008-12-06 14:05"},
};

class MinutesAfterAnHour : public German, public ::testing::WithParamInterface<MinutesCase> {};

TEST_P(MinutesAfterAnHour, EveryRendererAgrees) {
    const MinutesCase& c = GetParam();
    // Each moment is paired with the column of the row that belongs to it.
    const std::pair<DateTime, std::u16string_view> moments[] = {
        {{2008, 9, 6, 2, 38, 24}, c.atNight}, {{2008, 12, 6, 14, 5, 9}, c.inDecember}};
    for (const auto& [moment, expected] : moments) {
        SCOPED_TRACE(moment.month);
        EXPECT_EQ(FormatDateTime(moment, c.pattern), expected);
        // The preview takes the pattern first and the moment second, the reverse of
        // FormatDateTime.
        EXPECT_EQ(FormatPreview(c.pattern, moment), expected);
        // Preview has no parameter for the moment and reads the current time, so the clock is
        // pinned for this pass of the loop and released at its end.
        const krstest::ScopedClock clock(moment);
        // The pattern follows "@a" directly and the second @ closes the placeholder, so the result
        // is the rendered pattern with nothing around it.
        EXPECT_EQ(Preview(u"@a" + std::u16string(c.pattern) + u"@"), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MinutesAfterAnHour, ::testing::ValuesIn(kMinutesCases),
                         [](const auto& row) { return rowName(row.param.name); });

// Days start with Sunday at index 0, as weekday() counts them, and months with January at index 0.
struct LanguageNames {
    int lcid;
    std::array<const char16_t*, 7> days;
    std::array<const char16_t*, 7> days3;
    std::array<const char16_t*, 12> months;
    std::array<const char16_t*, 12> months3;
};

const LanguageNames kNames[] = {
    {1031,
     {u"Sonntag", u"Montag", u"Dienstag", u"Mittwoch", u"Donnerstag", u"Freitag", u"Samstag"},
     {u"So", u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa"},
     {u"Januar", u"Februar", u"M\u00e4rz", u"April", u"Mai", u"Juni", u"Juli", u"August",
      u"September", u"Oktober", u"November", u"Dezember"},
     {u"Jan", u"Feb", u"M\u00e4r", u"Apr", u"Mai", u"Jun", u"Jul", u"Aug", u"Sep", u"Okt", u"Nov",
      u"Dez"}},
    {1033,
     {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"},
     {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"},
     {u"January", u"February", u"March", u"April", u"May", u"June", u"July", u"August",
      u"September", u"October", u"November", u"December"},
     {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov",
      u"Dec"}},
};

TEST(DayAndMonthNames, FollowTheDialogLanguage) {
    for (const LanguageNames& language : kNames) {
        SCOPED_TRACE(language.lcid);
        const auto registry = krstest::ScopedRegistry::withLcid(language.lcid);
        // The resources are initialised again for each language, after its registry is in place;
        // otherwise the second pass would depend on what the first one loaded.
        resources::InitResources();
        // With i = 0 the German pass gives "Sonntag|So": the bar is no token and is copied as it
        // stands.
        for (int i = 0; i < 7; ++i) // 7 to 13 April 2002: Sunday to Saturday
            EXPECT_EQ(FormatDateTime({2002, 4, 7 + i, 0, 0, 0}, u"dddd|ddd"),
                      std::u16string(language.days[i]) + u"|" + language.days3[i]);
        // Months count from 1 but the arrays from 0, so March is read at index 2. Its German names
        // also cover the umlaut in both lengths.
        for (int m = 1; m <= 12; ++m)
            EXPECT_EQ(FormatDateTime({2002, m, 1, 0, 0, 0}, u"mmmm|mmm"),
                      std::u16string(language.months[m - 1]) + u"|" + language.months3[m - 1]);
    }
}

// A host that renders on a thread of its own never creates a Global there: the engines still
// speak the configured language.
TEST(DayAndMonthNames, FreshThreadGetsTheConfiguredLanguage) {
    // InitResources is deliberately not called here, on either thread: the new thread has to find
    // the configured language by itself.
    const auto registry = krstest::ScopedRegistry::withLcid(1033);
    std::u16string rendered;
    std::optional<CatalogueEntry> entry;
    // The thread only stores its results, and join makes them visible here before they are
    // checked.
    std::thread([&] {
        rendered = FormatDateTime(kSunday, u"dddd mmmm");
        entry = catalogueEntry(622);
    }).join();
    EXPECT_EQ(rendered, u"Sunday April");
    // The catalogue's example is a text of its own, so it reads "Su" where the renderer would
    // write "Sun". The extra parentheses keep the commas in the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(entry, (CatalogueEntry{u"ddd", u"Su", u"Name of day (abbreviated)"}));
}

// A host that names the language renders without the registry: on a thread whose string table
// was never built, with a registry file that can't be read, only the call without a language
// fails.
TEST(DayAndMonthNames, FollowTheLanguageTheCallerNames) {
    // The header line is well formed and the line after it is not, so reading this registry ends
    // in a syntax error. Any call that looks up the language there must fail with that code.
    const krstest::ScopedRegistry broken(
        std::string("Windows Registry Editor Version 5.00\r\n\r\nnonsense\r\n"));
    std::u16string english, german, general, preview;
    HRESULT withoutLanguage = hr::S_OK;
    HRESULT unknownLanguage = hr::S_OK;
    std::thread([&] {
        english = FormatDateTime(kSunday, u"dddd ddd mmmm mmm", Language::English);
        // The week settings come after the language and don't affect names, so the result is the
        // same as without them.
        german = FormatDateTime(kSunday, u"dddd ddd mmmm mmm", Language::German,
                                FirstDayOfWeek::Monday, FirstWeekOfYear::FirstFullWeek);
        general = FormatDateTime(kSunday, u"", Language::English);
        // The slash keeps its plain meaning in a preview, so "a/p" is no marker and the hour stays
        // on the 24-hour clock.
        preview = FormatPreview(u"dddd d/m h a/p", kSunday, Language::English);
        withoutLanguage = krstest::failureOf([] { FormatDateTime(kSunday, u"dddd"); }).hresult();
        // 1036 is a number outside the two languages used here. The code E_INVALIDARG, and not the
        // registry's syntax error, shows that the argument is refused without falling back on the
        // registry.
        unknownLanguage = krstest::failureOf([] {
                              FormatDateTime(kSunday, u"dddd", static_cast<Language>(1036));
                          }).hresult();
    }).join();
    EXPECT_EQ(english, u"Sunday Sun April Apr");
    EXPECT_EQ(german, u"Sonntag So April Apr");
    EXPECT_EQ(general, u"4/7/2002 9:08:07 AM");
    EXPECT_EQ(preview, u"Sunday 7/4 9 a/p");
    // Comparing the hex texts makes a mismatch readable as error codes.
    EXPECT_EQ(AutomationError::hex(withoutLanguage), AutomationError::hex(registry::kSyntaxError));
    EXPECT_EQ(AutomationError::hex(unknownLanguage), AutomationError::hex(hr::E_INVALIDARG));
}

TEST_F(English, GeneralFormForAnEmptyPattern) {
    EXPECT_EQ(FormatDateTime(kSunday, u""), u"4/7/2002 9:08:07 AM");
    // Midnight is written out in full as 12:00:00 AM and not dropped.
    EXPECT_EQ(FormatDateTime({2002, 12, 31, 0, 0, 0}, u""), u"12/31/2002 12:00:00 AM");
    // An empty pattern keeps the twelve-hour general form even in a preview, although a marker
    // typed into a preview is plain text.
    EXPECT_EQ(FormatPreview(u"", {2002, 4, 7, 15, 8, 0}), u"4/7/2002 3:08:00 PM");
}

// The tokens this renderer shares with the C library's strftime, over many dates: numbers in
// every position, the weekday derived from the date, the 12-hour clock and the English names.
TEST_F(English, AgreesWithStrftimeOnSharedTokens) {
    // The seed is fixed and the generator's sequence is set by the standard, so a failing date
    // comes up again on the next run.
    std::mt19937 random(7042002);
    for (int i = 0; i < 5000; ++i) {
        // Braces evaluate their parts from left to right, which keeps the draws in order. Days run
        // up to 31 for every month, so dates such as 31 April do occur and are skipped below.
        DateTime t{static_cast<int>(1900 + random() % 200), static_cast<int>(1 + random() % 12),
                   static_cast<int>(1 + random() % 31),     static_cast<int>(random() % 24),
                   static_cast<int>(random() % 60),         static_cast<int>(random() % 60)};
        if (!t.isValid())
            continue;
        std::tm tm{};
        // The C structure counts years from 1900 and months from 0, so April 2002 is stored as 102
        // and 3.
        tm.tm_year = t.year - 1900;
        tm.tm_mon = t.month - 1;
        tm.tm_mday = t.day;
        tm.tm_hour = t.hour;
        tm.tm_min = t.minute;
        tm.tm_sec = t.second;
        tm.tm_isdst = -1;
        // strftime takes the day name from this field and doesn't derive it from the date, so it
        // has to be filled in.
        tm.tm_wday = t.weekday();
        // The check works on a copy because timegm rewrites the fields it is given.
        std::tm check = tm;
        timegm(&check); // normalises tm_wday independently of our weekday()
        ASSERT_EQ(check.tm_wday, t.weekday());
        char buffer[128];
        std::strftime(
            buffer, sizeof buffer,
            "%d.%m.%Y %y %H:%M:%S|%I %p|%A %a %B %b|at %H h AM/PM %d|%H:%M:%S %m|%I:%M %p", &tm);
        // Quoted text stands for itself, tokens and markers included, and leaves the clock alone.
        // "mm" after an hour is the minute, after any other token the month.
        const std::u16string ours =
            FormatDateTime(t, u"dd.mm.yyyy yy hh:nn:ss") + u"|" + FormatDateTime(t, u"hh AM/PM") +
            u"|" + FormatDateTime(t, u"dddd ddd mmmm mmm") + u"|" +
            FormatDateTime(t, u"\"at\" hh \"h AM/PM\" dd") + u"|" +
            FormatDateTime(t, u"hh:mm:ss mm") + u"|" + FormatDateTime(t, u"hh:mm AM/PM");
        // The buffer holds narrow text, so our UTF-16 result is converted before comparing.
        ASSERT_EQ(toUtf8(ours), buffer);
    }
}

TEST_F(German, FormatPreviewEscapesEverySlash) {
    // An hour past noon tells the clocks apart: 15 means the marker was taken as text, 3 that it
    // was obeyed.
    const DateTime afternoon{2002, 4, 7, 15, 8, 0};
    struct Case {
        const char* name;
        std::u16string_view text;
        std::u16string_view preview;
    };
    // The results are those of a pattern in which each slash outside quotes has a backslash put
    // before it. "AM/PM" then is no marker and the hour stays 15. A typed "\/" becomes an escaped
    // backslash followed by a slash, so both show. Inside quotes a backslash would be visible, so
    // a slash there is left alone and "d/m" appears once, unchanged.
    const Case cases[] = {
        {"slashes literal", u"dd/mm/yyyy", u"07/04/2002"},
        {"marker not recognised", u"hh:nn AM/PM", u"15:08 AM/PM"},
        {"short marker not recognised", u"h a/p", u"15 a/p"},
        {"backslash escapes", u"\\d", u"d"},
        {"escaped slash shows the backslash", u"\\/", u"\\/"},
        {"general form", u"", u"07.04.2002 15:08:00"},
        {"no slash unchanged", u"yyyy-mm-dd", u"2002-04-07"},
        {"quoted text is literal", u"hh:nn \"Uhr\"", u"15:08 Uhr"},
        {"slash inside quotes shows once", u"\"d/m\" d/m", u"d/m 7/4"},
        {"quoted marker is text", u"h \"AM/PM\"", u"15 AM/PM"},
        {"unterminated quote runs to the end", u"hh \"nn/ss", u"15 nn/ss"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatPreview(c.text, afternoon), c.preview) << c.name;
}

TEST_F(German, FormatPreviewReadsTheInjectedClock) {
    {
        // The inner block ends the pinned clock before the last check reads the machine's own.
        const krstest::ScopedClock clock(kSunday);
        EXPECT_EQ(currentDateTime(), kSunday);
        EXPECT_EQ(FormatPreview(u"dd/mm/yyyy"), u"07/04/2002");
    }
    // With the machine's clock restored, the preview shows a valid moment.
    EXPECT_TRUE(currentDateTime().isValid());
}

TEST(DateTime, ValidatesAndDerivesTheWeekday) {
    // Weekdays count from Sunday as 0, so Tuesday is 2 and Thursday 4.
    EXPECT_EQ(kSunday.weekday(), 0);
    EXPECT_EQ((DateTime{2000, 2, 29, 0, 0, 0}.weekday()), 2);
    EXPECT_EQ((DateTime{1970, 1, 1, 0, 0, 0}.weekday()), 4);
    // Each moment has one field just outside its range: years run from 1 to 9999, hours from 0 to
    // 23, minutes and seconds from 0 to 59, so a leap second is refused. 29 February is invalid in
    // 2002 but valid in 2000, a leap year because 400 divides it.
    const DateTime invalid[] = {
        {2002, 13, 1, 0, 0, 0}, {2002, 0, 1, 0, 0, 0},  {2002, 2, 29, 0, 0, 0},
        {2002, 4, 31, 0, 0, 0}, {2002, 4, 0, 0, 0, 0},  {2002, 4, 7, 24, 0, 0},
        {2002, 4, 7, 0, 60, 0}, {2002, 4, 7, 0, 0, 60}, {0, 1, 1, 0, 0, 0},
        {10000, 1, 1, 0, 0, 0}, {2002, 4, 7, -1, 0, 0},
    };
    for (const DateTime& t : invalid) {
        EXPECT_FALSE(t.isValid()) << t.year << "-" << t.month << "-" << t.day << " " << t.hour
                                  << ":" << t.minute << ":" << t.second;
        // The pattern asks only for the day, yet the whole moment is checked first, so a wrong
        // hour or month is refused too.
        const auto error = krstest::failureOf([&] { FormatDateTime(t, u"dd"); });
        EXPECT_HRESULT(error.hresult(), hr::E_INVALIDARG);
    }
}

TEST(ParseIsoDateTime, ReadsLocalDatesAndTimes) {
    struct Case {
        const char* text;
        std::optional<DateTime> expected;
    };
    // The time may be left out, and so may its seconds; missing parts become zero. The text must
    // match to its end, so a dangling T or colon, a fraction or a zone gives no result and not a
    // partial one. Digits have fixed widths, and a well-shaped date that doesn't exist, such as 30
    // February, is refused as well.
    const Case cases[] = {
        {"2002-04-07T15:08:00", DateTime{2002, 4, 7, 15, 8, 0}},
        {"2002-04-07 09:08:07", kSunday},
        {"2002-04-07T15:08", DateTime{2002, 4, 7, 15, 8, 0}},
        {"2002-04-07", DateTime{2002, 4, 7, 0, 0, 0}},
        {"2000-02-29T23:59:59", DateTime{2000, 2, 29, 23, 59, 59}},
        {"", std::nullopt},
        {"2002-4-7", std::nullopt},
        {"2002-04-07T", std::nullopt},
        {"2002-04-07T15", std::nullopt},
        {"2002-04-07T15:08:", std::nullopt},
        {"2002-04-07T15:08:00Z", std::nullopt},
        {"2002-04-07T15:08:00+02:00", std::nullopt},
        {"2002-04-07T15:08:00.5", std::nullopt},
        {"2002-02-30", std::nullopt},
        {"2002-04-07T24:00", std::nullopt},
        {"0000-01-01", std::nullopt},
        {"2002/04/07", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseIsoDateTime(c.text), c.expected) << c.text;
}

TEST(Catalogue, SplitsAtEveryBar) {
    using Fields = std::vector<std::u16string>;
    // A text with n bars has n + 1 fields and empty ones are kept, so "||" gives three and the
    // empty text gives one. The count isn't forced to three; a caller has to check it.
    EXPECT_EQ(splitCatalogueText(u"d|7|Tag"), (Fields{u"d", u"7", u"Tag"}));
    EXPECT_EQ(splitCatalogueText(u"||"), (Fields{u"", u"", u""}));
    EXPECT_EQ(splitCatalogueText(u"a|b"), (Fields{u"a", u"b"}));
    EXPECT_EQ(splitCatalogueText(u"a|b|c|d"), (Fields{u"a", u"b", u"c", u"d"}));
    EXPECT_EQ(splitCatalogueText(u""), (Fields{u""}));
}

// Listed in the order in which catalogueIds yields the ids, ten date tokens and then ten time
// tokens, because the test below pairs the two by index. Adding a token to one means adding it to
// the other.
const char16_t* const kTokens[] = {u"d",    u"dd", u"ddd",   u"dddd",  u"m",   u"mm", u"mmm",
                                   u"mmmm", u"yy", u"yyyy",  u"h",     u"hh",  u"n",  u"nn",
                                   u"s",    u"ss", u"AM/PM", u"am/pm", u"A/P", u"a/p"};

std::vector<int32_t> catalogueIds() {
    std::vector<int32_t> ids;
    // The last offset is inclusive, so each list contributes offset + 1 ids: 620 to 629 for dates
    // and 640 to 649 for times.
    for (int32_t first : {kDateTokensFirstId, kTimeTokensFirstId})
        for (int32_t id = first; id <= first + kTokenListLastOffset; ++id)
            ids.push_back(id);
    return ids;
}

TEST_F(German, CatalogueEntriesInTheDialogLanguage) {
    const std::vector<int32_t> ids = catalogueIds();
    // The loop indexes kTokens by position in ids, so a longer id list would read past the end;
    // the test stops here if the sizes differ.
    ASSERT_EQ(ids.size(), std::size(kTokens));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::optional<CatalogueEntry> entry = catalogueEntry(ids[i]);
        // Asserted, not just expected, because the entry is dereferenced on the next line.
        ASSERT_TRUE(entry) << ids[i];
        EXPECT_EQ(entry->token, kTokens[i]);
    }
    // The token is the same in each language; the description and any names in the example follow
    // the dialog language.
    EXPECT_EQ(catalogueEntry(620), (CatalogueEntry{u"d", u"7", u"Tag (ein-/zweistellig)"}));
    EXPECT_EQ(catalogueEntry(623), (CatalogueEntry{u"dddd", u"Sonntag", u"Wochentagsname"}));
    EXPECT_EQ(catalogueEntry(630), std::nullopt); // no such entry
}

TEST_F(English, CatalogueEntriesInTheDialogLanguage) {
    for (int32_t id : catalogueIds())
        EXPECT_TRUE(catalogueEntry(id)) << id;
    EXPECT_EQ(catalogueEntry(620), (CatalogueEntry{u"d", u"7", u"Day (one/two digits)"}));
    // 646 is the seventh time entry, 640 + 6, which matches the place of "AM/PM" among the time
    // tokens.
    EXPECT_EQ(catalogueEntry(646),
              (CatalogueEntry{u"AM/PM", u"AM", u"12-hour clock (upper case)"}));
}

// The examples the catalogue shows are what the renderer makes of 7 April 2002, 09:08:07,
// apart from the English table's two-letter "Su", which the renderer writes "Sun".
TEST_F(German, CatalogueExamplesMatchTheRenderer) {
    for (int32_t id : catalogueIds()) {
        const CatalogueEntry entry = *catalogueEntry(id);
        // The token is the whole pattern here, so "m" has no hour before it and gives the month,
        // 4, and "AM/PM" alone gives just "AM".
        EXPECT_EQ(FormatDateTime(kSunday, entry.token), entry.example) << id;
    }
}

} // namespace
