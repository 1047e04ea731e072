// The index text preview: FindPlaceholder, Preview, FormatInterpret and Digits.
#include "PlaceholderSyntax.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/IndexText.h>

#include <optional>

namespace KRSCommonDialog {

namespace {

using indextext::PlaceholderParts;
using indextext::PlaceholderScanner;
using indextext::PlaceholderSpan;

// The moment for date/time placeholders: either fixed by the caller or read from the clock on
// first use, so that one preview shows one moment and a text without "a" never reads the clock.
class Moment {
public:
    explicit Moment(const DateTime* fixed) : m_fixed(fixed) {}
    const DateTime& get() {
        if (m_fixed)
            return *m_fixed;
        if (!m_read)
            m_read = currentDateTime();
        return *m_read;
    }

private:
    const DateTime* m_fixed;
    std::optional<DateTime> m_read;
};

struct NumericLetter {
    int32_t defaultWidth;
    char16_t fill; // before the sample character
    char16_t sample;
    bool zerosOnly;  // v/f: the width is all zeros, no sample character
    bool fractional; // the fractional part follows
};

std::optional<NumericLetter> numericLetter(char16_t lower) {
    switch (lower) {
    case u'v':
    case u'f':
        return NumericLetter{5, u'0', u'0', true, true};
    case u'd':
    case u'r':
        return NumericLetter{5, u' ', u'0', false, true};
    case u'x':
        return NumericLetter{4, u' ', u'F', false, false};
    case u'h':
        return NumericLetter{4, u'0', u'F', false, false};
    case u'o':
        return NumericLetter{6, u' ', u'8', false, false};
    case u'q':
        return NumericLetter{6, u'0', u'8', false, false};
    case u'z':
        return NumericLetter{16, u' ', u'1', false, false};
    case u'b':
        return NumericLetter{16, u'0', u'1', false, false};
    case u's':
        return NumericLetter{16, u' ', u'T', false, false};
    case u't':
        return NumericLetter{16, u'0', u'T', false, false};
    default:
        return std::nullopt;
    }
}

void renderBody(std::u16string& out, std::u16string_view body, Moment& moment) {
    const PlaceholderParts parts = indextext::readBody(body);
    if (!parts.letter)
        return;
    char16_t lower = *parts.letter;
    if (lower >= u'A' && lower <= u'Z')
        lower = static_cast<char16_t>(lower - u'A' + u'a');

    if (const std::optional<NumericLetter> kind = numericLetter(lower)) {
        // Counts above kMaxPreviewCount render as kMaxPreviewCount: a hand-typed count of any
        // length can neither overflow nor ask for more text than an editor can hold.
        int32_t width = parts.width.empty() ? kind->defaultWidth
                                            : indextext::countValue(parts.width, kMaxPreviewCount);
        if (kind->zerosOnly) {
            out.append(static_cast<std::size_t>(width), u'0');
        } else {
            if (width == 0)
                width = 1;
            out.append(static_cast<std::size_t>(width - 1), kind->fill);
            out += kind->sample;
        }
        if (kind->fractional && !parts.fraction.empty()) {
            out += u'.';
            out.append(
                static_cast<std::size_t>(indextext::countValue(parts.fraction, kMaxPreviewCount)),
                u'0');
        }
        return;
    }
    switch (lower) {
    case u'i':
    case u'g':
        out += parts.argument;
        break;
    case u'a':
        out += FormatPreview(parts.argument, moment.get());
        break;
    default:
        break; // no such format letter: the placeholder renders empty
    }
}

std::u16string formatInterpret(std::u16string_view p, Moment& moment) {
    if (p.size() < 2)
        throw AutomationError(hr::E_INVALIDARG,
                              "FormatInterpret: a placeholder has at least its two \"@\"");
    std::u16string out;
    renderBody(out, p.substr(1, p.size() - 2), moment);
    return out;
}

std::u16string preview(std::u16string_view sDB, Moment& moment) {
    std::u16string out;
    out.reserve(sDB.size());
    PlaceholderScanner scanner(sDB);
    std::size_t copied = 0;
    while (const std::optional<PlaceholderSpan> span = scanner.next()) {
        out += sDB.substr(copied, span->open - copied);
        renderBody(out, sDB.substr(span->open + 1, span->close - span->open - 1), moment);
        copied = span->close + 1;
    }
    out += sDB.substr(copied); // text after the last placeholder, with an unpaired "@"
    return out;
}

} // namespace

bool FindPlaceholder(std::u16string_view text, TextPosition pos, TextPosition& start,
                     TextPosition& end) {
    if (pos <= 0)
        return false;
    PlaceholderScanner scanner(text);
    while (const std::optional<PlaceholderSpan> span = scanner.next()) {
        const auto open = static_cast<TextPosition>(span->open) + 1;
        const auto close = static_cast<TextPosition>(span->close) + 1;
        if (pos < open)
            return false; // every later placeholder opens further right
        if (pos < close) {
            start = open;
            end = close;
            return true;
        }
    }
    return false;
}

std::u16string Preview(std::u16string_view sDB) {
    Moment moment(nullptr);
    return preview(sDB, moment);
}

std::u16string Preview(std::u16string_view sDB, const DateTime& now) {
    Moment moment(&now);
    return preview(sDB, moment);
}

std::u16string FormatInterpret(std::u16string_view p) {
    Moment moment(nullptr);
    return formatInterpret(p, moment);
}

std::u16string FormatInterpret(std::u16string_view p, const DateTime& now) {
    Moment moment(&now);
    return formatInterpret(p, moment);
}

std::u16string Digits(std::u16string_view s) {
    return std::u16string(indextext::digitPrefix(s));
}

} // namespace KRSCommonDialog
