/*
 * Implements the controls of a form on top of Qt widgets, from labels and text boxes to a list and
 * spin arrows. User input and changes made by code reach the stored handlers through runHandler();
 * the text and value setters of the text, option and check boxes hold a CodeCall meanwhile and
 * finish it last. The flags m_settingText, m_selectingByCode and m_mouseDown mute signals that Qt
 * sends for changes a control makes itself or reports later. TextBox counts positions in text with
 * "\r\n" breaks and ListView counts rows from 1, and both convert to Qt's own counting at the
 * edge.
 */
#include "platform/forms/Controls.h"

#include "KRSCommonDialog/Automation.h"
#include "platform/forms/Handlers.h"
#include "platform/forms/Services.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QResizeEvent>
#include <QTextBlock>
#include <QToolButton>

namespace KRSCommonDialog::forms {

using detail::CodeCall;
using detail::runHandler;

// Relies on QChar being one 16-bit UTF-16 unit, the same layout as char16_t. The length is passed
// along, so the view needs no terminator and embedded nulls survive.
QString toQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

std::u16string fromQString(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<size_t>(text.size()));
}

namespace {

QString withNewlines(std::u16string_view text) {
    QString s = toQString(text);
    // Pairs go first: with the lone "\r" replaced before them, "a\r\nb" would end up with two line
    // breaks.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

void setColorInAllGroups(QWidget& widget, QPalette::ColorRole role, const QColor& color) {
    QPalette palette = widget.palette();
    // A palette keeps separate colours for an active, an inactive and a disabled widget. Setting
    // fewer would make the colour change when the window loses focus or the control is disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, role, color);
    widget.setPalette(palette);
}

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
    // Letters, digits and function keys run in sequence in both numberings, so an offset is
    // enough: C gives 65 + 2 = 67 and F5 gives 112 + 4 = 116.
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
    // A line break costs 2, because Text() reports it as "\r\n": with room for 4, "ab\ncd" is cut
    // to "ab\n". A surrogate pair also costs 2 and is taken whole or not at all. Zero or negative
    // room gives an empty string.
    int used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const int cost = text.at(end) == QLatin1Char('\n') ? 2 : 1;
        const qsizetype step = text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        if (used + cost * static_cast<int>(step) > room)
            break;
        used += cost * static_cast<int>(step);
        end += step;
    }
    return text.left(end);
}

void invalidValue(const char* what) {
    throw AutomationError(hr::E_INVALIDARG, std::string("Invalid property value: ") + what);
}

} // namespace

// --- Label ---

Label::Label(QWidget* parent) : QLabel(parent) {
    // Plain text keeps Qt from guessing that a caption with tags in it is rich text.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void Label::setCaption(std::u16string_view caption) {
    m_caption = std::u16string(caption);
    setText(withNewlines(caption));
}

void Label::setUseMnemonic(bool use) {
    m_useMnemonic = use;
    // A QLabel treats an ampersand as a mnemonic only while it has a buddy. Turning the flag on
    // sets none, so the caller has to attach the buddy again.
    if (!use)
        setBuddy(nullptr);
}

// --- Frame ---

Frame::Frame(QWidget* parent) : QGroupBox(parent) {}

// --- TextBox ---

TextBox::TextBox(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
    document()->setDocumentMargin(1);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMultiLine(false);
    applySelectionPalette();
    connect(this, &QPlainTextEdit::textChanged, this, [this] { contentsChanged(); });
}

int TextBox::textLength() const {
    const QTextDocument* doc = document();
    // characterCount() includes a final separator that is no text, hence the first -1, and counts
    // a break as one character, so one more is added per break. "ab\r\ncd" has 6 - 1 + (2 - 1) = 6
    // units.
    return doc->characterCount() - 1 + (doc->blockCount() - 1);
}

int TextBox::documentToText(int position) const {
    // Each earlier block ended in a break that takes one unit more in the text than in the
    // document. In "ab\r\ncd" the c is at 3 in the document, in block 1, and so at 4 in the text.
    return position + document()->findBlock(position).blockNumber();
}

