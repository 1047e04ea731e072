// The Qt application behind the dialogs. Every entry of the layer that creates or shows a
// widget calls ensureApplication() first: it uses the host's QApplication, or creates one on
// first use, and refuses calls from a thread other than the application's.
//
//     forms::useOffscreenPlatform();           // krsdlg --screenshot, before any dialog
//     forms::ScreenshotOnShow shot("a.png");   // grab the next form once it is painted
//     form.ShowDialog(...);                    // returns as Cancel after the grab
//     shot.check();                            // throws if nothing was written
#pragma once

#include <memory>
#include <string>

class QApplication;
class QWidget;

namespace KRSCommonDialog::forms {

// The QApplication, created on first use when the host has none (its argc/argv live for the
// whole process). Throws AutomationError:
// - hr::RPC_E_WRONG_THREAD when called from a thread other than the application's;
// - hr::E_FAIL when no display is available (neither DISPLAY nor WAYLAND_DISPLAY set and no
//   QT_QPA_PLATFORM chosen, or the X display that Qt would open cannot be reached), instead of
//   letting Qt abort;
// - hr::E_UNEXPECTED when the host made a QCoreApplication without widgets.
QApplication& ensureApplication();

// Throws hr::RPC_E_WRONG_THREAD unless the calling thread owns the application (or there is no
// application yet).
void requireGuiThread();

// Chooses Qt's offscreen platform for the application this layer creates. Must run before it
// exists; fails with hr::E_UNEXPECTED when an application on another platform already runs.
void useOffscreenPlatform();

// Writes a picture of `window` (rendered by Qt, so it works offscreen) as PNG; throws
// AutomationError (hr::CTL_E_PATHFILEACCESSERROR) naming the file when it cannot be written.
void grabToPng(QWidget& window, const std::string& pngPath);

// While it lives, the next form that is shown (modal or not) is grabbed into `pngPath` once it
// has been painted, then closed as with its close box, so a modal show returns as Cancel.
class ScreenshotOnShow {
public:
    explicit ScreenshotOnShow(std::string pngPath);
    ~ScreenshotOnShow();
    ScreenshotOnShow(const ScreenshotOnShow&) = delete;
    ScreenshotOnShow& operator=(const ScreenshotOnShow&) = delete;

    // Throws the AutomationError of a failed write, or hr::E_FAIL when no form was shown.
    void check() const;

    // Called by Form when a form window is shown.
    static void formShown(QWidget& window);

private:
    struct State {
        std::string path;
        bool done = false;
        std::string error;
    };
    std::shared_ptr<State> m_state;
};

} // namespace KRSCommonDialog::forms
