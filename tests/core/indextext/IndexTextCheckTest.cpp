// The index text checker: one named row per rule (text, context, codes and ranges), texts
// without findings, ordering with the length rule, messages in both languages, and agreement
// with the preview on what renders empty.
#include "TestMoments.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/IndexText.h>
#include <KRSCommonDialog/IndexTextCheck.h>

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

using namespace KRSCommonDialog;

namespace {

using Code = IndexTextFindingCode;

constexpr IndexTextSeverity E = IndexTextSeverity::Error;
constexpr IndexTextSeverity W = IndexTextSeverity::Warning;

// Positions count UTF-16 units from 1, and the end is included: the lone "@" in "a@b" is 2..2 and
// the empty pair in "x@@y" is 2..3. A surrogate pair takes up two positions.
struct Expected {
    Code code;
    IndexTextSeverity severity;
    TextPosition start;
    TextPosition end;

    // The tests compare whole vectors of these, so a finding that is extra, missing or out of
    // order fails the row.
    bool operator==(const Expected&) const = default;
};

// GoogleTest finds this through argument-dependent lookup and then prints names and ranges instead
// of raw bytes, so it has to stay in the namespace of Expected.
std::ostream& operator<<(std::ostream& os, const Expected& e) {
    return os << IndexTextFindingName(e.code) << " " << IndexTextSeverityName(e.severity) << " "
              << e.start << ".." << e.end;
}

struct Context {
    // Unset and 0 mean different things. With 0 the list is known to be empty and "@1d@" is beyond
    // it; unset, item numbers are not held against any list, so "@1v5 m@" reports just its ignored
    // text.
    std::optional<int32_t> parameters;
    bool lookUp = false; // the project below
};

struct CheckCase {
    const char* name;
    std::u16string text;
    Context context;
    std::vector<Expected> findings;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

// 255 units is the longest text without a length finding, since that finding starts at 256. It is
// a named object because the list of views in WellFormedTextsHaveNoFindings would outlive a
// temporary string.
const std::u16string kLine255(255, u'x');
// The rules table uses near misses of these names, "MotorState" without its "s" and "Alarms" for
// "AlarmGroup", so changing a name here can turn an expected finding off.
const std::set<std::u16string> kProjectTexts = {u"MotorStates", u"Valve"};
const std::set<std::u16string> kProjectGroups = {u"AlarmGroup"};

// Without lookUp both callbacks stay unset and names go unchecked, which is why "@i12ab@" reports
// its digits but not "ab" as unknown. The lambdas use namespace-scope sets and capture nothing, so
// the returned context holds no reference to the argument.
IndexTextCheckContext contextOf(const Context& c) {
    IndexTextCheckContext context;
    context.parameterCount = c.parameters;
    if (c.lookUp) {
        context.indexTextExists = [](std::u16string_view n) {
            // The set compares with plain std::less, which takes no view, so the name is copied
            // into a string for the lookup.
            return kProjectTexts.contains(std::u16string(n));
        };
        context.indexGroupExists = [](std::u16string_view n) {
            return kProjectGroups.contains(std::u16string(n));
        };
    }
    return context;
}

// Reduces each finding to the four compared fields and keeps the order; other fields, such as
// limit, are checked by tests of their own.
std::vector<Expected> codesOf(const std::vector<IndexTextFinding>& findings) {
    std::vector<Expected> out;
    for (const IndexTextFinding& f : findings)
        out.push_back({f.code, f.severity, f.start, f.end});
    return out;
}

// Ranges mark the offending part, not the whole placeholder, where one can be singled out: in
// "Level @3v5.2@" the "@" is at 7 and the item number at 8, hence 8..8. A missing part has no
// place of its own, so "@i@" is marked whole, 1..3. One placeholder may carry two findings,
// ordered by start: "@i12@" lacks a name (1..5) and has digits read as a width (3..4). An empty
// context in a row means no parameter count and no name lookup.
const CheckCase kRules[] = {
    {"unpaired last at is text", u"@1v@ @", {}, {{Code::UnpairedAt, W, 6, 6}}},
    {"single at in plain text", u"a@b", {}, {{Code::UnpairedAt, W, 2, 2}}},
    {"empty pair renders empty", u"x@@y", {}, {{Code::EmptyPlaceholder, E, 2, 3}}},
    {"item number without letter", u"@12@", {}, {{Code::MissingFormatLetter, E, 1, 4}}},
    {"unknown letter", u"@1k5@", {}, {{Code::UnknownFormatLetter, E, 3, 3}}},
    {"space as letter", u"@ 1v@", {}, {{Code::UnknownFormatLetter, E, 2, 2}}},
    {"surrogate pair as letter", u"@1\U0001F600@", {}, {{Code::UnknownFormatLetter, E, 3, 4}}},
    {"value letter without item number", u"@v5@", {}, {{Code::MissingItemNumber, E, 1, 4}}},
    {"group without item number", u"@gAlarmGroup@", {}, {{Code::MissingItemNumber, E, 1, 13}}},
    {"item number zero", u"@0d@", {}, {{Code::ItemNumberZero, E, 2, 2}}},
    {"item number zeros", u"@00h@", {}, {{Code::ItemNumberZero, E, 2, 3}}},
    {"item number beyond the list", u"Level @3v5.2@", {2}, {{Code::ItemNumberBeyond, E, 8, 8}}},
    {"item number beyond an empty list", u"@1d@", {0}, {{Code::ItemNumberBeyond, E, 2, 2}}},
    {"date with item number beyond", u"@4add.mm@", {3}, {{Code::ItemNumberBeyond, E, 2, 2}}},
    {"huge item number", u"@99999999999999v@", {5}, {{Code::ItemNumberBeyond, E, 2, 15}}},
    {"item number on a constant index text",
     u"@3iValve@",
     {},
     {{Code::IgnoredItemNumber, W, 2, 2}}},
    {"index text without name", u"@i@", {}, {{Code::MissingName, E, 1, 3}}},
    {"group without name", u"@2g@", {}, {{Code::MissingName, E, 1, 4}}},
    {"digits read as width of a name", u"@i12ab@", {}, {{Code::DigitsBeforeName, E, 3, 4}}},
    {"point read as fraction of a name", u"@2g.5x@", {}, {{Code::DigitsBeforeName, E, 4, 5}}},
    {"digits only as a name",
     u"@i12@",
     {},
     {{Code::MissingName, E, 1, 5}, {Code::DigitsBeforeName, E, 3, 4}}},
    {"digits before a date pattern", u"@a12dd@", {}, {{Code::DigitsBeforeName, E, 3, 4}}},
    {"unknown index text", u"Motor @iMotorState@", {0, true}, {{Code::UnknownIndexText, E, 9, 18}}},
    {"unknown index group", u"@1gAlarms@", {1, true}, {{Code::UnknownIndexGroup, E, 4, 9}}},
    {"fraction on hexadecimal", u"@1h4.2@", {}, {{Code::IgnoredFraction, W, 5, 6}}},
    {"point on binary", u"@1b8.@", {}, {{Code::IgnoredFraction, W, 5, 5}}},
    {"point without digits on a number", u"@1v5.@", {}, {{Code::EmptyFraction, W, 5, 5}}},
    {"text after the digits", u"@1v5 m@", {}, {{Code::IgnoredText, W, 5, 6}}},
    {"text after the fraction", u"@1d3.1x@", {}, {{Code::IgnoredText, W, 7, 7}}},
    {"width beyond the preview", u"@1s40000@", {}, {{Code::CountTooLarge, W, 4, 8}}},
    {"fraction beyond the preview", u"@1f2.99999@", {}, {{Code::CountTooLarge, W, 6, 10}}},
    {"longer than the editor", std::u16string(300, u'x'), {}, {{Code::TextTooLong, W, 256, 300}}},
    {"zero width shows nothing", u"@1v0@", {}, {{Code::ZeroWidth, W, 4, 4}}},
    {"zero width in capitals", u"@1V00@", {}, {{Code::ZeroWidth, W, 4, 5}}},
    {"zero width of f", u"@1f0@", {}, {{Code::ZeroWidth, W, 4, 4}}},
    {"zero width before a fraction", u"@1v0.2@", {}, {{Code::ZeroWidth, W, 4, 4}}},
};

class IndexTextCheckRules : public ::testing::TestWithParam<CheckCase> {};

TEST_P(IndexTextCheckRules, FindsWhatRendersDifferently) {
    const CheckCase& c = GetParam();
    EXPECT_EQ(codesOf(CheckIndexText(c.text, contextOf(c.context))), c.findings);
}

// GoogleTest wants unique test names made of letters, digits and underscores, so the name of a new
// row has to stay distinct after rowName.
INSTANTIATE_TEST_SUITE_P(Rules, IndexTextCheckRules, ::testing::ValuesIn(kRules),
                         [](const auto& row) { return krstest::rowName(row.param.name); });

TEST(IndexTextCheck, EveryRuleHasARow) {
    std::set<Code> covered;
    for (const CheckCase& c : kRules)
        for (const Expected& e : c.findings)
            covered.insert(e.code);
    // Walks the codes by number from 0, which relies on the enumeration being contiguous with
    // ZeroWidth last; a code placed after it needs this bound moved. The set is filled from the
    // expected findings, and the parameterized test above shows that the checker really produces
    // them.
    for (int code = 0; code <= static_cast<int>(Code::ZeroWidth); ++code)
        EXPECT_TRUE(covered.contains(static_cast<Code>(code)))
            << IndexTextFindingName(static_cast<Code>(code));
}

TEST(IndexTextCheck, WellFormedTextsHaveNoFindings) {
    // GIVEN a list of three parameters and the project's names
    const IndexTextCheckContext context = contextOf({3, true});
    // Several texts sit right beside a rule. In "@1h@@2v2@" the middle "@@" closes one placeholder
    // and opens the next, so it is no empty pair. "@1d0@" still shows a digit, "@1v3.0@" has a
    // fraction digit although it is zero, "@a@" needs no pattern, and item 3 is the last of three
    // parameters.
    for (const std::u16string_view text : std::initializer_list<std::u16string_view>{
             u"", u"plain text", u"Level @1v5.2@ m", u"@1h@@2v2@", u"@1V@", u"@1d0@", u"@1v3.0@",
             u"Motor @iMotorStates@", u"@3gAlarmGroup@", u"@add.mm.yyyy@", u"@2add/mm/yy@", u"@a@",
             u"@1f2.3@", u"@01d@", std::u16string_view(kLine255)})
        EXPECT_EQ(codesOf(CheckIndexText(text, context)), std::vector<Expected>{}) << toUtf8(text);
}

TEST(IndexTextCheck, CollectsSeveralFindingsInOrder) {
    // Placeholders across character 256, the length finding between them, an odd "@" last.
    const std::u16string text =
        std::u16string(250, u'x') + u"@1k@ @0v@" + std::u16string(10, u'y') + u"@@ @";
    // The 250 "x" put "@1k@" at 251 to 254, so "k" is 253. After the blank, "@0v@" starts at 256
    // with its zero at 257, the ten "y" end at 269, "@@" is 270 and 271, and the last "@" is 273,
    // which is also the text's length. Sorted by start, the length finding at 256 falls between
    // two placeholder findings.
    const std::vector<Expected> expected = {{Code::UnknownFormatLetter, E, 253, 253},
                                            {Code::TextTooLong, W, 256, 273},
                                            {Code::ItemNumberZero, E, 257, 257},
                                            {Code::EmptyPlaceholder, E, 270, 271},
                                            {Code::UnpairedAt, W, 273, 273}};
    EXPECT_EQ(codesOf(CheckIndexText(text)), expected);
}

TEST(IndexTextCheck, SeverityFollowsTheRule) {
    // at(0) throws when there is no finding, so a missing one fails the test instead of reading
    // past the vector.
    EXPECT_EQ(CheckIndexText(u"@@").at(0).severity, IndexTextSeverity::Error);
    EXPECT_EQ(CheckIndexText(u"a@b").at(0).severity, IndexTextSeverity::Warning);
    EXPECT_EQ(IndexTextSeverityName(IndexTextSeverity::Error), "error");
    EXPECT_EQ(IndexTextSeverityName(IndexTextSeverity::Warning), "warning");
}

TEST(IndexTextCheck, MessagesQuoteTheTextInBothLanguages) {
    const std::u16string text = u"@1k5@ @2g@ @5d@";
    // The message function gets the text again because it quotes from it, so it needs the same
    // text that was checked. With two parameters "@2g@" is within the list and lacks just its
    // name, while "@5d@" is beyond it.
    const std::vector<IndexTextFinding> findings = CheckIndexText(text, contextOf({2}));
    // ASSERT, since the indexing below needs three findings.
    ASSERT_EQ(findings.size(), 3u);
    using L = IndexTextMessageLanguage;
    EXPECT_EQ(IndexTextFindingMessage(findings[0], text, L::English),
              u"\"k\" is no format letter; the placeholder shows nothing.");
    EXPECT_EQ(IndexTextFindingMessage(findings[0], text, L::German),
              u"\u201Ek\u201C ist kein Formatbuchstabe; der Platzhalter zeigt nichts an.");
    EXPECT_EQ(IndexTextFindingMessage(findings[1], text, L::English),
              u"\"@2g@\" names no index group and shows nothing.");
    EXPECT_EQ(IndexTextFindingMessage(findings[2], text, L::English),
              u"There is no parameter \"5\"; the list has 2 parameters.");
    EXPECT_EQ(IndexTextFindingMessage(findings[2], text, L::German),
              u"Parameter \u201E5\u201C gibt es nicht; die Liste hat 2 Parameter.");
    // Every rule has a message in both languages.
    for (const CheckCase& c : kRules)
        for (const IndexTextFinding& f : CheckIndexText(c.text, contextOf(c.context)))
            for (const L language : {L::German, L::English})
                EXPECT_FALSE(IndexTextFindingMessage(f, c.text, language).empty()) << c.name;
}

TEST(IndexTextCheck, LongQuotesAreShortened) {
    const std::u16string text = u"@1v" + std::u16string(100, u'x') + u"@";
    const std::vector<IndexTextFinding> findings = CheckIndexText(text);
    ASSERT_EQ(findings.size(), 1u);
    const std::u16string message =
        IndexTextFindingMessage(findings[0], text, IndexTextMessageLanguage::English);
    // Of the 100 ignored characters the first 40 are quoted, followed by one ellipsis character;
    // the placeholder's own beginning "@1v" is still given in full.
    EXPECT_EQ(message, u"\"" + std::u16string(40, u'x') + u"\u2026\" after \"@1v\" is not shown.");
}

// Each message says what the preview shows instead, names what can't be seen and counts as
// people do.
TEST(IndexTextCheck, MessagesSayWhatIsShown) {
    using L = IndexTextMessageLanguage;
    struct Case {
        std::u16string text;
        // Index into the findings of the text, so a row can pick one message where a text has
        // several.
        std::size_t finding;
        L language;
        std::u16string message;
    } const cases[] = {
        {u"@1vx5@", 0, L::English, u"\"x5\" after \"@1v\" is not shown."},
        {u"@1d3.1x@", 0, L::German, u"\u201Ex\u201C nach \u201E@1d3.1\u201C wird nicht angezeigt."},
        {u"@i.Valve@", 0, L::English,
         u"\".\" at the start of the name is read as a decimal point and dropped; the name is "
         u"\"Valve\" instead of \".Valve\"."},
        {u"@i12ab@", 0, L::German,
         u"\u201E12\u201C am Anfang des Namens wird als Breite gelesen und nicht angezeigt; der "
         u"Name ist \u201Eab\u201C statt \u201E12ab\u201C."},
        {u"@a1.5dd@", 0, L::English,
         u"\"1.5\" at the start of the pattern is read as width and fractional digits and "
         u"dropped; the pattern is \"dd\" instead of \"1.5dd\"."},
        {u"@1s40000@", 0, L::German,
         u"\u201E40000\u201C ist mehr, als die Vorschau darstellt: sie zeigt 32.767 Zeichen."},
        {u"@1s40000@", 0, L::English,
         u"\"40000\" is more than the preview renders: it shows 32,767 characters."},
        {std::u16string(300, u'x'), 0, L::English,
         u"The text has 300 characters; the editor keeps only the first 255."},
        {u"@1 @", 0, L::English,
         u"The blank U+0020 is no format letter; the placeholder shows nothing."},
        {u"@1\t@", 0, L::German,
         u"Ein Tabulator ist kein Formatbuchstabe; der Platzhalter zeigt nichts an."},
        {u"@1\u202E@", 0, L::English,
         u"The invisible character U+202E is no format letter; the placeholder shows nothing."},
        {u"@1v0@", 0, L::English,
         u"A width of \"0\" shows no digits; the placeholder shows nothing."},
        {u"@1v0.2@", 0, L::German,
         u"Die Breite \u201E0\u201C zeigt keine Ziffern vor dem Punkt; der Platzhalter zeigt nur "
         u"\u201E.00\u201C."},
    };
    for (const Case& c : cases) {
        const std::vector<IndexTextFinding> findings = CheckIndexText(c.text);
        ASSERT_LT(c.finding, findings.size()) << toUtf8(c.text);
        // Compared as UTF-8 so that a failure prints readable text, quotation marks and umlauts
        // included.
        EXPECT_EQ(toUtf8(IndexTextFindingMessage(findings[c.finding], c.text, c.language)),
                  toUtf8(c.message));
    }
    // Characters and UTF-16 units are both said where they differ.
    std::u16string faces;
    // Each face is one character but two UTF-16 units, so 200 of them make 400 units and exceed
    // the limit of 255 units. The finding's limit holds the character count, 200, and the message
    // states both numbers.
    for (int i = 0; i < 200; ++i)
        faces += u"\U0001F600";
    const std::vector<IndexTextFinding> findings = CheckIndexText(faces);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].limit, 200);
    EXPECT_EQ(IndexTextFindingMessage(findings[0], faces, L::English),
              u"The text has 200 characters (400 UTF-16 units); the editor keeps only the first "
              u"255 units.");
}

