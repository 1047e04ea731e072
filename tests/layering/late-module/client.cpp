#include "core/early/Early.h"
#include "core/late/Late.h"

int main() {
    return early() + late() == 3 ? 0 : 1;
}
