// A dialog does not see the service that opens it.
#include "service/GlobalObject.h"
