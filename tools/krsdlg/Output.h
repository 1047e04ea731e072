// What the dialog commands print, apart from running them, so that it can be checked without a
// dialog.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace krsdlg {

// The chosen names of multi-select as printed: each ended by `end` (a line break, or NUL with
// -0), or with a separator all of them joined by it on one line, ended by `end`. No names print
// nothing without a separator and an empty line with one.
std::string namesOutput(const std::vector<std::string>& utf8Names,
                        const std::optional<std::string>& separator, char end);

} // namespace krsdlg
