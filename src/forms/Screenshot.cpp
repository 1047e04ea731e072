#include "forms/Screenshot.h"

#include "forms/Form.h"

#include "KRSCommonDialog/Automation.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPixmap>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <filesystem>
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
    QByteArray format; // as QImageWriter names it
    int fd = -1;
    bool created = false; // the file was made for the picture
    bool done = false;
    std::string error;
};

namespace {

// The armed request, shared with the grab queued for the shown window.
std::shared_ptr<PictureRequest> g_screenshot;

[[noreturn]] void cannotWrite(const std::string& path, const std::string& reason) {
    throw AutomationError(hr::CTL_E_PATHFILEACCESSERROR,
                          "KRSCommonDialog: cannot write the picture " + path + ": " + reason);
}

// The image format that the file name's suffix names: ".png" (and a name without a suffix, such
// as a device), ".jpg" or ".jpeg", ".bmp", in any case. Another suffix, or a format whose Qt
// image plugin is missing, is refused with E_INVALIDARG.
QByteArray pictureFormat(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return "png";
    const QByteArray suffix = QByteArray::fromStdString(name.substr(dot)).toLower();
    QByteArray format;
    if (suffix == ".png")
        format = "png";
    else if (suffix == ".jpg" || suffix == ".jpeg")
        format = "jpeg";
    else if (suffix == ".bmp")
        format = "bmp";
    else
        throw AutomationError(hr::E_INVALIDARG,
                              "KRSCommonDialog: cannot write the picture " + path +
                                  ": its suffix names no picture format this library writes "
                                  "(.png, .jpg, .jpeg, .bmp)");
    if (!QImageWriter::supportedImageFormats().contains(format))
        throw AutomationError(hr::E_INVALIDARG, "KRSCommonDialog: cannot write the picture " +
                                                    path + ": no Qt image plugin for " +
                                                    format.toUpper().toStdString() +
                                                    " is installed");
    return format;
}

// Opens `path` for the picture without truncating what is there yet; `created` tells whether the
// file is new (and so is removed again when no picture comes).
int openPictureFile(const std::string& path, bool& created) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST)
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        cannotWrite(path, std::strerror(errno));
    return fd;
}

// Replaces a regular file (or the one made for the picture) as a whole: until the new picture is
// complete the file stays as it was. A device or a pipe (/dev/stdout) can't be replaced and is
// written in place through `fd`, as is a name that Qt's file names can't spell.
void writePictureFile(const std::string& path, int fd, const QByteArray& bytes) {
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const QString name = QFile::decodeName(QByteArray::fromStdString(path));
    if (regular && QFile::encodeName(name).toStdString() == path) {
        QSaveFile file(name);
        // A writable picture in a folder that is not: written in place, as before.
        file.setDirectWriteFallback(true);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            cannotWrite(path, file.errorString().toStdString());
        return;
    }
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                   QFileDevice::DontCloseHandle) ||
        (regular && !file.resize(0)) || file.write(bytes) != bytes.size())
        cannotWrite(path, file.errorString().toStdString());
}

// The picture is encoded in memory and then written, so that a failing write is this layer's one
// error and not the image library's own message on standard error.
void writePicture(QWidget& window, const PictureRequest& request) {
    const QImage image = window.grab().toImage();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QImageWriter writer(&buffer, request.format);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !writer.write(image))
        throw AutomationError(hr::E_FAIL, "KRSCommonDialog: the picture for " + request.path +
                                              " could not be made");
    writePictureFile(request.path, request.fd, bytes);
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
            writePicture(*target, *request);
            const int fd = std::exchange(request->fd, -1);
            if (::close(fd) != 0)
                cannotWrite(request->path, std::strerror(errno));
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

ScreenshotOnShow::ScreenshotOnShow(std::string path)
    : m_request(std::make_shared<PictureRequest>()) {
    m_request->format = pictureFormat(path);
    m_request->path = std::move(path);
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
