#include "dialogs/indextext/PlaceholderMarks.h"

#include "core/indextext/PlaceholderSyntax.h"
#include "core/resources/MResources.h"
#include "forms/TextBox.h"

#include <QHelpEvent>
#include <QPalette>
#include <QTextBlock>
#include <QToolTip>

#include <algorithm>

namespace KRSCommonDialog::indextext {

namespace {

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
    const auto mix = [&](double x, double y) { return x + (y - x) * share; };
    return QColor::fromRgbF(static_cast<float>(mix(a.redF(), b.redF())),
                            static_cast<float>(mix(a.greenF(), b.greenF())),
                            static_cast<float>(mix(a.blueF(), b.blueF())));
}

} // namespace

PlaceholderMarks::PlaceholderMarks(forms::TextBox& box)
    : QSyntaxHighlighter(box.document()), m_box(box) {
    setParent(&box);
    box.installEventFilter(this);
    box.viewport()->installEventFilter(this);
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
}

std::u16string PlaceholderMarks::messageAt(int position) const {
    const IndexTextFinding* best = nullptr;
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
        format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        format.setUnderlineColor(marks & kError ? error : warning);
    }
    return format;
}

void PlaceholderMarks::highlightBlock(const QString& text) {
    // The block's first character in the box's Text(), where a line break may count two.
    const int from = m_box.documentToText(currentBlock().position());
    const int length = static_cast<int>(text.size());
    int run = 0;
    uint8_t runMarks = 0;
    for (int i = 0; i <= length; ++i) {
        const std::size_t at = static_cast<std::size_t>(from + i);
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
    QToolTip::showText(help->globalPos(),
                       QString::fromUtf16(message.data(), static_cast<qsizetype>(message.size())),
                       m_box.viewport());
    return true;
}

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
