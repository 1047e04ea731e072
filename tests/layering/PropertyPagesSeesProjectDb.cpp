// The selection controls read the project database, a core module outside the shared core.
#include "components/propertypages/SelectionControls.h"
#include "core/projectdb/ProjectDatabase.h"
