// The core does not see the forms layer above it.
#include "Form.h"
