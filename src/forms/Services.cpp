/*
 * Provides the process-wide services behind the dialogs: message box, beep, context help, sent
 * keys, mouse pointer, colours and font. Beep and help each go through a replaceable handler and
 * fall back to a built-in action while that handler is empty. A help request climbs from the
 * widget to its window in search of an id and then goes to the handler or to the library's help
 * window. The handlers and the current pointer are plain shared state without locking, and the
 * code works on widgets, so it belongs on the GUI thread.
 */
#include "forms/Services.h"

#include "KRSCommonDialog/Automation.h"
#include "core/resources/MResources.h"
#include "forms/Application.h"
#include "forms/Controls.h"
#include "forms/Form.h"
#include "forms/Handlers.h"
#include "forms/HelpWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>

namespace KRSCommonDialog::forms {

namespace {

// A function-local static is built on first use, so a handler can be set even while other static
// objects are still being initialised.
BeepHandler& beepHandler() {
    static BeepHandler handler;
    return handler;
}

HelpHandler& helpHandler() {
    static HelpHandler handler;
    return handler;
}

int g_mousePointer = kDefaultPointer;

// The library's own page for the topic, in the dialog language of the string table, in the
// help window over the dialog that asked.
void defaultHelp(int32_t helpContextId, QWidget* origin) {
    // An origin that belongs to no form gives an empty form name. Any language offset other than
    // the English one selects the German pages.
    const Form* form = Form::fromWidget(origin);
    const HelpLanguage language = resources::languageOffset() == resources::kEnglishOffset
                                      ? HelpLanguage::English
                                      : HelpLanguage::German;
    showHelpTopic(helpContextId, form ? QString::fromStdString(form->name()) : QString(), language,
                  origin);
}

} // namespace

int MsgBox(std::u16string_view prompt, std::u16string_view title) {
    ensureApplication();
    // exec() runs a nested event loop in which either widget may be deleted; the QPointers then
    // become null and the restoring steps below are skipped.
    QPointer<QWidget> previous = QApplication::activeWindow();
    QPointer<QWidget> focus = QApplication::focusWidget();
    QMessageBox box(QMessageBox::NoIcon, toQString(title),
                    toQString(prompt).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                    QMessageBox::Ok, previous);
    box.setObjectName(QStringLiteral("MsgBox"));
    // Without this, Qt guesses the format, and a prompt that looks like markup would be rendered
    // as rich text.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.setFont(dialogFont());
    {
        detail::EventLoopBarrier barrier;
        box.exec();
    }
    // Give the dialog its activation and focus back without a Form_Activate (the last active
    // form did not change) and without moving the focus.
    if (previous && previous->isVisible() && QApplication::activeWindow() != previous) {
        previous->activateWindow();
        QApplication::setActiveWindow(previous);
    }
    if (focus && focus->isVisible() && QApplication::focusWidget() != focus)
        focus->setFocus(Qt::ActiveWindowFocusReason);
    return 1;
}

void Beep() {
    if (const BeepHandler& handler = beepHandler())
        handler();
    else
        QApplication::beep();
}

BeepHandler setBeepHandler(BeepHandler handler) {
    return std::exchange(beepHandler(), std::move(handler));
}

HelpHandler setHelpHandler(HelpHandler handler) {
    return std::exchange(helpHandler(), std::move(handler));
}

int32_t helpContextIdFor(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        // A widget that never got the property yields an invalid QVariant, which converts to 0, so
        // the search goes on to its parent. A text box without an id in a frame with id 120 gives
        // 120.
        if (const int id = w->property(kHelpContextProperty).toInt(); id != 0)
            return id;
        // The window's own id has been looked at by now. Stopping here keeps a dialog from taking
        // the id of the window that owns it.
        if (w->isWindow())
            break;
    }
    return 0;
}

// A null widget is allowed: the id is then 0, and the default help takes the active window as its
// origin.
void showContextHelp(QWidget* widget) {
    const int32_t id = helpContextIdFor(widget);
    const std::u16string file(kHelpFile);
    if (const HelpHandler& handler = helpHandler())
        handler(file, id);
    else
        defaultHelp(id, widget ? widget : QApplication::activeWindow());
}

void SendKeys(std::u16string_view keys) {
    ensureApplication();
    if (keys != u"{F1}")
        throw AutomationError(hr::E_INVALIDARG,
                              "SendKeys: unsupported keys \"" + toUtf8(keys) + "\"");
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    if (!target)
        return; // no window of ours has the keyboard: the keys go nowhere, as on Windows
    // The event queue takes ownership of both events and delivers them in this order, after the
    // current handler has returned to the event loop.
    QCoreApplication::postEvent(target,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier));
    QCoreApplication::postEvent(target,
                                new QKeyEvent(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier));
}

void setScreenMousePointer(int pointer) {
    if (pointer != kDefaultPointer && pointer != kHourglass)
        throw AutomationError(hr::E_INVALIDARG,
                              "Invalid property value: MousePointer " + std::to_string(pointer));
    ensureApplication();
    // Qt stacks override cursors. Skipping an unchanged value pairs each push with one pop; two
    // pushes for two hourglass calls would leave the wait cursor after a single restore.
    if (pointer == g_mousePointer)
        return;
    if (pointer == kHourglass)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
    g_mousePointer = pointer;
}

int ScreenMousePointer() {
    return g_mousePointer;
}

QColor colorFromOle(uint32_t oleColor) {
    // The high bit marks a system colour. One that is not listed leaves the switch and reaches the
    // throw at the end, as does a plain value above 0x00FFFFFF.
    if (oleColor & 0x80000000u) {
        const QPalette palette = QApplication::palette();
        switch (oleColor) {
        case kWindowBackground:
            return palette.color(QPalette::Active, QPalette::Base);
        case kWindowText:
            return palette.color(QPalette::Active, QPalette::Text);
        case kButtonFace:
            return palette.color(QPalette::Active, QPalette::Button);
        case 0x80000012:
            return palette.color(QPalette::Active, QPalette::ButtonText);
        case 0x8000000D:
            return palette.color(QPalette::Active, QPalette::Highlight);
        case 0x8000000E:
            return palette.color(QPalette::Active, QPalette::HighlightedText);
        default:
            break;
        }
    } else if (oleColor <= 0x00FFFFFFu) {
        // Red is in the lowest byte: 0x000080FF gives red 255, green 128 and blue 0.
        return QColor(static_cast<int>(oleColor & 0xFF), static_cast<int>((oleColor >> 8) & 0xFF),
                      static_cast<int>((oleColor >> 16) & 0xFF));
    }
    throw AutomationError(hr::E_INVALIDARG,
                          "Invalid property value: colour " +
                              AutomationError::hex(static_cast<HRESULT>(oleColor)));
}

QFont dialogFont() {
    QFont font;
    // Narrow faces first: the forms' widths were designed for a narrow 8-point face.
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("sans-serif")});
    font.setPointSizeF(8.0);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace KRSCommonDialog::forms
