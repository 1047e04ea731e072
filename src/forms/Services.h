// Services of the dialog toolkit layer: message box, beep, context help, keys sent to the
// active dialog, the screen's mouse pointer, OLE colours and the dialog font.
//
//     forms::MsgBox(GetResString(660));        // OK only, no icon, title "KRSCommonDialog"
//     forms::Beep();
//     forms::SendKeys(u"{F1}");                 // context help of the focused control
//     forms::setScreenMousePointer(forms::kHourglass);
//
// A host routes help into its own help system with setHelpHandler; tests count beeps with
// setBeepHandler.
#pragma once

#include <QColor>
#include <QFont>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace KRSCommonDialog::forms {

// The library's help file.
inline constexpr std::u16string_view kHelpFile = u"Indextextsystem.chm";
// The title of message boxes that have none of their own.
inline constexpr std::u16string_view kDefaultTitle = u"KRSCommonDialog";

// A modal message box with only an OK button and no icon, over the active form. The caller's
// dialog keeps its state: focus and selection are as before, and no Form_Activate runs.
// Returns 1 (OK).
int MsgBox(std::u16string_view prompt, std::u16string_view title = kDefaultTitle);

// The platform's default beep, through the beep handler.
void Beep();
using BeepHandler = std::function<void()>;
// Replaces the beep handler and returns the previous one; an empty handler restores the
// default (QApplication::beep).
BeepHandler setBeepHandler(BeepHandler handler);

// Context help: called with the help file and the help context id (0: the file's contents).
using HelpHandler = std::function<void(const std::u16string& helpFile, int32_t helpContextId)>;
// Replaces the help handler and returns the previous one; an empty handler restores the
// default, which shows the library's own page of the topic (HelpWindow.h; 0: the contents) in
// the dialog language of the string table, in a help window over the dialog.
HelpHandler setHelpHandler(HelpHandler handler);
// F1: the help context id of `widget`, or of its nearest container (up to the form) whose id
// is not 0, handed to the help handler. F1 pressed in a form and SendKeys("{F1}") come here.
void showContextHelp(QWidget* widget);
// The id showContextHelp would use for `widget`.
int32_t helpContextIdFor(const QWidget* widget);

// Sends keys to the focused control of the active window, queued like typed keys (they are
// handled after the running handler returns). Supports "{F1}"; anything else fails with
// hr::E_INVALIDARG.
void SendKeys(std::u16string_view keys);

// The screen's mouse pointer: 0 default, 11 hourglass (others fail with hr::E_INVALIDARG).
inline constexpr int kDefaultPointer = 0;
inline constexpr int kHourglass = 11;
void setScreenMousePointer(int pointer);
int ScreenMousePointer();

// System colours of the dialogs.
inline constexpr uint32_t kWindowBackground = 0x80000005;
inline constexpr uint32_t kWindowText = 0x80000008;
inline constexpr uint32_t kButtonFace = 0x8000000F;
// An OLE colour: 0x00BBGGRR, or a system colour (0x80000005 window background, 0x80000008
// window text, 0x8000000F button face, ...) taken from the application palette. Other values
// fail with hr::E_INVALIDARG.
QColor colorFromOle(uint32_t oleColor);

// The dialogs' font: 8-point sans-serif, narrow enough for captions at their designed widths.
QFont dialogFont();

} // namespace KRSCommonDialog::forms
