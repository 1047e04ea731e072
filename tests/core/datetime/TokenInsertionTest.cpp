/*
 * Drives insertToken with a table of texts, carets and tokens, and compares the refusal flag, the
 * new text and the new caret for each row. SCOPED_TRACE names the row, and the EXPECT checks let
 * later rows run after a failure.
 */
#include "core/datetime/TokenInsertion.h"

#include <KRSCommonDialog/Automation.h>

#include <gtest/gtest.h>

using KRSCommonDialog::fromUtf8;
using KRSCommonDialog::toUtf8;
using KRSCommonDialog::datetime::insertToken;

namespace {

struct Case {
    const char* name;
    const char* text;
    size_t caret;
    const char* token;
    bool refused;
    const char* result;
    size_t caretAfter;
};

// An accepted token moves the caret by its length, counted from the clamped position: caret 9 in
// "hh" becomes 2, and "nn" takes it to 4. A refused row expects its text and caret back unchanged.
const Case kCases[] = {
    {"empty text takes the token", "", 0, "dd", false, "dd", 2},
    {"same letter before the caret is refused", "dd", 2, "d", true, "dd", 2},
    {"longer token against its own letter is refused", "dd", 2, "dddd", true, "dd", 2},
    {"other letter after the caret is allowed", "yyyy", 0, "dd", false, "ddyyyy", 2},
    {"token ending in the letter after the caret is refused", "mm", 0, "am/pm", true, "mm", 0},
    {"comparison is case-sensitive", "AM/PM", 5, "mm", false, "AM/PMmm", 7},
    {"insertion at the end", "hh:", 3, "nn", false, "hh:nn", 5},
    {"selection stays right of the token", "dd.mm", 2, "mm", false, "ddmm.mm", 4},
    {"caret beyond the end inserts at the end", "hh", 9, "nn", false, "hhnn", 4},
    {"only the adjacent characters count", "x.d", 1, "dd", false, "xdd.d", 3},
};

} // namespace

TEST(TokenInsertion, NeighbourRule) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto r = insertToken(fromUtf8(c.text), c.caret, fromUtf8(c.token));
        EXPECT_EQ(r.refused, c.refused);
        EXPECT_EQ(toUtf8(r.text), c.result);
        EXPECT_EQ(r.caret, c.caretAfter);
    }
}
