// A core module sees the core modules it links.
#include "datetime/DateTimePattern.h"
#include "resources/MResources.h"
