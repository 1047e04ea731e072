// The core does not see the forms layer above it.
#include "forms/Form.h"
