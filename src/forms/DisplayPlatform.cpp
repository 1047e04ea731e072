#include "forms/DisplayPlatform.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLibraryInfo>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace KRSCommonDialog::forms {

namespace {

bool envSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

std::string envText(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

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
QStringList candidatePlatforms(bool offscreenRequested) {
    if (offscreenRequested)
        return {QStringLiteral("offscreen")};
    if (const QString chosen = qEnvironmentVariable("QT_QPA_PLATFORM"); !chosen.isEmpty())
        return chosen.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (envSet("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland")
        return {QStringLiteral("wayland"), QStringLiteral("xcb")};
    return {QStringLiteral("xcb")};
}

} // namespace

QString platformName(const QString& entry) {
    return entry.section(QLatin1Char(':'), 0, 0);
}

PlatformChoice choosePlatform(bool offscreenRequested) {
    const QStringList candidates = candidatePlatforms(offscreenRequested);
    if (!offscreenRequested && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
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

} // namespace KRSCommonDialog::forms
