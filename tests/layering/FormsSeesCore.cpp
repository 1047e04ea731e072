// The forms layer sees itself, the core and Qt.
#include "Form.h"
#include "resources/MResources.h"
#include <QString>
