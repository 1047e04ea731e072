// The shared text codecs and the rounding rule.
#include "core/automation/TextCodec.h"
#include "core/automation/Rounding.h"

#include <KRSCommonDialog/Automation.h>

#include <gtest/gtest.h>

#include <cfenv>
#include <string>

using namespace KRSCommonDialog;
using namespace KRSCommonDialog::text;

namespace {

// Kept to one letter so that the expected strings below show at a glance how many replacements
// they hold.
constexpr char16_t R = kReplacement;

// A cut-off but so far well-formed prefix counts once: E2 82 gives one replacement. A byte that
// can't continue what came before ends the sequence and is judged anew, so E0 80 AF gives three,
// since 80 may not follow E0. In the mixed row, F1 80 80, E1 80 and C2 give one each before "b".
TEST(Utf8Decoding, OneReplacementPerMaximalIllFormedSubsequence) {
    struct Row {
        const char* name;
        std::string bytes;
        std::u16string expected;
    };
    // Literals are split where a hex escape meets a letter from a to f, which would otherwise be
    // read as part of the escape. The text with a nul needs its length spelled out, or it would
    // end at the nul.
    const Row rows[] = {
        {"ascii and nul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"two, three and four bytes", "\xC3\xA4\xE2\x82\xAC\xF0\x9D\x84\x9E", u"ä€𝄞"},
        {"largest code points", "\xEF\xBF\xBF\xF4\x8F\xBF\xBF", u"\uFFFF\U0010FFFF"},
        {"truncated three bytes at the end", "\xE2\x82", {R}},
        {"truncated three bytes before text",
         "\xE2\x82"
         "A",
         {R, u'A'}},
        {"truncated four bytes", "\xF0\x9F\x98", {R}},
        {"truncated two bytes", "x\xC3", {u'x', R}},
        {"lone continuation bytes", "\x80\xBF", {R, R}},
        {"overlong two bytes", "\xC0\xAF", {R, R}},
        {"overlong three bytes", "\xE0\x80\xAF", {R, R, R}},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", {R, R, R, R}},
        {"encoded surrogate", "\xED\xA0\x80", {R, R, R}},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"lead byte beyond U+10FFFF", "\xF5\x80", {R, R}},
        {"bytes never in UTF-8", "\xFE\xFF", {R, R}},
        {"a truncated sequence cut by a new lead", "\xE2\xF0\x9D\x84\x9E", u"\uFFFD𝄞"},
        {"mixed, as in the standard's example",
         "a\xF1\x80\x80\xE1\x80\xC2"
         "b\x80"
         "c\x80\xBF"
         "d",
         {u'a', R, R, R, u'b', R, u'c', R, R, u'd'}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fromUtf8(row.bytes), row.expected);
        // No input encodes U+FFFD itself, so a replacement in the expected text means that the
        // bytes were ill-formed.
        EXPECT_EQ(isValidUtf8(row.bytes), row.expected.find(R) == std::u16string::npos);
    }
}

TEST(Utf8Encoding, PairsJoinAndUnpairedSurrogatesAreReplaced) {
    struct Row {
        const char* name;
        std::u16string text;
        std::string expected;
        bool unpaired;
    };
    const Row rows[] = {
        {"pair", u"\U0001F600", "\xF0\x9F\x98\x80", false},
        {"latin and euro", u"Grüße €",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC",
         false},
        {"high at the end", u"a\xD800", "a\xEF\xBF\xBD", true},
        {"lone low", u"\xDC00z", "\xEF\xBF\xBDz", true},
        {"high before a non-surrogate", u"\xD83Dx", "\xEF\xBF\xBDx", true},
        {"low before high", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(toUtf8(row.text), row.expected);
        EXPECT_EQ(hasUnpairedSurrogate(row.text), row.unpaired);
        // Only paired text survives the round trip; a lone surrogate would come back as the
        // replacement character.
        if (!row.unpaired) {
            EXPECT_EQ(fromUtf8(toUtf8(row.text)), row.text);
        }
    }
}

TEST(Windows1252, EveryByteReadsAndWritesBack) {
    // Bytes without a character of their own, such as 0x81, map to the code point of the same
    // number. That is what lets all 256 values make the round trip below.
    EXPECT_EQ(fromWindows1252("\x80\x81\x8A\x93\x9F\xA0\xE4\xFF"), u"€\u0081Š“Ÿ\u00A0äÿ");
    std::string all;
    // The counter is an int because a byte-sized one would wrap before reaching 256.
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(toWindows1252(fromWindows1252(all)), all);
    EXPECT_EQ(toWindows1252(u"Ω"), std::nullopt);
    EXPECT_EQ(toWindows1252(u"\u0080"), std::nullopt); // 0x80 is the euro sign
}

TEST(Utf16Le, BytesAndUnits) {
    // The lone surrogate is there on purpose: this codec copies units without checking pairs.
    const std::u16string text = u"a\xD800€";
    std::string bytes;
    appendUtf16Le(bytes, text);
    // Low byte first: 61 00, 00 D8, AC 20. The length is given because the text holds nuls.
    EXPECT_EQ(bytes, std::string("a\0\0\xD8\xAC\x20", 6));
    EXPECT_EQ(fromUtf16Le(bytes), text);
    EXPECT_EQ(fromUtf16Le(bytes + "x"), text); // a trailing odd byte is no unit
}

TEST(AsciiAndHex, ProgramMadeText) {
    EXPECT_EQ(fromAscii("LCID 0x409"), u"LCID 0x409");
    // Reading replaces a byte outside ASCII, while writing refuses the whole text, as the
    // superscript two below shows.
    EXPECT_EQ(fromAscii("\xC3"), std::u16string{R});
    EXPECT_EQ(toAscii(u"&HFFFF"), "&HFFFF");
    EXPECT_EQ(toAscii(u"1\u00B2"), std::nullopt);
    // The width is a minimum: zero still gives one digit, and a value of sixteen digits isn't cut
    // to four.
    EXPECT_EQ(formatHex(0), "0");
    EXPECT_EQ(formatHex(0x1F, 0), "1F");
    EXPECT_EQ(formatHex(0x409, 8, HexCase::Lower), "00000409");
    EXPECT_EQ(formatHex(0xFFFFFFFFu, 8), "FFFFFFFF");
    EXPECT_EQ(formatHex(0xFEDCBA9876543210ull, 4, HexCase::Lower), "fedcba9876543210");
}

TEST(Rounding, HalfToEvenInEveryRoundingMode) {
    // The halves go to the even neighbour, and values just beside a half go to the nearer one.
    // 4503599627370497 is 2^52 + 1, where adding 0.5 and truncating would give the wrong integer,
    // and 1e300 fits no integer type. Negative zero equals zero, so the sign isn't checked for
    // -0.5.
    const std::pair<double, double> rows[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {3.5, 4},
        {-0.5, 0},
        {-2.5, -2},
        {-3.5, -4},
        {2.4999999, 2},
        {2.5000001, 3},
        {-2.5000001, -3},
        {1e300, 1e300},
        {32767.5, 32768},
        {4503599627370497.0, 4503599627370497.0},
    };
    const int previous = std::fegetround();
    for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        for (const auto& [value, expected] : rows)
            EXPECT_EQ(automation::roundHalfEven(value), expected) << value << " in mode " << mode;
    }
    // The rounding mode belongs to the thread and outlives the test, so later tests would
    // calculate differently if it stayed changed.
    std::fesetround(previous);
}

} // namespace
