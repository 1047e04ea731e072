#include "core/registry/RegistryStore.h"

#include <utility>

namespace KRSCommonDialog::registry {

RegValue RegValue::string(std::u16string text) {
    RegValue v;
    v.kind = Kind::String;
    v.text = std::move(text);
    return v;
}

RegValue RegValue::expandString(std::u16string text) {
    RegValue v;
    v.kind = Kind::ExpandString;
    v.text = std::move(text);
    return v;
}

RegValue RegValue::multiString(std::vector<std::u16string> strings) {
    RegValue v;
    v.kind = Kind::MultiString;
    v.strings = std::move(strings);
    return v;
}

RegValue RegValue::dword(uint32_t number) {
    RegValue v;
    v.kind = Kind::Dword;
    v.number = number;
    return v;
}

RegValue RegValue::qword(uint64_t number) {
    RegValue v;
    v.kind = Kind::Qword;
    v.number = number;
    return v;
}

RegValue RegValue::binary(std::vector<uint8_t> bytes, uint32_t binaryType) {
    RegValue v;
    v.kind = Kind::Binary;
    v.bytes = std::move(bytes);
    v.binaryType = binaryType;
    return v;
}

bool RegValue::operator==(const RegValue& other) const {
    // Kinds that share a member differ here alone: dword 1 and qword 1 both hold 1 in `number`.
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::String:
    case Kind::ExpandString:
        return text == other.text;
    case Kind::MultiString:
        return strings == other.strings;
    case Kind::Dword:
    case Kind::Qword:
        return number == other.number;
    // The type counts too, since the writer puts it in the prefix: type 3 gives "hex:", type 4
    // "hex(4):".
    case Kind::Binary:
        return bytes == other.bytes && binaryType == other.binaryType;
    }
    // A kind without a case above is unequal even to itself.
    return false;
}

} // namespace KRSCommonDialog::registry