int TextBox::textToDocument(int position) const {
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // Inverse of documentToText(), found by walking the blocks. For position 4 in "ab\r\ncd",
        // block 0 covers up to 3, block 1 starts at 3 + 1 = 4, and the result is 3. Position 3,
        // inside the break, gives 2. A position beyond the text gives the end of the document.
        const int textStart = block.position() + block.blockNumber();
        const int length = block.length() - 1;
        // A position between the "\r" and the "\n" of a break stands at the line's end.
        if (position <= textStart + length + 1)
            return block.position() + std::clamp(position - textStart, 0, length);
    }
    return document()->characterCount() - 1;
}

std::u16string TextBox::Text() const {
    std::u16string text;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin())
            text += u"\r\n";
        text += fromQString(block.text());
    }
    return text;
}

void TextBox::setText(std::u16string_view text) {
    if (m_maxLength > 0 && text.size() > static_cast<size_t>(m_maxLength))
        text = text.substr(0, static_cast<size_t>(m_maxLength));
    // Setting the same text does nothing: no change handler runs, and the caret and selection
    // stay.
    if (text == Text())
        return;
    CodeCall call;
    // Holds back the textChanged signals of setPlainText(), so that the handler runs once, from
    // the direct call below, when the caret is already at the start.
    m_settingText = true;
    setPlainText(withNewlines(text));
    m_settingText = false;
    QTextCursor cursor = textCursor();
    cursor.setPosition(0);
    setTextCursor(cursor);
    contentsChanged();
    call.finish();
}

int TextBox::SelStart() const {
    const QTextCursor cursor = textCursor();
    // The anchor lies after the position when the user selected backwards, so the smaller one is
    // the start.
    return documentToText(std::min(cursor.anchor(), cursor.position()));
}

int TextBox::SelLength() const {
    const QTextCursor cursor = textCursor();
    // Both ends are converted before subtracting, so a selected line break counts 2, as in Text().
    return documentToText(std::max(cursor.anchor(), cursor.position())) - SelStart();
}

void TextBox::setSelStart(int start) {
    if (start < 0)
        invalidValue("SelStart");
    QTextCursor cursor = textCursor();
    // Moves the caret without keeping the anchor, so a selection is dropped. A start past the end
    // lands at the end.
    cursor.setPosition(textToDocument(std::min(start, textLength())));
    setTextCursor(cursor);
}

