// The registry store is below the index text engine, which it does not use.
#include "core/indextext/EditorRules.h"
