// Drives modal dialogs as a user would: a step scheduled on the event loop waits for the dialog,
// finds its controls by objectName and clicks, types or closes, while the test sits in the
// dialog's modal call.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

namespace krstest {

// Runs `step` once a visible modal window named `name` is the active modal widget (other than
// `opener`, the window a nested dialog of the same name opens from). A window the step leaves
// open (a failed ASSERT returns early) is closed after a while, with a failure, so that the
// test fails instead of waiting for ever. The step's timer is returned: a caller whose call may
// fail before any dialog shows deletes it, so that the step does not act on a later dialog.
inline QPointer<QTimer> whenModal(const QString& name, std::function<void(QWidget&)> step,
                                  const QWidget* opener = nullptr) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, name, opener, step = std::move(step)] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w == opener || w->objectName() != name || !w->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        // A child of the window, so that a window that goes away takes its check with it (a
        // soak opens thousands of dialogs within the check's delay).
        auto* watchdog = new QTimer(w);
        watchdog->setSingleShot(true);
        QObject::connect(watchdog, &QTimer::timeout, w, [w, name] {
            if (!w->isVisible())
                return;
            ADD_FAILURE() << "the step left " << name.toStdString() << " open; closed it";
            w->close();
        });
        watchdog->start(10000);
        step(*w);
    });
    timer->start(0);
    return timer;
}

// The control `name` of `window` (the member `index` of a control array).
template <class T = QWidget> T* child(QWidget& window, const char* name, int index = -1) {
    for (T* c : window.findChildren<T*>(QString::fromLatin1(name))) {
        const QVariant value = c->property("Index");
        if (index < 0 || (value.isValid() && value.toInt() == index))
            return c;
    }
    ADD_FAILURE() << "no control " << name;
    return nullptr;
}

inline void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}

} // namespace krstest
