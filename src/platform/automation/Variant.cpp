#include <KRSCommonDialog/Automation.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <locale.h>

namespace KRSCommonDialog {

namespace {

[[noreturn]] void typeMismatch(const Variant& v, const char* target) {
    throw AutomationError(hr::CTL_E_TYPEMISMATCH, std::string("Type mismatch: cannot convert ") +
                                                      v.typeName() + " to " + target);
}

[[noreturn]] void invalidUseOfNull() {
    throw AutomationError(hr::CTL_E_INVALIDUSEOFNULL, "Invalid use of Null");
}

[[noreturn]] void overflow(const char* target) {
    throw AutomationError(hr::CTL_E_OVERFLOW,
                          std::string("Overflow: value does not fit ") + target);
}

// Widens char by char, which is right for ASCII alone; other text has to go through fromUtf8().
std::u16string asciiToUtf16(std::string_view s) {
    return std::u16string(s.begin(), s.end());
}

std::u16string formatReal(double value, int significant) {
    if (std::isnan(value))
        return u"NaN";
    if (std::isinf(value))
        return value < 0 ? u"-Infinity" : u"Infinity";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*G", significant, value);
    return asciiToUtf16(buffer);
}

// An unsigned decimal number that a double can't hold: infinity when it is too large, zero (or the
// nearest subnormal) when it is too small. from_chars reports both alike; strtod tells them apart,
// in the C locale so that the host's locale can't change the decimal point.
double outOfRange(std::string_view digits) {
    // Made once and kept for the life of the process. If it can't be made, the number is reported
    // as infinity.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    if (!cLocale)
        return std::numeric_limits<double>::infinity();
    const std::string text(digits);
    return strtod_l(text.c_str(), nullptr, cLocale);
}

// Reads a numeric string the way the automation language's conversions do: surrounding blanks,
// a sign, decimal digits with an optional fraction and exponent, or &H / &O prefixed integers.
bool parseNumber(std::u16string_view text, double& out) {
    std::string ascii;
    ascii.reserve(text.size());
    for (char16_t c : text) {
        if (c > 0x7F)
            return false;
        ascii.push_back(static_cast<char>(c));
    }
    const auto first = ascii.find_first_not_of(" \t");
    if (first == std::string::npos)
        return false;
    const auto last = ascii.find_last_not_of(" \t");
    std::string_view s(ascii.data() + first, last - first + 1);
    // &H1F reads as 31 and &O17 as 15. A bare &H is too short for this branch and fails the digit
    // test below. A value beyond 64 bits makes from_chars fail, so it counts as no number rather
    // than as an overflow.
    if (s.size() > 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
        const int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
        uint64_t value = 0;
        auto [ptr, ec] = std::from_chars(s.data() + 2, s.data() + s.size(), value, base);
        if (ec != std::errc() || ptr != s.data() + s.size())
            return false;
        out = static_cast<double>(value);
        return true;
    }
    bool negative = false;
    // The sign is taken off here because from_chars accepts no plus. What follows must start with
    // a digit or a point, so "+-5" and "- 5" are refused.
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // from_chars would also read "inf" and "nan", which are no numbers to the language.
    if (s.empty() || !((s[0] >= '0' && s[0] <= '9') || s[0] == '.'))
        return false;
    double value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Trailing characters spoil the whole string: "12abc" isn't read as 12. This stands before the
    // range test, so "1e400x" is refused as well.
    if (ptr != s.data() + s.size())
        return false;
    // A number out of range still counts as a number: 1e400 becomes infinity, which the integer
    // conversions then report as overflow, and 1e-400 becomes 0.
    if (ec == std::errc::result_out_of_range)
        value = outOfRange(s);
    else if (ec != std::errc())
        return false;
    out = negative ? -value : value;
    return true;
}

template <typename Int> Int roundToInteger(double value, const char* target) {
    const double rounded = std::nearbyint(value); // half to even, as CInt/CLng round
    // Tested after rounding and before the cast, which is undefined for a value out of range. For
    // 16 bits, 32767.4 passes as 32767, while 32767.5 rounds to 32768 and overflows. The test is a
    // negated "in range", so that NaN, which fails both comparisons, overflows too.
    if (!(rounded >= static_cast<double>(std::numeric_limits<Int>::min()) &&
          rounded <= static_cast<double>(std::numeric_limits<Int>::max())))
        overflow(target);
    return static_cast<Int>(rounded);
}

} // namespace

AutomationError::AutomationError(HRESULT hresult, const std::string& description)
    : std::runtime_error(description), m_hresult(hresult), m_description(description) {}

AutomationError::~AutomationError() = default;

std::string AutomationError::hex(HRESULT hresult) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<uint32_t>(hresult));
    return buffer;
}

