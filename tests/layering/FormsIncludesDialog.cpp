// The forms layer does not see the dialogs built on it.
#include "dialogs/indextext/FEditIndextext.h"
