#include <KRSCommonDialog/Automation.h>

#include "core/automation/Rounding.h"
#include "core/automation/TextCodec.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <type_traits>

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

std::u16string formatReal(double value, int significant) {
    if (std::isnan(value))
        return u"NaN";
    if (std::isinf(value))
        return value < 0 ? u"-Infinity" : u"Infinity";
    // The shortest of fixed and scientific notation for `significant` digits, as "%G" writes it,
    // but with "." whatever the process locale is, so that parsing the text gives the value back.
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                         std::chars_format::general, significant);
    (void)ec; // 64 characters hold every double with up to 17 significant digits
    for (char* c = buffer; c != end; ++c)
        if (*c == 'e')
            *c = 'E';
    return text::fromAscii(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

// An unsigned decimal number that a double can't hold: infinity when it is too large, zero (or the
// nearest subnormal) when it is too small. from_chars reports both alike; strtod tells them apart,
// in the C locale so that the host's locale can't change the decimal point.
double outOfRange(std::string_view digits) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    if (!cLocale)
        return std::numeric_limits<double>::infinity();
    const std::string text(digits);
    return strtod_l(text.c_str(), nullptr, cLocale);
}

// A numeric string as the automation language's conversions read it: surrounding blanks, a sign,
// decimal digits with an optional fraction and exponent, or an &H / &O prefixed integer.
struct Number {
    double value = 0;
    // For &H / &O: the bits as written. A 16- or 32-bit conversion takes them as that many bits
    // of two's complement, as a script's four-digit &HFFFF is -1.
    std::optional<uint64_t> radixBits;
};

std::optional<Number> parseNumber(std::u16string_view text) {
    const auto narrowed = text::toAscii(text);
    if (!narrowed)
        return std::nullopt;
    const std::string& ascii = *narrowed;
    const auto first = ascii.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::nullopt;
    const auto last = ascii.find_last_not_of(" \t");
    std::string_view s(ascii.data() + first, last - first + 1);
    if (s.size() > 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
        const int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
        uint64_t bits = 0;
        auto [ptr, ec] = std::from_chars(s.data() + 2, s.data() + s.size(), bits, base);
        if (ec != std::errc() || ptr != s.data() + s.size())
            return std::nullopt;
        return Number{static_cast<double>(bits), bits};
    }
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // from_chars would also read "inf" and "nan", which are no numbers to the language.
    if (s.empty() || !((s[0] >= '0' && s[0] <= '9') || s[0] == '.'))
        return std::nullopt;
    double value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ptr != s.data() + s.size())
        return std::nullopt;
    if (ec == std::errc::result_out_of_range)
        value = outOfRange(s);
    else if (ec != std::errc())
        return std::nullopt;
    return Number{negative ? -value : value, std::nullopt};
}

template <typename Int> Int roundToInteger(double value, const char* target) {
    const double rounded = automation::roundHalfEven(value);
    if (!(rounded >= static_cast<double>(std::numeric_limits<Int>::min()) &&
          rounded <= static_cast<double>(std::numeric_limits<Int>::max())))
        overflow(target);
    return static_cast<Int>(rounded);
}

// A string to Int: a radix literal that fits the type's bits wraps into its sign (&HFFFF is -1
// as an Integer, 65535 as a Long); a decimal number rounds and must fit the type's range.
template <typename Int>
Int stringToInteger(const Variant& v, const char* typeName, const char* target) {
    const auto number = parseNumber(v.asString());
    if (!number)
        typeMismatch(v, typeName);
    if (number->radixBits) {
        using Unsigned = std::make_unsigned_t<Int>;
        const uint64_t bits = *number->radixBits;
        if (bits > std::numeric_limits<Unsigned>::max())
            overflow(target);
        return static_cast<Int>(static_cast<Unsigned>(bits));
    }
    return roundToInteger<Int>(number->value, target);
}
} // namespace

AutomationError::AutomationError(HRESULT hresult, const std::string& description)
    : std::runtime_error(description), m_hresult(hresult), m_description(description) {}

AutomationError::~AutomationError() = default;

std::string AutomationError::hex(HRESULT hresult) {
    return "0x" + text::formatHex(static_cast<uint32_t>(hresult), 8);
}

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
        return text::fromAscii(std::to_string(std::get<int16_t>(m_value)));
    case VarType::I4:
        return text::fromAscii(std::to_string(std::get<int32_t>(m_value)));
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
        return std::get<bool>(m_value) ? -1 : 0;
    case VarType::BStr: {
        const auto number = parseNumber(std::get<std::u16string>(m_value));
        if (!number)
            typeMismatch(*this, "Double");
        return number->value;
    }
    default:
        typeMismatch(*this, "Double");
    }
}

int16_t Variant::toInt16() const {
    switch (type()) {
    case VarType::I2:
        return std::get<int16_t>(m_value);
    case VarType::BStr:
        return stringToInteger<int16_t>(*this, "Integer", "an Integer (16 bits)");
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
    case VarType::BStr:
        return stringToInteger<int32_t>(*this, "Long", "a Long (32 bits)");
    case VarType::Dispatch:
    case VarType::Array:
        typeMismatch(*this, "Long");
    default:
        return roundToInteger<int32_t>(toDouble(), "a Long (32 bits)");
    }
}

bool Variant::toBool() const {
    if (type() == VarType::Bool)
        return std::get<bool>(m_value);
    if (type() == VarType::BStr) {
        const std::u16string s = text::asciiLower(std::get<std::u16string>(m_value));
        if (s == u"true")
            return true;
        if (s == u"false")
            return false;
        const auto number = parseNumber(s);
        if (!number)
            typeMismatch(*this, "Boolean");
        return number->value != 0;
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

bool Variant::operator==(const Variant& other) const {
    return m_value == other.m_value;
}

} // namespace KRSCommonDialog
