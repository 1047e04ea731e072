// Which of Qt's display platforms can start here: the plugins installed and the displays that
// answer, probed before Qt is asked, so that Qt is never left to abort the process.
#pragma once

#include <QString>

#include <string>

namespace KRSCommonDialog::forms {

struct PlatformChoice {
    QString entry;       // what Qt is told to start, "" when none will work
    std::string problem; // why none will work
};

// Picks the first platform that will start, so that Qt is never left to abort the process
// because a display or a plugin is missing: the entries of QT_QPA_PLATFORM, else Wayland in a
// Wayland session and then X11; with `offscreenRequested` only Qt's offscreen platform.
PlatformChoice choosePlatform(bool offscreenRequested);

// The platform's name in an entry of QT_QPA_PLATFORM ("wayland:option" is "wayland").
QString platformName(const QString& entry);

} // namespace KRSCommonDialog::forms
