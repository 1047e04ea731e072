// The units of a date/time pattern: escapes, quoted text, 12-hour markers, tokens and literal
// characters, as the one scanner of patterns (scan() in DateTimeFormat.cpp, behind the renderer
// and the editor's preview) splits them, so the pattern language is decided in one place.
#pragma once

#include <cstddef>
#include <string_view>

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

} // namespace KRSCommonDialog::datetime
