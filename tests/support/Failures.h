// The error a call throws, for tests that compare it.
#pragma once

#include <KRSCommonDialog/Automation.h>

#include <functional>

namespace krstest {

// The AutomationError `call` throws, or S_OK with an empty description when it succeeds (so
// that comparing the HRESULT with the expected failure fails).
inline KRSCommonDialog::AutomationError failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const KRSCommonDialog::AutomationError& e) {
        return e;
    }
    return KRSCommonDialog::AutomationError(KRSCommonDialog::hr::S_OK, "");
}

} // namespace krstest