// The case numbers are positions in the list of alternatives of m_value. Reordering or inserting
// an alternative there means renumbering here, or the std::get calls that follow a type() test
// throw std::bad_variant_access.
VarType Variant::type() const noexcept {
    switch (m_value.index()) {
    case 0:
        return VarType::Empty;
    case 1:
        return VarType::Null;
    case 2:
        return VarType::I2;
    case 3:
        return VarType::I4;
    case 4:
        return VarType::R4;
    case 5:
        return VarType::R8;
    case 6:
        return VarType::Bool;
    case 7:
        return VarType::BStr;
    case 8:
        return VarType::Dispatch;
    default:
        return VarType::Array;
    }
}

bool Variant::isNumeric() const noexcept {
    switch (type()) {
    case VarType::I2:
    case VarType::I4:
    case VarType::R4:
    case VarType::R8:
    case VarType::Bool:
        return true;
    default:
        return false;
    }
}

std::string Variant::typeName() const {
    switch (type()) {
    case VarType::Empty:
        return "Empty";
    case VarType::Null:
        return "Null";
    case VarType::I2:
        return "Integer";
    case VarType::I4:
        return "Long";
    case VarType::R4:
        return "Single";
    case VarType::R8:
        return "Double";
    case VarType::BStr:
        return "String";
    case VarType::Dispatch:
        return "Object";
    case VarType::Bool:
        return "Boolean";
    case VarType::Array:
        return "Variant()";
    }
    return "Unknown";
}

std::u16string Variant::toString() const {
    switch (type()) {
    case VarType::Empty:
        return {};
    case VarType::Null:
        invalidUseOfNull();
    case VarType::I2:
        return asciiToUtf16(std::to_string(std::get<int16_t>(m_value)));
    case VarType::I4:
        return asciiToUtf16(std::to_string(std::get<int32_t>(m_value)));
    case VarType::R4:
        return formatReal(std::get<float>(m_value), 7);
    case VarType::R8:
        return formatReal(std::get<double>(m_value), 15);
    case VarType::Bool:
        return std::get<bool>(m_value) ? u"True" : u"False";
    case VarType::BStr:
        return std::get<std::u16string>(m_value);
    default:
        typeMismatch(*this, "String");
    }
}

double Variant::toDouble() const {
    switch (type()) {
    case VarType::Empty:
        return 0;
    case VarType::Null:
        invalidUseOfNull();
    case VarType::I2:
        return std::get<int16_t>(m_value);
    case VarType::I4:
        return std::get<int32_t>(m_value);
    case VarType::R4:
        return std::get<float>(m_value);
    case VarType::R8:
        return std::get<double>(m_value);
    case VarType::Bool:
        // True is -1 in the language, so the integer conversions, which come through here, yield
        // -1 as well.
        return std::get<bool>(m_value) ? -1 : 0;
    case VarType::BStr: {
        double value = 0;
        if (!parseNumber(std::get<std::u16string>(m_value), value))
            typeMismatch(*this, "Double");
        return value;
    }
    default:
        typeMismatch(*this, "Double");
    }
}

int16_t Variant::toInt16() const {
    switch (type()) {
    case VarType::I2:
        return std::get<int16_t>(m_value);
    case VarType::Dispatch:
    case VarType::Array:
        typeMismatch(*this, "Integer");
    default:
        return roundToInteger<int16_t>(toDouble(), "an Integer (16 bits)");
    }
}

