// The quadratic reference algorithm of the preview: FindPlaceholder rescans the
// text from its start for every position, so Preview takes quadratic time. It is kept only to
// check the one-pass engine against (tests, benchmark and fuzz targets); never use it elsewhere.
#pragma once

#include <KRSCommonDialog/DateTimeFormat.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace krsref {

using Pos = std::ptrdiff_t;

// Position (1-based) of the first "@" at or after `from`, 0 if there is none.
inline Pos findAt(const std::u16string& s, Pos from) {
    // A start below 1 is raised to 1, and the size is made signed so that it compares properly
    // with the position.
    for (Pos i = from < 1 ? 1 : from; i <= static_cast<Pos>(s.size()); ++i)
        if (s[static_cast<std::size_t>(i - 1)] == u'@')
            return i;
    // Positions start at 1, which leaves 0 free to mean that there is none.
    return 0;
}

// Walks the pairs from the left until one contains pos or no pair is left. start and end are
// written only on success.
inline bool FindPlaceholder(const std::u16string& text, Pos pos, Pos& start, Pos& end) {
    Pos k = 0;
    for (;;) {
        const Pos a = findAt(text, k + 1);
        const Pos b = findAt(text, a + 1);
        // If no opening is left, a is 0 and the search for b begins again at position 1, where it
        // may find an "@" already used. Both therefore have to be checked against 0 before they
        // count as a pair.
        if (a <= pos && pos < b && a != 0 && b != 0) {
            start = a;
            end = b;
            return true;
        }
        if (a == 0 || b == 0)
            return false;
        // The next search starts behind the closing "@", so it cannot serve as the next opening as
        // well.
        k = b;
    }
}

inline std::u16string Digits(const std::u16string& s) {
    std::size_t n = 0;
    while (n < s.size() && s[n] >= 48 && s[n] <= 57)
        ++n;
    return s.substr(0, n);
}

// Numeric value of a digit string; counts beyond 32,767 are read as 32,767, as the engine does.
inline int32_t numericValue(const std::u16string& digits) {
    // Leading zeros go first, so that the length of the rest tells its size: "0003" is 3.
    std::size_t first = digits.find_first_not_of(u'0');
    if (first == std::u16string::npos)
        return 0;
    const std::u16string significant = digits.substr(first);
    // Six significant digits are at least 100,000 and so above the limit. Five at most reach
    // 99,999, which cannot overflow the sum below.
    if (significant.size() > 5)
        return 32767;
    int32_t value = 0;
    for (const char16_t c : significant)
        value = value * 10 + (c - 48);
    return value > 32767 ? 32767 : value;
}

// The letter is an empty string when the body ends after the item number, and then it matches no
// set.
inline bool oneOf(const std::u16string& letter, const std::u16string& letters) {
    return letter.size() == 1 && letters.find(letter[0]) != std::u16string::npos;
}

// Eats the body from the front, so the order of the steps is the grammar. "@2d3.1@" gives item
// "2", letter "d", width "3", fraction "1" and no argument, which renders as "  0.0". The text
// must have at least two characters, its delimiters.
inline std::u16string FormatInterpret(std::u16string p, const KRSCommonDialog::DateTime& now) {
    p = p.substr(1, p.size() - 2);
    const std::u16string item = Digits(p);
    p.erase(0, item.size());
    const std::u16string letter = p.substr(0, 1);
    p.erase(0, letter.size());
    std::u16string width = Digits(p);
    p.erase(0, width.size());
    std::u16string fraction;
    // The point is taken away even when no digits follow, so "@1v3.@" shows just "000".
    if (!p.empty() && p[0] == u'.') {
        p.erase(0, 1);
        fraction = Digits(p);
        p.erase(0, fraction.size());
    }
    const std::u16string argument = p;
    // The default applies only when no width is written; a written "0" is not empty and stays 0.
    if (width.empty()) {
        if (oneOf(letter, u"dDvVrRfF"))
            width = u"5";
        else if (oneOf(letter, u"hHxX"))
            width = u"4";
        else if (oneOf(letter, u"qQoO"))
            width = u"6";
        else if (oneOf(letter, u"bBzZtTsS"))
            width = u"16";
    }
    std::u16string fractionalPart;
    if (!fraction.empty())
        fractionalPart =
            u"." + std::u16string(static_cast<std::size_t>(numericValue(fraction)), u'0');

    if (oneOf(letter, u"vVfF"))
        return std::u16string(static_cast<std::size_t>(numericValue(width)), u'0') + fractionalPart;
    if (oneOf(letter, u"dDrRhHxXqQoObBzZtTsS")) {
        int32_t w = numericValue(width);
        // These letters end in a sample character that needs one place, so width 0 counts as 1. It
        // also keeps w - 1 below from going negative.
        if (w == 0)
            w = 1;
        const char16_t fill = oneOf(letter, u"dDrRxXoOzZsS") ? u' ' : u'0';
        char16_t sample = u'0';
        if (oneOf(letter, u"hHxX"))
            sample = u'F';
        else if (oneOf(letter, u"qQoO"))
            sample = u'8';
        else if (oneOf(letter, u"bBzZ"))
            sample = u'1';
        else if (oneOf(letter, u"tTsS"))
            sample = u'T';
        std::u16string out(static_cast<std::size_t>(w - 1), fill);
        out += sample;
        if (oneOf(letter, u"dDrR"))
            out += fractionalPart;
        return out;
    }
    if (oneOf(letter, u"iIgG"))
        return argument;
    // The date/time preview rule (every "/" literal) is the renderer's own, checked with it.
    if (oneOf(letter, u"aA"))
        return KRSCommonDialog::FormatPreview(argument, now);
    return u"";
}

inline std::u16string Preview(const std::u16string& sDB, const KRSCommonDialog::DateTime& now) {
    const Pos n = static_cast<Pos>(sDB.size());
    std::u16string result;
    Pos i = 1;
    while (i <= n) {
        Pos start = 0;
        Pos end = 0;
        // At an opening "@" the whole pair is rendered. Anywhere else, on an unpaired "@" too, the
        // character is copied as it is.
        if (FindPlaceholder(sDB, i, start, end)) {
            result += FormatInterpret(sDB.substr(static_cast<std::size_t>(start - 1),
                                                 static_cast<std::size_t>(end - start + 1)),
                                      now);
            // Together with the step below, this goes on right behind the closing "@".
            i = end;
        } else {
            result += sDB[static_cast<std::size_t>(i - 1)];
        }
        i = i + 1;
    }
    return result;
}

} // namespace krsref
