// Hints for window managers that Qt has no flag for.
#pragma once

class QWidget;

namespace KRSCommonDialog::forms {

// Asks for no task-bar entry (_NET_WM_STATE_SKIP_TASKBAR on X11) for the top-level `window`,
// before it is shown; Qt keeps the hint when it adds its own states. Does nothing on other
// platforms (Wayland has no such hint; there a dialog is the application's own window).
void skipTaskbar(QWidget& window);

} // namespace KRSCommonDialog::forms
