// Internal to the registry store: how the bytes of a file are read as text.
//
// 8-bit files are UTF-8 when their bytes are UTF-8, and also when they hold a valid multi-byte
// sequence beside bytes that fit none: someone saved a Latin-1 character into a UTF-8 file. Such
// a stray byte is kept: decoded, it becomes the lone surrogate U+DC80..U+DCFF of its value, which
// the UTF-8 encoder here turns back into the byte. A file with a UTF-8 BOM is UTF-8 whatever else
// it holds. 8-bit files whose bytes above 0x7F form no valid multi-byte sequence are
// Windows-1252, as the registry editor writes REGEDIT4 files.
#pragma once

#include "core/registry/RegistryStore.h"

#include <optional>
#include <string>
#include <string_view>

namespace KRSCommonDialog::registry {

constexpr char16_t kStrayFirst = 0xDC80;
constexpr char16_t kStrayLast = 0xDCFF;

struct Utf8Census {
    size_t multiByte = 0; // valid sequences of 2 to 4 bytes
    size_t stray = 0;     // bytes that belong to no valid sequence
};
Utf8Census utf8Census(std::string_view bytes);

// The encoding of 8-bit file bytes (after a UTF-8 BOM, when `bom`).
FileFormat::Encoding classify8Bit(std::string_view bytes, bool bom);
FileFormat::Encoding classify8Bit(const Utf8Census& census, bool bom);
// Whether `bytes` hold a byte that is not part of valid UTF-8.
inline bool hasStrayByte(std::string_view bytes) {
    return utf8Census(bytes).stray > 0;
}

// UTF-8 to UTF-16 with each stray byte as U+DC80 + (byte - 0x80), appended to `out`.
void appendUtf8Escaped(std::u16string& out, std::string_view bytes);
// UTF-16 to UTF-8 with U+DC80..U+DCFF (when `strayEscapes`) as the bytes they stand for;
// nothing when another unpaired surrogate is met.
std::optional<std::string> toUtf8Escaped(std::u16string_view text, bool strayEscapes);

} // namespace KRSCommonDialog::registry
