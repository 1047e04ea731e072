/*
 * Builds the printed list of names in memory, leaving the names themselves unescaped.
 */
#include "Output.h"

namespace krsdlg {

std::string namesOutput(const std::vector<std::string>& utf8Names,
                        const std::optional<std::string>& separator, char end) {
    std::string out;
    for (std::size_t i = 0; i < utf8Names.size(); ++i) {
        if (separator && i > 0)
            out += *separator;
        out += utf8Names[i];
        if (!separator)
            out += end;
    }
    // Outside the loop, so an empty list still gets its `end`.
    if (separator)
        out += end;
    return out;
}

} // namespace krsdlg
