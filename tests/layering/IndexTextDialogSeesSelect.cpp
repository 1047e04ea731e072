// The index text editor opens the pickers and uses the index text engine.
#include "core/indextext/EditorRules.h"
#include "dialogs/indextext/FEditIndextext.h"
#include "dialogs/select/FItemSelect.h"
