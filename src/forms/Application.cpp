#include "Application.h"

#include "KRSCommonDialog/Automation.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLibrary>
#include <QLibraryInfo>
#include <QPixmap>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace KRSCommonDialog::forms {

namespace {
// Qt keeps references to argc and argv for the application's lifetime. The platform is passed
// as "-platform NAME", which leaves the environment (and so child processes) alone.
int g_argc = 3;
char g_programName[] = "KRSCommonDialog";
char g_platformOption[] = "-platform";
QByteArray g_platformArgument;
char* g_argv[] = {g_programName, g_platformOption, nullptr, nullptr};

bool g_offscreenRequested = false;
// The armed request, shared with the grab queued for the shown window.
std::shared_ptr<void> g_screenshot;

QtMessageHandler g_previousMessageHandler = nullptr;

// Warnings of Qt that say nothing about the dialogs, kept off the standard error of scripts: the
// offscreen platform cannot raise windows, and a session without a runtime folder gets one.
void dropQtNoise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg &&
        (message == QLatin1String("This plugin does not support raise()") ||
         message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))))
        return;
    if (g_previousMessageHandler)
        g_previousMessageHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

bool envSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

std::string envText(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string g_noDisplayHint = "set QT_QPA_PLATFORM=offscreen to render without one";

// Qt ends the process when its X11 platform cannot reach the display (a DISPLAY left over
// without a server, or the platform chosen without any). Asking the X library first turns that
// into an error. True only when the library answers and the connection fails.
bool x11DisplayUnreachable() {
    QLibrary xcb(QStringLiteral("xcb"), 1);
    using Connect = void* (*)(const char* display, int* screen);
    using HasError = int (*)(void* connection);
    using Disconnect = void (*)(void* connection);
    const auto connect = reinterpret_cast<Connect>(xcb.resolve("xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(xcb.resolve("xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(xcb.resolve("xcb_disconnect"));
    if (!connect || !hasError || !disconnect)
        return false;
    // Never null: a failed connection is an object that reports its error.
    void* connection = connect(nullptr, nullptr);
    const bool failed = hasError(connection) != 0;
    disconnect(connection);
    return failed;
}

// The socket the Wayland client library connects to ("" without XDG_RUNTIME_DIR for a
// relative WAYLAND_DISPLAY).
std::string waylandSocketPath() {
    std::string path = envText("WAYLAND_DISPLAY");
    if (path.empty())
        path = "wayland-0";
    if (path.front() == '/')
        return path;
    return envSet("XDG_RUNTIME_DIR") ? envText("XDG_RUNTIME_DIR") + "/" + path : "";
}

// Whether a Wayland compositor answers on the socket that the client library would use.
bool waylandDisplayReachable() {
    if (envSet("WAYLAND_SOCKET"))
        return true; // a connection handed over by the parent
    const std::string path = waylandSocketPath();
    if (path.empty())
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool reached =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return reached;
}

// Whether a platform plugin of that name is installed where Qt looks for one: Qt's plugin
// folder, QT_PLUGIN_PATH, QT_QPA_PLATFORM_PLUGIN_PATH and the program's own folder. Plugins
// are named libq<platform>*.so ("wayland" is libqwayland-generic.so, libqwayland-egl.so).
bool platformPluginInstalled(const QString& platform) {
    // The name becomes a file pattern: only the letters plugin names are made of.
    if (platform.isEmpty() || std::any_of(platform.begin(), platform.end(), [](QChar c) {
            return !(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'-' && c != u'_';
        }))
        return false;
    QStringList folders;
    if (const QString only = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !only.isEmpty())
        folders << only;
    for (const QString& folder :
         qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << folder + QStringLiteral("/platforms");
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    folders << QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() +
                   QStringLiteral("/platforms");
    const QStringList patterns{QStringLiteral("libq") + platform + QStringLiteral("*.so")};
    for (const QString& folder : folders)
        if (!QDir(folder).entryList(patterns, QDir::Files).isEmpty())
            return true;
    return false;
}

// The platforms Qt would try, in order: the entries of QT_QPA_PLATFORM ("wayland;xcb", each
// possibly with ":options"), else Wayland in a Wayland session and then X11.
QStringList candidatePlatforms() {
    if (g_offscreenRequested)
        return {QStringLiteral("offscreen")};
    if (const QString chosen = qEnvironmentVariable("QT_QPA_PLATFORM"); !chosen.isEmpty())
        return chosen.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (envSet("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland")
        return {QStringLiteral("wayland"), QStringLiteral("xcb")};
    return {QStringLiteral("xcb")};
}

QString platformName(const QString& entry) {
    return entry.section(QLatin1Char(':'), 0, 0);
}

struct PlatformChoice {
    QString entry;       // what Qt is told to start, "" when none will work
    std::string problem; // why none will work
};

// Picks the first platform that will start, so that Qt is never left to abort the process
// because a display or a plugin is missing.
PlatformChoice choosePlatform() {
    const QStringList candidates = candidatePlatforms();
    if (!g_offscreenRequested && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        !envSet("DISPLAY") && !envSet("WAYLAND_DISPLAY"))
        return {{},
                "KRSCommonDialog: no display available (DISPLAY and WAYLAND_DISPLAY are not "
                "set)"};
    std::vector<std::string> reasons;
    for (const QString& entry : candidates) {
        const QString name = platformName(entry);
        if (!platformPluginInstalled(name)) {
            reasons.push_back("no Qt platform plugin \"" + name.toStdString() + "\" is installed");
            continue;
        }
        // Tried only because Qt tries it after Wayland: without DISPLAY there is nothing to say.
        if (name == QLatin1String("xcb") && !envSet("DISPLAY") &&
            qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !reasons.empty())
            continue;
        if (name == QLatin1String("xcb") && x11DisplayUnreachable()) {
            reasons.push_back("cannot connect to the X display \"" + envText("DISPLAY") + "\"");
            continue;
        }
        if (name.startsWith(QLatin1String("wayland")) && !waylandDisplayReachable()) {
            const std::string socket = waylandSocketPath();
            reasons.push_back("cannot connect to the Wayland display \"" +
                              envText("WAYLAND_DISPLAY") + "\" (" +
                              (socket.empty() ? std::string("XDG_RUNTIME_DIR is not set")
                                              : "no compositor answers on " + socket) +
                              ")");
            continue;
        }
        return {entry, {}};
    }
    std::string problem = "KRSCommonDialog: no display available (";
    for (std::size_t i = 0; i < reasons.size(); ++i)
        problem += (i ? "; " : "") + reasons[i];
    return {{}, problem + ")"};
}

// True when the calling thread is the process's main thread, where Qt wants its application.
bool onMainThread() {
    return ::gettid() == ::getpid();
}
} // namespace

void requireGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        throw AutomationError(hr::RPC_E_WRONG_THREAD,
                              "KRSCommonDialog: dialogs run only on the thread that owns the "
                              "QApplication; this call came from another thread");
}

QApplication& ensureApplication() {
    requireGuiThread();
    if (QCoreApplication* core = QCoreApplication::instance()) {
        auto* app = qobject_cast<QApplication*>(core);
        if (!app)
            throw AutomationError(hr::E_UNEXPECTED,
                                  "KRSCommonDialog: the host's QCoreApplication is not a "
                                  "QApplication; the dialogs need Qt Widgets");
        return *app;
    }
    if (!onMainThread())
        throw AutomationError(hr::RPC_E_WRONG_THREAD,
                              "KRSCommonDialog: the first dialog must be opened on the main "
                              "thread, where the library creates the Qt application (or the "
                              "host creates a QApplication in main() before)");
    const PlatformChoice platform = choosePlatform();
    if (platform.entry.isEmpty())
        throw AutomationError(hr::E_FAIL, platform.problem + "; " + g_noDisplayHint);
    g_platformArgument = platform.entry.toLocal8Bit();
    g_argv[2] = g_platformArgument.data();
    // Only for an application of our own: a host's message handling stays the host's.
    g_previousMessageHandler = qInstallMessageHandler(dropQtNoise);
    // Deliberately never destroyed: the host may keep using Qt after our last dialog.
    auto* app = new QApplication(g_argc, g_argv);
    return *app;
}

void setNoDisplayHint(std::string hint) {
    g_noDisplayHint = std::move(hint);
}

std::string startingPlatform() {
    if (QCoreApplication::instance())
        return QGuiApplication::platformName().toStdString();
    const PlatformChoice platform = choosePlatform();
    if (platform.entry.isEmpty())
        throw AutomationError(hr::E_FAIL, platform.problem + "; " + g_noDisplayHint);
    return platformName(platform.entry).toStdString();
}

std::string invisiblePlatform() {
    QString name;
    if (QCoreApplication::instance())
        name = QGuiApplication::platformName();
    else
        name = platformName(choosePlatform().entry);
    if (name == QLatin1String("offscreen") || name == QLatin1String("minimal"))
        return name.toStdString();
    return "";
}

void useOffscreenPlatform() {
    if (QCoreApplication::instance()) {
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            throw AutomationError(hr::E_UNEXPECTED,
                                  "KRSCommonDialog: the offscreen platform must be chosen before "
                                  "the Qt application is created");
        return;
    }
    g_offscreenRequested = true;
}

namespace {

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
