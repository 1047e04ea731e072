// The forms layer does not see the dialogs built on it.
#include "indextext/FEditIndextext.h"
