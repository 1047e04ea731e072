// The text box of the dialog toolkit layer.
#pragma once

#include "forms/ControlProps.h"

#include <QPlainTextEdit>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace KRSCommonDialog::forms {

// A text box. Text set by code is cut to MaxLength, and typing or pasting stops there. Change
// runs whenever the text really changes, by typing or by code, never when code sets the same
// text. Line breaks come back as the caller gave them ("\r\n", "\n" or "\r", counted as their
// characters); a break the user types reads "\r\n" and counts two, as in a Windows text box.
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

    // true draws a mark where the caret (the selection start) stands while the box lacks the
    // focus, so that what a form inserts there meanwhile is seen to go there.
    bool MarksCaretUnfocused() const { return m_marksCaretUnfocused; }
    void setMarksCaretUnfocused(bool mark);
    // Where the mark is drawn, in the box's viewport (empty while none is drawn).
    QRect caretMarkRect() const;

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

    // Positions in Text() and in the document, 0-based: a line break counts as its characters
    // in Text() ("\r\n" two) and as one in the document.
    int documentToText(int position) const;
    int textToDocument(int position) const;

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
    void paintEvent(QPaintEvent* event) override;

private:
    int textLength() const;
    int roomFor(int replacedLength) const;
    void keepBreaksOf(std::u16string_view text);
    void insertLimited(QString text);
    void contentsChanged();
    void applySelectionPalette();
    QPalette withSelectionColors(QPalette palette) const;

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
    bool m_marksCaretUnfocused = false;
    uint32_t m_backColor = 0x80000005;
    int m_desiredHeight = 0;
};
} // namespace KRSCommonDialog::forms
