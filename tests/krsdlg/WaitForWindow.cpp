// Prints the id of the viewable top-level window titled TITLE on $DISPLAY once there is one, for
// the shell tests: a wait on the X server's reports, not on time.
// Usage: krs_wait_for_window TITLE [PID]: with PID, gives up (exit 1) when that process ends.
#include "PrivateDisplay.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: krs_wait_for_window TITLE [PID]\n");
        return 2;
    }
    const char* display = std::getenv("DISPLAY");
    const pid_t pid = argc == 3 ? static_cast<pid_t>(std::atoi(argv[2])) : 0;
    const uint32_t id = krstest::waitForWindow(display ? display : "", argv[1], pid);
    if (id == 0) {
        std::fprintf(stderr, "no window titled '%s' appeared\n", argv[1]);
        return 1;
    }
    std::printf("0x%x\n", static_cast<unsigned>(id));
    return 0;
}
