// Shared helpers of the service tests.
#pragma once

#include <KRSCommonDialog/Automation.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace krstest {

// The failure of `call`, or S_OK with an empty description when it succeeds.
inline KRSCommonDialog::AutomationError failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const KRSCommonDialog::AutomationError& e) {
        return e;
    }
    return KRSCommonDialog::AutomationError(KRSCommonDialog::hr::S_OK, "");
}

#define EXPECT_HRESULT(actual, expected)                                                           \
    EXPECT_EQ(KRSCommonDialog::AutomationError::hex(actual),                                       \
              KRSCommonDialog::AutomationError::hex(expected))

} // namespace krstest
