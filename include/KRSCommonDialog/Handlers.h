// The host's hooks into the dialogs: context help and the beep.
//
//     KRSCommonDialog::setHelpHandler([](const std::u16string& helpFile, int32_t id) {
//         myHelpSystem.show(helpFile, id); // F1 in a dialog, and each dialog's Help button
//     });
//
// Both are per process and are set on the thread that shows the dialogs, before it shows them.
#pragma once

#include <KRSCommonDialog/Export.h>

#include <cstdint>
#include <functional>
#include <string>

namespace KRSCommonDialog {

// Context help: called with the help file name ("Indextextsystem.chm") and the help context id
// of the focused control (0: the file's contents).
using HelpHandler = std::function<void(const std::u16string& helpFile, int32_t helpContextId)>;

// Replaces the help handler and returns the previous one. An empty handler restores the
// default, which shows the library's own HTML help in the dialog language (or says in a message
// box that the help topic is not installed).
KRSCOMMONDIALOG_EXPORT HelpHandler setHelpHandler(HelpHandler handler);

using BeepHandler = std::function<void()>;

// Replaces the handler of the dialogs' beep (a key a control refuses, ...) and returns the
// previous one. An empty handler restores the default, the platform's beep.
KRSCOMMONDIALOG_EXPORT BeepHandler setBeepHandler(BeepHandler handler);

} // namespace KRSCommonDialog
