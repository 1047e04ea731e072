// The pickers do not see the index text editor, which opens them.
#include "dialogs/indextext/FEditIndextext.h"
