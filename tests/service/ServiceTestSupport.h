// Shared helpers of the service tests: those of every test live in tests/support.
#pragma once

#include "Failures.h"
