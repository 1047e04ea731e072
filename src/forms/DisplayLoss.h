// A display that goes away while a dialog is open. Qt's platform layer then ends the process at
// once with exit code 1 (the X server died, the Wayland compositor quit), which a script cannot
// tell from Cancel. A program of its own, such as krsdlg, asks for a report and an exit code of
// its choosing instead:
//
//     forms::exitOnLostDisplay(2, [](std::string_view what) { report(std::cerr, what); });
//
// A host that embeds the library and does not ask keeps Qt's behaviour.
#pragma once

#include <functional>
#include <string_view>

namespace KRSCommonDialog::forms {

// From now on, when the connection to the display breaks, `report` is called with one line
// saying so and the process ends with `exitCode` (std::_Exit: the window system is gone, nothing
// else can be shown or cleaned up). The same holds when Qt's platform layer can't open the
// display while the application starts (Qt would abort: see ensureApplication). Other messages
// of Qt go where they went before.
void exitOnLostDisplay(int exitCode, std::function<void(std::string_view message)> report);

// After exitOnLostDisplay: calls its report with `message` and ends the process with its exit
// code. Returns only when it was not called.
void exitForDisplay(std::string_view message);

// Whether `message`, as Qt logs it, says that the connection to the display broke.
bool saysDisplayLost(std::string_view message);

} // namespace KRSCommonDialog::forms
