// Placeholder until the service commands land.
#include "Commands.h"

namespace krsdlg {
int cmdString(const Args&) {
    return fail("string: not built yet");
}
int cmdTypelib(const Args&) {
    return fail("typelib: not built yet");
}
int cmdRegister(const Args&) {
    return fail("register: not built yet");
}
int cmdUnregister(const Args&) {
    return fail("unregister: not built yet");
}
} // namespace krsdlg
