// The simple controls: label, frame, command button, option button, check box, picture box.
#pragma once

#include "forms/ControlProps.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace KRSCommonDialog::forms {

// A label; an "&" in the caption shows the next letter underlined, and Alt+letter focuses the
// control the label captions ("&&" is a literal "&"). That control is the one the form names
// (setCaptionedControl), else the next control in tab order that takes the focus; it also
// takes the label's caption as its accessible name.
class Label : public QLabel, public ControlProps<Label> {
    Q_OBJECT
public:
    explicit Label(QWidget* parent);
    std::u16string Caption() const { return m_caption; }
    void setCaption(std::u16string_view caption);
    // false shows "&" as it is and gives the label no mnemonic.
    void setUseMnemonic(bool use);
    bool UseMnemonic() const { return m_useMnemonic; }
    // The control this label captions; nullptr: the next control in tab order.
    void setCaptionedControl(QWidget* control);
    QWidget* captionedControl() const { return m_captioned; }

    // true: the caption wraps inside the label's rectangle (within a long word too) and never
    // grows it; a caption that does not fit ends visibly cut, with "…", and the whole caption
    // is the label's tooltip.
    void setEllipsisWhenCut(bool ellipsis);
    // Whether the caption is cut at the label's rectangle (only with setEllipsisWhenCut).
    bool isCut() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The lines shown inside the rectangle, the last one cut with "…" when the caption is.
    QStringList shownLines(bool* cut) const;
    void updateCutToolTip();

    bool m_ellipsis = false;
    std::u16string m_caption;
    bool m_useMnemonic = true;
    QPointer<QWidget> m_captioned;
};

// A frame, with a caption or without; a container for other controls. As on Windows the caption
// sits on the top border line, which runs through the middle of the caption's line, so the
// controls placed in the frame in twips below the caption line are not covered by it.
class Frame : public QGroupBox, public ControlProps<Frame> {
    Q_OBJECT
public:
    explicit Frame(QWidget* parent);
    std::u16string Caption() const { return fromQString(title()); }
    void setCaption(std::u16string_view caption);
    // The height of the caption line in pixels (0 without a caption).
    int captionLinePixels() const;

protected:
    void paintEvent(QPaintEvent* event) override;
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
    void setCaption(std::u16string_view caption);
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
    void setCaption(std::u16string_view caption);
    int Value() const { return isChecked() ? 1 : 0; }
    // 0 or 1; anything else fails (hr::E_INVALIDARG).
    void setValue(int value);
    void onClick(std::function<void()> handler) { m_click = std::move(handler); }

private:
    std::function<void()> m_click;
};

// A picture box: a plain area with a background colour, also a container, without a border. A
// picture box without controls in it (a marker such as a caret bar) stays
// above its siblings whenever it is shown, also above controls created after it.
class PictureBox : public QFrame, public ControlProps<PictureBox> {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent);
    uint32_t BackColor() const { return m_backColor; }
    void setBackColor(uint32_t oleColor);

protected:
    void showEvent(QShowEvent* event) override;

private:
    uint32_t m_backColor = 0x8000000F;
};

} // namespace KRSCommonDialog::forms
