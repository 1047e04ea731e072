#include "Screenshot.h"

#include "Form.h"

#include "KRSCommonDialog/Automation.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KRSCommonDialog::forms {

namespace {

void watchForForms();
void stopWatching();

} // namespace

// A picture asked for: the file it goes to and how its writing ended.
struct PictureRequest {
    std::string path;
    int fd = -1;
    bool created = false; // the file was made for the picture
    bool done = false;
    std::string error;
};

namespace {

// The armed request, shared with the grab queued for the shown window.
std::shared_ptr<PictureRequest> g_screenshot;

[[noreturn]] void cannotWrite(const std::string& path, int error) {
    throw AutomationError(hr::CTL_E_PATHFILEACCESSERROR,
                          "KRSCommonDialog: cannot write the picture " + path + ": " +
                              std::strerror(error));
}

// Opens `path` for the picture without truncating what is there yet; `created` tells whether the
// file is new (and so is removed again when no picture comes).
int openPictureFile(const std::string& path, bool& created) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST)
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        cannotWrite(path, errno);
    return fd;
}

// The PNG is encoded in memory and written here, so that a failing write is this layer's one
// error and not the image library's own message on standard error.
void writePng(QWidget& window, int fd, const std::string& path) {
    const QImage image = window.grab().toImage();
    QByteArray png;
    QBuffer buffer(&png);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        throw AutomationError(hr::E_FAIL,
                              "KRSCommonDialog: the picture for " + path + " could not be made");
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0)
        cannotWrite(path, errno);
    const char* data = png.constData();
    std::size_t left = static_cast<std::size_t>(png.size());
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            cannotWrite(path, written < 0 ? errno : ENOSPC);
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

// Grabs the armed picture of `window`, queued behind the pending paint events of the freshly
// shown window, and closes the window as with its close box.
void takeArmedPicture(QWidget& window) {
    std::shared_ptr<PictureRequest> request = std::exchange(g_screenshot, nullptr);
    QPointer<QWidget> target(&window);
    QTimer::singleShot(0, &window, [request, target] {
        if (!target)
            return;
        try {
            writePng(*target, request->fd, request->path);
            const int fd = std::exchange(request->fd, -1);
            if (::close(fd) != 0)
                cannotWrite(request->path, errno);
        } catch (const AutomationError& e) {
            request->error = e.description();
        }
        request->done = true;
        target->close();
    });
}

// While a picture is armed, watches every object of the application for the first form window
// that is shown.
class FormShowWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && g_screenshot && watched->isWidgetType()) {
            auto& widget = static_cast<QWidget&>(*watched);
            if (widget.isWindow() && Form::fromWidget(&widget)) {
                takeArmedPicture(widget);
                stopWatching();
            }
        }
        return false;
    }
};

QPointer<FormShowWatcher> g_watcher;

void watchForForms() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !g_screenshot || g_watcher)
        return;
    g_watcher = new FormShowWatcher(app);
    app->installEventFilter(g_watcher);
}

void stopWatching() {
    if (!g_watcher)
        return;
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(g_watcher);
    g_watcher->deleteLater();
    g_watcher.clear();
}

} // namespace

ScreenshotOnShow::ScreenshotOnShow(std::string pngPath)
    : m_request(std::make_shared<PictureRequest>()) {
    m_request->path = std::move(pngPath);
    // Opened now, so that a place that can't be written fails before any dialog is shown.
    m_request->fd = openPictureFile(m_request->path, m_request->created);
    g_screenshot = m_request;
    // Also runs in the constructor of an application created later.
    static const bool routineAdded = [] {
        qAddPreRoutine(watchForForms);
        return true;
    }();
    (void)routineAdded;
    watchForForms();
}

ScreenshotOnShow::~ScreenshotOnShow() {
    if (g_screenshot == m_request) {
        g_screenshot.reset();
        stopWatching();
    }
    if (m_request->fd >= 0)
        ::close(m_request->fd);
    if (m_request->created && (!m_request->done || !m_request->error.empty()))
        ::unlink(m_request->path.c_str());
}

void ScreenshotOnShow::check() const {
    if (!m_request->error.empty())
        throw AutomationError(hr::CTL_E_PATHFILEACCESSERROR, m_request->error);
    if (!m_request->done)
        throw AutomationError(hr::E_FAIL,
                              "KRSCommonDialog: no dialog was shown to take a picture of");
}

} // namespace KRSCommonDialog::forms
