// Controls of the dialog toolkit layer, thin subclasses of Qt widgets with the properties and
// events the dialogs use. A form creates them with Form::add (objectName = the control's name,
// geometry in twips relative to the container) and connects handlers:
//
//     add(txtDateTimeText, "txtDateTimeText", Frame1, {90, 510, 9945, 510}, 4);
//     txtDateTimeText->setMultiLine(true);
//     txtDateTimeText->setMaxLength(255);
//     txtDateTimeText->onChange([this] { txtDateTimeText_Change(); });
//     lvwDate->onDblClick([this] { lvwDate_DblClick(); });
//     add(cmdInsert, 0, "cmdInsert", fraDateFormat, {150, 3450, 1335, 375}, 9);
//     cmdInsert.onClick([this](int Index) { cmdInsert_Click(Index); });
//
// Texts are UTF-16 (std::u16string); positions in texts are 0-based (SelStart) as in a Windows
// text box. Colours are OLE colours: 0x00BBGGRR, or a system colour 0x800000nn (Services.h).
#pragma once

#include "platform/forms/Twips.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class QToolButton;

namespace KRSCommonDialog::forms {

inline constexpr const char* kHelpContextProperty = "HelpContextID";

QString toQString(std::u16string_view text);
std::u16string fromQString(const QString& text);

// Geometry in twips and the properties every control has. `D` is the widget class.
template <class D> class ControlProps {
public:
    float Left() const { return twipsX(self().x()); }
    float Top() const { return twipsY(self().y()); }
    float Width() const { return twipsX(self().width()); }
    float Height() const { return twipsY(self().height()); }
    void setLeft(float left) { self().move(pixelsX(left), self().y()); }
    void setTop(float top) { self().move(self().x(), pixelsY(top)); }
    void setWidth(float width) { self().resize(std::max(pixelsX(width), 0), self().height()); }
    void setHeight(float height) { derived().setHeightPixels(pixelsY(height)); }
    void Move(float left, float top, float width, float height) {
        self().move(pixelsX(left), pixelsY(top));
        setWidth(width);
        setHeight(height);
    }

    // Help context id for F1; 0 hands the question to the container (Services.h).
    int HelpContextID() const { return self().property(kHelpContextProperty).toInt(); }
    void setHelpContextID(int id) { self().setProperty(kHelpContextProperty, id); }

    std::u16string ToolTipText() const { return fromQString(self().toolTip()); }
    void setToolTipText(std::u16string_view text) { self().setToolTip(toQString(text)); }

    // The member's index in its control array, -1 for a plain control.
    int Index() const {
        const QVariant index = self().property("Index");
        return index.isValid() ? index.toInt() : -1;
    }

    // Controls that have a least height (text boxes) hide this.
    void setHeightPixels(int pixels) { self().resize(self().width(), std::max(pixels, 0)); }

private:
    D& derived() { return static_cast<D&>(*this); }
    QWidget& self() { return static_cast<D&>(*this); }
    const QWidget& self() const { return static_cast<const D&>(*this); }
};

// A label; an "&" in the caption shows the next letter underlined, and Alt+letter focuses the
// next control in tab order that takes the focus ("&&" is a literal "&").
class Label : public QLabel, public ControlProps<Label> {
    Q_OBJECT
public:
    explicit Label(QWidget* parent);
    std::u16string Caption() const { return m_caption; }
    void setCaption(std::u16string_view caption);
    // false shows "&" as it is and gives the label no mnemonic.
    void setUseMnemonic(bool use);
    bool UseMnemonic() const { return m_useMnemonic; }

private:
    std::u16string m_caption;
    bool m_useMnemonic = true;
};

// A frame, with a caption or without; a container for other controls.
class Frame : public QGroupBox, public ControlProps<Frame> {
    Q_OBJECT
public:
    explicit Frame(QWidget* parent);
    std::u16string Caption() const { return fromQString(title()); }
    void setCaption(std::u16string_view caption) { setTitle(toQString(caption)); }
};

// A text box. Text set by code is cut to MaxLength, and typing or pasting stops there. Change
// runs whenever the text really changes, by typing or by code, never when code sets the same
// text. Line breaks read "\r\n" and count two characters, as in a Windows text box.
class TextBox : public QPlainTextEdit, public ControlProps<TextBox> {
    Q_OBJECT
public:
    explicit TextBox(QWidget* parent);