int32_t Variant::toInt32() const {
    switch (type()) {
    case VarType::I2:
        return std::get<int16_t>(m_value);
    case VarType::I4:
        return std::get<int32_t>(m_value);
    case VarType::Dispatch:
    case VarType::Array:
        typeMismatch(*this, "Long");
    default:
        return roundToInteger<int32_t>(toDouble(), "a Long (32 bits)");
    }
}

// Strings are tried first as the words true and false in either case, then as numbers, so "TRUE"
// and "2" are true and "0" is false.
bool Variant::toBool() const {
    if (type() == VarType::Bool)
        return std::get<bool>(m_value);
    if (type() == VarType::BStr) {
        std::u16string s = std::get<std::u16string>(m_value);
        for (auto& c : s)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
        if (s == u"true")
            return true;
        if (s == u"false")
            return false;
        double value = 0;
        if (!parseNumber(s, value))
            typeMismatch(*this, "Boolean");
        return value != 0;
    }
    if (type() == VarType::Dispatch || type() == VarType::Array)
        typeMismatch(*this, "Boolean");
    return toDouble() != 0;
}

const std::u16string& Variant::asString() const {
    if (type() != VarType::BStr)
        typeMismatch(*this, "String");
    return std::get<std::u16string>(m_value);
}

const Variant::Array& Variant::asArray() const {
    if (type() != VarType::Array)
        typeMismatch(*this, "Variant()");
    return std::get<Array>(m_value);
}

Variant::Array& Variant::asArray() {
    if (type() != VarType::Array)
        typeMismatch(*this, "Variant()");
    return std::get<Array>(m_value);
}

const DispatchPtr& Variant::asObject() const {
    if (type() != VarType::Dispatch)
        typeMismatch(*this, "Object");
    return std::get<DispatchPtr>(m_value);
}

// Types must match as well as values: an Integer 1 and a Long 1 are unequal, as no conversion is
// tried.
bool Variant::operator==(const Variant& other) const {
    return m_value == other.m_value;
}

std::string toUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits of the offset from 0x10000: D83D DE00 gives 0x10000 +
            // (0x3D << 10) + 0x200 = 0x1F600, written below as F0 9F 98 80. The extra ++i skips
            // the low half, which would otherwise come out again as a replacement character.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::u16string fromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        // The default outcome is one U+FFFD for one consumed byte; a valid multi-byte sequence
        // alone raises length. After a bad sequence reading resumes at the next byte, so a stray
        // lead byte doesn't swallow the valid text behind it.
        uint32_t c = 0xFFFD;
        size_t length = 1;
        // Number of continuation bytes, with 99 marking a byte that can't lead: a lone
        // continuation byte, C0 and C1, whose sequences would be overlong, and F5 upwards, which
        // would pass U+10FFFF.
        const size_t extra = b0 < 0x80                 ? 0
                             : b0 >= 0xC2 && b0 < 0xE0 ? 1
                             : b0 >= 0xE0 && b0 < 0xF0 ? 2
                             : b0 >= 0xF0 && b0 < 0xF5 ? 3
                                                       : 99;
        if (extra == 0) {
            c = b0;
        } else if (extra != 99 && i + extra < text.size()) {
            // Keeps the payload bits of the lead byte: 5, 4 or 3 for one, two or three
            // continuation bytes. E2 82 AC starts with 2, then grows to 0x82 and to 0x20AC, the
            // euro sign.
            uint32_t value = b0 & (0x3Fu >> extra);
            bool ok = true;
            for (size_t k = 1; ok && k <= extra; ++k) {
                const auto b = static_cast<unsigned char>(text[i + k]);
                ok = (b & 0xC0) == 0x80;
                value = (value << 6) | (b & 0x3F);
            }
            // Rejects overlong forms, so that a character has one encoding: E0 80 AF would decode
            // to 0x2F, which is below 0x800.
            const uint32_t minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
            if (ok && value >= minimum && value <= 0x10FFFF &&
                !(value >= 0xD800 && value <= 0xDFFF)) {
                c = value;
                length = extra + 1;
            }
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += length;
    }
    return out;
}

} // namespace KRSCommonDialog
