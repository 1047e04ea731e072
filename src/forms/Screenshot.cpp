#include "Screenshot.h"

#include "KRSCommonDialog/Automation.h"

#include <QBuffer>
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

// The armed request, shared with the grab queued for the shown window.
std::shared_ptr<void> g_screenshot;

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

} // namespace

void grabToPng(QWidget& window, const std::string& pngPath) {
    bool created = false;
    const int fd = openPictureFile(pngPath, created);
    try {
        writePng(window, fd, pngPath);
    } catch (...) {
        ::close(fd);
        if (created)
            ::unlink(pngPath.c_str());
        throw;
    }
    if (::close(fd) != 0)
        cannotWrite(pngPath, errno);
}

ScreenshotOnShow::ScreenshotOnShow(std::string pngPath) : m_state(std::make_shared<State>()) {
    m_state->path = std::move(pngPath);
    // Opened now, so that a place that can't be written fails before any dialog is shown.
    m_state->fd = openPictureFile(m_state->path, m_state->created);
    g_screenshot = m_state;
}

ScreenshotOnShow::~ScreenshotOnShow() {
    if (g_screenshot == m_state)
        g_screenshot.reset();
    if (m_state->fd >= 0)
        ::close(m_state->fd);
    if (m_state->created && (!m_state->done || !m_state->error.empty()))
        ::unlink(m_state->path.c_str());
}

void ScreenshotOnShow::check() const {
    if (!m_state->error.empty())
        throw AutomationError(hr::CTL_E_PATHFILEACCESSERROR, m_state->error);
    if (!m_state->done)
        throw AutomationError(hr::E_FAIL,
                              "KRSCommonDialog: no dialog was shown to take a picture of");
}

void ScreenshotOnShow::formShown(QWidget& window) {
    if (!g_screenshot)
        return;
    auto request = std::static_pointer_cast<State>(std::move(g_screenshot));
    g_screenshot.reset();
    // Queued behind the pending paint events of the freshly shown window.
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
} // namespace KRSCommonDialog::forms
