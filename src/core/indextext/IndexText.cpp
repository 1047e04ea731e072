// The index text preview: FindPlaceholder, Preview, FormatInterpret and Digits.
#include "core/indextext/PlaceholderSyntax.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/IndexText.h>

#include "core/automation/OutOfMemory.h"
#include "core/automation/TextCodec.h"

#include <optional>
#include <string>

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

// What one placeholder renders to, worked out before anything is written, so that a preview
// knows its length before it allocates.
struct Rendering {
    enum class Kind { Empty, Padded, Argument, DateTime } kind = Kind::Empty;
    // Kind::Padded: `fillCount` times `fill`, the sample character if any, then "." and
    // `fractionZeros` zeros if `point`.
    std::size_t fillCount = 0;
    char16_t fill = u'0';
    std::optional<char16_t> sample;
    bool point = false;
    std::size_t fractionZeros = 0;
    std::u16string_view argument; // Kind::Argument and Kind::DateTime

    // Exact, but for date/time patterns an upper bound: no unit renders more than 2.5 characters
    // per character of pattern, and the general form of an empty one has at most 22.
    int64_t maxLength() const {
        switch (kind) {
        case Kind::Empty:
            return 0;
        case Kind::Padded:
            return static_cast<int64_t>(fillCount + (sample ? 1 : 0) + (point ? 1 : 0) +
                                        fractionZeros);
        case Kind::Argument:
            return static_cast<int64_t>(argument.size());
        case Kind::DateTime:
            return 3 * static_cast<int64_t>(argument.size()) + 22;
        }
        return 0;
    }
};

Rendering plan(std::u16string_view body) {
    const PlaceholderParts parts = indextext::readBody(body);
    Rendering r;
    if (!parts.letter)
        return r;
    const char16_t lower = text::asciiLower(*parts.letter);

    if (const std::optional<NumericLetter> kind = numericLetter(lower)) {
        // Counts above kMaxPreviewCount render as kMaxPreviewCount: a hand-typed count of any
        // length can neither overflow nor ask for more text than an editor can hold.
        int32_t width = parts.width.empty() ? kind->defaultWidth
                                            : indextext::countValue(parts.width, kMaxPreviewCount);
        r.kind = Rendering::Kind::Padded;
        if (kind->zerosOnly) {
            r.fillCount = static_cast<std::size_t>(width);
        } else {
            if (width == 0)
                width = 1;
            r.fillCount = static_cast<std::size_t>(width - 1);
            r.fill = kind->fill;
            r.sample = kind->sample;
        }
        if (kind->fractional && !parts.fraction.empty()) {
            r.point = true;
            r.fractionZeros =
                static_cast<std::size_t>(indextext::countValue(parts.fraction, kMaxPreviewCount));
        }
        return r;
    }
    switch (lower) {
    case u'i':
    case u'g':
        r.kind = Rendering::Kind::Argument;
        r.argument = parts.argument;
        break;
    case u'a':
        r.kind = Rendering::Kind::DateTime;
        r.argument = parts.argument;
        break;
    default:
        break; // no such format letter: the placeholder renders empty
    }
    return r;
}

void render(std::u16string& out, const Rendering& r, Moment& moment) {
    switch (r.kind) {
    case Rendering::Kind::Empty:
        break;
    case Rendering::Kind::Padded:
        out.append(r.fillCount, r.fill);
        if (r.sample)
            out += *r.sample;
        if (r.point) {
            out += u'.';
            out.append(r.fractionZeros, u'0');
        }
        break;
    case Rendering::Kind::Argument:
        out += r.argument;
        break;
    case Rendering::Kind::DateTime:
        out += FormatPreview(r.argument, moment.get());
        break;
    }
}

std::u16string_view bodyOf(std::u16string_view text, const PlaceholderSpan& span) {
    return text.substr(span.open + 1, span.close - span.open - 1);
}

std::u16string formatInterpret(std::u16string_view p, Moment& moment) {
    if (p.size() < 2)
        throw AutomationError(hr::E_INVALIDARG,
                              "FormatInterpret: a placeholder has at least its two \"@\"");
    std::u16string out;
    render(out, plan(p.substr(1, p.size() - 2)), moment);
    return out;
}

// "153,382,218": digits in groups of three, for messages. Built by appending, as GCC 12 warns
// falsely (-Wrestrict) on std::string::insert.
std::string grouped(int64_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

// The longest index text an editor holds. No text up to this length can render beyond
// kMaxPreviewLength, so only longer ones are measured before they render.
constexpr std::size_t kLongestText = 32767;

// The length of the preview of `sDB` (for date/time placeholders an upper bound).
int64_t measure(std::u16string_view sDB) {
    int64_t length = 0;
    std::size_t copied = 0;
    for (PlaceholderScanner scanner(sDB);
         const std::optional<PlaceholderSpan> span = scanner.next();) {
        length += static_cast<int64_t>(span->open - copied) + plan(bodyOf(sDB, *span)).maxLength();
        copied = span->close + 1;
    }
    return length + static_cast<int64_t>(sDB.size() - copied);
}

std::u16string preview(std::u16string_view sDB, Moment& moment) {
    std::u16string out;
    if (sDB.size() > kLongestText) {
        // Refused before anything is allocated for it; otherwise allocated once.
        const int64_t length = measure(sDB);
        if (length > kMaxPreviewLength)
            throw AutomationError(hr::E_OUTOFMEMORY,
                                  "Out of memory: the preview of this index text would be " +
                                      grouped(length) + " characters long, more than the " +
                                      grouped(kMaxPreviewLength) + " a preview can hold");
        out.reserve(static_cast<std::size_t>(length));
    } else {
        out.reserve(sDB.size());
    }
    std::size_t copied = 0;
    for (PlaceholderScanner scanner(sDB);
         const std::optional<PlaceholderSpan> span = scanner.next();) {
        out.append(sDB, copied, span->open - copied);
        render(out, plan(bodyOf(sDB, *span)), moment);
        copied = span->close + 1;
    }
    out.append(sDB, copied); // text after the last placeholder, with an unpaired "@"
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
    return automation::translateBadAlloc("Preview", [&] {
        Moment moment(nullptr);
        return preview(sDB, moment);
    });
}

std::u16string Preview(std::u16string_view sDB, const DateTime& now) {
    return automation::translateBadAlloc("Preview", [&] {
        Moment moment(&now);
        return preview(sDB, moment);
    });
}

std::u16string FormatInterpret(std::u16string_view p) {
    return automation::translateBadAlloc("FormatInterpret", [&] {
        Moment moment(nullptr);
        return formatInterpret(p, moment);
    });
}

std::u16string FormatInterpret(std::u16string_view p, const DateTime& now) {
    return automation::translateBadAlloc("FormatInterpret", [&] {
        Moment moment(&now);
        return formatInterpret(p, moment);
    });
}

std::u16string Digits(std::u16string_view s) {
    return automation::translateBadAlloc("Digits",
                                         [&] { return std::u16string(indextext::digitPrefix(s)); });
}

} // namespace KRSCommonDialog
