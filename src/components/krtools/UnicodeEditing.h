// Positions and length limits in UTF-16 text that keep every character whole: a surrogate pair
// (a character beyond the Basic Multilingual Plane) is never split, and a cut keeps whole
// characters as the user sees them (a base letter with its combining marks, a Thai cluster).
#pragma once

#include <QString>

namespace KRSCommonDialog::krtools {

// `position` (clamped to the text), moved back before a surrogate pair it would split.
qsizetype characterStart(const QString& text, qsizetype position);
// `position` (clamped to the text), moved on behind a surrogate pair it would split.
qsizetype characterEnd(const QString& text, qsizetype position);

// The length of the longest start of `text` that holds at most `room` UTF-16 units and ends
// between two user-perceived characters (grapheme clusters).
qsizetype fittingPrefix(const QString& text, qsizetype room);

// `after` is `before` edited once (typed, pasted, dropped or committed by an input method).
// When it is longer than `maxLength` (0: no limit), the inserted part is cut to what fits, at a
// character boundary; what was replaced stays replaced. `caret` receives the position behind
// the inserted part when a cut was made.
QString limitEdit(const QString& before, const QString& after, int maxLength, int& caret);

} // namespace KRSCommonDialog::krtools
