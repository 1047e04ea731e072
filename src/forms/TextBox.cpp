#include "forms/TextBox.h"

#include "KRSCommonDialog/Automation.h"
#include "forms/ControlsDetail.h"
#include "forms/Handlers.h"
#include "forms/Services.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>

namespace KRSCommonDialog::forms {

using detail::CodeCall;
using detail::invalidValue;
using detail::runHandler;
using detail::setPaletteIfChanged;
using detail::withNewlines;

namespace {

// Shift counts 1, Ctrl 2 and Alt 4, so Ctrl+Shift gives 3.
int shiftMask(Qt::KeyboardModifiers modifiers) {
    int mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= 1;
    if (modifiers & Qt::ControlModifier)
        mask |= 2;
    if (modifiers & Qt::AltModifier)
        mask |= 4;
    return mask;
}

// Windows virtual key codes of the keys a text box sees; 0 for keys without one.
int virtualKeyCode(int key) {
    // Letters, digits and function keys run consecutively in both numberings, so an offset is
    // enough: F5 gives 112 + 4 = 116.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own; the shift mask tells the two apart.
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Pause:
        return 19;
    case Qt::Key_CapsLock:
        return 20;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    default:
        return 0;
    }
}

// The longest head of `text` that fits into `room` units, without splitting a surrogate pair.
QString headFitting(const QString& text, int room) {
    int used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        // A break will be stored as "\r\n" and so costs 2: "a\nb" gives "a\n" for a room of 3, but
        // only "a" for 2. A room of 0 or less gives an empty string.
        const int cost = text.at(end) == QLatin1Char('\n') ? 2 : 1;
        const qsizetype step = text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        if (used + cost * static_cast<int>(step) > room)
            break;
        used += cost * static_cast<int>(step);
        end += step;
    }
    return text.left(end);
}

} // namespace

TextBox::TextBox(QWidget* parent) : QPlainTextEdit(parent) {
    // The mark drawn without focus follows the selection, so a move made by code needs a repaint.
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (m_marksCaretUnfocused && !hasFocus())
            viewport()->update();
    });
    setTabChangesFocus(true);
    document()->setDocumentMargin(1);
    // The hidden bars still hold the scroll position, which setSelLength saves and restores
    // through them.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMultiLine(false);
    applySelectionPalette();
    connect(this, &QPlainTextEdit::textChanged, this, [this] { contentsChanged(); });
}

// Each line but the last remembers the break after it in its block's user state, so that the
// text comes back with the breaks its caller gave. (The state goes with the line before the
// break: a removed break takes its state along, and a line the user breaks keeps the break
// after it.) A break the user types has the default state, "\r\n".
namespace {
constexpr int kBreakLf = 1;
constexpr int kBreakCr = 2;

// Any other state, Qt's default of -1 included, means "\r\n". breakText has to agree with this, or
// positions and text drift apart.
int breakLength(const QTextBlock& block) {
    const int state = block.userState();
    return state == kBreakLf || state == kBreakCr ? 1 : 2;
}

std::u16string_view breakText(const QTextBlock& block) {
    switch (block.userState()) {
    case kBreakLf:
        return u"\n";
    case kBreakCr:
        return u"\r";
    default:
        return u"\r\n";
    }
}

// The characters of a line with the break after it, if another line follows.
int lineLength(const QTextBlock& block) {
    // A block's length includes its separator, hence the -1. "ab" counts 4 before "\r\n", 3 before
    // "\n" and 2 as the last line.
    return block.length() - 1 + (block.next().isValid() ? breakLength(block) : 0);
}
} // namespace

int TextBox::textLength() const {
    int length = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        length += lineLength(block);
    return length;
}

// In "ab\r\ncd" the "c" stands at document position 3 and at text position 4: the first line adds
// 2 characters and 2 for its break. The last line takes every position that is left.
int TextBox::documentToText(int position) const {
    int textStart = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (position < block.position() + block.length() || !block.next().isValid())
            return textStart + (position - block.position());
        textStart += lineLength(block);
    }
    return textStart;
}

