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

enum class LetterKind { Numeric, Fractional, IndexText, IndexGroup, DateTime, Unknown };

// The letters as the preview renders them (either case). Fractional letters append the
// fractional digits; the other numeric letters read and drop them.
// v and f: digits only, no sample character (a width of 0 shows no digit).
bool zerosOnly(char16_t letter) {
    return letter == u'v' || letter == u'V' || letter == u'f' || letter == u'F';
}

LetterKind kindOf(char16_t letter) {
    if (letter >= u'A' && letter <= u'Z')
        letter = static_cast<char16_t>(letter - u'A' + u'a');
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

// Every rule once: its code, its stable name and its severity. The checker and the messages
// look the severity and the name up here, so that neither is restated at a call.
struct Rule {
    Code code;
    std::string_view name;
    Severity severity;
};

constexpr Rule kRules[] = {
    {Code::UnpairedAt, "unpaired-at", Severity::Warning},
    {Code::EmptyPlaceholder, "empty-placeholder", Severity::Error},
    {Code::MissingFormatLetter, "missing-format-letter", Severity::Error},
    {Code::UnknownFormatLetter, "unknown-format-letter", Severity::Error},
    {Code::MissingItemNumber, "missing-item-number", Severity::Error},
    {Code::ItemNumberZero, "item-number-zero", Severity::Error},
    {Code::ItemNumberBeyond, "item-number-beyond", Severity::Error},
    {Code::IgnoredItemNumber, "ignored-item-number", Severity::Warning},
    {Code::MissingName, "missing-name", Severity::Error},
    {Code::DigitsBeforeName, "digits-before-name", Severity::Error},
    {Code::UnknownIndexText, "unknown-index-text", Severity::Error},
    {Code::UnknownIndexGroup, "unknown-index-group", Severity::Error},
    {Code::IgnoredFraction, "ignored-fraction", Severity::Warning},
    {Code::EmptyFraction, "empty-fraction", Severity::Warning},
    {Code::IgnoredText, "ignored-text", Severity::Warning},
    {Code::CountTooLarge, "count-too-large", Severity::Warning},
    {Code::TextTooLong, "text-too-long", Severity::Warning},
    {Code::ZeroWidth, "zero-width", Severity::Warning},
};

// The table is indexed by code: each row sits at its code's value.
constexpr bool rulesInCodeOrder() {
    for (std::size_t i = 0; i < std::size(kRules); ++i)
        if (static_cast<std::size_t>(kRules[i].code) != i)
            return false;
    return true;
}
static_assert(rulesInCodeOrder());

const Rule* ruleOf(Code code) {
    const auto i = static_cast<std::size_t>(code);
    return i < std::size(kRules) ? &kRules[i] : nullptr;
}

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

class Checker {
public:
    Checker(std::u16string_view text, const IndexTextCheckContext& context)
        : m_text(text), m_context(context) {}

    std::vector<IndexTextFinding> run() {
        indextext::PlaceholderScanner scanner(m_text);
        while (const std::optional<PlaceholderSpan> span = scanner.next())
            placeholder(*span);
        if (const std::size_t odd = scanner.unpaired(); odd != std::u16string_view::npos)
            add(Code::UnpairedAt, odd, odd + 1);
        if (m_text.size() > static_cast<std::size_t>(kIndexTextEditorLength)) {
            // Between the findings that start before character 256 and those from there on.
            const IndexTextFinding tooLong{
                kIndexTextEditorLength + 1, static_cast<TextPosition>(m_text.size()),
                characterCount(), Code::TextTooLong, IndexTextRuleSeverity(Code::TextTooLong)};
            const auto at = std::partition_point(
                m_findings.begin(), m_findings.end(),
                [&](const IndexTextFinding& f) { return f.start < tooLong.start; });
            m_findings.insert(at, tooLong);
        }
        return std::move(m_findings);
    }

private:
    // A text with many findings may have one for every pair of "@": from this many on, room for
    // that many is made at once, instead of growing through every size on the way.
    static constexpr std::size_t kReserveFrom = 256;

    // One finding over the 0-based offsets [first, last).
    void add(Code code, std::size_t first, std::size_t last, int32_t limit = 0) {
        if (m_findings.size() == kReserveFrom)
            m_findings.reserve(std::max(2 * kReserveFrom, m_text.size() / 2 + 2));
        m_findings.push_back({static_cast<TextPosition>(first) + 1, static_cast<TextPosition>(last),
                              limit, code, IndexTextRuleSeverity(code)});
    }

    // The characters a reader counts: a surrogate pair is one.
    int32_t characterCount() const {
        std::size_t pairs = 0;
        for (std::size_t i = 0; i + 1 < m_text.size(); ++i)
            if (isHighSurrogate(m_text[i]) && isLowSurrogate(m_text[i + 1]))
                ++pairs, ++i;
        return static_cast<int32_t>(m_text.size() - pairs);
    }

    // The findings of one placeholder, from its left: those about the whole placeholder, then
    // the item number, the letter, the width, the fraction and the argument.
    void placeholder(const PlaceholderSpan& span) {
        const std::size_t bodyAt = span.open + 1;
        const std::u16string_view body = m_text.substr(bodyAt, span.close - bodyAt);
        const std::size_t whole = span.close + 1;
        if (body.empty())
            return add(Code::EmptyPlaceholder, span.open, whole);
        const PlaceholderParts parts = indextext::readBody(body);
        if (!parts.letter)
            return add(Code::MissingFormatLetter, span.open, whole);

        const std::size_t letterAt = bodyAt + parts.itemNumber.size();
        const LetterKind kind = kindOf(*parts.letter);
        if (kind == LetterKind::Unknown) {
            const bool pair = isHighSurrogate(*parts.letter) && letterAt + 1 < span.close &&
                              isLowSurrogate(m_text[letterAt + 1]);
            return add(Code::UnknownFormatLetter, letterAt, letterAt + (pair ? 2 : 1));
        }
        const bool named = kind == LetterKind::IndexText || kind == LetterKind::IndexGroup;
        if (parts.itemNumber.empty() && kind != LetterKind::IndexText &&
            kind != LetterKind::DateTime)
            add(Code::MissingItemNumber, span.open, whole);
        if (named && parts.argument.empty())
            add(Code::MissingName, span.open, whole);

        if (!parts.itemNumber.empty()) {
            if (kind == LetterKind::IndexText)
                add(Code::IgnoredItemNumber, bodyAt, letterAt);
            else
                itemNumber(parts.itemNumber, bodyAt);
        }

        const std::size_t widthAt = letterAt + 1;
        const std::size_t pointAt = widthAt + parts.width.size();
        const std::size_t argumentAt = span.close - parts.argument.size();
        if (kind == LetterKind::Numeric || kind == LetterKind::Fractional) {
            count(parts.width, widthAt);
            if (zerosOnly(*parts.letter) && !parts.width.empty() &&
                indextext::countValue(parts.width, 1) == 0) {
                // v and f show a width of zeros only: a width of 0 leaves at most the fraction.
                const int32_t shown = parts.fraction.empty()
                                          ? -1
                                          : indextext::countValue(parts.fraction, kMaxPreviewCount);
                add(Code::ZeroWidth, widthAt, pointAt, shown);
            }
            if (parts.hasFraction) {
                if (kind == LetterKind::Numeric)
                    add(Code::IgnoredFraction, pointAt, argumentAt);
                else if (parts.fraction.empty())
                    add(Code::EmptyFraction, pointAt, pointAt + 1);
                else
                    count(parts.fraction, pointAt + 1);
            }
            if (!parts.argument.empty())
                add(Code::IgnoredText, argumentAt, span.close);
            return;
        }
        if (widthAt < argumentAt)
            add(Code::DigitsBeforeName, widthAt, argumentAt);
        if (named && !parts.argument.empty()) {
            const auto& exists = kind == LetterKind::IndexText ? m_context.indexTextExists
                                                               : m_context.indexGroupExists;
            if (exists && !exists(parts.argument))
                add(kind == LetterKind::IndexText ? Code::UnknownIndexText
                                                  : Code::UnknownIndexGroup,
                    argumentAt, span.close);
        }
    }

    void itemNumber(std::u16string_view digits, std::size_t at) {
        // Saturated beyond every parameter count, so that no run of digits overflows.
        int64_t value = 0;
        for (const char16_t c : digits)
            value = std::min<int64_t>(value * 10 + (c - u'0'), int64_t{INT32_MAX} + 1);
        if (value == 0)
            add(Code::ItemNumberZero, at, at + digits.size());
        else if (m_context.parameterCount && value > *m_context.parameterCount)
            add(Code::ItemNumberBeyond, at, at + digits.size(), *m_context.parameterCount);
    }

    // A width or fractional digit count that the preview renders smaller than written.
    void count(std::u16string_view digits, std::size_t at) {
        if (indextext::countValue(digits, kMaxPreviewCount + 1) > kMaxPreviewCount)
            add(Code::CountTooLarge, at, at + digits.size(), kMaxPreviewCount);
    }

    std::u16string_view m_text;
    const IndexTextCheckContext& m_context;
    std::vector<IndexTextFinding> m_findings;
};

// --- Messages ---------------------------------------------------------------------------------

struct Words {
    std::u16string_view open, close;
};

constexpr std::size_t kLongestQuote = 40;

// Characters that show no mark of their own: quoted, they would read as an empty quote.
bool isInvisible(char16_t c) {
    return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || c == 0x034F || c == 0x115F ||
           c == 0x1160 || c == 0x180E || (c >= 0x2000 && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) || c == 0x3000 ||
           c == 0x3164 || c == 0xFEFF || c == 0xFFA0;
}

std::u16string hex4(char16_t c) {
    constexpr char16_t digits[] = u"0123456789ABCDEF";
    std::u16string out = u"U+";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += digits[(c >> shift) & 0xF];
    return out;
}

// `part` between the language's quotation marks, shortened to its first characters; a single
// invisible character is named instead ("the blank U+0020", "a tab").
std::u16string quote(std::u16string_view part, IndexTextMessageLanguage language) {
    const bool de = language == IndexTextMessageLanguage::German;
    if (part.size() == 1 && isInvisible(part[0])) {
        if (part[0] == u'\t')
            return de ? u"ein Tabulator" : u"a tab";
        if (part[0] == u' ')
            return de ? u"das Leerzeichen U+0020" : u"the blank U+0020";
        return (de ? u"das unsichtbare Zeichen " : u"the invisible character ") + hex4(part[0]);
    }
    const Words marks = de ? Words{u"\u201E", u"\u201C"} : Words{u"\"", u"\""};
    std::u16string out(marks.open);
    if (part.size() > kLongestQuote) {
        std::size_t n = kLongestQuote;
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

// A count as people read it: 32,767 in English, 32.767 in German.
std::u16string number(int64_t n, IndexTextMessageLanguage language) {
    const std::string digits = std::to_string(n);
    std::u16string out;
    const std::size_t lead = digits.starts_with('-') ? 1 : 0;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > lead && (digits.size() - i) % 3 == 0)
            out += language == IndexTextMessageLanguage::German ? u'.' : u',';
        out += static_cast<char16_t>(digits[i]);
    }
    return out;
}

// The 0-based offset of the "@" that opens the placeholder holding the offset `at`.
std::size_t openingAt(std::u16string_view text, std::size_t at) {
    while (at > 0 && text[at - 1] != u'@')
        --at;
    return at > 0 ? at - 1 : 0;
}

// The letter of the placeholder that contains the 0-based offset `at`, searching left from it.
char16_t letterBefore(std::u16string_view text, std::size_t at) {
    const std::size_t bodyAt = std::min(text.size(), openingAt(text, at) + 1);
    const PlaceholderParts parts =
        indextext::readBody(text.substr(bodyAt, text.find(u'@', bodyAt) - bodyAt));
    return parts.letter.value_or(u' ');
}

std::u16string digitsBeforeName(std::u16string_view part, std::u16string_view text, std::size_t end,
                                bool de) {
    const std::size_t point = part.find(u'.');
    const bool width = point != 0;
    const bool fraction = point != std::u16string_view::npos && point + 1 < part.size();
    const bool onlyPoint = point != std::u16string_view::npos && !fraction;
    std::u16string_view what;
    if (width && fraction)
        what = de ? u"Breite und Nachkommastellen" : u"width and fractional digits";
    else if (width && onlyPoint)
        what = de ? u"Breite und Dezimalpunkt" : u"a width and a decimal point";
    else if (width)
        what = de ? u"Breite" : u"a width";
    else if (fraction)
        what = de ? u"Nachkommastellen" : u"fractional digits";
    else
        what = de ? u"Dezimalpunkt" : u"a decimal point";
    const bool pattern = (letterBefore(text, end) | 0x20) == u'a';
    const std::size_t close = std::min(text.find(u'@', end), text.size());
    const std::u16string_view rest =
        text.substr(std::min(end, close), close - std::min(end, close));
    const IndexTextMessageLanguage language =
        de ? IndexTextMessageLanguage::German : IndexTextMessageLanguage::English;
    const std::u16string q = quote(part, language);
    std::u16string out =
        de ? q + (pattern ? u" am Anfang des Musters" : u" am Anfang des Namens") + u" wird als " +
                 std::u16string(what) + u" gelesen und nicht angezeigt; "
           : q + (pattern ? u" at the start of the pattern" : u" at the start of the name") +
                 u" is read as " + std::u16string(what) + u" and dropped; ";
    if (rest.empty())
        return out + (de ? (pattern ? u"das Muster bleibt leer." : u"der Name bleibt leer.")
                         : (pattern ? u"the pattern is left empty." : u"the name is left empty."));
    std::u16string whole(part);
    whole += rest;
    return out + (de ? (pattern ? u"das Muster ist " : u"der Name ist ") + quote(rest, language) +
                           u" statt " + quote(whole, language) + u"."
                     : (pattern ? u"the pattern is " : u"the name is ") + quote(rest, language) +
                           u" instead of " + quote(whole, language) + u".");
}

std::u16string zeroWidth(const IndexTextFinding& f, std::u16string_view q, bool de) {
    const IndexTextMessageLanguage language =
        de ? IndexTextMessageLanguage::German : IndexTextMessageLanguage::English;
    std::u16string shown;
    if (f.limit < 0)
        return de ? u"Die Breite " + std::u16string(q) +
                        u" zeigt keine Ziffern; der Platzhalter zeigt nichts an."
                  : u"A width of " + std::u16string(q) +
                        u" shows no digits; the placeholder shows nothing.";
    if (f.limit <= 10)
        shown = quote(u"." + std::u16string(static_cast<std::size_t>(f.limit), u'0'), language);
    else
        shown = de ? u"\u201E.\u201C und " + number(f.limit, language) + u" Nullen"
                   : u"\".\" and " + number(f.limit, language) + u" zeros";
    return de ? u"Die Breite " + std::u16string(q) +
                    u" zeigt keine Ziffern vor dem Punkt; der Platzhalter zeigt nur " + shown + u"."
              : u"A width of " + std::u16string(q) +
                    u" shows no digits before the point; the placeholder shows only " + shown +
                    u".";
}

std::u16string textTooLong(const IndexTextFinding& f, bool de) {
    const IndexTextMessageLanguage language =
        de ? IndexTextMessageLanguage::German : IndexTextMessageLanguage::English;
    const int64_t units = f.end;
    const int64_t characters = f.limit > 0 ? f.limit : units;
    const std::u16string editor = number(kIndexTextEditorLength, language);
    if (characters == units)
        return de ? u"Der Text hat " + number(characters, language) +
                        u" Zeichen; der Editor beh\u00E4lt nur die ersten " + editor + u"."
                  : u"The text has " + number(characters, language) +
                        u" characters; the editor keeps only the first " + editor + u".";
    return de ? u"Der Text hat " + number(characters, language) + u" Zeichen (" +
                    number(units, language) +
                    u" UTF-16-Einheiten); der Editor beh\u00E4lt nur die ersten " + editor +
                    u" Einheiten."
              : u"The text has " + number(characters, language) + u" characters (" +
                    number(units, language) + u" UTF-16 units); the editor keeps only the first " +
                    editor + u" units.";
}

} // namespace

