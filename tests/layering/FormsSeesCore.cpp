// The forms layer sees itself, the core modules it uses and Qt.
#include "core/resources/MResources.h"
#include "forms/Form.h"
#include <QString>
