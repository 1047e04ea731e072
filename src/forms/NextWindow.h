// What a tool asks of the next form window shown, beside what the form itself sets: krsdlg's
// --title and --attach. The settings apply once, to the first form shown after they were set,
// just before it is mapped; later forms (a message box, a nested dialog) keep their own.
//
//     forms::NextWindow next;
//     next.title = u"Pick the pump";
//     next.transientFor = forms::foreignWindow(0x3a00007); // throws for an unknown id
//     forms::setNextWindow(std::move(next));
//     form.ShowDialog(...);
//
// Tools reach it through <KRSCommonDialog/Tooling.h> (setTitleOfNextDialog, attachNextDialogTo).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QWidget;
class QWindow;

namespace KRSCommonDialog::forms {

struct NextWindow {
    // The window title in place of the form's caption.
    std::optional<std::u16string> title;
    // A window of another program: the form is transient for it and opens centred over it.
    std::shared_ptr<QWindow> transientFor;
    // Closes the form as with its close box once it has been shown this long, and sets *expired.
    std::optional<std::chrono::milliseconds> closeAfter;
    std::shared_ptr<bool> expired;
};

// An X11 window of another program, by its id, for NextWindow::transientFor. Starts the
// application (ensureApplication()). Throws AutomationError: hr::E_INVALIDARG naming the id when
// the display has no such window, hr::E_FAIL when the application runs on a platform other than
// X11 (which has no window ids to attach to).
std::shared_ptr<QWindow> foreignWindow(uint32_t windowId);

// Replaces the settings for the next form shown.
void setNextWindow(NextWindow settings);
// The settings for the next form shown, as set so far (empty when none are).
NextWindow nextWindow();

// Called by Form when a form window is about to be shown for the first time: applies the
// settings, if any, to `window` and forgets them.
void applyNextWindow(QWidget& window);

} // namespace KRSCommonDialog::forms
