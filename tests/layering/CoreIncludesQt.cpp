// The core is toolkit-free: Qt is not there to include.
#include <QString>
