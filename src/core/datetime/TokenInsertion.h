// The date/time editor's insertion rule, on plain values so that it is tested without a dialog.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Exported by libKRSCommonDialogCore.so to the project's own code above the core (no stable ABI,
// not installed).
#pragma GCC visibility push(default)

namespace KRSCommonDialog::datetime {

struct TokenInsertion {
    bool refused = false; // the token would stand directly against a copy of its own edge
    std::u16string text;  // the new text (the old one when refused)
    size_t caret = 0;     // the caret after the token (the old caret when refused)
};

// Inserts `token` at `caret` (0-based: after that many characters) of `text`. Refused when the
// character right after the caret equals the token's last character, or the character right
// before it equals the token's first (exact, case-sensitive). A selection is not replaced: the
// caller passes its start, and the selected characters end up right of the token.
TokenInsertion insertToken(std::u16string_view text, size_t caret, std::u16string_view token);

} // namespace KRSCommonDialog::datetime

#pragma GCC visibility pop