void TextBox::setSelLength(int length) {
    if (length < 0)
        invalidValue("SelLength");
    const int start = SelStart();
    QTextCursor cursor = textCursor();
    cursor.setPosition(textToDocument(start));
    // Measured from the start, so that a length up to the largest int cannot overflow.
    cursor.setPosition(textToDocument(start + std::min(length, textLength() - start)),
                       QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

std::u16string TextBox::SelText() const {
    // Works because the three functions count the same units. The start can't pass the end of the
    // text, which substr() would answer by throwing.
    return Text().substr(static_cast<size_t>(SelStart()), static_cast<size_t>(SelLength()));
}

void TextBox::setMaxLength(int length) {
    if (length < 0)
        invalidValue("MaxLength");
    // 0 means no limit. Text that is already longer stays as it is until the next change reaches
    // contentsChanged().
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

// Hiding paints the selection of an inactive box in its own background and text colours; showing
// copies the active colours. The hidden colours are taken from the palette as it stands, so this
// has to run again after the background changes, as setBackColor() does.
void TextBox::applySelectionPalette() {
    QPalette p = palette();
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
    setPalette(p);
}

void TextBox::setBackColor(uint32_t oleColor) {
    const QColor color = colorFromOle(oleColor);
    m_backColor = oleColor;
    setColorInAllGroups(*this, QPalette::Base, color);
    applySelectionPalette();
}

int TextBox::minimumHeightPixels() const {
    const int margin = static_cast<int>(document()->documentMargin());
    // One line of text plus margin and frame on both sides: a line spacing of 16, margin 1 and
    // frame 2 need 16 + 2 + 4 = 22 pixels.
    return fontMetrics().lineSpacing() + 2 * margin + 2 * frameWidth();
}

void TextBox::setHeightPixels(int pixels) {
    // The wish is stored apart from the height in use, so that changeEvent() can go back to it: a
    // box asked for 20 grows to 30 if a large font needs that, and returns to 20 for a small one.
    m_desiredHeight = pixels;
    resize(width(), std::max(pixels, minimumHeightPixels()));
}

void TextBox::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        resize(width(), std::max(m_desiredHeight, minimumHeightPixels()));
}

int TextBox::roomFor(int replacedLength) const {
    // Units still free once the selection is replaced: with a limit of 10, 8 units of text and 3
    // of them selected, 5 fit. Negative when the text is already too long, which headFitting()
    // treats as no room. Callers check first that there is a limit.
    return m_maxLength - (textLength() - replacedLength);
}

void TextBox::insertLimited(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (m_maxLength > 0)
        text = headFitting(text, roomFor(SelLength()));
    // Leaves before insertText(), which would delete the selection even for an empty string.
    if (text.isEmpty())
        return;
    textCursor().insertText(text);
    // Qt scrolls to the caret only after its own handling of a key, which this replaces.
    ensureCursorVisible();
}

void TextBox::contentsChanged() {
    if (m_settingText)
        return;
    if (m_maxLength > 0 && textLength() > m_maxLength) {
        // Any way in that bypassed the limit (drag and drop, undo of a longer text).
        m_settingText = true;
        // The removal below sends textChanged again; m_settingText, raised meanwhile, stops that
        // nested call.
        QTextCursor cursor(document());
        cursor.setPosition(textToDocument(m_maxLength));
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        m_settingText = false;
    }
    // Qt also sends textChanged when the text is the same, for instance after a change of format.
    // Comparing with m_lastText keeps those from the handler. Storing the new text before the call
    // means that an edit made by the handler is compared with the current text.
    std::u16string now = Text();
    if (now == m_lastText)
        return;
    m_lastText = std::move(now);
    if (m_change)
        runHandler(this, m_change);
}

void TextBox::keyPressEvent(QKeyEvent* event) {
    const int code = virtualKeyCode(event->key());
    if (code != 0 && m_keyDown) {
        // The handler gets a copy it may set to 0 to swallow the key. Other changes to it have no
        // effect, as the code below looks at the event.
        int keyCode = code;
        runHandler(this, [&] { m_keyDown(keyCode, shiftMask(event->modifiers())); });
        if (keyCode == 0) {
            event->accept();
            return;
        }
    }
    // Enter on the keypad brings its own modifier, which would make the exact comparison with Ctrl
    // fail.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_F1:
    case Qt::Key_Escape:
        // An ignored event travels up to the parent, so these keys can act on the form.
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
    // With a limit, printable keys are inserted here; Ctrl combinations, Backspace, arrows and the
    // like go to Qt.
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
    // While composing, with nothing committed yet, the event passes unchanged above. On commit a
    // copy is built with the shortened text, keeping the preedit text, attributes and replacement
    // range.
    QInputMethodEvent limited(event->preeditString(), event->attributes());
    limited.setCommitString(headFitting(event->commitString(), roomFor(SelLength())),
                            event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&limited);
}

void TextBox::insertFromMimeData(const QMimeData* source) {
    // Takes the plain text of a paste through insertLimited(), so the limit and the line break
    // rules hold; content without text is ignored.
    if (source && source->hasText())
        insertLimited(source->text());
}

void TextBox::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    // The window coming back to the front is no focus change within the form.
    const bool windowReturned =
        m_focusLeftWithWindow &&
        (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason);
    // Cleared whatever the reason, so that a later move within the form runs m_gotFocus again.
    m_focusLeftWithWindow = false;
    if (!windowReturned && m_gotFocus)
        runHandler(this, m_gotFocus);
}

void TextBox::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
        // Remembered for focusInEvent(): when the window or a popup takes the focus, neither
        // m_lostFocus now nor m_gotFocus on the return is run.
        m_focusLeftWithWindow = true;
        return;
    }
    if (m_lostFocus)
        runHandler(this, m_lostFocus);
}

// --- CommandButton ---

CommandButton::CommandButton(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_click)
            runHandler(this, m_click);
    });
}

