#include "forms/Accessibility.h"

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace KRSCommonDialog::forms {

namespace {

// The bridge to the platform's accessibility bus connects a while after the application
// starts; what happens before it is connected (a dialog shown and activated at once, as a
// script's krsdlg does) is never told. When the bridge comes up, the active window is
// announced again, after the bridge has registered the application (it does so right after
// telling its observers).
class ActivationObserver : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override {
        if (!active)
            return;
        QTimer::singleShot(0, qApp, [] {
            if (QWidget* window = QApplication::activeWindow())
                announceActivation(window);
        });
    }
};

} // namespace

void setUpAccessibility() {
    static bool done = false;
    if (done)
        return;
    done = true;
    static ActivationObserver observer;
    QAccessible::installActivationObserver(&observer);
    // Starts the bridge's connection now rather than at the first event.
    (void)QAccessible::isActive();
}

void announceActivation(QWidget* window) {
    if (!window || !QAccessible::isActive() || !window->isVisible())
        return;
    QAccessible::State active;
    active.active = true;
    QAccessibleStateChangeEvent activation(window, active);
    QAccessible::updateAccessibility(&activation);
    if (QWidget* focus = window->focusWidget(); focus && focus->hasFocus()) {
        QAccessibleEvent focused(focus, QAccessible::Focus);
        QAccessible::updateAccessibility(&focused);
    }
}

} // namespace KRSCommonDialog::forms
