/*
 * Keeps caret positions and length cuts in UTF-16 text from landing inside a character. Position
 * helpers clamp first and then step off a split surrogate pair, while length cuts go by grapheme
 * clusters. limitEdit finds the inserted part by comparing the texts before and after one edit,
 * then shortens only that part through fittingPrefix. Nothing is stored between calls, so the
 * caller must pass the text as it stood right before the edit.
 */
#include "components/krtools/UnicodeEditing.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace KRSCommonDialog::krtools {

namespace {
bool splitsPair(const QString& text, qsizetype position) {
    return position > 0 && position < text.size() && text.at(position - 1).isHighSurrogate() &&
           text.at(position).isLowSurrogate();
}
} // namespace

qsizetype characterStart(const QString& text, qsizetype position) {
    position = std::clamp<qsizetype>(position, 0, text.size());
    return splitsPair(text, position) ? position - 1 : position;
}

qsizetype characterEnd(const QString& text, qsizetype position) {
    position = std::clamp<qsizetype>(position, 0, text.size());
    return splitsPair(text, position) ? position + 1 : position;
}

qsizetype fittingPrefix(const QString& text, qsizetype room) {
    if (room >= text.size())
        return text.size();
    if (room <= 0)
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(room);
    if (finder.isAtBoundary())
        return room;
    // With "e" plus a combining accent and room 1, the boundary before is 0, so nothing is kept.
    // The finder gives -1 when it has none, hence the floor.
    return std::max<qsizetype>(finder.toPreviousBoundary(), 0);
}

QString limitEdit(const QString& before, const QString& after, int maxLength, int& caret) {
    if (maxLength <= 0 || after.size() <= maxLength)
        return after;
    // The edited part: what lies between the common start and the common end of both texts,
    // widened to whole surrogate pairs.
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before.at(prefix) == after.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    // Stopping at shorter - prefix keeps both parts from overlapping: "aa" to "aaa" gives prefix
    // 2, suffix 0.
    while (suffix < shorter - prefix &&
           before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    prefix = characterStart(after, prefix);
    if (splitsPair(after, after.size() - suffix))
        --suffix;
    const QString inserted = after.mid(prefix, after.size() - prefix - suffix);
    // "abcd" edited to "abXYZcd" with limit 5 has prefix 2 and suffix 2, so room is 1 and the
    // result "abXcd" with caret 3. Room is 0 when the kept text alone passes the limit.
    const qsizetype room = std::max<qsizetype>(maxLength - (prefix + suffix), 0);
    const qsizetype kept = fittingPrefix(inserted, room);
    if (kept == inserted.size())
        return after;
    caret = static_cast<int>(prefix + kept);
    return after.left(prefix) + inserted.left(kept) + after.right(suffix);
}

} // namespace KRSCommonDialog::krtools
