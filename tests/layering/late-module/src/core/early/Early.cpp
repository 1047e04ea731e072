#include "core/early/Early.h"

int early() {
    return 1;
}
