// The up-down control of the dialog toolkit layer.
#pragma once

#include "forms/TextBox.h"

#include <QPointer>
#include <QWidget>

class QToolButton;

namespace KRSCommonDialog::forms {

// The up-down control of CreateUpDownControl: two arrow buttons beside a buddy text box. It
// writes its position into the buddy as plain digits whenever the position changes, and the
// Up and Down arrow keys in the buddy step it. It stays usable while the buddy is disabled.
class UpDown : public QWidget {
    Q_OBJECT
public:
    // The range is given upper limit first, as to CreateUpDownControl; either order of the two
    // limits gives the same range. The starting position is kept without writing it: the buddy
    // shows what its form put there.
    UpDown(QWidget* parent, TextBox* buddy, int upper = 100, int lower = 0, int position = 0);
    int Lower() const { return m_lower; }
    int Upper() const { return m_upper; }
    void setRange(int upper, int lower);
    int Position() const { return m_position; }
    // Clamped to the range; writes into the buddy when the position changes.
    void setPosition(int position);
    // One step up (+1) or down (-1) from the buddy's number (or the kept position when the
    // buddy holds no number), within the range, without wrapping.
    void step(int direction);
    // nullptr once the buddy is destroyed.
    TextBox* buddy() const { return m_buddyAlive ? m_buddy : nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The buddy may be destroyed first (it belongs to its form, the up-down to its container).
    // Watched as a QObject: while it is being destroyed it is no longer a TextBox.
    TextBox* m_buddy;
    QPointer<QObject> m_buddyAlive;
    QToolButton* m_up;
    QToolButton* m_down;
    int m_lower = 0;
    int m_upper = 100;
    int m_position = 0;
};

// CreateUpDownControl: an up-down control named `name` at (x, y), cx by cy pixels in `parent`
// (the buddy's container), with the range lower..upper and the starting position.
UpDown* CreateUpDownControl(const char* name, QWidget* parent, int x, int y, int cx, int cy,
                            TextBox* buddy, int upper, int lower, int position);

} // namespace KRSCommonDialog::forms
