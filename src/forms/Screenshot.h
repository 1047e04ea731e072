// Pictures of forms, rendered by Qt, so that they work offscreen too:
//
//     forms::useOffscreenPlatform();           // krsdlg --screenshot, before any dialog
//     forms::ScreenshotOnShow shot("a.png");   // grab the next form once it is painted
//     form.ShowDialog(...);                    // returns as Cancel after the grab
//     shot.check();                            // throws if nothing was written
#pragma once

#include <memory>
#include <string>

namespace KRSCommonDialog::forms {

struct PictureRequest;

// While it lives, the next form that is shown (modal or not) is grabbed into `path` once it has
// been painted, then closed as with its close box, so a modal show returns as Cancel. The form
// windows are watched from the application's events, so forms know nothing of pictures.
// The picture's format is the one the suffix names: PNG for ".png" and for a name without a
// suffix, JPEG for ".jpg" and ".jpeg", BMP for ".bmp" (in any case); another suffix throws
// hr::E_INVALIDARG and creates nothing. The file is opened at once: a place that can't be written
// throws hr::CTL_E_PATHFILEACCESSERROR before any form is shown. The picture replaces a regular
// file only once it is complete; a file created for it is removed again when no picture was
// written.
class ScreenshotOnShow {
public:
    explicit ScreenshotOnShow(std::string path);
    ~ScreenshotOnShow();
    ScreenshotOnShow(const ScreenshotOnShow&) = delete;
    ScreenshotOnShow& operator=(const ScreenshotOnShow&) = delete;

    // Throws the AutomationError of a failed write, or hr::E_FAIL when no form was shown.
    void check() const;

private:
    std::shared_ptr<PictureRequest> m_request;
};

} // namespace KRSCommonDialog::forms
