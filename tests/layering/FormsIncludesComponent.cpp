// The forms layer does not see the components built on it.
#include "components/propertypages/SelectionControls.h"
