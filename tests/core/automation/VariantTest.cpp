/*
 * Checks what a Variant turns into under each conversion and which HRESULT a refused conversion
 * carries. The conversion tests mostly hand a table of rows to checkRows, which runs one
 * conversion per row and compares either the value or the failure. The locale test instead changes
 * process-wide state, converts random numbers to text and back, and restores the locale on exit.
 * The last test covers the accessors that return a stored value without converting it.
 */
#include "Failures.h"

#include <KRSCommonDialog/Automation.h>

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <variant>

using namespace KRSCommonDialog;

namespace {

// The expected outcome of a conversion: a value, or the HRESULT it fails with.
struct Fails {
    HRESULT hresult;
};
// Both alternatives convert implicitly, so a row can write a plain value or Fails{...} in the same
// column.
template <typename T> using Outcome = std::variant<T, Fails>;

template <typename T> struct Row {
    const char* name;
    Variant input;
    Outcome<T> expected;
};

// T has to be spelled out at the call, because it can't be deduced from a lambda that still has to
// become a std::function.
template <typename T>
void checkRows(const std::vector<Row<T>>& rows, const std::function<T(const Variant&)>& convert) {
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The alternative the row holds picks the check; std::get on the other one would throw
        // std::bad_variant_access.
        if (std::holds_alternative<T>(row.expected)) {
            EXPECT_EQ(convert(row.input), std::get<T>(row.expected));
        } else {
            // The converted value is dropped here, since only the error counts.
            const auto error = krstest::failureOf([&] { convert(row.input); });
            EXPECT_HRESULT(error.hresult(), std::get<Fails>(row.expected).hresult);
            // The wording is left open; a failure only has to carry some description.
            EXPECT_FALSE(error.description().empty());
        }
    }
}

const Variant kObject = Variant(DispatchPtr());
// Holds a single number, so the rows show that even a one-element array isn't converted through
// its element.
const Variant kArray = Variant(Variant::Array{Variant(int16_t(1))});

} // namespace

TEST(VariantConversion, ToString) {
    // Floating-point rows expect the shortest digits that identify the value, so 0.1 gives "0.1"
    // and not its long binary expansion. Exponents are written with a capital E and a sign.
    checkRows<std::u16string>(
        {
            {"empty is the empty string", Variant(), u""},
            {"null is invalid use of null", Variant::null(), Fails{hr::CTL_E_INVALIDUSEOFNULL}},
            {"integer", Variant(int16_t(-42)), u"-42"},
            {"long", Variant(int32_t(2147483647)), u"2147483647"},
            {"single shortest form", Variant(0.5f), u"0.5"},
            {"double shortest form", Variant(0.1), u"0.1"},
            {"double exponent form", Variant(1e20), u"1E+20"},
            {"boolean true", Variant(true), u"True"},
            {"boolean false", Variant(false), u"False"},
            {"string as is", Variant(u"ä@1v5@"), u"ä@1v5@"},
            {"object is a type mismatch", kObject, Fails{hr::CTL_E_TYPEMISMATCH}},
            {"array is a type mismatch", kArray, Fails{hr::CTL_E_TYPEMISMATCH}},
        },
        [](const Variant& v) { return v.toString(); });
}