// The reverse of documentToText: text position 4 in "ab\r\ncd" gives 3. Position 3, inside the
// break, is clamped to 2, the end of "ab".
int TextBox::textToDocument(int position) const {
    int textStart = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const int length = block.length() - 1;
        // A position between the "\r" and the "\n" of a break stands at the line's end.
        const int inside = block.next().isValid() ? breakLength(block) - 1 : 0;
        if (position <= textStart + length + inside)
            return block.position() + std::clamp(position - textStart, 0, length);
        textStart += lineLength(block);
    }
    // Past the end of the text: characterCount includes the final separator, so this is the last
    // position a cursor can take.
    return document()->characterCount() - 1;
}

// Built line by line, because Qt's plain text would give "\n" for each break whatever the caller
// had set.
std::u16string TextBox::Text() const {
    std::u16string text;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        text += fromQString(block.text());
        if (block.next().isValid())
            text += breakText(block);
    }
    return text;
}

// Steps through the text and the blocks together, one block per break, so it must follow directly
// on setPlainText with the same text. "a\nb\r\nc" gives the first line kBreakLf and the second -1;
// the last line has no break to record.
void TextBox::keepBreaksOf(std::u16string_view text) {
    QTextBlock block = document()->begin();
    for (size_t i = 0; i < text.size() && block.isValid(); ++i) {
        int state = -1;
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        else if (text[i] == u'\r')
            state = kBreakCr;
        else if (text[i] == u'\n')
            state = kBreakLf;
        else
            continue;
        block.setUserState(state);
        block = block.next();
    }
}

void TextBox::setText(std::u16string_view text) {
    if (m_maxLength > 0 && text.size() > static_cast<size_t>(m_maxLength))
        text = text.substr(0, static_cast<size_t>(m_maxLength));
    // Compared after the cut: with a limit of 3 and "abc" in the box, setting "abcd" changes
    // nothing, moves no caret and runs no handler.
    if (text == Text())
        return;
    CodeCall call;
    // setPlainText signals a change before the breaks are recorded. The flag holds that signal
    // back, and the explicit call below reports once, with the breaks in place and the caret at
    // the start.
    m_settingText = true;
    setPlainText(withNewlines(text));
    keepBreaksOf(text);
    m_settingText = false;
    QTextCursor cursor = textCursor();
    cursor.setPosition(0);
    setTextCursor(cursor);
    contentsChanged();
    call.finish();
}

int TextBox::SelStart() const {
    const QTextCursor cursor = textCursor();
    // A selection made backwards has its anchor behind the caret, so the smaller of the two is the
    // start.
    return documentToText(std::min(cursor.anchor(), cursor.position()));
}

int TextBox::SelLength() const {
    const QTextCursor cursor = textCursor();
    return documentToText(std::max(cursor.anchor(), cursor.position())) - SelStart();
}

// A start beyond the text is moved to its end. Setting the position drops the selection, so
// SelLength has to be set after SelStart.
void TextBox::setSelStart(int start) {
    if (start < 0)
        invalidValue("SelStart");
    QTextCursor cursor = textCursor();
    cursor.setPosition(textToDocument(std::min(start, textLength())));
    setTextCursor(cursor);
}

