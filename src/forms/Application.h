// The Qt application behind the dialogs. Every entry of the layer that creates or shows a
// widget calls ensureApplication() first: it uses the host's QApplication, or creates one on
// first use, and refuses calls from a thread other than the application's.
#pragma once

#include <string>

class QApplication;

namespace KRSCommonDialog::forms {

// The QApplication, created on first use when the host has none (its argc/argv live for the
// whole process). Throws AutomationError:
// - hr::RPC_E_WRONG_THREAD when called from a thread other than the application's;
// - hr::RPC_E_WRONG_THREAD when it would have to create the application on a thread other than
//   the process's main thread (Qt wants it there);
// - hr::E_FAIL when no display is available, instead of letting Qt abort: neither DISPLAY nor
//   WAYLAND_DISPLAY set and no QT_QPA_PLATFORM chosen, or none of the platforms Qt would try
//   (QT_QPA_PLATFORM's list; else Wayland in a Wayland session, then X11) has its plugin
//   installed and its display reachable. The first platform that works is started, so a dead
//   Wayland socket falls back to a reachable X display;
// - hr::E_UNEXPECTED when the host made a QCoreApplication without widgets.
QApplication& ensureApplication();

// The advice that ends the no-display message ("set QT_QPA_PLATFORM=offscreen to render
// without one"); a tool replaces it with its own way of rendering without a display.
void setNoDisplayHint(std::string hint);

// The name of the platform the application runs on, or that ensureApplication() would start
// ("xcb", "wayland", "offscreen", ...); throws its no-display AutomationError when none would.
std::string startingPlatform();

// "offscreen" or "minimal" when the application runs, or would be started, on a platform that
// shows no window to anybody; "" otherwise.
std::string invisiblePlatform();

// Throws hr::RPC_E_WRONG_THREAD unless the calling thread owns the application (or there is no
// application yet).
void requireGuiThread();

// Chooses Qt's offscreen platform for the application this layer creates. Must run before it
// exists; fails with hr::E_UNEXPECTED when an application on another platform already runs.
void useOffscreenPlatform();

} // namespace KRSCommonDialog::forms