    std::u16string Text() const;
    // Cuts to MaxLength; when the text differs, replaces it (caret at 0) and raises Change.
    void setText(std::u16string_view text);

    // 0-based caret position: the start of the selection.
    int SelStart() const;
    // Removes the selection; beyond the end places the caret at the end; negative fails
    // (hr::E_INVALIDARG).
    void setSelStart(int start);
    int SelLength() const;
    // Selects from SelStart, limited to the end of the text; negative fails.
    void setSelLength(int length);
    std::u16string SelText() const;

    // 0: no limit.
    int MaxLength() const { return m_maxLength; }
    void setMaxLength(int length);

    // Multi-line text boxes wrap words; Enter presses the form's default button there too and
    // Ctrl+Enter breaks the line. Single-line boxes neither wrap nor scroll vertically.
    bool MultiLine() const { return m_multiLine; }
    void setMultiLine(bool multiLine);
    // false keeps the selection shown while the box lacks the focus.
    bool HideSelection() const { return m_hideSelection; }
    void setHideSelection(bool hide);

    uint32_t BackColor() const { return m_backColor; }
    void setBackColor(uint32_t oleColor);

    void onChange(std::function<void()> handler) { m_change = std::move(handler); }
    // Windows virtual key code (37 Left, 39 Right, 46 Delete, 8 Backspace, 112 F1, ...) and
    // shift mask (1 Shift, 2 Ctrl, 4 Alt); setting KeyCode to 0 cancels the key.
    void onKeyDown(std::function<void(int& KeyCode, int Shift)> handler) {
        m_keyDown = std::move(handler);
    }
    void onGotFocus(std::function<void()> handler) { m_gotFocus = std::move(handler); }
    void onLostFocus(std::function<void()> handler) { m_lostFocus = std::move(handler); }

    // The least height: one text line in the box's font plus the border.
    int minimumHeightPixels() const;
    void setHeightPixels(int pixels);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void changeEvent(QEvent* event) override;

private:
    int textLength() const;
    int roomFor(int replacedLength) const;
    int documentToText(int position) const;
    int textToDocument(int position) const;
    void insertLimited(QString text);
    void contentsChanged();
    void applySelectionPalette();

    std::function<void()> m_change;
    std::function<void(int&, int)> m_keyDown;
    std::function<void()> m_gotFocus;
    std::function<void()> m_lostFocus;
    std::u16string m_lastText;
    int m_maxLength = 0;
    bool m_multiLine = false;
    bool m_hideSelection = true;
    bool m_settingText = false;
    bool m_focusLeftWithWindow = false;
    uint32_t m_backColor = 0x80000005;
    int m_desiredHeight = 0;
};

// A command button: caption, tooltip, a picture or a glyph in place of the caption. A button
// that shows only a picture or a glyph takes its tooltip text as its accessible name.
class CommandButton : public QPushButton, public ControlProps<CommandButton> {
    Q_OBJECT
public:
    explicit CommandButton(QWidget* parent);
    std::u16string Caption() const { return m_glyph ? std::u16string() : fromQString(text()); }
    void setCaption(std::u16string_view caption);
    void setToolTipText(std::u16string_view text);
    void setPicture(const QPixmap& picture);
    // A caption glyph (e.g. u"\u25B2") in `font` (e.g. a symbol font at 11.25 pt).
    void setGlyph(std::u16string_view glyph, const QFont& font);
    void onClick(std::function<void()> handler) { m_click = std::move(handler); }

private:
    void updateAccessibleName();
    std::function<void()> m_click;
    bool m_glyph = false;
};

// An option button; the option buttons of one container exclude each other. Click runs when a
// button becomes selected, by the user or by code, not when a selected one is clicked again.
class OptionButton : public QRadioButton, public ControlProps<OptionButton> {
    Q_OBJECT
public:
    explicit OptionButton(QWidget* parent);
    std::u16string Caption() const { return fromQString(text()); }
    void setCaption(std::u16string_view caption) { setText(toQString(caption)); }
    bool Value() const { return isChecked(); }
    void setValue(bool value);
    void onClick(std::function<void()> handler) { m_click = std::move(handler); }

private:
    std::function<void()> m_click;
};

// A check box with Value 0 (unchecked) or 1 (checked); Click runs whenever Value changes.
class CheckBox : public QCheckBox, public ControlProps<CheckBox> {
    Q_OBJECT
public:
    explicit CheckBox(QWidget* parent);
    std::u16string Caption() const { return fromQString(text()); }
    void setCaption(std::u16string_view caption) { setText(toQString(caption)); }
    int Value() const { return isChecked() ? 1 : 0; }
    // 0 or 1; anything else fails (hr::E_INVALIDARG).
    void setValue(int value);
    void onClick(std::function<void()> handler) { m_click = std::move(handler); }

private:
    std::function<void()> m_click;
};

// A picture box: a plain area with a background colour, also a container. No border unless
// BorderStyle is 1.
class PictureBox : public QFrame, public ControlProps<PictureBox> {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent);
    uint32_t BackColor() const { return m_backColor; }
    void setBackColor(uint32_t oleColor);
    int BorderStyle() const { return frameShape() == QFrame::NoFrame ? 0 : 1; }
    void setBorderStyle(int style);

private:
    uint32_t m_backColor = 0x8000000F;
};