void CommandButton::setCaption(std::u16string_view caption) {
    m_glyph = false;
    setText(toQString(caption));
    updateAccessibleName();
}

void CommandButton::setToolTipText(std::u16string_view text) {
    setToolTip(toQString(text));
    updateAccessibleName();
}

void CommandButton::setPicture(const QPixmap& picture) {
    setIcon(QIcon(picture));
    // Without this Qt would shrink a larger picture to the style's default icon size.
    setIconSize(picture.size());
    updateAccessibleName();
}

void CommandButton::setGlyph(std::u16string_view glyph, const QFont& font) {
    // Calls setText() directly, since setCaption() would clear m_glyph.
    setText(toQString(glyph));
    setFont(font);
    m_glyph = true;
    updateAccessibleName();
}

void CommandButton::updateAccessibleName() {
    // A picture or a glyph says nothing to a screen reader; the tooltip does.
    setAccessibleName(m_glyph || text().isEmpty() ? toolTip() : QString());
}

// --- OptionButton ---

OptionButton::OptionButton(QWidget* parent) : QRadioButton(parent) {
    // In a group two buttons toggle at once. The one losing its mark stays silent, so the handler
    // runs for the new choice.
    connect(this, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked && m_click)
            runHandler(this, m_click);
    });
}

void OptionButton::setValue(bool value) {
    if (value == isChecked())
        return;
    CodeCall call;
    if (value) {
        setChecked(true);
    } else {
        // An exclusive group refuses to uncheck its checked button.
        const bool exclusive = autoExclusive();
        setAutoExclusive(false);
        setChecked(false);
        setAutoExclusive(exclusive);
    }
    call.finish();
}

// --- CheckBox ---

CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent) {
    connect(this, &QCheckBox::toggled, this, [this] {
        if (m_click)
            runHandler(this, m_click);
    });
}

void CheckBox::setValue(int value) {
    if (value != 0 && value != 1)
        invalidValue("CheckBox.Value");
    CodeCall call;
    // Setting the value it already has toggles nothing, so no handler runs; a real change runs it
    // as a user's click does.
    setChecked(value == 1);
    call.finish();
}

// --- PictureBox ---

PictureBox::PictureBox(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    // Needed for the background colour to show: a frame otherwise leaves its area to the parent.
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
}

void PictureBox::setBackColor(uint32_t oleColor) {
    const QColor color = colorFromOle(oleColor);
    m_backColor = oleColor;
    setColorInAllGroups(*this, QPalette::Window, color);
}

void PictureBox::setBorderStyle(int style) {
    if (style != 0 && style != 1)
        invalidValue("BorderStyle");
    setFrameShape(style == 0 ? QFrame::NoFrame : QFrame::Box);
}

// --- ListView ---

ListView::ListView(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(0);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sorting would reorder the rows, and the indexes returned by addItem() would point at others.
    setSortingEnabled(false);
    header()->setSectionsMovable(false);
    header()->setSectionsClickable(false);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    connect(this, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int) { raiseItemClick(indexOfTopLevelItem(item) + 1); });
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        // A mouse click raises ItemClick on release (itemClicked); code raises none.
        if (m_selectingByCode || m_mouseDown)
            return;
        if (const int index = SelectedIndex(); index > 0)
            raiseItemClick(index);
    });
}

void ListView::addColumnHeader(std::u16string_view text, float width) {
    const int column = columnCount();
    setColumnCount(column + 1);
    headerItem()->setText(column, toQString(text));
    header()->resizeSection(column, std::max(pixelsX(width), 0));
}

void ListView::setColumnHeaderText(int column, std::u16string_view text) {
    if (column < 1 || column > columnCount())
        throw AutomationError(hr::E_INVALIDARG,
                              "Index out of bounds: column header " + std::to_string(column));
    headerItem()->setText(column - 1, toQString(text));
}

std::u16string ListView::ColumnHeaderText(int column) const {
    if (column < 1 || column > columnCount())
        throw AutomationError(hr::E_INVALIDARG,
                              "Index out of bounds: column header " + std::to_string(column));
    return fromQString(headerItem()->text(column - 1));
}

