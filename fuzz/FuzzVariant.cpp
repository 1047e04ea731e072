// Variant's conversions of any string (16- and 32-bit integers, double, boolean) and the text
// codecs on any bytes. Conversions either give a value or fail with a type mismatch or an
// overflow, agree with each other, and read back the numbers they write; the codecs round-trip
// what they can hold.
#include "FuzzCommon.h"
#include "core/automation/TextCodec.h"

#include <KRSCommonDialog/Automation.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

using namespace KRSCommonDialog;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

template <typename Convert> auto attempt(Convert&& convert) -> std::optional<decltype(convert())> {
    try {
        return convert();
    } catch (const AutomationError& e) {
        check(e.hresult() == hr::CTL_E_TYPEMISMATCH || e.hresult() == hr::CTL_E_OVERFLOW);
        check(!e.description().empty());
        return std::nullopt;
    }
}

void conversions(const std::u16string& text) {
    const Variant v(text);
    const auto i16 = attempt([&] { return v.toInt16(); });
    const auto i32 = attempt([&] { return v.toInt32(); });
    const auto real = attempt([&] { return v.toDouble(); });
    (void)attempt([&] { return v.toBool(); });
    if (i16) {
        // A 16-bit hex literal may wrap into the sign where the 32-bit one does not.
        check(i32 && (*i32 == *i16 || *i32 == *i16 + 65536));
    }
    if (i32)
        check(real.has_value());
    // A number a conversion wrote converts back, to the same text.
    if (real && std::isfinite(*real)) {
        const std::u16string written = Variant(*real).toString();
        const auto back = attempt([&] { return Variant(written).toDouble(); });
        check(back && Variant(*back).toString() == written);
    }
}

void codecs(std::string_view bytes, const std::u16string& units) {
    const std::u16string decoded = fromUtf8(bytes);
    const std::string encoded = toUtf8(decoded);
    check(text::isValidUtf8(encoded));
    check(!text::hasUnpairedSurrogate(decoded));
    check(fromUtf8(encoded) == decoded);
    check(decoded.size() <= bytes.size());
    if (text::isValidUtf8(bytes))
        check(encoded == bytes);

    const std::u16string back = fromUtf8(toUtf8(units));
    if (!text::hasUnpairedSurrogate(units))
        check(back == units);
    else
        check(back.size() <= units.size() && !text::hasUnpairedSurrogate(back));

    check(text::toWindows1252(text::fromWindows1252(bytes)) == std::string(bytes));
    std::string le;
    text::appendUtf16Le(le, text::fromUtf16Le(bytes));
    check(le == bytes.substr(0, bytes.size() & ~std::size_t(1)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string units = krsfuzz::utf16From(data, size);
    conversions(units);
    conversions(fromUtf8(bytes)); // ASCII numbers are likelier this way
    codecs(bytes, units);
    return 0;
}
