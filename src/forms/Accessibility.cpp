#include "forms/Accessibility.h"

#include "core/resources/MResources.h"
#include "forms/TextBox.h"
#include "forms/UpDown.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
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

// A text box with an up-down beside it is one control to its user: a spin button with a number
// as its value, whose text is edited as the box's. The up-down's arrows stay out of the tree (its
// arrow keys step it). Qt's own text box interface is private to Qt, so the text is served here.
class SpinBoxAccessible : public QAccessibleWidget,
                          public QAccessibleValueInterface,
                          public QAccessibleTextInterface {
public:
    explicit SpinBoxAccessible(TextBox* box) : QAccessibleWidget(box, QAccessible::SpinBox) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // An empty box has no value: a number would be a lie, and the platform's value is one.
        if (type == QAccessible::ValueInterface)
            return currentValue().isValid() ? static_cast<QAccessibleValueInterface*>(this)
                                            : nullptr;
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !box()->isReadOnly();
        state.multiLine = false;
        return state;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return box()->toPlainText();
        return QAccessibleWidget::text(t);
    }

    // Value
    QVariant currentValue() const override {
        bool ok = false;
        const int value = box()->toPlainText().trimmed().toInt(&ok);
        return ok ? QVariant(value) : QVariant();
    }
    void setCurrentValue(const QVariant& value) override {
        if (UpDown* arrows = upDown())
            arrows->setPosition(value.toInt());
    }
    QVariant maximumValue() const override {
        const UpDown* arrows = upDown();
        return arrows ? QVariant(arrows->Upper()) : QVariant();
    }
    QVariant minimumValue() const override {
        const UpDown* arrows = upDown();
        return arrows ? QVariant(arrows->Lower()) : QVariant();
    }
    QVariant minimumStepSize() const override { return 1; }

    // Text: what the box shows, or the word for nothing in an empty box, which screen readers
    // say with the control's name and role (they read no placeholder of Qt's). Carets and
    // selections stay within the real text.
    void selection(int index, int* start, int* end) const override {
        const QTextCursor cursor = box()->textCursor();
        *start = *end = 0;
        if (index == 0 && cursor.hasSelection()) {
            *start = cursor.selectionStart();
            *end = cursor.selectionEnd();
        }
    }
    int selectionCount() const override { return box()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { setCursorPosition(cursorPosition()); }
    void setSelection(int, int start, int end) override {
        QTextCursor cursor = box()->textCursor();
        cursor.setPosition(clamped(start));
        cursor.setPosition(clamped(end), QTextCursor::KeepAnchor);
        box()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return box()->textCursor().position(); }
    void setCursorPosition(int position) override {
        QTextCursor cursor = box()->textCursor();
        cursor.setPosition(clamped(position));
        box()->setTextCursor(cursor);
    }
    QString text(int start, int end) const override { return said().mid(start, end - start); }
    int characterCount() const override { return said().size(); }
    QRect characterRect(int offset) const override {
        QTextCursor cursor(box()->document());
        cursor.setPosition(clamped(offset));
        const QRect at = box()->cursorRect(cursor);
        const int width =
            box()->fontMetrics().horizontalAdvance(box()->toPlainText().mid(offset, 1));
        return {box()->viewport()->mapToGlobal(at.topLeft()), QSize(width, at.height())};
    }
    int offsetAtPoint(const QPoint& point) const override {
        return box()->cursorForPosition(box()->viewport()->mapFromGlobal(point)).position();
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

private:
    TextBox* box() const { return static_cast<TextBox*>(object()); }
    UpDown* upDown() const { return upDownOf(box()); }
    QString said() const {
        const QString shown = box()->toPlainText();
        return shown.isEmpty() ? emptyValueText() : shown;
    }
    int clamped(int position) const {
        return std::clamp(position, 0, static_cast<int>(box()->toPlainText().size()));
    }
};

// The up-down itself: its buddy is the spin button screen readers present, the arrows are its
// mouse handles and stay out of the tree.
class UpDownAccessible : public QAccessibleWidget {
public:
    explicit UpDownAccessible(QWidget* upDown) : QAccessibleWidget(upDown) {}
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
};

constexpr const char* kAnnouncerName = "krsAnnouncement";

// The announcer of a window: a notification that is shown again for each message. Qt 6.4's
// bridge sends the object instead of the new text with a name or description change, which
// screen readers cannot speak; a notification that appears they speak with its name.
class AnnouncerAccessible : public QAccessibleWidget {
public:
    explicit AnnouncerAccessible(QWidget* label)
        : QAccessibleWidget(label, QAccessible::Notification) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return static_cast<QLabel*>(object())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* layerControls(const QString& className, QObject* object) {
    if (className == QLatin1String("QLabel") &&
        object->objectName() == QLatin1String(kAnnouncerName))
        return new AnnouncerAccessible(static_cast<QWidget*>(object));
    if (className == QLatin1String("KRSCommonDialog::forms::TextBox") && upDownOf(object))
        return new SpinBoxAccessible(static_cast<TextBox*>(object));
    if (className == QLatin1String("KRSCommonDialog::forms::UpDown"))
        return new UpDownAccessible(static_cast<UpDown*>(object));
    return nullptr;
}

} // namespace

UpDown* upDownOf(const QObject* box) {
    return qobject_cast<UpDown*>(box->property(kUpDownProperty).value<QObject*>());
}

void setUpAccessibility() {
    static bool done = false;
    if (done)
        return;
    done = true;
    static ActivationObserver observer;
    QAccessible::installActivationObserver(&observer);
    QAccessible::installFactory(layerControls);
    // Starts the bridge's connection now rather than at the first event.
    (void)QAccessible::isActive();
}

QString emptyValueText() {
    return resources::languageOffset() == resources::kEnglishOffset ? QStringLiteral("empty")
                                                                    : QStringLiteral("leer");
}

void announce(QWidget* near, const QString& message) {
    if (!near || !QAccessible::isActive() || message.isEmpty())
        return;
    // Beside the control it speaks for, in its group: heard as part of where the user is.
    QWidget* container = near->isWindow() ? near : near->parentWidget();
    auto* announcer =
        container->findChild<QLabel*>(QLatin1String(kAnnouncerName), Qt::FindDirectChildrenOnly);
    if (!announcer) {
        announcer = new QLabel(container);
        announcer->setObjectName(QLatin1String(kAnnouncerName));
        // One pixel in the corner, drawn in nothing: seen only by assistive technology.
        announcer->setGeometry(0, 0, 1, 1);
        announcer->setAttribute(Qt::WA_TransparentForMouseEvents);
        announcer->setStyleSheet(QStringLiteral("color: transparent; background: transparent"));
    }
    announcer->hide();
    announcer->setText(message);
    announcer->show();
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
