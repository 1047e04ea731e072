// Pictures of forms, rendered by Qt, so that they work offscreen too:
//
//     forms::useOffscreenPlatform();           // krsdlg --screenshot, before any dialog
//     forms::ScreenshotOnShow shot("a.png");   // grab the next form once it is painted
//     form.ShowDialog(...);                    // returns as Cancel after the grab
//     shot.check();                            // throws if nothing was written
#pragma once

#include <memory>
#include <string>

class QWidget;

namespace KRSCommonDialog::forms {

// Writes a picture of `window` (rendered by Qt, so it works offscreen) as PNG; throws
// AutomationError (hr::CTL_E_PATHFILEACCESSERROR) naming the file and the reason when it cannot
// be written. Nothing reaches standard error.
void grabToPng(QWidget& window, const std::string& pngPath);

// While it lives, the next form that is shown (modal or not) is grabbed into `pngPath` once it
// has been painted, then closed as with its close box, so a modal show returns as Cancel.
// The file is opened at once: a place that can't be written throws
// hr::CTL_E_PATHFILEACCESSERROR before any form is shown. A file created for the picture is
// removed again when no picture was written.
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
        int fd = -1;
        bool created = false;
        bool done = false;
        std::string error;
    };
    std::shared_ptr<State> m_state;
};

} // namespace KRSCommonDialog::forms
