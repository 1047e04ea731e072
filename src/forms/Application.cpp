#include "forms/Application.h"

#include "forms/DisplayLoss.h"
#include "forms/DisplayPlatform.h"

#include "KRSCommonDialog/Automation.h"

#include <QApplication>
#include <QLibrary>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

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
QtMessageHandler g_previousMessageHandler = nullptr;

// Warnings of Qt that say nothing about the dialogs, kept off the standard error of scripts: the
// offscreen platform cannot raise windows, and a session without a runtime folder gets one. Qt
// logs both in its default category, which holds nothing else to filter by; a message of any
// other category (the library's own among them) always passes.
void dropQtNoise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && context.category && std::strcmp(context.category, "default") == 0 &&
        (message == QLatin1String("This plugin does not support raise()") ||
         message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))))
        return;
    if (g_previousMessageHandler)
        g_previousMessageHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

std::string g_noDisplayHint = "set QT_QPA_PLATFORM=offscreen to render without one";

// While the application is created, Qt's platform layer may still fail to open a display that
// answered choosePlatform() a moment before (it went away, or refused Qt's own connection): it
// logs why and ends the process with qFatal, that is abort(). Its messages are held meanwhile,
// so that a tool that asked for an exit code (exitOnLostDisplay) gets it with one line that
// says why, and passed on in order once the application runs.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
std::mutex g_heldMutex;
std::vector<HeldMessage> g_held;
QString g_startingPlatform;

void passOn(QtMsgType type, const QByteArray& category, const QString& message) {
    const QMessageLogContext context(nullptr, 0, nullptr, category.constData());
    dropQtNoise(type, context, message);
}

void passOnHeld() {
    std::vector<HeldMessage> held;
    {
        const std::lock_guard lock(g_heldMutex);
        held.swap(g_held);
    }
    for (const HeldMessage& message : held)
        passOn(message.type, message.category, message.text);
}

void holdStartMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Qt ends the process right after saying so: said at once, for exitOnLostDisplay to see.
    if (type == QtWarningMsg && saysDisplayLost(message.toStdString())) {
        passOnHeld();
        passOn(type, QByteArray(context.category), message);
        return;
    }
    if (type != QtFatalMsg) {
        const std::lock_guard lock(g_heldMutex);
        g_held.push_back({type, QByteArray(context.category), message});
        return;
    }
    // What the platform plugin said (Qt's own closing words only repeat that it failed).
    std::string reasons;
    {
        const std::lock_guard lock(g_heldMutex);
        for (const HeldMessage& held : g_held)
            if (held.category.startsWith("qt.qpa") && held.category != "qt.qpa.plugin")
                reasons += (reasons.empty() ? "" : "; ") + held.text.simplified().toStdString();
    }
    // Else Qt's first sentence, without its advice to reinstall the program.
    if (reasons.empty())
        reasons = message.section(QLatin1Char('\n'), 0, 0)
                      .section(QLatin1String(". "), 0, 0)
                      .simplified()
                      .toStdString();
    exitForDisplay("KRSCommonDialog: no display available (the Qt platform plugin \"" +
                   g_startingPlatform.toStdString() + "\" could not open it: " + reasons + "); " +
                   g_noDisplayHint);
    // Nobody asked for an exit code: Qt's own behaviour, with everything it said.
    passOnHeld();
    passOn(type, QByteArray(context.category), message);
}

// While Qt's X11 platform opens the display, a display that closes the connection meets the X
// library's own handler, which ends the process with exit code 1 (a script would read Cancel):
// Qt installs a handler that says so only once the display is open. Until then this one tells
// exitOnLostDisplay, or leaves it to the X library's.
using XIOErrorHandler = int (*)(void* display);
using SetXIOErrorHandler = XIOErrorHandler (*)(XIOErrorHandler handler);
XIOErrorHandler g_xlibIOErrorHandler = nullptr;

int xConnectionClosedDuringStart(void* display) {
    exitForDisplay("KRSCommonDialog: no display available (the X display \"" +
                   qEnvironmentVariable("DISPLAY").toStdString() +
                   "\" closed the connection while the Qt platform plugin \"xcb\" opened it); " +
                   g_noDisplayHint);
    return g_xlibIOErrorHandler ? g_xlibIOErrorHandler(display) : 0;
}

class XlibStartHandler {
public:
    explicit XlibStartHandler(const QString& platform) {
        if (platform != QLatin1String("xcb"))
            return;
        // Loaded once, never unloaded: Qt's plugin links the same library.
        QLibrary x11(QStringLiteral("X11"), 6);
        m_set = reinterpret_cast<SetXIOErrorHandler>(x11.resolve("XSetIOErrorHandler"));
        if (m_set)
            g_xlibIOErrorHandler = m_set(xConnectionClosedDuringStart);
    }
    ~XlibStartHandler() {
        if (!m_set)
            return;
        // Qt's own, once it has installed one, stays.
        const XIOErrorHandler current = m_set(g_xlibIOErrorHandler);
        if (current != xConnectionClosedDuringStart)
            m_set(current);
    }
    XlibStartHandler(const XlibStartHandler&) = delete;
    XlibStartHandler& operator=(const XlibStartHandler&) = delete;

private:
    SetXIOErrorHandler m_set = nullptr;
};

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
    const PlatformChoice platform = choosePlatform(g_offscreenRequested);
    if (platform.entry.isEmpty())
        throw AutomationError(hr::E_FAIL, platform.problem + "; " + g_noDisplayHint);
    g_platformArgument = platform.entry.toLocal8Bit();
    g_argv[2] = g_platformArgument.data();
    // Only for an application of our own: a host's message handling stays the host's.
    g_previousMessageHandler = qInstallMessageHandler(dropQtNoise);
    g_startingPlatform = platformName(platform.entry);
    qInstallMessageHandler(holdStartMessages);
    QApplication* app = nullptr;
    {
        const XlibStartHandler xlib(g_startingPlatform);
        // Deliberately never destroyed: the host may keep using Qt after our last dialog.
        app = new QApplication(g_argc, g_argv);
    }
    qInstallMessageHandler(dropQtNoise);
    passOnHeld();
    return *app;
}

void setNoDisplayHint(std::string hint) {
    g_noDisplayHint = std::move(hint);
}

std::string startingPlatform() {
    if (QCoreApplication::instance())
        return QGuiApplication::platformName().toStdString();
    const PlatformChoice platform = choosePlatform(g_offscreenRequested);
    if (platform.entry.isEmpty())
        throw AutomationError(hr::E_FAIL, platform.problem + "; " + g_noDisplayHint);
    return platformName(platform.entry).toStdString();
}

std::string invisiblePlatform() {
    QString name;
    if (QCoreApplication::instance())
        name = QGuiApplication::platformName();
    else
        name = platformName(choosePlatform(g_offscreenRequested).entry);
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

} // namespace KRSCommonDialog::forms
