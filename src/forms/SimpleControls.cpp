/*
 * Implements the plain controls of a form on top of Qt widgets: label, frame, command button,
 * option button, check box and picture box. Caption setters convert the text, hand it to the Qt
 * widget and then notify the Form. Clicks and state changes arrive as Qt signals and reach the
 * stored handler through runHandler. Value setters in code use the same signals, bracketed by a
 * CodeCall. A label in ellipsis mode breaks its lines itself, and its painting and its tooltip
 * share that one computation so that they agree.
 */
#include "forms/SimpleControls.h"

#include "KRSCommonDialog/Automation.h"
#include "forms/ControlsDetail.h"
#include "forms/Form.h"
#include "forms/Handlers.h"
#include "forms/Services.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <qdrawutil.h>

namespace KRSCommonDialog::forms {

using detail::CodeCall;
using detail::invalidValue;
using detail::runHandler;
using detail::setColorInAllGroups;
using detail::withNewlines;

// --- Label ---

Label::Label(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// m_caption keeps the caption as given, while the QLabel holds the text with converted line
// breaks. The tooltip is worked out after setText because it measures text().
void Label::setCaption(std::u16string_view caption) {
    m_caption = std::u16string(caption);
    setText(withNewlines(caption));
    updateCutToolTip();
    Form::captionChanged(this);
}

void Label::setEllipsisWhenCut(bool ellipsis) {
    m_ellipsis = ellipsis;
    updateCutToolTip();
    update();
}

// Breaks the text into the lines that fit the contents area. If some do not fit, the last visible
// line is rebuilt from all the remaining text and elided. `cut` may be null.
QStringList Label::shownLines(bool* cut) const {
    const QRect area = contentsRect();
    const QFontMetricsF metrics(font());
    QString shown = text();
    // QTextLayout breaks lines at the line separator, not at a newline. The replacement is one
    // character for one, so positions stay the same.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(shown, font());
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    qreal height = 0;
    bool fits = true;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(area.width());
        // At least one line shows, cut or not.
        if (!lines.isEmpty() && height + metrics.height() > area.height()) {
            fits = false;
            break;
        }
        height += metrics.height();
        lines << shown.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (!fits && !lines.isEmpty()) {
        // The last line shown takes the rest of the text, cut with the ellipsis.
        qsizetype start = 0;
        // The lines still contain their separators here, so their lengths add up to the offset at
        // which the last shown line starts. That is why the separators are removed only after this
        // step.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            start += lines[i].size();
        QString rest = shown.mid(start);
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        QString cutLine = metrics.elidedText(rest, Qt::ElideRight, area.width());
        // The joined rest may fit the width although lines were dropped, and then elidedText adds
        // nothing. "Ab" and "Cd" on two lines, with room for one, become "Ab Cd" and get their
        // ellipsis here.
        if (!cutLine.endsWith(QChar(0x2026)))
            cutLine = metrics.elidedText(rest + QChar(0x2026), Qt::ElideRight, area.width());
        lines.back() = cutLine;
    }
    for (QString& line : lines)
        line.remove(QChar::LineSeparator);
    if (cut)
        *cut = !fits;
    return lines;
}

// Reports false whenever the ellipsis mode is off, even if the text overflows.
bool Label::isCut() const {
    bool cut = false;
    if (m_ellipsis)
        shownLines(&cut);
    return cut;
}

// With the ellipsis mode off the tooltip is left alone, so one set from elsewhere survives.
void Label::updateCutToolTip() {
    if (m_ellipsis)
        setToolTip(isCut() ? text() : QString());
}

void Label::paintEvent(QPaintEvent* event) {
    if (!m_ellipsis) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    // shownLines returns the first line even if it is taller than the area, so the drawing has to
    // be clipped.
    painter.setClipRect(contentsRect());
    const QRect area = contentsRect();
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    // The lines are already broken; wrapping them again could push a word out of its one-line
    // rectangle.
    option.setWrapMode(QTextOption::NoWrap);
    const qreal lineHeight = QFontMetricsF(font()).height();
    qreal y = area.top();
    for (const QString& line : shownLines(nullptr)) {
        painter.drawText(QRectF(area.left(), y, area.width(), lineHeight), line, option);
        y += lineHeight;
    }
}

void Label::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    updateCutToolTip();
}

void Label::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateCutToolTip();
}

void Label::setUseMnemonic(bool use) {
    m_useMnemonic = use;
    // QLabel treats "&" as a mnemonic mark only while it has a buddy; without one the character is
    // shown as it is.
    if (!use)
        setBuddy(nullptr);
}

// The control is remembered in either case but becomes the buddy only while mnemonics are on.
// Turning them on later sets no buddy, so setUseMnemonic(true) has to come first.
void Label::setCaptionedControl(QWidget* control) {
    m_captioned = control;
    if (m_useMnemonic && control)
        setBuddy(control);
}

// --- Frame ---

Frame::Frame(QWidget* parent) : QGroupBox(parent) {}

void Frame::setCaption(std::u16string_view caption) {
    setTitle(toQString(caption));
    Form::captionChanged(this);
}

int Frame::captionLinePixels() const {
    return title().isEmpty() ? 0 : fontMetrics().height();
}

