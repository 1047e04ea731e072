// The index text checker: the ways in which the preview shows a placeholder differently from
// how it was written, found with the scanner the preview itself uses.
#include "core/indextext/PlaceholderSyntax.h"

#include <KRSCommonDialog/IndexTextCheck.h>

#include "core/automation/OutOfMemory.h"

#include <algorithm>
#include <string>

namespace KRSCommonDialog {

namespace {

using Code = IndexTextFindingCode;
using Severity = IndexTextSeverity;
using indextext::PlaceholderParts;
using indextext::PlaceholderSpan;

// The kind decides which checks apply: numeric and fractional letters have their digit counts
// checked, index texts and groups need a name, date/time letters may stand without an argument,
// and an unknown letter ends the checks.
enum class LetterKind { Numeric, Fractional, IndexText, IndexGroup, DateTime, Unknown };

// The letters as the preview renders them (either case). Fractional letters append the
// fractional digits; the other numeric letters read and drop them.
LetterKind kindOf(char16_t letter) {
    if (letter >= u'A' && letter <= u'Z')
        letter = static_cast<char16_t>(letter - u'A' + u'a');
    // These must stay the letters that numericLetter and plan know in the preview. A letter added
    // only there would be reported here as unknown although it renders.
    switch (letter) {
    case u'd':
    case u'v':
    case u'r':
    case u'f':
        return LetterKind::Fractional;
    case u'x':
    case u'h':
    case u'o':
    case u'q':
    case u'z':
    case u'b':
    case u's':
    case u't':
        return LetterKind::Numeric;
    case u'i':
        return LetterKind::IndexText;
    case u'g':
        return LetterKind::IndexGroup;
    case u'a':
        return LetterKind::DateTime;
    default:
        return LetterKind::Unknown;
    }
}

// UTF-16 stores a character beyond U+FFFF as a high surrogate followed by a low one. Findings and
// quotes use these two tests to keep such a pair together.
bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Checks one text in a single pass from left to right. Findings are added in ascending order of
// their start, which run relies on when it inserts the length finding. An object serves for one
// run, as run moves the findings out.
class Checker {
public:
    Checker(std::u16string_view text, const IndexTextCheckContext& context)
        : m_text(text), m_context(context) {}

    std::vector<IndexTextFinding> run() {
        indextext::PlaceholderScanner scanner(m_text);
        while (const std::optional<PlaceholderSpan> span = scanner.next())
            placeholder(*span);
        // Asked only after the loop has taken all pairs from the scanner. The finding covers just
        // the "@" itself.
        if (const std::size_t odd = scanner.unpaired(); odd != std::u16string_view::npos)
            add(Code::UnpairedAt, Severity::Warning, odd, odd + 1);
        if (m_text.size() > static_cast<std::size_t>(kIndexTextEditorLength)) {
            // Between the findings that start before character 256 and those from there on.
            const IndexTextFinding tooLong{kIndexTextEditorLength + 1,
                                           static_cast<TextPosition>(m_text.size()), 0,
                                           Code::TextTooLong, Severity::Warning};
            // The binary search needs the findings sorted by start, so a new check in placeholder
            // must keep to that order. The length finding goes ahead of one with the same start.
            const auto at = std::partition_point(
                m_findings.begin(), m_findings.end(),
                [&](const IndexTextFinding& f) { return f.start < tooLong.start; });
            m_findings.insert(at, tooLong);
        }
        // A member is not moved implicitly on return; without std::move the whole list would be
        // copied.
        return std::move(m_findings);
    }

private:
    // A text with many findings may have one for every pair of "@": from this many on, room for
    // that many is made at once, instead of growing through every size on the way.
    static constexpr std::size_t kReserveFrom = 256;

