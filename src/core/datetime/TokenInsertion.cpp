/*
 * Puts a token into a text at a caret, or hands the text back unchanged when the token would touch
 * a copy of its own edge.
 */
#include "core/datetime/TokenInsertion.h"

#include <algorithm>

namespace KRSCommonDialog::datetime {

TokenInsertion insertToken(std::u16string_view text, size_t caret, std::u16string_view token) {
    // Without this limit a caret past the end would make substr throw.
    caret = std::min(caret, text.size());
    TokenInsertion result;
    if (!token.empty()) {
        const bool rightClash = caret < text.size() && token.back() == text[caret];
        // In "dd.mm" with the caret at 2, token "d" clashes with text[1].
        const bool leftClash = caret > 0 && token.front() == text[caret - 1];
        if (rightClash || leftClash) {
            result.refused = true;
            result.text = text;
            result.caret = caret;
            return result;
        }
    }
    result.text.reserve(text.size() + token.size());
    result.text.append(text.substr(0, caret)).append(token).append(text.substr(caret));
    result.caret = caret + token.size();
    return result;
}

} // namespace KRSCommonDialog::datetime
