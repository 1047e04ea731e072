// The one rounding rule of the library: half to even, as the automation language's CInt/CLng and
// the twips-to-pixel conversion round, whatever the floating-point rounding mode is set to.
#pragma once

#include <cmath>

namespace KRSCommonDialog::automation {

// Not std::nearbyint, which follows the current rounding mode (a host may have changed it).
inline double roundHalfEven(double value) {
    const double away = std::round(value); // half away from zero in every mode
    if (std::fabs(value - std::trunc(value)) != 0.5)
        return away;
    return 2.0 * std::round(value / 2.0);
}

} // namespace KRSCommonDialog::automation
