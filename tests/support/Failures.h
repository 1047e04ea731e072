// The error a call throws, for tests that compare it.
#pragma once

#include <KRSCommonDialog/Automation.h>

#include <gtest/gtest.h>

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

// Compares two HRESULTs and shows both in hexadecimal on failure.
#define EXPECT_HRESULT(actual, expected)                                                           \
    EXPECT_EQ(KRSCommonDialog::AutomationError::hex(actual),                                       \
              KRSCommonDialog::AutomationError::hex(expected))
