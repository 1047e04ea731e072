// The one scanner of date/time patterns: splits a pattern into escapes, 12-hour markers, tokens
// and literal characters. The renderer and every other reader of patterns call it, so the
// pattern language is decided in one place.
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
    char16_t literal;   // the character to copy (Kind::Literal)
    Token token;        // Kind::Token
    std::size_t length; // characters of the pattern this unit consumes (at least 1)
};

inline bool isMarker(Token t) {
    return t >= Token::MarkerAmPm;
}

// The unit that starts at `pos` (< pattern.size()).
PatternUnit scanUnit(std::u16string_view pattern, std::size_t pos);

} // namespace KRSCommonDialog::datetime

#pragma GCC visibility pop