float ListView::ColumnHeaderWidth(int column) const {
    if (column < 1 || column > columnCount())
        throw AutomationError(hr::E_INVALIDARG,
                              "Index out of bounds: column header " + std::to_string(column));
    // Read from the header, so a width dragged by the user is reported, not the one given to
    // addColumnHeader().
    return twipsX(header()->sectionSize(column - 1));
}

QTreeWidgetItem* ListView::row(int index) const {
    if (index < 1 || index > topLevelItemCount())
        throw AutomationError(hr::E_INVALIDARG,
                              "Index out of bounds: list item " + std::to_string(index));
    return topLevelItem(index - 1);
}

int ListView::addItem(std::u16string_view text, std::u16string_view key) {
    const QString qkey = toQString(key);
    // Keys are optional but unique, compared with case. The search runs before the item is made,
    // so a duplicate leaves the list untouched.
    if (!qkey.isEmpty()) {
        for (int i = 0; i < topLevelItemCount(); ++i)
            if (topLevelItem(i)->data(0, Qt::UserRole).toString() == qkey)
                throw AutomationError(hr::E_INVALIDARG,
                                      "Key is not unique in collection: " + qkey.toStdString());
    }
    auto* item = new QTreeWidgetItem();
    item->setText(0, toQString(text));
    item->setData(0, Qt::UserRole, qkey);
    m_selectingByCode = true;
    addTopLevelItem(item);
    m_selectingByCode = false;
    return topLevelItemCount();
}

void ListView::removeItem(int index) {
    QTreeWidgetItem* item = row(index);
    m_selectingByCode = true;
    // Deleting the item takes it out of the tree, and Qt may select a neighbour; the flag keeps
    // that from raising ItemClick. The index of each later row drops by one.
    delete item;
    m_selectingByCode = false;
}

void ListView::clearItems() {
    m_selectingByCode = true;
    clear();
    m_selectingByCode = false;
}

std::u16string ListView::ItemText(int index) const {
    return fromQString(row(index)->text(0));
}

void ListView::setItemText(int index, std::u16string_view text) {
    row(index)->setText(0, toQString(text));
}

std::u16string ListView::ItemKey(int index) const {
    return fromQString(row(index)->data(0, Qt::UserRole).toString());
}

std::u16string ListView::SubItem(int index, int n) const {
    QTreeWidgetItem* item = row(index);
    // Sub-item n sits in Qt's column n, and column 0 is the item's own text. With 3 columns, 1 and
    // 2 are valid.
    if (n < 1 || n >= std::max(columnCount(), 1))
        throw AutomationError(hr::E_INVALIDARG,
                              "Index out of bounds: sub-item " + std::to_string(n));
    return fromQString(item->text(n));
}

void ListView::setSubItem(int index, int n, std::u16string_view text) {
    QTreeWidgetItem* item = row(index);
    if (n < 1 || n >= std::max(columnCount(), 1))
        throw AutomationError(hr::E_INVALIDARG,
                              "Index out of bounds: sub-item " + std::to_string(n));
    item->setText(n, toQString(text));
}

int ListView::SelectedIndex() const {
    const auto selected = selectedItems();
    return selected.isEmpty() ? 0 : indexOfTopLevelItem(selected.first()) + 1;
}

void ListView::setSelectedIndex(int index) {
    // row() may throw, so it runs before the flag is raised; otherwise a bad index would leave
    // m_selectingByCode set and silence later selections.
    QTreeWidgetItem* item = index == 0 ? nullptr : row(index);
    m_selectingByCode = true;
    if (item) {
        setCurrentItem(item);
        scrollToItem(item);
    } else {
        clearSelection();
    }
    m_selectingByCode = false;
}

void ListView::setBackColor(uint32_t oleColor) {
    const QColor color = colorFromOle(oleColor);
    m_backColor = oleColor;
    setColorInAllGroups(*this, QPalette::Base, color);
}

void ListView::raiseItemClick(int index) {
    if (m_itemClick && index > 0)
        runHandler(this, [this, index] { m_itemClick(index); });
}

void ListView::mousePressEvent(QMouseEvent* event) {
    m_mouseDown = true;
    QTreeWidget::mousePressEvent(event);
    m_mouseDown = false;
}