// A list view in report mode. Rows are numbered from 1; each has a text (first column), a key
// and sub-items (columns 2 on). At most one row is selected. ItemClick runs when the user
// clicks a row or selects one with the keyboard, not when code selects it.
class ListView : public QTreeWidget, public ControlProps<ListView> {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent);

    // Appends a column; its width in twips.
    void addColumnHeader(std::u16string_view text, float width);
    int ColumnHeaderCount() const { return columnCount(); }
    // 1-based column.
    void setColumnHeaderText(int column, std::u16string_view text);
    std::u16string ColumnHeaderText(int column) const;
    float ColumnHeaderWidth(int column) const;

    int ItemCount() const { return topLevelItemCount(); }
    // Appends a row and returns its number. A non-empty key must be unique (hr::E_INVALIDARG).
    int addItem(std::u16string_view text, std::u16string_view key = {});
    void removeItem(int index);
    void clearItems();
    std::u16string ItemText(int index) const;
    void setItemText(int index, std::u16string_view text);
    std::u16string ItemKey(int index) const;
    // Sub-item n (1-based) of a row: column n + 1.
    std::u16string SubItem(int index, int n) const;
    void setSubItem(int index, int n, std::u16string_view text);

    // The selected row, 0 for none; selecting 0 clears the selection. No ItemClick.
    int SelectedIndex() const;
    void setSelectedIndex(int index);

    uint32_t BackColor() const { return m_backColor; }
    void setBackColor(uint32_t oleColor);

    void onItemClick(std::function<void(int Index)> handler) { m_itemClick = std::move(handler); }
    void onDblClick(std::function<void()> handler) { m_dblClick = std::move(handler); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    QTreeWidgetItem* row(int index) const;
    void raiseItemClick(int index);

    std::function<void(int)> m_itemClick;
    std::function<void()> m_dblClick;
    uint32_t m_backColor = 0x80000005;
    bool m_mouseDown = false;
    bool m_selectingByCode = false;
};

// The up-down control of CreateUpDownControl: two arrow buttons beside a buddy text box. It
// writes its position into the buddy as plain digits whenever the position changes, and the
// Up and Down arrow keys in the buddy step it. It stays usable while the buddy is disabled.
class UpDown : public QWidget {
    Q_OBJECT
public:
    // The starting position is kept without writing it: the buddy shows what its form put there.
    UpDown(QWidget* parent, TextBox* buddy, int lower = 0, int upper = 100, int position = 0);
    int Lower() const { return m_lower; }
    int Upper() const { return m_upper; }
    void setRange(int lower, int upper);
    int Position() const { return m_position; }
    // Clamped to the range; writes into the buddy when the position changes.
    void setPosition(int position);
    // One step up (+1) or down (-1) from the buddy's number (or the kept position when the
    // buddy holds no number), within the range, without wrapping.
    void step(int direction);
    TextBox* buddy() const { return m_buddy; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TextBox* m_buddy;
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