    // One finding over the 0-based offsets [first, last).
    void add(Code code, Severity severity, std::size_t first, std::size_t last, int32_t limit = 0) {
        // True once, when the 257th finding is about to be added. A text of 10,000 characters then
        // gets room for 5,002 findings, a short one for 512. This is no limit: the vector can
        // still grow beyond it.
        if (m_findings.size() == kReserveFrom)
            m_findings.reserve(std::max(2 * kReserveFrom, m_text.size() / 2 + 2));
        // The first offset gains 1 to become 1-based, while the exclusive end already equals the
        // 1-based last character: [4, 7) is stored as 5 to 7.
        m_findings.push_back({static_cast<TextPosition>(first) + 1, static_cast<TextPosition>(last),
                              limit, code, severity});
    }

    // The findings of one placeholder, from its left: those about the whole placeholder, then
    // the item number, the letter, the width, the fraction and the argument.
    void placeholder(const PlaceholderSpan& span) {
        const std::size_t bodyAt = span.open + 1;
        const std::u16string_view body = m_text.substr(bodyAt, span.close - bodyAt);
        const std::size_t whole = span.close + 1;
        // An empty body has no parts to look at, so this finding stands alone. The same goes for a
        // missing or unknown letter below.
        if (body.empty())
            return add(Code::EmptyPlaceholder, Severity::Error, span.open, whole);
        const PlaceholderParts parts = indextext::readBody(body);
        if (!parts.letter)
            return add(Code::MissingFormatLetter, Severity::Error, span.open, whole);

        const std::size_t letterAt = bodyAt + parts.itemNumber.size();
        const LetterKind kind = kindOf(*parts.letter);
        if (kind == LetterKind::Unknown) {
            // The parsed letter is a single char16_t. If it is the first half of a surrogate pair,
            // the finding is widened to both halves so that the message quotes the whole
            // character. The comparison with span.close keeps the closing "@" out of it.
            const bool pair = isHighSurrogate(*parts.letter) && letterAt + 1 < span.close &&
                              isLowSurrogate(m_text[letterAt + 1]);
            return add(Code::UnknownFormatLetter, Severity::Error, letterAt,
                       letterAt + (pair ? 2 : 1));
        }
        const bool named = kind == LetterKind::IndexText || kind == LetterKind::IndexGroup;
        // A constant index text takes no parameter and a date/time placeholder can do without one;
        // the other known letters need a number. "@g@" gets two findings over the same range, this
        // one and the missing name.
        if (parts.itemNumber.empty() && kind != LetterKind::IndexText &&
            kind != LetterKind::DateTime)
            add(Code::MissingItemNumber, Severity::Error, span.open, whole);
        if (named && parts.argument.empty())
            add(Code::MissingName, Severity::Error, span.open, whole);

        if (!parts.itemNumber.empty()) {
            // For an index text the number is reported as ignored whatever its value. A date/time
            // letter may omit the number, but one that is written is checked like the others.
            if (kind == LetterKind::IndexText)
                add(Code::IgnoredItemNumber, Severity::Warning, bodyAt, letterAt);
            else
                itemNumber(parts.itemNumber, bodyAt);
        }

        // The parts carry no offsets, so these are rebuilt from their lengths, the argument's from
        // the right end. In "@12d5.2x@" at offset 0 the letter is at 3, the width at 4, the point
        // at 5 and the argument "x" at 7.
        const std::size_t widthAt = letterAt + 1;
        const std::size_t pointAt = widthAt + parts.width.size();
        const std::size_t argumentAt = span.close - parts.argument.size();
        if (kind == LetterKind::Numeric || kind == LetterKind::Fractional) {
            count(parts.width, widthAt);
            if (parts.hasFraction) {
                // The range starts at the point and runs up to the argument, so "@1x4.2@" reports
                // ".2". Digits that are dropped anyway do not have their count checked.
                if (kind == LetterKind::Numeric)
                    add(Code::IgnoredFraction, Severity::Warning, pointAt, argumentAt);
                else if (parts.fraction.empty())
                    add(Code::EmptyFraction, Severity::Warning, pointAt, pointAt + 1);
                else
                    count(parts.fraction, pointAt + 1);
            }
            if (!parts.argument.empty())
                add(Code::IgnoredText, Severity::Warning, argumentAt, span.close);
            // The checks below read the argument as a name, which numeric letters do not have.
            return;
        }
        // Digits right after the letter are taken as a width, so a name cannot start with them: in
        // "@i12Name@" the finding covers "12" and the lookup below gets just "Name".
        if (widthAt < argumentAt)
            add(Code::DigitsBeforeName, Severity::Error, widthAt, argumentAt);
        if (named && !parts.argument.empty()) {
            const auto& exists = kind == LetterKind::IndexText ? m_context.indexTextExists
                                                               : m_context.indexGroupExists;
            // The lookups are optional: if the context has none for this kind, names of that kind
            // go unreported.
            if (exists && !exists(parts.argument))
                add(kind == LetterKind::IndexText ? Code::UnknownIndexText
                                                  : Code::UnknownIndexGroup,
                    Severity::Error, argumentAt, span.close);
        }
    }