// Qt sets the process locale from the environment when it starts; a German locale writes "1,5"
// through the C library. Conversions write and read numbers the same in every locale, and every
// text a conversion wrote converts back to the number it shows.
TEST(VariantConversion, NumbersIgnoreTheProcessLocale) {
    // The copy into a std::string is needed: setlocale returns a pointer to storage that a later
    // setlocale call may overwrite.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* german = nullptr;
    // Systems spell the locale name differently. A failed setlocale returns null and leaves the
    // current locale as it was, so trying the next name is harmless.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
        if (std::setlocale(LC_ALL, name)) {
            german = name;
            break;
        }
    // Skipping before the guard below exists is fine, because no setlocale call has changed
    // anything at this point.
    if (!german)
        GTEST_SKIP() << "no German locale on this machine (scripts/test makes one)";
    // A destructor does the restoring because a failed ASSERT returns from the test early, and
    // later tests in the process would otherwise run under the German locale. It keeps a
    // reference, so previous must be declared before it and outlive it.
    struct RestoreLocale {
        const std::string& name;
        ~RestoreLocale() { std::setlocale(LC_ALL, name.c_str()); }
    } restore{previous};
    // Without a decimal comma really in effect, the checks below would pass without testing
    // anything.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    EXPECT_EQ(Variant(1.5).toString(), u"1.5");
    EXPECT_EQ(Variant(-0.25f).toString(), u"-0.25");
    EXPECT_EQ(Variant(1e20).toString(), u"1E+20");
    EXPECT_EQ(Variant(-1.25e-7).toString(), u"-1.25E-07");
    EXPECT_EQ(Variant(u"1.5").toDouble(), 1.5);
    EXPECT_THROW(Variant(u"1,5").toDouble(), AutomationError);

    // A double's 15 digits read back as a double write the same text again; a single's 7
    // digits read back as a double show the same number, in fixed or exponent form.
    std::mt19937_64 random(1503);
    // Even rounds take a single from the low 32 bits, odd rounds a double from all 64. Random bit
    // patterns cover the whole exponent range, very small and very large numbers included.
    for (int i = 0; i < 20000; ++i) {
        const uint64_t bits = random();
        const bool single = i % 2 == 0;
        // Widening a float to double is exact, so the cast back to float below yields the same
        // single.
        const double value = single ? std::bit_cast<float>(static_cast<uint32_t>(bits))
                                    : std::bit_cast<double>(bits);
        // Some bit patterns are infinities or NaNs, which have no number text to read back.
        if (!std::isfinite(value))
            continue;
        const std::u16string text =
            single ? Variant(static_cast<float>(value)).toString() : Variant(value).toString();
        SCOPED_TRACE(toUtf8(text));
        double back = 0;
        ASSERT_NO_THROW(back = Variant(text).toDouble());
        const std::u16string again = Variant(back).toString();
        // For a single the numbers are compared, not the texts, since the double read back may be
        // written in the other form.
        if (single)
            ASSERT_EQ(Variant(again).toDouble(), back);
        else
            ASSERT_EQ(again, text);
    }
}

TEST(VariantConversion, ToInt16) {
    // Rounding comes before the range check and sends halves to the even neighbour: 2.5 gives 2
    // and 3.5 gives 4, while 32767.5 becomes 32768 and overflows.
    checkRows<int16_t>(
        {
            {"empty is zero", Variant(), int16_t(0)},
            {"null is invalid use of null", Variant::null(), Fails{hr::CTL_E_INVALIDUSEOFNULL}},
            {"long in range", Variant(int32_t(-32768)), int16_t(-32768)},
            {"long above range overflows", Variant(int32_t(32768)), Fails{hr::CTL_E_OVERFLOW}},
            {"half rounds to even down", Variant(2.5), int16_t(2)},
            {"half rounds to even up", Variant(3.5), int16_t(4)},
            {"negative half rounds to even", Variant(-2.5), int16_t(-2)},
            {"rounding past the top overflows", Variant(32767.5), Fails{hr::CTL_E_OVERFLOW}},
            {"true is minus one", Variant(true), int16_t(-1)},
            {"numeric string with blanks", Variant(u" 12 "), int16_t(12)},
            {"hexadecimal string", Variant(u"&H1F"), int16_t(31)},
            {"empty string is a type mismatch", Variant(u""), Fails{hr::CTL_E_TYPEMISMATCH}},
            {"text is a type mismatch", Variant(u"twelve"), Fails{hr::CTL_E_TYPEMISMATCH}},
            {"nan text is no number", Variant(u"nan"), Fails{hr::CTL_E_TYPEMISMATCH}},
            {"double sign is no number", Variant(u"--1"), Fails{hr::CTL_E_TYPEMISMATCH}},
            {"object is a type mismatch", kObject, Fails{hr::CTL_E_TYPEMISMATCH}},
        },
        [](const Variant& v) { return v.toInt16(); });
}

TEST(VariantConversion, ToInt32) {
    // 1e400 is beyond the largest double and counts as overflow, while -1e-400 is too small for
    // one and becomes 0. 2147483647.5 rounds to 2147483648, one above the largest Long.
    checkRows<int32_t>(
        {
            {"integer widens", Variant(int16_t(-7)), -7},
            {"largest long", Variant(2147483647.0), 2147483647},
            {"rounding past the top overflows", Variant(2147483647.5), Fails{hr::CTL_E_OVERFLOW}},
            {"huge string overflows", Variant(u"1e400"), Fails{hr::CTL_E_OVERFLOW}},
            {"tiny string is zero", Variant(u"-1e-400"), 0},
            {"infinity overflows", Variant(std::numeric_limits<double>::infinity()),
             Fails{hr::CTL_E_OVERFLOW}},
            {"not a number overflows", Variant(std::numeric_limits<double>::quiet_NaN()),
             Fails{hr::CTL_E_OVERFLOW}},
            {"fraction string rounds", Variant(u"1031.4"), 1031},
            {"null is invalid use of null", Variant::null(), Fails{hr::CTL_E_INVALIDUSEOFNULL}},
            {"array is a type mismatch", kArray, Fails{hr::CTL_E_TYPEMISMATCH}},
        },
        [](const Variant& v) { return v.toInt32(); });
}

