// The text box component does not see another component.
#include "components/propertypages/SelectionControls.h"
