// Shared helpers of the service tests.
#pragma once

#include "Failures.h"

#include <KRSCommonDialog/Automation.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace krstest {

#define EXPECT_HRESULT(actual, expected)                                                           \
    EXPECT_EQ(KRSCommonDialog::AutomationError::hex(actual),                                       \
              KRSCommonDialog::AutomationError::hex(expected))

} // namespace krstest