std::vector<IndexTextFinding> CheckIndexText(std::u16string_view text,
                                             const IndexTextCheckContext& context) {
    return automation::translateBadAlloc("CheckIndexText",
                                         [&] { return Checker(text, context).run(); });
}

std::string_view IndexTextFindingName(IndexTextFindingCode code) {
    const Rule* rule = ruleOf(code);
    return rule ? rule->name : "unknown";
}

IndexTextSeverity IndexTextRuleSeverity(IndexTextFindingCode code) {
    const Rule* rule = ruleOf(code);
    return rule ? rule->severity : Severity::Error;
}

std::string_view IndexTextSeverityName(IndexTextSeverity severity) {
    return severity == Severity::Error ? "error" : "warning";
}

std::u16string IndexTextFindingMessage(const IndexTextFinding& finding, std::u16string_view text,
                                       IndexTextMessageLanguage language) {
    return automation::translateBadAlloc("IndexTextFindingMessage", [&]() -> std::u16string {
        const bool de = language == IndexTextMessageLanguage::German;
        std::u16string_view part;
        if (finding.start >= 1 && finding.start <= finding.end &&
            static_cast<std::size_t>(finding.end) <= text.size())
            part = text.substr(static_cast<std::size_t>(finding.start - 1),
                               static_cast<std::size_t>(finding.end - finding.start + 1));
        const std::u16string q = quote(part, language);
        const auto end = static_cast<std::size_t>(std::max<TextPosition>(finding.end, 0));
        std::u16string message;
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
            message = de ? q + u" ist kein Formatbuchstabe; der Platzhalter zeigt nichts an."
                         : q + u" is no format letter; the placeholder shows nothing.";
            break;
        case Code::MissingItemNumber:
            return de ? q + u" nennt keinen Parameter (Nummer vor dem Buchstaben) und hat keinen "
                            u"Wert."
                      : q + u" names no parameter (a number before the letter), so it has no "
                            u"value to show.";
        case Code::ItemNumberZero:
            return de ? u"Parameter " + q + u" gibt es nicht; Parameter z\u00E4hlen ab 1."
                      : u"There is no parameter " + q + u"; parameters count from 1.";
        case Code::ItemNumberBeyond:
            if (finding.limit <= 0)
                return de ? u"Parameter " + q + u" gibt es nicht; die Liste hat keine Parameter."
                          : u"There is no parameter " + q + u"; the list has no parameters.";
            return de ? u"Parameter " + q + u" gibt es nicht; die Liste hat " +
                            number(finding.limit, language) + u" Parameter."
                      : u"There is no parameter " + q + u"; the list has " +
                            number(finding.limit, language) +
                            (finding.limit == 1 ? u" parameter." : u" parameters.");
        case Code::IgnoredItemNumber:
            return de ? u"Ein konstanter Indextext nimmt keinen Parameter; " + q +
                            u" wird ignoriert."
                      : u"A constant index text takes no parameter; " + q + u" is ignored.";
        case Code::MissingName:
            if (!part.empty() &&
                (letterBefore(text, static_cast<std::size_t>(finding.start)) | 0x20) == u'g')
                return de ? q + u" nennt keine Indexgruppe und zeigt nichts an."
                          : q + u" names no index group and shows nothing.";
            return de ? q + u" nennt keinen Indextext und zeigt nichts an."
                      : q + u" names no index text and shows nothing.";
        case Code::DigitsBeforeName:
            message = digitsBeforeName(part, text, end, de);
            break;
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
        case Code::IgnoredText: {
            // What comes before the text in its placeholder: "@1v", "@1v5", "@1d3.1".
            const std::size_t first =
                static_cast<std::size_t>(std::max<TextPosition>(finding.start - 1, 0));
            const std::size_t open = std::min(openingAt(text, first), first);
            const std::u16string before = quote(text.substr(open, first - open), language);
            message = de ? q + u" nach " + before + u" wird nicht angezeigt."
                         : q + u" after " + before + u" is not shown.";
            break;
        }
        case Code::CountTooLarge:
            return de ? q + u" ist mehr, als die Vorschau darstellt: sie zeigt " +
                            number(finding.limit, language) + u" Zeichen."
                      : q + u" is more than the preview renders: it shows " +
                            number(finding.limit, language) + u" characters.";
        case Code::TextTooLong:
            return textTooLong(finding, de);
        case Code::ZeroWidth:
            return zeroWidth(finding, q, de);
        }
        // A message that starts with a named character starts a sentence.
        if (!message.empty() && message[0] >= u'a' && message[0] <= u'z')
            message[0] = static_cast<char16_t>(message[0] - u'a' + u'A');
        return message;
    });
}

} // namespace KRSCommonDialog