// What the checker calls rendering empty renders empty, and every placeholder that renders
// empty (but "v0" and a date/time code) has an error.
TEST(IndexTextCheck, AgreesWithThePreviewOnEmptyPlaceholders) {
    // The fixed seed gives the same 20,000 bodies on each run, so a reported placeholder can be
    // reproduced.
    std::mt19937 random(20);
    const std::u16string alphabet = u"@@@0123456789.vdhkigaxZ ";
    for (int n = 0; n < 20000; ++n) {
        std::u16string body;
        const int length = static_cast<int>(random() % 6);
        for (int i = 0; i < length; ++i) {
            const char16_t c = alphabet[random() % alphabet.size()];
            // An "@" inside the body would close the placeholder early. Dropping it also shortens
            // the body, which makes empty and very short ones more frequent.
            if (c != u'@')
                body += c;
        }
        const std::u16string placeholder = u"@" + body + u"@";
        const std::vector<IndexTextFinding> findings = CheckIndexText(placeholder);
        bool error = false;
        for (const IndexTextFinding& f : findings)
            error = error || f.severity == IndexTextSeverity::Error;
        const std::u16string preview = Preview(placeholder);
        // Set for a body with "v" anywhere in it, not just for a zero width, so such bodies are
        // left out of the comparison, as are those with "a". Of the others, "@12@" is typical: it
        // previews as nothing and must carry an error, here the missing format letter.
        const bool zeroWidth = body.find_first_of(u"vV") != std::u16string::npos;
        if (preview.empty() && !zeroWidth && body.find_first_of(u"aA") == std::u16string::npos) {
            EXPECT_TRUE(error) << toUtf8(placeholder);
        }
    }
}

} // namespace
