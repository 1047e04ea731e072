// The registry store uses the automation types.
#include "core/automation/TextCodec.h"
#include "core/registry/RegistryTree.h"