namespace {

// The etched rectangle of qDrawShadeRect (sunken, one pixel wide), pixel for pixel, drawn as
// filled one-pixel rectangles: a frame's paint region is cut around its opaque children, and
// lines are clipped against it far more slowly than solid rectangles are filled. Below 5 pixels
// the lines overlap in ways only the original reproduces.
void drawEtchedRect(QPainter& painter, const QRect& r, const QPalette& palette) {
    if (r.width() < 5 || r.height() < 5) {
        qDrawShadeRect(&painter, r, palette, true, 1, 0);
        return;
    }
    const QColor dark = palette.color(QPalette::Dark);
    const QColor light = palette.color(QPalette::Light);
    const int x = r.x();
    const int y = r.y();
    const int w = r.width();
    const int h = r.height();
    // The dark outline, one pixel in from the right and bottom edges ...
    painter.fillRect(x, y, w - 1, 1, dark);
    // For a 10 by 10 rectangle at (0, 0) the dark outline covers 0 to 8 in both directions, and
    // the light edges lie in column 9 and row 9.
    painter.fillRect(x, y + h - 2, w - 1, 1, dark);
    painter.fillRect(x, y + 1, 1, h - 3, dark);
    painter.fillRect(x + w - 2, y + 1, 1, h - 3, dark);
    // ... and the light one inside it and along the right and bottom edges.
    painter.fillRect(x + 1, y + 1, w - 3, 1, light);
    painter.fillRect(x + 1, y + 2, 1, h - 4, light);
    painter.fillRect(x + w - 1, y, 1, h, light);
    painter.fillRect(x, y + h - 1, w - 1, 1, light);
}

} // namespace

void Frame::paintEvent(QPaintEvent*) {
    // Qt's styles draw the border below the caption line, across the first twips of the
    // frame's controls; here it goes through the caption's middle.
    QPainter painter(this);
    // Half the caption height is where the border's top goes: a caption 13 pixels high puts it at
    // y = 6, an empty one at 0.
    const int line = captionLinePixels();
    // An etched line, as the frames of Windows dialogs have.
    drawEtchedRect(painter, rect().adjusted(0, line / 2, 0, 0), palette());
    if (line == 0)
        return;
    // The mnemonic mark is left out of the measured width because it is drawn as an underline, not
    // as a character. A caption 50 pixels wide gets a 54-pixel box, and in a frame 100 wide the
    // box never exceeds 84.
    const QString caption = title();
    constexpr int kInset = 8;
    constexpr int kGap = 2;
    const QRect text(
        kInset, 0,
        std::min(fontMetrics().horizontalAdvance(QString(caption).remove(QLatin1Char('&'))) +
                     2 * kGap,
                 width() - 2 * kInset),
        line);
    // Wipes the border behind the caption, so it must come after the etched rectangle and before
    // the text.
    painter.fillRect(text, palette().brush(backgroundRole()));
    style()->drawItemText(&painter, text.adjusted(kGap, 0, 0, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, palette(),
                          isEnabled(), caption, QPalette::WindowText);
}

// --- CommandButton ---

CommandButton::CommandButton(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_click)
            runHandler(this, m_click);
    });
}

void CommandButton::setCaption(std::u16string_view caption) {
    // Cleared before updateAccessibleName, which reads it: a button with a text caption needs no
    // name from its tooltip.
    m_glyph = false;
    setText(toQString(caption));
    updateAccessibleName();
    Form::captionChanged(this);
}

void CommandButton::setToolTipText(std::u16string_view text) {
    setToolTip(toQString(text));
    updateAccessibleName();
}

void CommandButton::setPicture(const QPixmap& picture) {
    setIcon(QIcon(picture));
    setIconSize(picture.size());
    updateAccessibleName();
}

void CommandButton::setGlyph(std::u16string_view glyph, const QFont& font) {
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
    // Qt emits toggled both for the button that gets checked and for the one that loses its check;
    // only the former runs its handler. Clicking a button that is already checked runs nothing.
    connect(this, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked && m_click)
            runHandler(this, m_click);
    });
}

void OptionButton::setCaption(std::u16string_view caption) {
    setText(toQString(caption));
    Form::captionChanged(this);
}

void OptionButton::setValue(bool value) {
    if (value == isChecked())
        return;
    // setChecked emits toggled synchronously, so the handler is reached before call.finish().
    CodeCall call;
    if (value) {
        setChecked(true);
    } else {
        // An exclusive group refuses to uncheck its checked button.
        const bool exclusive = autoExclusive();
        // The group may end up with no button checked. The toggled signal then carries false, so
        // m_click does not run.
        setAutoExclusive(false);
        setChecked(false);
        setAutoExclusive(exclusive);
    }
    call.finish();
}

// --- CheckBox ---

CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent) {
    // Unlike an option button, a check box runs its handler for checking and for unchecking.
    connect(this, &QCheckBox::toggled, this, [this] {
        if (m_click)
            runHandler(this, m_click);
    });
}

void CheckBox::setCaption(std::u16string_view caption) {
    setText(toQString(caption));
    Form::captionChanged(this);
}

void CheckBox::setValue(int value) {
    if (value != 0 && value != 1)
        invalidValue("CheckBox.Value");
    CodeCall call;
    // Setting the state the box already has emits no signal and so runs no handler.
    setChecked(value == 1);
    call.finish();
}

// --- PictureBox ---

PictureBox::PictureBox(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    // Without this the palette's Window colour that setBackColor sets would not be painted.
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
}

void PictureBox::setBackColor(uint32_t oleColor) {
    // Converted first, because an invalid colour throws; m_backColor and the palette then both
    // keep their old values.
    const QColor color = colorFromOle(oleColor);
    m_backColor = oleColor;
    setColorInAllGroups(*this, QPalette::Window, color);
}

void PictureBox::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // A box without child widgets moves above its siblings each time it is shown. One with
    // children acts as a container and keeps its place in the stacking order.
    if (findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
        raise();
}
} // namespace KRSCommonDialog::forms
