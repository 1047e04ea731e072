// The marks of the index text box: a light tint behind each placeholder, a wavy underline under
// each error and a dotted one under each warning of the checker (at least two pixels thick, so
// that they show at normal sizes), with the finding's message as
// the tooltip where the mouse rests. From the keyboard, F8 and Shift+F8 move the caret to the
// next and previous finding and show its message at the caret; a screen reader hears the message
// whenever the caret enters a finding. They are formats of the box's text layout only: the text,
// its undo history, the caret and the selection are the same as without them.
#pragma once

#include <KRSCommonDialog/IndexTextCheck.h>

#include <QRegion>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace KRSCommonDialog::forms {
class TextBox;
}

namespace KRSCommonDialog::indextext {

class PlaceholderMarks : public QSyntaxHighlighter {
public:
    // Marks `box` (and lives as its child).
    explicit PlaceholderMarks(forms::TextBox& box);

    // Checks the box's text in `context` and marks it again.
    void check(const IndexTextCheckContext& context);

    const std::vector<IndexTextFinding>& findings() const { return m_findings; }
    // The message of the finding that covers the 0-based text position `position` (an error
    // before a warning), empty where there is none.
    std::u16string messageAt(int position) const;
    // The 0-based text position where the next finding after `position` starts (direction +1)
    // or the previous one before it (-1), going round at the end; -1 without findings.
    int findingFrom(int position, int direction) const;

protected:
    void highlightBlock(const QString& text) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What is marked at one character.
    enum Mark : uint8_t { kPlaceholder = 1, kWarning = 2, kError = 4 };
    QTextCharFormat formatOf(uint8_t marks) const;
    // Draws the underlines of the marks over the painted text, inside `region` of the viewport.
    void paintUnderlines(const QRegion& region) const;
    void caretMoved();
    void goToFinding(int direction);

    forms::TextBox& m_box;
    std::u16string m_text;
    std::vector<IndexTextFinding> m_findings;
    std::vector<uint8_t> m_marks; // one per character of m_text
    // The message last spoken for the caret, so that moving inside a finding says it once.
    std::u16string m_spokenAtCaret;
    // true while the viewport paints its text, before the underlines go over it.
    bool m_paintingText = false;
};

// `description` followed by the number of findings in the dialog language ("..., 2 findings" /
// "..., 2 Hinweise"), for the box's accessible description.
std::u16string withFindingCount(std::u16string description, std::size_t count);

// `description` followed by why the marks do not check the project's names in the dialog
// language ("..., names not checked: REASON" / "..., Namen nicht geprüft: GRUND"), for the box's
// accessible description.
std::u16string withNamesNotChecked(std::u16string description, std::u16string_view reason);

} // namespace KRSCommonDialog::indextext
