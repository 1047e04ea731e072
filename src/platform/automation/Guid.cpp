/*
 * Converts class identifiers between the Guid struct and their braced text, in narrow and UTF-16
 * form, with the UTF-16 functions as thin wrappers over the narrow ones.
 */
#include <KRSCommonDialog/Automation.h>

#include <cstdio>

namespace KRSCommonDialog {

std::optional<Guid> Guid::tryParse(std::u16string_view text) {
    std::string ascii;
    ascii.reserve(text.size());
    for (char16_t c : text) {
        // Rejected before the cast, which would otherwise cut a wide character down to an
        // unrelated ASCII one: U+0141 would become 'A'.
        if (c > 0x7F)
            return std::nullopt;
        ascii.push_back(static_cast<char>(c));
    }
    return tryParse(std::string_view(ascii));
}

Guid Guid::parse(std::string_view text) {
    if (const auto g = tryParse(text))
        return *g;
    throw AutomationError(hr::CO_E_CLASSSTRING,
                          "Invalid class string: '" + std::string(text) +
                              "' is not of the form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
}

std::string Guid::toString() const {
    // Room for 38 characters and the terminator: two braces, four dashes and 32 hex digits.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(data1), static_cast<unsigned>(data2),
                  static_cast<unsigned>(data3), data4[0], data4[1], data4[2], data4[3], data4[4],
                  data4[5], data4[6], data4[7]);
    return buffer;
}

std::u16string Guid::toU16String() const {
    const std::string s = toString();
    return std::u16string(s.begin(), s.end());
}

} // namespace KRSCommonDialog
