#include "core/registry/RegistryText.h"

#include "core/automation/TextCodec.h"

#include <algorithm>
#include <cstring>

namespace KRSCommonDialog::registry {

namespace {

// The length of the well-formed UTF-8 sequence at `p` (2 to 4), or 0 when there is none.
size_t sequenceLength(const unsigned char* p, size_t left) {
    const unsigned char b = p[0];
    const auto cont = [&](size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return i < left && p[i] >= lo && p[i] <= hi;
    };
    if (b >= 0xC2 && b <= 0xDF)
        return cont(1) ? 2 : 0;
    if (b == 0xE0)
        return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF)
        return cont(1) && cont(2) ? 3 : 0;
    if (b == 0xED)
        return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (b == 0xF0)
        return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (b >= 0xF1 && b <= 0xF3)
        return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (b == 0xF4)
        return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

// Skips ASCII eight bytes at a time; the files are mostly ASCII.
size_t skipAscii(const unsigned char* p, size_t i, size_t size) {
    while (i + 8 <= size) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ull)
            break;
        i += 8;
    }
    while (i < size && p[i] < 0x80)
        ++i;
    return i;
}

} // namespace

Utf8Census utf8Census(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    Utf8Census census;
    for (size_t i = skipAscii(p, 0, size); i < size; i = skipAscii(p, i, size)) {
        const size_t length = sequenceLength(p + i, size - i);
        if (length) {
            ++census.multiByte;
            i += length;
        } else {
            ++census.stray;
            ++i;
        }
    }
    return census;
}

FileFormat::Encoding classify8Bit(std::string_view bytes, bool bom) {
    return classify8Bit(bom ? Utf8Census{} : utf8Census(bytes), bom);
}

FileFormat::Encoding classify8Bit(const Utf8Census& census, bool bom) {
    using Encoding = FileFormat::Encoding;
    if (bom)
        return Encoding::Utf8WithBom;
    // Any valid multi-byte sequence makes it UTF-8: Windows-1252 text forms one only by chance
    // (a capital letter right before a symbol), and the bytes stay what they were either way,
    // while a value read with a stray byte is an error, never text nobody typed. Lines added or
    // removed never change this for Windows-1252, which holds no such sequence.
    if (census.stray == 0 || census.multiByte > 0)
        return Encoding::Utf8;
    return Encoding::Windows1252;
}

void appendUtf8Escaped(std::u16string& out, std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    out.reserve(out.size() + size);
    for (size_t i = 0; i < size;) {
        const size_t ascii = skipAscii(p, i, size);
        if (ascii > i) {
            const size_t at = out.size();
            out.resize(at + (ascii - i));
            std::copy(p + i, p + ascii, out.begin() + static_cast<std::ptrdiff_t>(at));
            i = ascii;
            continue;
        }
        const unsigned char b = p[i];
        const size_t length = sequenceLength(p + i, size - i);
        if (!length) {
            out.push_back(static_cast<char16_t>(kStrayFirst + (b - 0x80)));
            ++i;
            continue;
        }
        char32_t c = b & (0xFF >> (length + 1));
        for (size_t k = 1; k < length; ++k)
            c = (c << 6) | (p[i + k] & 0x3F);
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += length;
    }
}

std::optional<std::string> toUtf8Escaped(std::u16string_view text, bool strayEscapes) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (!strayEscapes || c < kStrayFirst || c > kStrayLast)
                return std::nullopt;
            out.push_back(static_cast<char>(0x80 + (c - kStrayFirst)));
            continue;
        }
        text::appendUtf8(out, c);
    }
    return out;
}

} // namespace KRSCommonDialog::registry
