// The one scanner of date/time patterns: splits a pattern into escapes, quoted text, 12-hour
// markers, tokens and literal characters. The renderer and every other reader of patterns call
// it, so the pattern language is decided in one place.
#pragma once

#include <cstddef>
#include <string_view>

// Exported by libKRSCommonDialogCore.so to the project's own code above the core (no stable ABI,
// not installed).
#pragma GCC visibility push(default)

namespace KRSCommonDialog::datetime {

enum class Token {
    Day,           // d
    Day2,          // dd
    DayName3,      // ddd
    DayName,       // dddd
    Month,         // m
    Month2,        // mm
    MonthName3,    // mmm
    MonthName,     // mmmm
    Year2,         // yy
    Year4,         // yyyy
    Hour,          // h
    Hour2,         // hh
    Minute,        // n
    Minute2,       // nn
    Second,        // s
    Second2,       // ss
    MarkerAmPm,    // AM/PM
    MarkerAmPmLow, // am/pm
    MarkerAP,      // A/P
    MarkerAPLow,   // a/p
};

struct PatternUnit {
    enum class Kind { Literal, Token } kind;
    // Kind::Literal: the characters to copy, a view into the pattern: one character, the
    // character after a "\", or the text between double quotes (possibly empty).
    std::u16string_view literal;
    Token token;        // Kind::Token
    std::size_t length; // characters of the pattern this unit consumes (at least 1)
};

// How a pattern is read. The preview reads every "/" as literal text, as if each had been
// escaped: no 12-hour marker is recognised, and a "\" directly before a "/" stands for itself.
enum class PatternMode { Renderer, Preview };

inline bool isMarker(Token t) {
    return t >= Token::MarkerAmPm;
}

// The unit that starts at `pos` (< pattern.size()):
//  - "\" and the next character: that character ("\" at the very end stands for itself);
//  - text in double quotes: the text, without the quotes ("" is empty; a quote that is never
//    closed runs to the end of the pattern); nothing inside is a token or a marker;
//  - a 12-hour marker "AM/PM", "am/pm", "A/P", "a/p";
//  - a token, longest first ("ddddd" is "dddd" then "d"; a single "y" is text);
//  - any other character, itself.
PatternUnit scanUnit(std::u16string_view pattern, std::size_t pos,
                     PatternMode mode = PatternMode::Renderer);

} // namespace KRSCommonDialog::datetime

#pragma GCC visibility pop
