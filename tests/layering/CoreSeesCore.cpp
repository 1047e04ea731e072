// A core module sees the core modules it uses, and what their headers need.
#include "core/datetime/DateTimePattern.h"
#include "core/resources/MResources.h"
