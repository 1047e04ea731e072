// Fixed moments and names of table rows shared by the tests.
#pragma once

#include <KRSCommonDialog/DateTimeFormat.h>

#include <cctype>
#include <string>

namespace krstest {

// Sunday, 7 April 2002, 09:08:07: the moment every example of the catalogue describes; every
// field differs from the others, so each token shows which field it rendered.
inline const KRSCommonDialog::DateTime kSunday{2002, 4, 7, 9, 8, 7};

// A row's name as a test name: letters and digits kept, everything else "_".
inline std::string rowName(const char* name) {
    std::string out;
    for (const char* c = name; *c; ++c)
        out += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return out;
}

} // namespace krstest
