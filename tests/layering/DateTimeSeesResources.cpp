// The date/time engines use the string table and the automation types.
#include "core/automation/TextCodec.h"
#include "core/resources/MResources.h"
