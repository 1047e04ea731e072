// The one scanner of index texts: the pairing of "@" and the reading of a placeholder body.
// FindPlaceholder, the preview and every other reader of index texts go through it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Exported by libKRSCommonDialogCore.so to the project's own code above the core (no stable ABI,
// not installed).
#pragma GCC visibility push(default)

namespace KRSCommonDialog::indextext {

// The 0-based offset of the first "@" at or after `from`, or npos: the portable search, and the
// one findAt uses where the processor has no SSE2. Hidden, as the functions below: every user
// compiles its own copy, and an unoptimised build of a library above the core would otherwise
// export it.
[[gnu::visibility("hidden")]] inline std::size_t findAtPortable(std::u16string_view text,
                                                                std::size_t from) {
    return text.find(u'@', from);
}

#if defined(__SSE2__)
// The same search comparing 32 characters a step past the first few; the next few are looked at
// one by one, as placeholders often follow closely. bench/EnginesBench.cpp sets it beside the
// portable search: twice as fast on the texts users write (10 to 200 characters, a few
// placeholders), where the portable search alone takes three quarters of a whole preview's time,
// and ten times as fast on the longest texts.
[[gnu::visibility("hidden")]] inline std::size_t findAtSse2(std::u16string_view text,
                                                            std::size_t from) {
    const char16_t* const data = text.data();
    const std::size_t size = text.size();
    std::size_t i = from;
    for (const std::size_t near = std::min(size, from + 8); i < near; ++i)
        if (data[i] == u'@')
            return i;
    const __m128i at = _mm_set1_epi16(static_cast<short>(u'@'));
    auto equal = [&](std::size_t k) {
        return _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + k)), at);
    };
    auto mask = [](__m128i m) { return static_cast<uint64_t>(_mm_movemask_epi8(m)); };
    for (; i + 32 <= size; i += 32) {
        const __m128i e0 = equal(i), e1 = equal(i + 8), e2 = equal(i + 16), e3 = equal(i + 24);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(e0, e1), _mm_or_si128(e2, e3))) == 0)
            continue;
        // Two mask bits per character.
        const uint64_t all = mask(e0) | mask(e1) << 16 | mask(e2) << 32 | mask(e3) << 48;
        return i + static_cast<std::size_t>(__builtin_ctzll(all)) / 2;
    }
    for (; i < size; ++i)
        if (data[i] == u'@')
            return i;
    return std::u16string_view::npos;
}
#endif

[[gnu::visibility("hidden")]] inline std::size_t findAt(std::u16string_view text,
                                                        std::size_t from) {
#if defined(__SSE2__)
    return findAtSse2(text, from);
#else
    return findAtPortable(text, from);
#endif
}

// 0-based offsets of the opening and closing "@" of one placeholder.
struct PlaceholderSpan {
    std::size_t open;
    std::size_t close;
};

// Walks the placeholders of a text from the left, pairing the "@" strictly in order.
class PlaceholderScanner {
public:
    explicit PlaceholderScanner(std::u16string_view text) : m_text(text) {}

    // The next placeholder, or std::nullopt when fewer than two "@" remain.
    std::optional<PlaceholderSpan> next() {
        const std::size_t open = findAt(m_text, m_pos);
        if (open == std::u16string_view::npos)
            return finish();
        const std::size_t close = findAt(m_text, open + 1);
        if (close == std::u16string_view::npos) {
            m_unpaired = open;
            return finish();
        }
        m_pos = close + 1;
        return PlaceholderSpan{open, close};
    }

    // Once next() has returned std::nullopt: the offset of the odd last "@", which is text, or
    // npos when the "@" were even.
    std::size_t unpaired() const { return m_unpaired; }

private:
    std::optional<PlaceholderSpan> finish() {
        m_pos = m_text.size();
        return std::nullopt;
    }

    std::u16string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_unpaired = std::u16string_view::npos;
};

// The parts of a placeholder body, as views into it. Every part may be empty.
struct PlaceholderParts {
    std::u16string_view itemNumber;
    std::optional<char16_t> letter;
    std::u16string_view width;
    bool hasFraction = false; // a "." followed the width
    std::u16string_view fraction;
    std::u16string_view argument;
};

inline bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

inline std::u16string_view digitPrefix(std::u16string_view s) {
    std::size_t n = 0;
    while (n < s.size() && isDigit(s[n]))
        ++n;
    return s.substr(0, n);
}

// Reads a body (the characters between the two "@").
inline PlaceholderParts readBody(std::u16string_view body) {
    PlaceholderParts parts;
    parts.itemNumber = digitPrefix(body);
    body.remove_prefix(parts.itemNumber.size());
    if (!body.empty()) {
        parts.letter = body.front();
        body.remove_prefix(1);
    }
    parts.width = digitPrefix(body);
    body.remove_prefix(parts.width.size());
    if (!body.empty() && body.front() == u'.') {
        parts.hasFraction = true;
        body.remove_prefix(1);
        parts.fraction = digitPrefix(body);
        body.remove_prefix(parts.fraction.size());
    }
    parts.argument = body;
    return parts;
}

// The value of a digit run, saturated at `limit`: a run of any length neither overflows nor
// asks for more than `limit` characters.
inline int32_t countValue(std::u16string_view digits, int32_t limit) {
    int32_t value = 0;
    for (const char16_t c : digits) {
        value = value * 10 + (c - u'0');
        if (value >= limit)
            return limit;
    }
    return value;
}

} // namespace KRSCommonDialog::indextext

#pragma GCC visibility pop