void TextBox::setSelLength(int length) {
    if (length < 0)
        invalidValue("SelLength");
    const int start = SelStart();
    QTextCursor cursor = textCursor();
    cursor.setPosition(textToDocument(start));
    // The box shows where the selection starts (its first line when all is selected), not
    // where it ends.
    setTextCursor(cursor);
    // Saved after the cursor went to the start and scrolled it into view; extending the selection
    // scrolls to its end, and the values are then put back.
    const int top = verticalScrollBar()->value();
    const int left = horizontalScrollBar()->value();
    // Measured from the start, so that a length up to the largest int cannot overflow.
    cursor.setPosition(textToDocument(start + std::min(length, textLength() - start)),
                       QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    verticalScrollBar()->setValue(top);
    horizontalScrollBar()->setValue(left);
}

std::u16string TextBox::SelText() const {
    // SelStart and SelLength count in the units of Text(), breaks included, so they can index it
    // directly.
    return Text().substr(static_cast<size_t>(SelStart()), static_cast<size_t>(SelLength()));
}

void TextBox::setMaxLength(int length) {
    if (length < 0)
        invalidValue("MaxLength");
    // Text already in the box is not cut here; contentsChanged trims it at the next change. 0
    // means no limit.
    m_maxLength = length;
}

void TextBox::setMultiLine(bool multiLine) {
    m_multiLine = multiLine;
    setLineWrapMode(multiLine ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setWordWrapMode(multiLine ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
}

void TextBox::setHideSelection(bool hide) {
    m_hideSelection = hide;
    applySelectionPalette();
}

// Changes only the inactive group, which the box uses while it has no focus. A hidden selection is
// drawn in the normal text and base colours; a visible one looks the same as with focus.
QPalette TextBox::withSelectionColors(QPalette p) const {
    if (m_hideSelection) {
        p.setColor(QPalette::Inactive, QPalette::Highlight,
                   p.color(QPalette::Inactive, QPalette::Base));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   p.color(QPalette::Inactive, QPalette::Text));
    } else {
        p.setColor(QPalette::Inactive, QPalette::Highlight,
                   p.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   p.color(QPalette::Active, QPalette::HighlightedText));
    }
    return p;
}

void TextBox::applySelectionPalette() {
    setPaletteIfChanged(*this, withSelectionColors(palette()));
}

void TextBox::setBackColor(uint32_t oleColor) {
    // Worked out before m_backColor is stored, so if the conversion throws, the box keeps its old
    // colour.
    const QPalette background = detail::withBackColor(palette(), oleColor);
    m_backColor = oleColor;
    // One palette change for the colours and the selection colours that follow from them.
    setPaletteIfChanged(*this, withSelectionColors(background));
}

int TextBox::minimumHeightPixels() const {
    const int margin = static_cast<int>(document()->documentMargin());
    // Margin and frame count at top and bottom: a line spacing of 13, a margin of 1 and a frame of
    // 2 need 13 + 2 + 4 = 19 pixels.
    return fontMetrics().lineSpacing() + 2 * margin + 2 * frameWidth();
}

void TextBox::setHeightPixels(int pixels) {
    // The wish is kept apart from the height in effect. Asked for 17 with a minimum of 19 the box
    // is 19 high; after a change to a font that needs 15 it becomes 17.
    m_desiredHeight = pixels;
    resize(width(), std::max(pixels, minimumHeightPixels()));
}

void TextBox::setMarksCaretUnfocused(bool mark) {
    m_marksCaretUnfocused = mark;
    viewport()->update();
}

QRect TextBox::caretMarkRect() const {
    // With focus Qt draws the real caret; the empty rectangle makes paintEvent draw nothing more.
    if (!m_marksCaretUnfocused || hasFocus())
        return {};
    // A cursor of its own, so that the user's selection is not touched. The mark stands at the
    // start of the selection, and is empty once that is scrolled out of view.
    QTextCursor start(document());
    start.setPosition(textToDocument(SelStart()));
    const QRect caret = cursorRect(start);
    // As wide as a caret drawn for the user, at least two pixels, so it shows on any screen.
    const int width = std::max(2, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));
    return QRect(caret.x(), caret.y(), width, caret.height()) & viewport()->rect();
}

void TextBox::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    const QRect mark = caretMarkRect();
    if (mark.isEmpty())
        return;
    // The text is painted on the viewport, not on the widget itself, and the mark goes over it
    // after Qt's own painting.
    QPainter painter(viewport());
    painter.fillRect(
        mark, palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
}

void TextBox::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        resize(width(), std::max(m_desiredHeight, minimumHeightPixels()));
}

// What the limit leaves once the replaced text is gone: limit 10, 8 characters and 3 of them
// selected give 10 - (8 - 3) = 5. It is negative for a text already too long, and has a meaning
// only with a limit.
int TextBox::roomFor(int replacedLength) const {
    return m_maxLength - (textLength() - replacedLength);
}

