// A fixed clock behind currentDateTime() for the lifetime of an object.
#pragma once

#include "core/datetime/Clock.h"

#include <utility>

namespace krstest {

// Replaces the process's clock by `clock` (a moment, or a function that gives one) and puts back
// the previous clock when the object goes.
class ScopedClock {
public:
    explicit ScopedClock(KRSCommonDialog::datetime::Clock clock)
        : m_previous(KRSCommonDialog::datetime::setClockForTesting(std::move(clock))) {}
    explicit ScopedClock(const KRSCommonDialog::DateTime& moment)
        : ScopedClock(KRSCommonDialog::datetime::Clock([moment] { return moment; })) {}
    ~ScopedClock() { KRSCommonDialog::datetime::setClockForTesting(std::move(m_previous)); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    KRSCommonDialog::datetime::Clock m_previous;
};

} // namespace krstest
