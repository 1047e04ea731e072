/*
 * Ends the process with a chosen exit code and a report when the display connection is lost.
 * exitOnLostDisplay stores both and hooks Qt's message handler, which recognises the loss by the
 * warning's opening words and exits before Qt does. Until a report is set, exitForDisplay simply
 * returns.
 */
#include "forms/DisplayLoss.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace KRSCommonDialog::forms {

namespace {

int g_exitCode = 0;
std::function<void(std::string_view)> g_report;
QtMessageHandler g_previous = nullptr;

// Qt logs one of these warnings and calls exit(1) right after it.
void watchForLostDisplay(QtMsgType type, const QMessageLogContext& context,
                         const QString& message) {
    if (type == QtWarningMsg && g_report) {
        const std::string text = message.toStdString();
        if (saysDisplayLost(text))
            exitForDisplay("the display was lost while the dialog was open (" + text + ")");
    }
    if (g_previous)
        g_previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

void exitForDisplay(std::string_view message) {
    if (!g_report)
        return;
    g_report(message);
    std::fflush(stderr);
    // Skips static destructors and exit handlers, hence the explicit flush of stderr before it.
    std::_Exit(g_exitCode);
}

bool saysDisplayLost(std::string_view message) {
    for (std::string_view start : {"The X11 connection broke", "The Wayland connection broke",
                                   "The Wayland connection experienced a fatal error"})
        if (message.substr(0, start.size()) == start)
            return true;
    return false;
}

void exitOnLostDisplay(int exitCode, std::function<void(std::string_view message)> report) {
    g_exitCode = exitCode;
    // Read before g_report is replaced. With a report already set, a later call only swaps code
    // and report; hooking again could make the handler its own g_previous and recurse endlessly.
    const bool installed = static_cast<bool>(g_report);
    g_report = std::move(report);
    if (!installed)
        g_previous = qInstallMessageHandler(watchForLostDisplay);
}

} // namespace KRSCommonDialog::forms