    void itemNumber(std::u16string_view digits, std::size_t at) {
        // Saturated beyond every parameter count, so that no run of digits overflows.
        int64_t value = 0;
        // The cap also leaves room for the next digit: 2147483648 * 10 + 9 fits easily into
        // int64_t.
        for (const char16_t c : digits)
            value = std::min<int64_t>(value * 10 + (c - u'0'), int64_t{INT32_MAX} + 1);
        // The value is tested, not the spelling, so "000" is zero too. Without a parameter count
        // in the context no upper bound applies, while a count of 0 puts any other number beyond
        // the list.
        if (value == 0)
            add(Code::ItemNumberZero, Severity::Error, at, at + digits.size());
        else if (m_context.parameterCount && value > *m_context.parameterCount)
            add(Code::ItemNumberBeyond, Severity::Error, at, at + digits.size(),
                *m_context.parameterCount);
    }

    // A width or fractional digit count that the preview renders smaller than written.
    void count(std::u16string_view digits, std::size_t at) {
        // Capping one above the maximum keeps the two cases apart: a count of exactly
        // kMaxPreviewCount renders as written and must not be reported, while anything larger ends
        // up at kMaxPreviewCount + 1.
        if (indextext::countValue(digits, kMaxPreviewCount + 1) > kMaxPreviewCount)
            add(Code::CountTooLarge, Severity::Warning, at, at + digits.size(), kMaxPreviewCount);
    }

