// The marks of the index text box: a light tint behind each placeholder and a wavy underline
// under each finding of the checker, with the finding's message as the tooltip where the mouse
// rests. They are formats of the box's text layout only: the text, its undo history, the caret
// and the selection are the same as without them.
#pragma once

#include <KRSCommonDialog/IndexTextCheck.h>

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

protected:
    void highlightBlock(const QString& text) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What is marked at one character.
    enum Mark : uint8_t { kPlaceholder = 1, kWarning = 2, kError = 4 };
    QTextCharFormat formatOf(uint8_t marks) const;

    forms::TextBox& m_box;
    std::u16string m_text;
    std::vector<IndexTextFinding> m_findings;
    std::vector<uint8_t> m_marks; // one per character of m_text
};

// `description` followed by the number of findings in the dialog language ("..., 2 findings" /
// "..., 2 Hinweise"), for the box's accessible description.
std::u16string withFindingCount(std::u16string description, std::size_t count);

// `description` followed by why the marks do not check the project's names in the dialog
// language ("..., names not checked: REASON" / "..., Namen nicht geprüft: GRUND"), for the box's
// accessible description.
std::u16string withNamesNotChecked(std::u16string description, std::u16string_view reason);

} // namespace KRSCommonDialog::indextext
