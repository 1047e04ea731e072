/*
 * Steps a whole number held in a text box, by arrow buttons or by arrow keys caught in an event
 * filter on that box. Both routes run step() inside runHandler; it takes the box's number as its
 * start and hands the new one to setPosition(), which writes it back. The box can be destroyed
 * before the control, so methods fetch it through buddy() and test the result.
 */
#include "forms/UpDown.h"

#include "forms/Accessibility.h"

#include "KRSCommonDialog/Automation.h"
#include "core/resources/MResources.h"
#include "forms/ControlsDetail.h"
#include "forms/Handlers.h"
#include "forms/Services.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QToolButton>

namespace KRSCommonDialog::forms {

using detail::CodeCall;
using detail::invalidValue;
using detail::runHandler;
using detail::setColorInAllGroups;
using detail::withNewlines;

UpDown::UpDown(QWidget* parent, TextBox* buddy, int upper, int lower, int position)
    : QWidget(parent), m_buddy(buddy), m_buddyAlive(buddy), m_up(new QToolButton(this)),
      m_down(new QToolButton(this)), m_lower(std::min(lower, upper)),
      m_upper(std::max(lower, upper)), m_position(std::clamp(position, m_lower, m_upper)) {
    // Clicking an arrow leaves the focus in the box, which step() relies on when it decides
    // whether to announce the number.
    setFocusPolicy(Qt::NoFocus);
    for (QToolButton* button : {m_up, m_down}) {
        button->setFocusPolicy(Qt::NoFocus);
        // Holding an arrow down repeats clicked, and so keeps stepping.
        button->setAutoRepeat(true);
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    m_up->setObjectName(QStringLiteral("up"));
    m_down->setObjectName(QStringLiteral("down"));
    connect(m_up, &QToolButton::clicked, this, [this] { runHandler(this, [this] { step(1); }); });
    connect(m_down, &QToolButton::clicked, this,
            [this] { runHandler(this, [this] { step(-1); }); });
    if (buddy) {
        buddy->installEventFilter(this);
        // Set before the accessible interface is dropped below, so that the link is already there
        // when a new one is made.
        buddy->setProperty(kUpDownProperty, QVariant::fromValue<QObject*>(this));
        // A screen reader hears the new value of the spin button the box is to it.
        connect(buddy, &QPlainTextEdit::textChanged, this, [this] {
            // Written with this-> because the constructor's parameter hides the member function of
            // the same name.
            if (TextBox* box = this->buddy(); box && QAccessible::isActive()) {
                bool ok = false;
                const int value = box->toPlainText().trimmed().toInt(&ok);
                // Text that is no whole number is reported as an invalid QVariant, not as 0.
                QAccessibleValueChangeEvent changed(box, ok ? QVariant(value) : QVariant());
                QAccessible::updateAccessibility(&changed);
            }
        });
        if (QAccessible::isActive()) {
            // An interface made for the box before it had arrows is made again, as a spin button.
            if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(buddy))
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        }
    }
}

void UpDown::setRange(int upper, int lower) {
    // std::clamp is undefined when its low limit exceeds the high one, so the two are ordered
    // first.
    m_lower = std::min(lower, upper);
    m_upper = std::max(lower, upper);
    m_position = std::clamp(m_position, m_lower, m_upper);
}

void UpDown::setPosition(int position) {
    position = std::clamp(position, m_lower, m_upper);
    if (position == m_position)
        return;
    // Stored before the write, because setText raises Change and a handler may ask for Position().
    m_position = position;
    if (TextBox* box = buddy())
        box->setText(fromQString(QString::number(m_position)));
}

void UpDown::step(int direction) {
    // The buddy's number is the position to step from, as the user may have typed one.
    int current = m_position;
    if (TextBox* box = buddy()) {
        bool ok = false;
        // An empty box, letters or a number too large for int leave ok false, and the step then
        // starts from the kept position.
        const int typed = toQString(box->Text()).trimmed().toInt(&ok);
        if (ok)
            current = std::clamp(typed, m_lower, m_upper);
    }
    const int next = std::clamp(current + (direction > 0 ? 1 : -1), m_lower, m_upper);
    // setPosition skips the write when its argument equals m_position. With 5 kept and 4 typed, a
    // step up gives 5; without this line the box would go on showing 4.
    m_position = current;
    setPosition(next);
    // A screen reader hears the number a step leaves in the box, or that the box is empty (its
    // form may write 0 as nothing). Typed digits it echoes itself.
    if (TextBox* box = buddy(); box && box->hasFocus()) {
        const QString shown = box->toPlainText();
        announce(box, !shown.isEmpty() ? shown : emptyValueText());
    }
}

bool UpDown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_buddyAlive.data() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) &&
            key->modifiers() == Qt::NoModifier) {
            const int direction = key->key() == Qt::Key_Up ? 1 : -1;
            runHandler(this, [this, direction] { step(direction); });
            // Consumes the key, so the box does not also move its caret.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UpDown::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    // The lower button takes the odd pixel: a height of 25 splits into 12 and 13.
    m_down->setGeometry(0, half, width(), height() - half);
}

UpDown* CreateUpDownControl(const char* name, QWidget* parent, int x, int y, int cx, int cy,
                            TextBox* buddy, int upper, int lower, int position) {
    auto* control = new UpDown(parent, buddy, upper, lower, position);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(x, y, cx, cy);
    // Qt leaves a child hidden when it is added to a parent that is already visible, so it is
    // shown explicitly.
    control->show();
    control->raise();
    return control;
}

} // namespace KRSCommonDialog::forms