void TextBox::insertLimited(QString text) {
    // Pairs first: replacing single "\r" before them would turn each "\r\n" into two breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (m_maxLength > 0)
        text = headFitting(text, roomFor(SelLength()));
    // When nothing fits, the selected text stays instead of being deleted.
    if (text.isEmpty())
        return;
    // The lines the insertion starts end in typed breaks; its last line keeps the break that
    // followed the replaced text (Qt would give it the new line's default instead).
    QTextCursor cursor = textCursor();
    // Both are taken before the insertion, which changes the blocks. If "x" in "axb", a line
    // ending in "\n", is replaced by "1\n2", then "a1" gets a typed break and "2b" keeps the "\n".
    const int firstLine = cursor.document()->findBlock(cursor.selectionStart()).blockNumber();
    const int breakAfter = cursor.document()->findBlock(cursor.selectionEnd()).userState();
    cursor.insertText(text);
    const QTextBlock last = cursor.block();
    for (QTextBlock line = document()->findBlockByNumber(firstLine); line.isValid() && line != last;
         line = line.next())
        line.setUserState(-1);
    QTextBlock(last).setUserState(breakAfter);
    setTextCursor(cursor);
    // Qt scrolls to the caret only after its own handling of a key, which this replaces.
    ensureCursorVisible();
}

void TextBox::contentsChanged() {
    if (m_settingText)
        return;
    if (m_maxLength > 0 && textLength() > m_maxLength) {
        // Any way in that bypassed the limit (drag and drop, undo of a longer text).
        m_settingText = true;
        // Removes the tail in the document; the change this signals comes back here and is stopped
        // by the flag.
        QTextCursor cursor(document());
        cursor.setPosition(textToDocument(m_maxLength));
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        m_settingText = false;
    }
    std::u16string now = Text();
    if (now == m_lastText)
        return;
    // Stored before the handler runs, so a handler that sets the text again is compared with the
    // new text and not with the old one.
    m_lastText = std::move(now);
    if (m_change)
        runHandler(this, m_change);
}

void TextBox::keyPressEvent(QKeyEvent* event) {
    const int code = virtualKeyCode(event->key());
    if (code != 0 && m_keyDown) {
        int keyCode = code;
        // The handler can swallow the key by setting keyCode to 0; any other value it leaves there
        // has no effect on the key.
        runHandler(this, [&] { m_keyDown(keyCode, shiftMask(event->modifiers())); });
        if (keyCode == 0) {
            event->accept();
            return;
        }
    }
    // The Enter key of the number pad carries the keypad modifier, which would make the comparison
    // with Ctrl alone fail.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_F1:
    case Qt::Key_Escape:
        // An ignored key goes on to the parent widgets, so the form can act on it.
        event->ignore();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_multiLine && modifiers == Qt::ControlModifier) {
            insertLimited(QStringLiteral("\n"));
            event->accept();
        } else {
            event->ignore(); // the form's default button
        }
        return;
    default:
        break;
    }
    const QString typed = event->text();
    // Only printable text needs the limit. Backspace, the arrows and Ctrl shortcuts go on to Qt,
    // as does all typing when there is no limit.
    if (m_maxLength > 0 && !typed.isEmpty() && typed.at(0).isPrint() &&
        !(modifiers & Qt::ControlModifier)) {
        insertLimited(typed);
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TextBox::inputMethodEvent(QInputMethodEvent* event) {
    if (m_maxLength <= 0 || event->commitString().isEmpty()) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    // Only the committed text is cut. The text still being composed is not part of the document
    // yet and passes unchanged.
    QInputMethodEvent limited(event->preeditString(), event->attributes());
    limited.setCommitString(headFitting(event->commitString(), roomFor(SelLength())),
                            event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&limited);
}

void TextBox::insertFromMimeData(const QMimeData* source) {
    // Qt brings both paste and drop here. Only plain text is taken, under the same limit and with
    // the same handling of breaks as typed text.
    if (source && source->hasText())
        insertLimited(source->text());
}

void TextBox::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    if (m_marksCaretUnfocused)
        viewport()->update();
    // The window coming back to the front is no focus change within the form.
    const bool windowReturned =
        m_focusLeftWithWindow &&
        (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason);
    // Cleared at each arrival, so that a later move by Tab or mouse runs the handler again.
    m_focusLeftWithWindow = false;
    if (!windowReturned && m_gotFocus)
        runHandler(this, m_gotFocus);
}

void TextBox::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    if (m_marksCaretUnfocused)
        viewport()->update();
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
        // Another window or a popup such as the context menu took the focus. No handler runs now,
        // and the flag lets focusInEvent recognise the return.
        m_focusLeftWithWindow = true;
        return;
    }
    if (m_lostFocus)
        runHandler(this, m_lostFocus);
}
} // namespace KRSCommonDialog::forms
