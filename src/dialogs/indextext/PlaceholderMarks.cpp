#include "dialogs/indextext/PlaceholderMarks.h"

#include "core/indextext/PlaceholderSyntax.h"
#include "core/resources/MResources.h"
#include "forms/Accessibility.h"
#include "forms/TextBox.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace KRSCommonDialog::indextext {

namespace {

// Any resource language other than English gets the German messages.
IndexTextMessageLanguage dialogLanguage() {
    return resources::languageOffset() == resources::kEnglishOffset
               ? IndexTextMessageLanguage::English
               : IndexTextMessageLanguage::German;
}

bool isDark(const QColor& c) {
    return c.lightnessF() < 0.5;
}

// `a` moved towards `b` by `share` (0 to 1).
QColor mixed(const QColor& a, const QColor& b, double share) {
    // With x = 1.0, y = 0.5 and a share of 0.16 the channel becomes 1.0 - 0.5 * 0.16 = 0.92.
    const auto mix = [&](double x, double y) { return x + (y - x) * share; };
    return QColor::fromRgbF(static_cast<float>(mix(a.redF(), b.redF())),
                            static_cast<float>(mix(a.greenF(), b.greenF())),
                            static_cast<float>(mix(a.blueF(), b.blueF())));
}

// The colour of a mark's underline, kept in its format: Qt's own underline, as thin as the
// font's, is drawn transparent, and the underline users see is drawn over the text.
constexpr int kUnderlineColour = QTextFormat::UserProperty + 1;

QString toQ(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

PlaceholderMarks::PlaceholderMarks(forms::TextBox& box)
    : QSyntaxHighlighter(box.document()), m_box(box) {
    setParent(&box);
    box.installEventFilter(this);
    box.viewport()->installEventFilter(this);
    connect(&box, &QPlainTextEdit::cursorPositionChanged, this, &PlaceholderMarks::caretMoved);
}

int PlaceholderMarks::findingFrom(int position, int direction) const {
    if (m_findings.empty())
        return -1;
    // Starts, 0-based, in text order (the checker gives them ordered by start).
    if (direction > 0) {
        for (const IndexTextFinding& f : m_findings)
            if (f.start - 1 > position)
                return f.start - 1;
        return m_findings.front().start - 1;
    }
    for (auto it = m_findings.rbegin(); it != m_findings.rend(); ++it)
        if (it->start - 1 < position)
            return it->start - 1;
    return m_findings.back().start - 1;
}

void PlaceholderMarks::caretMoved() {
    const std::u16string message = messageAt(m_box.SelStart());
    if (message == m_spokenAtCaret)
        return;
    m_spokenAtCaret = message;
    if (!message.empty() && m_box.hasFocus())
        forms::announce(&m_box, toQ(message));
}

void PlaceholderMarks::goToFinding(int direction) {
    const int at = findingFrom(m_box.SelStart(), direction);
    if (at < 0)
        return;
    // Said again also when the key comes back to the same finding (the only one).
    m_spokenAtCaret.clear();
    m_box.setSelStart(at);
    caretMoved();
    const QRect caret = m_box.cursorRect();
    QToolTip::showText(m_box.viewport()->mapToGlobal(caret.bottomLeft()), toQ(messageAt(at)),
                       m_box.viewport());
}

void PlaceholderMarks::check(const IndexTextCheckContext& context) {
    m_text = m_box.Text();
    m_findings = CheckIndexText(m_text, context);
    m_marks.assign(m_text.size(), 0);
    for (PlaceholderScanner scanner(m_text); const auto span = scanner.next();)
        std::fill(m_marks.begin() + static_cast<std::ptrdiff_t>(span->open),
                  m_marks.begin() + static_cast<std::ptrdiff_t>(span->close) + 1, kPlaceholder);
    for (const IndexTextFinding& f : m_findings) {
        const uint8_t mark = f.severity == IndexTextSeverity::Error ? kError : kWarning;
        for (auto i = f.start - 1; i < f.end; ++i)
            m_marks[static_cast<std::size_t>(i)] |= mark;
    }
    rehighlight();
    // The underlines reach below their lines: the whole viewport shows the new ones.
    m_box.viewport()->update();
}

std::u16string PlaceholderMarks::messageAt(int position) const {
    const IndexTextFinding* best = nullptr;
    // The first finding that covers the position stays the best unless it is a warning and a later
    // one is an error.
    for (const IndexTextFinding& f : m_findings)
        if (f.start <= position + 1 && position + 1 <= f.end &&
            (!best || (best->severity == IndexTextSeverity::Warning &&
                       f.severity == IndexTextSeverity::Error)))
            best = &f;
    return best ? IndexTextFindingMessage(*best, m_text, dialogLanguage()) : std::u16string();
}

QTextCharFormat PlaceholderMarks::formatOf(uint8_t marks) const {
    QTextCharFormat format;
    const QPalette& palette = m_box.palette();
    const QColor base = palette.color(QPalette::Base);
    if (marks & kPlaceholder)
        // A hint of the selection colour: the text stays as readable as on the plain base.
        format.setBackground(mixed(base, palette.color(QPalette::Highlight), 0.16));
    if (marks & (kError | kWarning)) {
        const bool dark = isDark(base);
        const QColor error = dark ? QColor(0xFF, 0x7B, 0x72) : QColor(0xD0, 0x1C, 0x1C);
        const QColor warning = dark ? QColor(0xF2, 0xC1, 0x4E) : QColor(0xB0, 0x6E, 0x00);
        // Told apart by shape as well as colour: errors wavy, warnings dotted.
        format.setUnderlineStyle(marks & kError ? QTextCharFormat::WaveUnderline
                                                : QTextCharFormat::DotLine);
        format.setUnderlineColor(Qt::transparent);
        format.setProperty(kUnderlineColour, marks & kError ? error : warning);
    }
    return format;
}

void PlaceholderMarks::highlightBlock(const QString& text) {
    // The block's first character in the box's Text(), where a line break may count two.
    const int from = m_box.documentToText(currentBlock().position());
    const int length = static_cast<int>(text.size());
    int run = 0;
    uint8_t runMarks = 0;
    // Runs one step past the end to write out the last run. The marks 0 1 1 0 4 give setFormat(1,
    // 2) at i = 3 and setFormat(4, 1) at i = 5.
    for (int i = 0; i <= length; ++i) {
        const std::size_t at = static_cast<std::size_t>(from + i);
        // Qt also calls this after an edit, before the next check(), when the text can be longer
        // than m_marks; characters past its end get no mark.
        const uint8_t marks = i < length && at < m_marks.size() ? m_marks[at] : 0;
        if (i == length || marks != runMarks) {
            if (runMarks != 0)
                setFormat(run, i - run, formatOf(runMarks));
            run = i;
            runMarks = marks;
        }
    }
}

bool PlaceholderMarks::eventFilter(QObject* watched, QEvent* event) {
    // The colours come from the palette: a new palette (a dark one) marks again.
    if (event->type() == QEvent::PaletteChange && watched == &m_box) {
        rehighlight();
        m_box.viewport()->update();
        return false;
    }
    if (event->type() == QEvent::Paint && watched == m_box.viewport()) {
        if (m_paintingText)
            return false;
        // The text first, as the box paints it; the underlines over it.
        m_paintingText = true;
        QApplication::sendEvent(watched, event);
        m_paintingText = false;
        paintUnderlines(static_cast<QPaintEvent*>(event)->region());
        return true;
    }
    if (event->type() == QEvent::KeyPress && watched == &m_box) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_F8 &&
            (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)) {
            goToFinding(modifiers == Qt::ShiftModifier ? -1 : 1);
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::ToolTip || watched != m_box.viewport())
        return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    // The character under the mouse: the one before the nearest caret place when the mouse is
    // left of that place.
    const QTextCursor cursor = m_box.cursorForPosition(help->pos());
    int position = cursor.position();
    if (help->pos().x() < m_box.cursorRect(cursor).center().x() && position > 0 &&
        !cursor.atBlockStart())
        --position;
    const std::u16string message = messageAt(m_box.documentToText(position));
    if (message.empty()) {
        if (m_box.toolTip().isEmpty())
            QToolTip::hideText();
        return false; // the box's own tooltip, if any
    }
    QToolTip::showText(help->globalPos(), toQ(message), m_box.viewport());
    return true;
}

void PlaceholderMarks::paintUnderlines(const QRegion& region) const {
    const QFontMetricsF metrics(m_box.font());
    // Two pixels at normal sizes, thicker with larger fonts; the device pixel ratio scales them
    // with the screen.
    const qreal thickness = std::max(2.0, std::round(metrics.height() / 8));
    const qreal below = std::max(1.0, std::round(metrics.underlinePos()));
    QPainter painter(m_box.viewport());
    painter.setClipRegion(region);
    const QRect visible = m_box.viewport()->rect();
    for (QTextBlock block = m_box.document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout || !block.isVisible())
            continue;
        for (const QTextLayout::FormatRange& range : layout->formats()) {
            const QVariant colour = range.format.property(kUnderlineColour);
            if (!colour.isValid())
                continue;
            const bool wavy = range.format.underlineStyle() == QTextCharFormat::WaveUnderline;
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const int from = std::max(range.start, line.textStart());
                const int to =
                    std::min(range.start + range.length, line.textStart() + line.textLength());
                if (from >= to)
                    continue;
                // Where the line lies in the viewport, scrolled as the box is.
                QTextCursor at(m_box.document());
                at.setPosition(block.position() + from);
                const QRect caret = m_box.cursorRect(at);
                const qreal left = caret.left();
                const qreal right = left + line.cursorToX(to) - line.cursorToX(from);
                // On whole pixels below the baseline, so that the steps and dots stay sharp.
                const qreal top = std::round(caret.top() + line.ascent()) + below;
                const QRectF band(left, top, right - left, 2 * thickness);
                if (!band.intersects(visible))
                    continue;
                painter.save();
                painter.setClipRect(band, Qt::IntersectClip);
                if (wavy) {
                    // Steps the thickness wide going up and down, edges on whole pixels: a wave
                    // also at normal sizes, where a drawn curve blurs into a line.
                    bool up = false;
                    for (qreal x = left; x < right; x += thickness, up = !up)
                        painter.fillRect(
                            QRectF(x, top + (up ? 0 : thickness), thickness, thickness),
                            colour.value<QColor>());
                } else {
                    // Square dots the thickness wide, as far apart.
                    for (qreal x = left; x < right; x += 2 * thickness)
                        painter.fillRect(QRectF(x, top, thickness, thickness),
                                         colour.value<QColor>());
                }
                painter.restore();
            }
        }
    }
}

// An empty description gives the count alone, without the ". " in front: in English, "" with 0
// gives "no findings" and "Text" with 1 gives "Text. 1 finding".
std::u16string withFindingCount(std::u16string description, std::size_t count) {
    const bool english = dialogLanguage() == IndexTextMessageLanguage::English;
    std::u16string n;
    if (count == 0) {
        n = english ? u"no findings" : u"keine Hinweise";
    } else {
        const std::string digits = std::to_string(count);
        n.assign(digits.begin(), digits.end());
        if (english)
            n += count == 1 ? u" finding" : u" findings";
        else
            n += count == 1 ? u" Hinweis" : u" Hinweise";
    }
    if (description.empty())
        return n;
    return description + u". " + n;
}

std::u16string withNamesNotChecked(std::u16string description, std::u16string_view reason) {
    const bool english = dialogLanguage() == IndexTextMessageLanguage::English;
    std::u16string said = english ? u"names not checked: " : u"Namen nicht gepr\u00FCft: ";
    said += reason;
    if (description.empty())
        return said;
    return description + u". " + said;
}

} // namespace KRSCommonDialog::indextext
