#include <KRSCommonDialog/Automation.h>

#include "core/automation/TextCodec.h"

namespace KRSCommonDialog {

std::optional<Guid> Guid::tryParse(std::u16string_view text) {
    // The text form is pure ASCII, so a text with any other character is rejected before parsing.
    const auto ascii = text::toAscii(text);
    return ascii ? tryParse(std::string_view(*ascii)) : std::nullopt;
}

Guid Guid::parse(std::string_view text) {
    if (const auto g = tryParse(text))
        return *g;
    throw AutomationError(hr::CO_E_CLASSSTRING,
                          "Invalid class string: '" + std::string(text) +
                              "' is not of the form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
}

std::string Guid::toString() const {
    using text::formatHex;
    // Fields are padded to full width: a data2 of 0x12 is written as 0012. The fourth group is the
    // first two bytes of data4, the last group its other six.
    std::string out = "{" + formatHex(data1, 8) + "-" + formatHex(data2, 4) + "-" +
                      formatHex(data3, 4) + "-" + formatHex(data4[0], 2) + formatHex(data4[1], 2) +
                      "-";
    for (size_t i = 2; i < 8; ++i)
        out += formatHex(data4[i], 2);
    return out + "}";
}

std::u16string Guid::toU16String() const {
    return text::fromAscii(toString());
}

} // namespace KRSCommonDialog