    std::u16string_view m_text;
    // Held by reference, and m_text is only a view, so the context and the text must both outlive
    // the checker. CheckIndexText satisfies this by using a temporary within one call.
    const IndexTextCheckContext& m_context;
    std::vector<IndexTextFinding> m_findings;
};

// --- Messages ---------------------------------------------------------------------------------

struct Words {
    std::u16string_view open, close;
};

// Counted in char16_t units of the quoted part; the marks and the ellipsis come on top.
constexpr std::size_t kLongestQuote = 40;

// `part` between the language's quotation marks, shortened to its first characters.
std::u16string quote(std::u16string_view part, IndexTextMessageLanguage language) {
    const Words marks = language == IndexTextMessageLanguage::German ? Words{u"\u201E", u"\u201C"}
                                                                     : Words{u"\"", u"\""};
    std::u16string out(marks.open);
    if (part.size() > kLongestQuote) {
        std::size_t n = kLongestQuote;
        // Cutting after a high surrogate would leave half a character, so the quote then ends at
        // 39 units.
        if (isHighSurrogate(part[n - 1]))
            --n;
        out += part.substr(0, n);
        out += u'\u2026';
    } else {
        out += part;
    }
    out += marks.close;
    return out;
}

std::u16string number(int64_t n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

// The letter of the placeholder that contains the 0-based offset `at`, searching left from it.
char16_t letterBefore(std::u16string_view text, std::size_t at) {
    // Stops right after the nearest "@" to the left, or at the start of the text. An offset
    // already there does not move.
    while (at > 0 && text[at - 1] != u'@')
        --at;
    const PlaceholderParts parts = indextext::readBody(text.substr(at, text.find(u'@', at) - at));
    // The space stands for "no letter" and matches no format letter in the caller's comparison.
    return parts.letter.value_or(u' ');
}

} // namespace

// Several findings can share a start, in which case those about the whole placeholder come first.
std::vector<IndexTextFinding> CheckIndexText(std::u16string_view text,
                                             const IndexTextCheckContext& context) {
    return automation::translateBadAlloc("CheckIndexText",
                                         [&] { return Checker(text, context).run(); });
}

// The views refer to string literals and stay valid for the whole run of the program. The switch
// has no default, so a compiler can warn when a new code lacks a name; the return after it catches
// values outside the enumeration.
std::string_view IndexTextFindingName(IndexTextFindingCode code) {
    switch (code) {
    case Code::UnpairedAt:
        return "unpaired-at";
    case Code::EmptyPlaceholder:
        return "empty-placeholder";
    case Code::MissingFormatLetter:
        return "missing-format-letter";
    case Code::UnknownFormatLetter:
        return "unknown-format-letter";
    case Code::MissingItemNumber:
        return "missing-item-number";
    case Code::ItemNumberZero:
        return "item-number-zero";
    case Code::ItemNumberBeyond:
        return "item-number-beyond";
    case Code::IgnoredItemNumber:
        return "ignored-item-number";
    case Code::MissingName:
        return "missing-name";
    case Code::DigitsBeforeName:
        return "digits-before-name";
    case Code::UnknownIndexText:
        return "unknown-index-text";
    case Code::UnknownIndexGroup:
        return "unknown-index-group";
    case Code::IgnoredFraction:
        return "ignored-fraction";
    case Code::EmptyFraction:
        return "empty-fraction";
    case Code::IgnoredText:
        return "ignored-text";
    case Code::CountTooLarge:
        return "count-too-large";
    case Code::TextTooLong:
        return "text-too-long";
    }
    return "unknown";
}

std::string_view IndexTextSeverityName(IndexTextSeverity severity) {
    return severity == Severity::Error ? "error" : "warning";
}

// The finding holds only positions, so the text must be the one that was checked; with another
// text the message would quote the wrong characters.
std::u16string IndexTextFindingMessage(const IndexTextFinding& finding, std::u16string_view text,
                                       IndexTextMessageLanguage language) {
    // The return type is spelled out because the branches return literals, strings and an empty
    // initializer, from which no common type can be deduced.
    return automation::translateBadAlloc("IndexTextFindingMessage", [&]() -> std::u16string {
        const bool de = language == IndexTextMessageLanguage::German;
        std::u16string_view part;
        // Positions that do not fit the text leave the part empty, and the message is built around
        // an empty quote instead of substr throwing.
        if (finding.start >= 1 && finding.start <= finding.end &&
            static_cast<std::size_t>(finding.end) <= text.size())
            part = text.substr(static_cast<std::size_t>(finding.start - 1),
                               static_cast<std::size_t>(finding.end - finding.start + 1));
        const std::u16string q = quote(part, language);
        switch (finding.code) {
        case Code::UnpairedAt:
            return de ? u"Dieses \u201E@\u201C hat kein Gegenst\u00FCck und wird als Text "
                        u"angezeigt."
                      : u"This \"@\" has no partner and is shown as text.";
        case Code::EmptyPlaceholder:
            return de ? u"\u201E@@\u201C ist ein leerer Platzhalter und zeigt nichts an."
                      : u"\"@@\" is an empty placeholder and shows nothing.";
        case Code::MissingFormatLetter:
            return de ? q + u" hat keinen Formatbuchstaben und zeigt nichts an."
                      : q + u" has no format letter and shows nothing.";
        case Code::UnknownFormatLetter:
            return de ? q + u" ist kein Formatbuchstabe; der Platzhalter zeigt nichts an."
                      : q + u" is no format letter; the placeholder shows nothing.";
        case Code::MissingItemNumber:
            return de ? q + u" nennt keinen Parameter (Nummer vor dem Buchstaben) und hat keinen "
                            u"Wert."
                      : q + u" names no parameter (a number before the letter), so it has no "
                            u"value to show.";
        case Code::ItemNumberZero:
            return de ? u"Parameter " + q + u" gibt es nicht; Parameter z\u00E4hlen ab 1."
                      : u"There is no parameter " + q + u"; parameters count from 1.";
        case Code::ItemNumberBeyond:
            // A list without parameters gets its own sentence, which avoids "has 0 parameters".
            if (finding.limit <= 0)
                return de ? u"Parameter " + q + u" gibt es nicht; die Liste hat keine Parameter."
                          : u"There is no parameter " + q + u"; the list has no parameters.";
            return de ? u"Parameter " + q + u" gibt es nicht; die Liste hat " +
                            number(finding.limit) + u" Parameter."
                      : u"There is no parameter " + q + u"; the list has " + number(finding.limit) +
                            (finding.limit == 1 ? u" parameter." : u" parameters.");
        case Code::IgnoredItemNumber:
            return de ? u"Ein konstanter Indextext nimmt keinen Parameter; " + q +
                            u" wird ignoriert."
                      : u"A constant index text takes no parameter; " + q + u" is ignored.";
        case Code::MissingName:
            // One code serves index texts and index groups, so the letter is read again from the
            // text. The 1-based start of the opening "@" is also the 0-based offset of the
            // character after it, where the body begins: for "@2G@" at the start of the text that
            // is 1. The bit 0x20 turns "G" into "g".
            if (!part.empty() &&
                (letterBefore(text, static_cast<std::size_t>(finding.start)) | 0x20) == u'g')
                return de ? q + u" nennt keine Indexgruppe und zeigt nichts an."
                          : q + u" names no index group and shows nothing.";
            return de ? q + u" nennt keinen Indextext und zeigt nichts an."
                      : q + u" names no index text and shows nothing.";
        case Code::DigitsBeforeName:
            return de ? q + u" wird als Breite und Nachkommastellen gelesen und nicht angezeigt."
                      : q + u" is read as width and fractional digits and is not shown.";
        case Code::UnknownIndexText:
            return de ? u"Das Projekt hat keinen Indextext " + q + u"."
                      : u"The project has no index text " + q + u".";
        case Code::UnknownIndexGroup:
            return de ? u"Das Projekt hat keine Indexgruppe " + q + u"."
                      : u"The project has no index group " + q + u".";
        case Code::IgnoredFraction:
            return de ? u"Dieses Format hat keine Nachkommastellen; " + q +
                            u" wird nicht angezeigt."
                      : u"This format has no fractional digits; " + q + u" is not shown.";
        case Code::EmptyFraction:
            return de ? u"\u201E.\u201C ohne Ziffern zeigt keinen Dezimalpunkt."
                      : u"\".\" without digits shows no decimal point.";
        case Code::IgnoredText:
            return de ? q + u" nach den Ziffern wird nicht angezeigt."
                      : q + u" after the digits is not shown.";
        // The limit is the count the preview uses instead, stored by Checker::count.
        case Code::CountTooLarge:
            return de ? q + u" ist mehr, als die Vorschau darstellt; sie zeigt " +
                            number(finding.limit) + u"."
                      : q + u" is more than the preview renders; it shows " +
                            number(finding.limit) + u".";
        // The length comes from the text itself, not from the finding, so the full text is needed
        // here as well.
        case Code::TextTooLong:
            return de ? u"Der Text hat " + number(static_cast<int64_t>(text.size())) +
                            u" Zeichen; der Editor beh\u00E4lt nur die ersten " +
                            number(kIndexTextEditorLength) + u"."
                      : u"The text has " + number(static_cast<int64_t>(text.size())) +
                            u" characters; the editor keeps only the first " +
                            number(kIndexTextEditorLength) + u".";
        }
        // Reached only by a code outside the enumeration, which gets an empty message.
        return {};
    });
}

} // namespace KRSCommonDialog