// Each literal is converted at both widths. &HFFFF fits 16 bits, so toInt16 reads the pattern as
// 65535 - 65536 = -1, while toInt32 has room for 65535. &H10000 needs a 17th bit and overflows
// toInt16. The decimal text 65535 has no bit pattern to wrap and overflows there too.
TEST(VariantConversion, HexAndOctalLiteralsWrapIntoTheSign) {
    // A script's &HFFFF is an Integer -1, &HFFFFFFFF a Long -1; decimal numbers don't wrap.
    struct Literal {
        const char* text;
        Outcome<int16_t> asInt16;
        Outcome<int32_t> asInt32;
    };
    const Fails overflows{hr::CTL_E_OVERFLOW};
    const Literal rows[] = {
        {"&HFFFF", int16_t(-1), 65535},
        {"&hffff", int16_t(-1), 65535},
        {"&H8000", int16_t(-32768), 32768},
        {"&H7FFF", int16_t(32767), 32767},
        {"&O177777", int16_t(-1), 65535},
        {" &HFFFE ", int16_t(-2), 65534},
        {"&H10000", overflows, 65536},
        {"&HFFFFFFFF", overflows, -1},
        {"&H80000000", overflows, std::numeric_limits<int32_t>::min()},
        {"&H100000000", overflows, overflows},
        {"65535", overflows, 65535},
        {"-32769", overflows, -32769},
        {"4294967295", overflows, overflows},
        {"&HFFFFG", Fails{hr::CTL_E_TYPEMISMATCH}, Fails{hr::CTL_E_TYPEMISMATCH}},
    };
    std::vector<Row<int16_t>> int16Rows;
    std::vector<Row<int32_t>> int32Rows;
    for (const auto& row : rows) {
        // The literal doubles as the row name, so a failure trace shows the text that was
        // converted.
        int16Rows.push_back({row.text, Variant(fromUtf8(row.text)), row.asInt16});
        int32Rows.push_back({row.text, Variant(fromUtf8(row.text)), row.asInt32});
    }
    checkRows<int16_t>(int16Rows, [](const Variant& v) { return v.toInt16(); });
    checkRows<int32_t>(int32Rows, [](const Variant& v) { return v.toInt32(); });
    EXPECT_EQ(Variant(u"&HFFFF").toDouble(), 65535.0);
}

TEST(VariantConversion, ToBool) {
    // 0.25 is true, so the number is tested against zero without rounding to an integer first.
    // Text may be a truth word in any case or a number; other words fail.
    checkRows<bool>(
        {
            {"empty is false", Variant(), false},
            {"non-zero is true", Variant(0.25), true},
            {"true text any case", Variant(u"tRUE"), true},
            {"false text", Variant(u"False"), false},
            {"numeric text", Variant(u"0"), false},
            {"other text is a type mismatch", Variant(u"yes"), Fails{hr::CTL_E_TYPEMISMATCH}},
            {"null is invalid use of null", Variant::null(), Fails{hr::CTL_E_INVALIDUSEOFNULL}},
            {"object is a type mismatch", kObject, Fails{hr::CTL_E_TYPEMISMATCH}},
        },
        [](const Variant& v) { return v.toBool(); });
}

TEST(VariantAccess, StoredValuesWithoutConversion) {
    Variant names(Variant::Array{Variant(u"A"), Variant(u"B")});
    // asArray gives access to the stored array itself, so the push_back shows in the size read
    // next.
    names.asArray().push_back(Variant(u"C"));
    EXPECT_EQ(names.asArray().size(), 3u);
    EXPECT_EQ(names.typeName(), "Variant()");
    EXPECT_THROW(Variant(int32_t(1)).asString(), AutomationError);
    EXPECT_THROW(Variant(u"1").asObject(), AutomationError);
    // Numbers are not strings for asString, even though they convert.
    const auto error = krstest::failureOf([&] { Variant(int16_t(5)).asString(); });
    EXPECT_HRESULT(error.hresult(), hr::CTL_E_TYPEMISMATCH);
    // The message names the type actually held; an int16_t is reported as Integer.
    EXPECT_NE(error.description().find("Integer"), std::string::npos);
}
