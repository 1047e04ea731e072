#include "core/late/Late.h"
#include "core/early/Early.h"

int late() {
    return early() + 1;
}
