#include "platform/forms/Application.h"

#include "KRSCommonDialog/Automation.h"

#include <QApplication>
#include <QImage>
#include <QLibrary>
#include <QPixmap>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace KRSCommonDialog::forms {

namespace {
// Qt keeps references to argc and argv for the application's lifetime.
int g_argc = 1;
char g_programName[] = "KRSCommonDialog";
char* g_argv[] = {g_programName, nullptr};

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

// The platform Qt will start is X11: chosen by name, or the default outside a Wayland session.
bool startsOnX11() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    return platform.startsWith("xcb") || (platform.isEmpty() && !envSet("WAYLAND_DISPLAY"));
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
    if (g_offscreenRequested)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!envSet("QT_QPA_PLATFORM") && !envSet("DISPLAY") && !envSet("WAYLAND_DISPLAY"))
        throw AutomationError(hr::E_FAIL,
                              "KRSCommonDialog: no display available (DISPLAY and "
                              "WAYLAND_DISPLAY are not set); set QT_QPA_PLATFORM=offscreen to "
                              "render without one");
    if (startsOnX11() && x11DisplayUnreachable())
        throw AutomationError(hr::E_FAIL,
                              "KRSCommonDialog: no display available (cannot connect to the X "
                              "display \"" +
                                  std::string(envSet("DISPLAY") ? std::getenv("DISPLAY") : "") +
                                  "\"); set QT_QPA_PLATFORM=offscreen to render without one");
    // Only for an application of our own: a host's message handling stays the host's.
    g_previousMessageHandler = qInstallMessageHandler(dropQtNoise);
    // Deliberately never destroyed: the host may keep using Qt after our last dialog.
    auto* app = new QApplication(g_argc, g_argv);
    return *app;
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

void grabToPng(QWidget& window, const std::string& pngPath) {
    const QImage image = window.grab().toImage();
    if (image.isNull() || !image.save(QString::fromStdString(pngPath), "PNG"))
        throw AutomationError(hr::CTL_E_PATHFILEACCESSERROR,
                              "KRSCommonDialog: cannot write the picture " + pngPath);
}

ScreenshotOnShow::ScreenshotOnShow(std::string pngPath) : m_state(std::make_shared<State>()) {
    m_state->path = std::move(pngPath);
    g_screenshot = m_state;
}

ScreenshotOnShow::~ScreenshotOnShow() {
    if (g_screenshot == m_state)
        g_screenshot.reset();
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
            grabToPng(*target, request->path);
        } catch (const AutomationError& e) {
            request->error = e.description();
        }
        request->done = true;
        target->close();
    });
}

} // namespace KRSCommonDialog::forms
