// The date/time engines do not use the project database reader.
#include "core/projectdb/ProjectDatabase.h"
