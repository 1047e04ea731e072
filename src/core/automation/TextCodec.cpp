#include "core/automation/TextCodec.h"

#include <KRSCommonDialog/Automation.h>

#include <charconv>

namespace KRSCommonDialog {

namespace {

constexpr bool isHighSurrogate(uint32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool isLowSurrogate(uint32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// One step of UTF-8 decoding at `bytes[i]`: the code point, or nothing for an ill-formed
// sequence, and how many bytes it takes. Ill-formed input is consumed by maximal subparts: the
// longest prefix of a well-formed sequence, or one byte when even the first can't start one.
struct Step {
    std::optional<uint32_t> codePoint;
    // At least 1, also for ill-formed input, so that a loop advancing by it always ends.
    size_t length;
};

// i must be less than bytes.size(), as the first byte is read unchecked.
Step decodeStep(std::string_view bytes, size_t i) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80)
        return {b0, 1};
    size_t extra = 0;
    unsigned char low = 0x80; // the range of the second byte; later bytes are 80..BF
    unsigned char high = 0xBF;
    // C0 and C1 could only start overlong forms of ASCII, so two-byte sequences begin at C2.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        extra = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2;
        low = b0 == 0xE0 ? 0xA0 : 0x80;  // no overlongs
        high = b0 == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3;
        low = b0 == 0xF0 ? 0x90 : 0x80;  // no overlongs
        high = b0 == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        return {std::nullopt, 1};
    }
    // Keeps the payload bits of the first byte: the mask is 0x1F, 0x0F or 0x07 for one, two or
    // three further bytes.
    uint32_t value = b0 & (0x3Fu >> extra);
    for (size_t k = 1; k <= extra; ++k) {
        // The text ends inside the sequence: the k bytes present count as one error, so E2 82 at
        // the end gives one replacement character.
        if (i + k >= bytes.size())
            return {std::nullopt, k};
        const auto b = static_cast<unsigned char>(bytes[i + k]);
        // The byte that does not fit is left out of the length and decoded afresh: E2 41 gives a
        // replacement character and then the letter A.
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF))
            return {std::nullopt, k};
        // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (b & 0x3Fu);
    }
    return {value, extra + 1};
}

// Windows-1252 0x80..0x9F; the undefined five map to the C1 control of the same value.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

// Expects a code point that is no surrogate and not above U+10FFFF; toUtf8 replaces unpaired
// surrogates before it calls this.
void text::appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // U+00E9 becomes C3 A9: the upper bits 3 go into the first byte, the lower six, 0x29, into
        // the second.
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

std::string toUtf8(std::u16string_view text) {
    std::string out;
    // A lower bound, as a code unit outside ASCII takes more than one byte; the string grows when
    // needed.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            c = text::kReplacement;
        }
        text::appendUtf8(out, c);
    }
    return out;
}

std::u16string fromUtf8(std::string_view text) {
    std::u16string out;
    // Enough for any input: a step yields no more code units than it consumes bytes, four bytes
    // giving at most two units.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const Step step = decodeStep(text, i);
        i += step.length;
        const uint32_t c = step.codePoint.value_or(text::kReplacement);
        if (c >= 0x10000) {
            // The reverse of the pairing in toUtf8: U+1F600 less 0x10000 is 0xF600, which splits
            // into 0x3D and 0x200, hence D83D DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

namespace text {

bool isValidUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        // A shortcut for ASCII, which needs no decoding step.
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const Step step = decodeStep(bytes, i);
        if (!step.codePoint)
            return false;
        i += step.length;
    }
    return true;
}

bool hasUnpairedSurrogate(std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        // A complete pair is tested first and skipped whole; otherwise its low half would be taken
        // for an unpaired one.
        if (isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1]))
            ++i;
        else if (isHighSurrogate(text[i]) || isLowSurrogate(text[i]))
            return true;
    }
    return false;
}

std::u16string fromUtf16Le(std::string_view bytes) {
    // The division rounds down, so an odd last byte is ignored: five bytes give two code units.
    std::u16string out(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return out;
}

std::u16string fromWindows1252(std::string_view bytes) {
    std::u16string out(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Outside 80..9F the byte value is the code point itself; inside, the table decides, so
        // 0x80 becomes U+20AC.
        out[i] = b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : char16_t(b);
    }
    return out;
}

std::optional<std::string> toWindows1252(std::u16string_view text) {
    std::string out(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out[i] = static_cast<char>(c);
            continue;
        }
        size_t k = 0;
        // Searches the table backwards from character to byte: U+20AC is found at index 0 and
        // becomes 0x80. One character without an entry makes the whole conversion return nothing.
        while (k < 32 && kWindows1252High[k] != c)
            ++k;
        if (k == 32)
            return std::nullopt;
        out[i] = static_cast<char>(0x80 + k);
    }
    return out;
}

std::u16string fromAscii(std::string_view ascii) {
    std::u16string out(ascii.size(), u'\0');
    for (size_t i = 0; i < ascii.size(); ++i) {
        const auto b = static_cast<unsigned char>(ascii[i]);
        // A byte above 7F becomes a replacement character, so the result keeps the length of the
        // input.
        out[i] = b < 0x80 ? char16_t(b) : kReplacement;
    }
    return out;
}

std::optional<std::string> toAscii(std::u16string_view text) {
    std::string out(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] > 0x7F)
            return std::nullopt;
        out[i] = static_cast<char>(text[i]);
    }
    return out;
}

std::u16string asciiLower(std::u16string_view text) {
    std::u16string lower(text);
    for (char16_t& c : lower)
        c = asciiLower(c);
    return lower;
}

std::string formatHex(uint64_t value, int minDigits, HexCase letters) {
    char buffer[16];
    const char* const end = std::to_chars(buffer, buffer + sizeof buffer, value, 16).ptr;
    const auto length = static_cast<int>(end - buffer);
    std::string out;
    if (minDigits > length)
        out.assign(static_cast<size_t>(minDigits - length), '0');
    out.append(buffer, static_cast<size_t>(length));
    if (letters == HexCase::Upper)
        for (char& c : out)
            if (c >= 'a' && c <= 'f')
                c = static_cast<char>(c - 'a' + 'A');
    return out;
}

} // namespace text

} // namespace KRSCommonDialog
