// The --json output of the dialog commands: one JSON object on one line, its keys in the order of
// the method's arguments, then "result".
#pragma once

#include <KRSCommonDialog/Automation.h>

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace krsdlg {

using Json = nlohmann::ordered_json;

// A string value. JSON text is Unicode, so an unpaired surrogate (which no UTF-8 can carry)
// becomes U+FFFD, as everywhere else at the library's boundaries.
Json jsonText(std::u16string_view text);

// Empty and Null as null, numbers, Booleans, strings, arrays element by element, a font as its
// properties, any other object as null.
Json jsonVariant(const KRSCommonDialog::Variant& value);

// {"Name":...,"Size":...,"Bold":...,...}, or null for no font.
Json jsonFont(const KRSCommonDialog::FontPtr& font);

// One line: control characters, quotes and backslashes escaped, everything else as UTF-8.
std::string jsonLine(const Json& value);

} // namespace krsdlg