QItemSelectionModel::SelectionFlags ListView::selectionCommand(const QModelIndex& index,
                                                               const QEvent* event) const {
    QItemSelectionModel::SelectionFlags command = QTreeWidget::selectionCommand(index, event);
    // Ctrl with a click or Space would take the selection off the row it lands on, which then
    // raises ItemClick for a row that is not selected: a click on a row selects it.
    if (index.isValid() && (command & QItemSelectionModel::Deselect))
        command = QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    return command;
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    if (m_dblClick)
        runHandler(this, m_dblClick);
}

// --- UpDown ---

UpDown::UpDown(QWidget* parent, TextBox* buddy, int lower, int upper, int position)
    : QWidget(parent), m_buddy(buddy), m_up(new QToolButton(this)), m_down(new QToolButton(this)),
      m_lower(std::min(lower, upper)), m_upper(std::max(lower, upper)),
      m_position(std::clamp(position, m_lower, m_upper)) {
    // The arrows take no focus, so a click leaves it in the buddy. m_position is clamped with
    // m_lower and m_upper in the initialiser list, so those have to be declared before it.
    setFocusPolicy(Qt::NoFocus);
    for (QToolButton* button : {m_up, m_down}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(true);
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    m_up->setObjectName(QStringLiteral("up"));
    m_down->setObjectName(QStringLiteral("down"));
    m_up->setAccessibleName(QStringLiteral("Up"));
    m_down->setAccessibleName(QStringLiteral("Down"));
    connect(m_up, &QToolButton::clicked, this, [this] { runHandler(this, [this] { step(1); }); });
    connect(m_down, &QToolButton::clicked, this,
            [this] { runHandler(this, [this] { step(-1); }); });
    if (m_buddy)
        m_buddy->installEventFilter(this);
}

void UpDown::setRange(int lower, int upper) {
    m_lower = std::min(lower, upper);
    m_upper = std::max(lower, upper);
    // Moves the position into the new range without rewriting the buddy.
    m_position = std::clamp(m_position, m_lower, m_upper);
}

void UpDown::setPosition(int position) {
    position = std::clamp(position, m_lower, m_upper);
    if (position == m_position)
        return;
    m_position = position;
    if (m_buddy)
        m_buddy->setText(fromQString(QString::number(m_position)));
}

void UpDown::step(int direction) {
    // The buddy's number is the position to step from, as the user may have typed one.
    int current = m_position;
    if (m_buddy) {
        bool ok = false;
        const int typed = toQString(m_buddy->Text()).trimmed().toInt(&ok);
        if (ok)
            current = std::clamp(typed, m_lower, m_upper);
    }
    const int next = std::clamp(current + (direction > 0 ? 1 : -1), m_lower, m_upper);
    // Makes setPosition() compare with the typed number, not the old position. With position 5 and
    // a typed 4, Up gives 5; had m_position stayed at 5, setPosition() would see no change and the
    // box would keep showing 4.
    m_position = current;
    setPosition(next);
}

bool UpDown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_buddy && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) &&
            key->modifiers() == Qt::NoModifier) {
            const int direction = key->key() == Qt::Key_Up ? 1 : -1;
            runHandler(this, [this, direction] { step(direction); });
            // Consumed, so the text box neither moves its caret nor runs m_keyDown for these keys.
            // With Shift, Ctrl or Alt held they go through.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UpDown::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    // The lower button takes the odd pixel: a height of 21 splits into 10 and 11.
    m_down->setGeometry(0, half, width(), height() - half);
}

UpDown* CreateUpDownControl(const char* name, QWidget* parent, int x, int y, int cx, int cy,
                            TextBox* buddy, int upper, int lower, int position) {
    // The parameters here bring upper before lower, the constructor takes them the other way
    // round.
    auto* control = new UpDown(parent, buddy, lower, upper, position);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(x, y, cx, cy);
    control->show();
    // A widget created after its parent was shown stays hidden until show(); raise() then puts it
    // above siblings it may overlap.
    control->raise();
    return control;
}

} // namespace KRSCommonDialog::forms
