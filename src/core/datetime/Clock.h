// The clock behind currentDateTime(), replaceable so that tests and the dialogs' tests fix the
// moment every preview shows. Internal: hosts pass a moment to the engines instead.
#pragma once

#include <KRSCommonDialog/DateTimeFormat.h>

#include <functional>

#pragma GCC visibility push(default)

namespace KRSCommonDialog::datetime {

using Clock = std::function<DateTime()>;

// Replaces the clock for the whole process (an empty function restores the machine's clock) and
// returns the previous one. Safe against concurrent previews: a preview already reading the old
// clock finishes with it.
Clock setClockForTesting(Clock clock);

} // namespace KRSCommonDialog::datetime

#pragma GCC visibility pop
