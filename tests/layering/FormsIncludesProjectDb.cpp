// The forms layer does not use the project database reader.
#include "core/projectdb/ProjectDatabase.h"
