// krsdlg does not see the library's internals.
#include "core/registry/RegistryTree.h"
