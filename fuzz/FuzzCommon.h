// Shared by the fuzz targets: turns raw input into UTF-16 text and fixes the moment, so that a
// run depends only on its input.
#pragma once

#include "core/automation/TextCodec.h"

#include <KRSCommonDialog/DateTimeFormat.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace krsfuzz {

// Two bytes per UTF-16 unit, little-endian; a trailing odd byte is dropped. Every unit value is
// reachable, lone surrogates included.
inline std::u16string utf16From(const uint8_t* data, std::size_t size) {
    return KRSCommonDialog::text::fromUtf16Le({reinterpret_cast<const char*>(data), size});
}

// A valid moment taken from the first bytes, so that every field value gets exercised.
inline KRSCommonDialog::DateTime momentFrom(const uint8_t* data, std::size_t size) {
    KRSCommonDialog::DateTime t{2002, 4, 7, 9, 8, 7};
    if (size >= 6) {
        t.year = 1 + (data[0] | (data[1] << 8)) % 9999;
        t.month = 1 + data[2] % 12;
        t.day = 1 + data[3] % 28;
        t.hour = data[4] % 24;
        t.minute = data[5] % 60;
        t.second = (data[4] ^ data[5]) % 60;
    }
    return t;
}

} // namespace krsfuzz
