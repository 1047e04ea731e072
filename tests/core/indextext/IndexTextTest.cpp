// The index text preview: a table of named placeholders, edge cases, positions beyond 16 bits,
// count limits, and agreement with the quadratic reference algorithm
// (reference/PreviewReference.h).
#include "core/indextext/PlaceholderSyntax.h"
#include "reference/PreviewReference.h"

#include "Failures.h"
#include "FakeClock.h"
#include "ScopedRegistry.h"
#include "TestMoments.h"
#include "core/resources/MResources.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/IndexText.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace KRSCommonDialog;

namespace {

using krstest::kSunday;
using krstest::rowName;

std::u16string spaces(std::size_t n) {
    return std::u16string(n, u' ');
}

// Every preview test pins the dialog language (German) through the registry.
class IndexTextTest : public ::testing::Test {
protected:
    void SetUp() override { resources::InitResources(); }

    // Members are built before SetUp runs, so the language is already in the registry when
    // InitResources is called.
    krstest::ScopedRegistry m_registry = krstest::ScopedRegistry::withLcid(1031);
};

struct PreviewCase {
    const char* name;
    std::u16string text;
    std::u16string preview;
};

void PrintTo(const PreviewCase& c, std::ostream* os) {
    *os << c.name;
}

// Read a row as item number, letter, width, then fraction: "@1v5.2@" is five zeros, a point and
// two zeros. v, f, h, q, b and t fill with zeros; d, r, x, o, z and s with spaces. Without a width
// the letter's own default applies, 5 for v and 16 for z. Width 0 empties v, yet d, x, o, s and t
// still show their one character. A point without digits adds nothing ("@1v3.@"), while ".0"
// leaves the point. Date rows show the moment kSunday, 7 April 2002 at 09:08:07.
const PreviewCase kPreviewCases[] = {
    // Each format letter, with and without its counts, and each kind of placeholder.
    {"level with fraction", u"Level @1v5.2@ m", u"Level 00000.00 m"},
    {"integer default width", u"@1d@", spaces(4) + u"0"},
    {"integer with fraction", u"@2d3.1@", u"  0.0"},
    {"floating default width", u"@1r@", spaces(4) + u"0"},
    {"floating zeros with fraction", u"@1f2.3@", u"00.000"},
    {"hex zeros default width", u"@1h@", u"000F"},
    {"hex spaces", u"@1x2@", u" F"},
    {"octal zeros default width", u"@3q@", u"000008"},
    {"octal spaces", u"@3o4@", u"   8"},
    {"binary zeros", u"@1b8@", u"00000001"},
    {"binary spaces default width", u"@1z@", spaces(15) + u"1"},
    {"text zeros", u"@2t4@", u"000T"},
    {"text spaces default width", u"@2s@", spaces(15) + u"T"},
    {"constant index text", u"Motor @iMotorStates@", u"Motor MotorStates"},
    {"index group", u"@4gAlarmGroup@", u"AlarmGroup"},
    {"date pattern", u"@add.mm.yyyy@", u"07.04.2002"},
    {"slashes are literal", u"@2add/mm/yy@", u"07/04/02"},
    {"width zero on v", u"@1v0@", u""},
    {"width zero on d", u"@1d0@", u"0"},
    {"fraction zero leaves the point", u"@1v3.0@", u"000."},
    {"no such format letter", u"@1k5@", u""},
    {"empty placeholder", u"@@", u""},
    {"single at-sign is text", u"a@b", u"a@b"},
    {"odd at-sign is text", u"@1v@ @", u"00000 @"},
    {"digits of a name are the width", u"@i12ab@", u"ab"},
    // Edge cases.
    {"empty text", u"", u""},
    {"no placeholder", u"plain text", u"plain text"},
    {"adjacent placeholders", u"@1h@@2v2@", u"000F00"},
    {"upper-case V like v", u"@1V@", u"00000"},
    {"upper-case letters", u"@1D@|@1R@|@1F1.1@|@1X@|@1H@|@1O@|@1Q@|@1Z2@|@1B2@|@1S2@|@1T2@",
     u"    0|    0|0.0|   F|000F|     8|000008| 1|01| T|0T"},
    {"upper-case index letters", u"@Iname@@Gname@", u"namename"},
    {"upper-case date letter", u"@Ayyyy@", u"2002"},
    {"width 00 like 0", u"@1v00@@1x00@", u"F"},
    {"width 05 counts by value", u"@1v05@", u"00000"},
    {"width 0 on text letters", u"@1s0@@1t0@@1o0@", u"TT8"},
    {"fraction with no digits adds nothing", u"@1v3.@", u"000"},
    {"fraction on width zero d", u"@1d0.2@", u"0.00"},
    {"fraction on hex ignored", u"@1h4.2@", u"000F"},
    {"fraction on octal binary text ignored", u"@1q2.2@@1b2.2@@1t2.2@", u"08010T"},
    {"item number ignored", u"@99v2@", u"00"},
    {"no item number", u"@v2@", u"00"},
    {"letter is the first non-digit", u"@12@", u""},
    {"argument after fraction", u"@1v2.1xyz@", u"00.0"},
    {"digits after fraction in names", u"@i3.2name@", u"name"},
    {"empty date argument is the general form", u"@a@", u"07.04.2002 09:08:07"},
    {"date markers never recognised", u"@ahh:nn AM/PM@", u"09:08 AM/PM"},
    {"backslash escapes in dates", u"@a\\d\\m@", u"dm"},
    {"quoted text in dates is literal", u"@ahh:nn \"Uhr\"@", u"09:08 Uhr"},
    {"slash inside quoted date text", u"@a\"d/m\" d/m@", u"d/m 7/4"},
    {"quoted marker in dates is text", u"@ah \"a/p\"@", u"9 a/p"},
    {"text around several placeholders", u"T=@1d3.1@ °C, @iState@!", u"T=  0.0 °C, State!"},
    {"three at-signs", u"@@@", u"@"},
    {"non-letter format character", u"@1.5@@1 5@", u""},
};

// WithParamInterface adds just the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one from IndexTextTest.
class PreviewExamples : public IndexTextTest, public ::testing::WithParamInterface<PreviewCase> {};

TEST_P(PreviewExamples, RendersAndAgreesWithTheReferenceAlgorithm) {
    const PreviewCase& c = GetParam();
    EXPECT_EQ(Preview(c.text, kSunday), c.preview);
    // The reference must give the same literal results, so the comparison on generated texts
    // further down rests on an algorithm that is itself held to this table.
    EXPECT_EQ(krsref::Preview(c.text, kSunday), c.preview);
}

INSTANTIATE_TEST_SUITE_P(Table, PreviewExamples, ::testing::ValuesIn(kPreviewCases),
                         [](const auto& row) { return rowName(row.param.name); });

TEST_F(IndexTextTest, PreviewReadsTheClockOnceAndOnlyForDatePlaceholders) {
    int reads = 0;
    const krstest::ScopedClock clock([&reads] {
        ++reads;
        // The seconds are the number of the reading, so the output tells which one was used. Two
        // date placeholders in one preview both show 1; a second reading would turn "15:08:01 1"
        // into "15:08:01 2".
        return DateTime{2002, 4, 7, 15, 8, reads};
    });
    EXPECT_EQ(Preview(u"@1v2@ @iName@"), u"00 Name");
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(Preview(u"@ahh:nn:ss@ @as@"), u"15:08:01 1");
    EXPECT_EQ(reads, 1);
    // A separate call reads the clock anew, which gives second 2.
    EXPECT_EQ(FormatInterpret(u"@ass@"), u"02");
}

TEST_F(IndexTextTest, FormatInterpretRendersOnePlaceholder) {
    EXPECT_EQ(FormatInterpret(u"@1v5.2@", kSunday), u"00000.00");
    EXPECT_EQ(FormatInterpret(u"@@", kSunday), u"");
    // Only the first and last characters are dropped; they need not be "@".
    EXPECT_EQ(FormatInterpret(u"[1h2]", kSunday), u"0F");
}

TEST_F(IndexTextTest, FormatInterpretRefusesTooShortAPlaceholder) {
    // With fewer than two characters there is no first and last to drop. "@@", accepted in the
    // test above, is the shortest that works.
    for (const std::u16string_view p : {u"", u"@"}) {
        const auto error = krstest::failureOf([&] { FormatInterpret(p, kSunday); });
        EXPECT_HRESULT(error.hresult(), hr::E_INVALIDARG);
    }
}

TEST_F(IndexTextTest, CountsAboveTheLimitRenderAsTheLimit) {
    const std::u16string limit(32767, u'0');
    struct Case {
        const char* name;
        std::u16string text;
        std::u16string preview;
    };
    // Counts are taken by value and held at 32,767. 4294967296 is 2 to the power of 32 and would
    // wrap to 0 in 32 bits, and twenty nines do not fit in 64 bits either, yet both render as the
    // limit. Length alone proves nothing: 22 digits that amount to 3 give three zeros. Width and
    // fraction are limited separately, so the huge fraction yields "0." and 32,767 zeros.
    const Case cases[] = {
        {"width at the limit", u"@1v32767@", limit},
        {"width below the limit", u"@1v32766@", std::u16string(32766, u'0')},
        {"width just above", u"@1v32768@", limit},
        {"twenty-digit width", u"@1v99999999999999999999@", limit},
        {"width beyond 32 bits", u"@1x4294967296@", spaces(32766) + u"F"},
        {"leading zeros before a small width", u"@1v0000000000000000000003@", u"000"},
        {"huge fraction", u"@1v1.99999999999999999999@", u"0." + limit},
        {"hundred-thousand-digit width", u"@1v" + std::u16string(100000, u'9') + u"@", limit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string got = Preview(c.text, kSunday);
        EXPECT_EQ(got.size(), c.preview.size());
        // EXPECT_TRUE keeps a failure from printing tens of thousands of characters; the size
        // check before it already shows a wrong length.
        EXPECT_TRUE(got == c.preview);
    }
}

// "@1v32767.32767@" renders 65,535 characters: 8,700 of them (130 KB of text) would make a
// preview of 570,154,500 characters. It is refused before anything is allocated for it.
TEST_F(IndexTextTest, PreviewBeyondTheLengthLimitIsOutOfMemory) {
    std::u16string text;
    for (int i = 0; i < 8700; ++i)
        text += u"@1v32767.32767@";
    const auto error = krstest::failureOf([&] { Preview(text, kSunday); });
    EXPECT_HRESULT(error.hresult(), hr::E_OUTOFMEMORY);
    // The refusal has to name the full length, 8,700 times 65,535, which shows that it was summed
    // up without overflow.
    EXPECT_NE(error.description().find("570,154,500"), std::string::npos) << error.description();
    // Cut to what an editor holds, the same text renders.
    EXPECT_EQ(Preview(text.substr(0, 150), kSunday).size(), 10u * 65535);
}

TEST(Digits, ReturnsTheLeadingAsciiDigits) {
    struct Case {
        std::u16string_view s;
        std::u16string_view digits;
    };
    // The result is the run of digits as text, not a number, so "007" keeps its zeros, and a text
    // that starts with anything else gives an empty run.
    const Case cases[] = {
        {u"", u""},
        {u"x1", u""},
        {u"12a3", u"12"},
        {u"007", u"007"},
        {u".5", u""},
        {u"5.5", u"5"},
        // Only "0" to "9": other scripts' digits and full-width digits end the run.
        {u"1\u0662", u"1"},
        {u"\uff11", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Digits(c.s), c.digits);
}

TEST(FindPlaceholder, ReportsThePairContainingAPosition) {
    // Positions:        1234567890123
    const std::u16string text = u"ab@1v@c@@d@x@";
    struct Case {
        const char* name;
        TextPosition pos;
        bool found;
        TextPosition start;
        TextPosition end;
    };
    // The "@" pair up from the left as 3 and 6, 8 and 9, 11 and 13. A position belongs to a pair
    // from its opening up to just before its closing, so 3 and 5 are found while 6, 9 and 13 are
    // not.
    const Case cases[] = {
        {"position zero", 0, false, 0, 0},
        {"negative position", -3, false, 0, 0},
        {"before the first opening", 2, false, 0, 0},
        {"on the opening", 3, true, 3, 6},
        {"inside", 5, true, 3, 6},
        {"on the closing", 6, false, 0, 0},
        {"between placeholders", 7, false, 0, 0},
        {"opening of an empty placeholder", 8, true, 8, 9},
        {"closing of one is not the next opening", 9, false, 0, 0},
        {"odd last at-sign is text", 13, false, 0, 0},
        {"past the end", 99, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // -7 is a value no search returns, so the checks below can tell that both outputs are left
        // untouched when nothing is found.
        TextPosition start = -7;
        TextPosition end = -7;
        EXPECT_EQ(FindPlaceholder(text, c.pos, start, end), c.found);
        EXPECT_EQ(start, c.found ? c.start : -7);
        EXPECT_EQ(end, c.found ? c.end : -7);
        krsref::Pos refStart = -7;
        krsref::Pos refEnd = -7;
        EXPECT_EQ(krsref::FindPlaceholder(text, c.pos, refStart, refEnd), c.found);
        EXPECT_EQ(refStart, start);
        EXPECT_EQ(refEnd, end);
    }
}

// Every search for "@" the build has (the portable one and, where the processor has it, SSE2)
// against a plain loop: one or two "@" at every position of texts up to 100 characters, so that
// each lands before, on and after the edges of the first few characters and of each 32-character
// step, searched from every offset. The other characters share a byte with "@" (U+4040, U+0140),
// which a search comparing bytes would take for one.
TEST(FindAt, EverySearchFindsTheFirstAtSignFromEveryOffset) {
    using Search = std::size_t (*)(std::u16string_view, std::size_t);
    const std::pair<const char*, Search> searches[] = {
        {"portable", &indextext::findAtPortable},
#if defined(__SSE2__)
        {"sse2", &indextext::findAtSse2},
#endif
    };
    // Like the searches, this takes an offset equal to the length and answers npos.
    auto expected = [](std::u16string_view text, std::size_t from) {
        for (std::size_t i = from; i < text.size(); ++i)
            if (text[i] == u'@')
                return i;
        return std::u16string_view::npos;
    };
    std::vector<std::u16string> texts;
    for (std::size_t n = 0; n <= 100; ++n) {
        // U+4040 holds the byte of "@" twice and U+0140 holds it in the low half. Alternating them
        // puts a false match for a byte search at each position.
        std::u16string plain(n, u'\u4040');
        for (std::size_t i = 1; i < n; i += 2)
            plain[i] = u'\u0140';
        texts.push_back(plain);
        for (std::size_t at = 0; at < n; ++at) {
            std::u16string one = plain;
            one[at] = u'@';
            texts.push_back(one);
            // A second "@" a step further, found after the first.
            if (at + 33 < n) {
                // 33 is one more than the 32-character step, so the second "@" falls into a later
                // step and at a different place within it. Offsets past the first "@" make the
                // search find this one.
                one[at + 33] = u'@';
                texts.push_back(std::move(one));
            }
        }
    }
    // An offset equal to the length is tried too, where the search must answer npos. ASSERT stops
    // at the first mismatch, since one error could otherwise repeat over thousands of texts and
    // offsets.
    for (const auto& [name, search] : searches) {
        SCOPED_TRACE(name);
        for (const std::u16string& text : texts)
            for (std::size_t from = 0; from <= text.size(); ++from)
                ASSERT_EQ(search(text, from), expected(text, from))
                    << "length " << text.size() << ", from " << from;
    }
}

TEST_F(IndexTextTest, TextsLongerThan16BitPositionsArePreviewedWhole) {
    const std::u16string head(40000, u'x');
    // The placeholder lies at 40001 to 40004, beyond a signed 16-bit position, and the last "@" at
    // 80005, beyond an unsigned one. A position cut to 16 bits would shift or lose the pair.
    const std::u16string text = head + u"@1h@" + head + u"@";
    EXPECT_EQ(Preview(text, kSunday), head + u"000F" + head + u"@");
    TextPosition start = 0;
    TextPosition end = 0;
    ASSERT_TRUE(FindPlaceholder(text, 40002, start, end));
    EXPECT_EQ(start, 40001);
    EXPECT_EQ(end, 40004);
    EXPECT_FALSE(FindPlaceholder(text, 80005, start, end)); // the unpaired last "@"
}

// The one-pass preview and FindPlaceholder against the reference algorithm, on texts made to hit
// the pairing and the body reading: many "@", digits and "." everywhere, every letter.
TEST_F(IndexTextTest, OnePassAgreesWithTheReferenceAlgorithm) {
    std::vector<std::u16string> texts;
    for (std::size_t n = 0; n <= 40; ++n)
        texts.emplace_back(n, u'@'); // all "@", odd and even counts
    // Grows to 60 placeholders, each length tried in three forms. An extra "@" at the end stays
    // unpaired. "x@" in front shifts the pairing by one, so the "@" now meet as empty pairs and
    // "1v5.2" becomes plain text.
    std::u16string run;
    for (int i = 0; i < 60; ++i) {
        run += u"@1v5.2@";
        texts.push_back(run);
        texts.push_back(run + u"@");
        texts.push_back(u"x@" + run);
    }
    std::u16string xs;
    for (int i = 0; i < 60; ++i)
        texts.push_back(xs += u"x@");

    // A fixed seed repeats the same 3,000 texts on each run. They stay below 40 characters, as the
    // reference takes quadratic time and is asked again for each position.
    std::mt19937 random(20020407);
    const std::u16string alphabet = u"@@@@0123456789...vVdDrRfFhHxXqQoObBzZtTsSiIgGaAk y/\\:";
    for (int i = 0; i < 3000; ++i) {
        std::u16string text(random() % 40, u' ');
        for (char16_t& c : text)
            c = alphabet[random() % alphabet.size()];
        texts.push_back(text);
    }
    for (const std::u16string& text : texts) {
        // Both sides get the same moment, so date placeholders can be compared as well.
        ASSERT_EQ(Preview(text, kSunday), krsref::Preview(text, kSunday)) << toUtf8(text);
        // Runs from -1 to one past the length so that positions outside the text are compared too.
        // The cast to the signed type keeps -1 from becoming a huge unsigned number.
        for (TextPosition pos = -1; pos <= static_cast<TextPosition>(text.size()) + 1; ++pos) {
            // Reset for each position, so that a value left from an earlier hit cannot hide a
            // difference in what the two write.
            TextPosition start = 0, end = 0;
            krsref::Pos refStart = 0, refEnd = 0;
            const bool found = FindPlaceholder(text, pos, start, end);
            ASSERT_EQ(found, krsref::FindPlaceholder(text, pos, refStart, refEnd))
                << toUtf8(text) << " at " << pos;
            ASSERT_EQ(start, refStart);
            ASSERT_EQ(end, refEnd);
        }
    }
}

} // namespace
