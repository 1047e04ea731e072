// Drives modal dialogs as a user would: a step scheduled on the event loop waits for the dialog,
// finds its controls by objectName and clicks, types or closes, while the test sits in the
// dialog's modal call.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

namespace krstest {

// The number of failures the running test has reported so far.
inline int failuresSoFar() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test)
        return 0;
    int failures = 0;
    for (int i = 0; i < test->result()->total_part_count(); ++i)
        failures += test->result()->GetTestPartResult(i).failed();
    return failures;
}

// Processes events until `condition` holds: a wait on the events that change it, with no
// deadline (a test that waits for ever is ended by ctest's timeout).
template <class Condition> void waitUntil(Condition condition) {
    while (!condition())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Runs `step` once a visible modal window named `name` is the active modal widget (other than
// `opener`, the window a nested dialog of the same name opens from); the window is looked for on
// each pass of the event loop, so that it is found in the pass that shows it. A step that fails
// and leaves its window open (a failed ASSERT returns early) has the window closed at once, so
// that the test fails instead of waiting for ever. The step's timer is returned: a caller whose
// call may fail before any dialog shows deletes it, so that the step does not act on a later
// dialog.
inline QPointer<QTimer> whenModal(const QString& name, std::function<void(QWidget&)> step,
                                  const QWidget* opener = nullptr) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, name, opener, step = std::move(step)] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w == opener || w->objectName() != name || !w->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        const QPointer<QWidget> window = w;
        const int failuresBefore = failuresSoFar();
        step(*w);
        if (failuresSoFar() > failuresBefore && window && window->isVisible()) {
            ADD_FAILURE() << "the step failed and left " << name.toStdString()
                          << " open; closed it";
            window->close();
        }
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
