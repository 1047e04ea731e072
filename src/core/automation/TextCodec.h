// The text codecs every layer shares: UTF-8, UTF-16LE bytes, Windows-1252, ASCII, and hex digits.
// The UTF-8 <-> UTF-16 pair itself is public (toUtf8/fromUtf8 in Automation.h) and lives in
// TextCodec.cpp with the rest.
//
// Decoding never drops input silently: malformed UTF-8 becomes one U+FFFD per maximal ill-formed
// subsequence (a truncated sequence is one, its bytes are not counted one by one), and an
// unpaired surrogate becomes U+FFFD on the way to UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#pragma GCC visibility push(default)

namespace KRSCommonDialog::text {

constexpr char16_t kReplacement = 0xFFFD;

// True when `bytes` is well-formed UTF-8 (no overlongs, surrogates or values above U+10FFFF).
bool isValidUtf8(std::string_view bytes);
// Appends the UTF-8 form of one code point (a scalar value, or a surrogate the caller keeps).
void appendUtf8(std::string& out, char32_t c);
// True when `text` holds a surrogate without its partner, which UTF-8 can't carry.
bool hasUnpairedSurrogate(std::u16string_view text);

// Two bytes a unit, low byte first. A trailing odd byte is not a unit and is ignored: callers
// that must reject it check the length.
std::u16string fromUtf16Le(std::string_view bytes);
template <typename Bytes> void appendUtf16Le(Bytes& out, std::u16string_view text) {
    using Byte = typename Bytes::value_type;
    for (char16_t c : text) {
        out.push_back(static_cast<Byte>(c & 0xFF));
        out.push_back(static_cast<Byte>(c >> 8));
    }
}

// Windows-1252, with the five bytes it leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) mapped to
// the C1 controls of the same value, so that every byte string reads and writes back unchanged.
std::u16string fromWindows1252(std::string_view bytes);
// Nothing when a unit has no Windows-1252 byte.
std::optional<std::string> toWindows1252(std::u16string_view text);

// Widens ASCII (program-made text: numbers, identifiers); a byte above 0x7F becomes U+FFFD.
std::u16string fromAscii(std::string_view ascii);
// Narrows text that must be ASCII (a number, a class id); nothing when a unit is not.
std::optional<std::string> toAscii(std::u16string_view text);

// ASCII letters in lower case and every other unit as it is: names, keywords and letters of the
// program's own syntax compare so, whatever the language.
constexpr char16_t asciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}
std::u16string asciiLower(std::u16string_view text);

enum class HexCase { Upper, Lower };
// At least `minDigits` hex digits, no prefix: formatHex(0x409, 8) is "00000409".
std::string formatHex(uint64_t value, int minDigits = 1, HexCase letters = HexCase::Upper);

} // namespace KRSCommonDialog::text

#pragma GCC visibility pop
