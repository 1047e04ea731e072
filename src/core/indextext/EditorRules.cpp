/*
 * Works out the index text editor's layout, caret steps, parameter lists and placeholders from
 * plain values, keeping no state between calls. The caret steps leave it to FindPlaceholder to say
 * where a placeholder begins and ends. For the format builder the order matters: checkBuilderInput
 * must pass before composePlaceholder builds the placeholder, which insertAtCaret can then put
 * into the text.
 */
#include "core/indextext/EditorRules.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/IndexText.h>

#include <algorithm>

namespace KRSCommonDialog::indextext {

namespace {
// The designed geometry the re-layout starts from.
constexpr float kTextTop = 420;
constexpr float kPreviewLabelHeight = 195;
constexpr float kFormatFrameHeight = 3765;
constexpr float kButtonHeight = 375;

[[noreturn]] void tooManyNames(size_t count) {
    throw AutomationError(hr::CTL_E_OVERFLOW, "Overflow: " + std::to_string(count) +
                                                  " parameter names, the list holds at most " +
                                                  std::to_string(kMaxParameters));
}

// FindPlaceholder's bounds are 1-based and inclusive: a = 2, b = 5 becomes start 1, length 4.
Selection placeholderSelection(TextPosition a, TextPosition b) {
    return {static_cast<int>(a - 1), static_cast<int>(b - a + 1)};
}
} // namespace

// Each position is built from the one above it, so the assignments must stay in this order. For h
// = 240 the text box is 420 high, the preview label stands at 900, the preview at 1140, the format
// frame at 1650 and the buttons at 5655.
EditorLayout layOutForTextHeight(float h) {
    EditorLayout l{};
    l.txtEditIndextextHeight = 2 * h - 60;
    l.lblPreviewHeight = l.txtEditIndextextHeight;
    l.lblPreviewLabelTop = kTextTop + l.txtEditIndextextHeight + 60;
    l.lblPreviewTop = l.lblPreviewLabelTop + kPreviewLabelHeight + 45;
    l.fraFormatTop = l.lblPreviewTop + l.lblPreviewHeight + 90;
    l.fraEditIndextextHeight = l.fraFormatTop + kFormatFrameHeight + 120;
    l.buttonsTop = l.fraEditIndextextHeight + 120;
    l.clientHeight = l.buttonsTop + kButtonHeight + 120;
    return l;
}

Selection caretLeft(std::u16string_view text, Selection current) {
    const int c = current.start;
    TextPosition a = 0;
    TextPosition b = 0;
    // Position c - 1 hits when the caret is inside a placeholder or right after its closing "@",
    // but not right after the opening one. In "x@1d@" caret 5 selects start 1, length 4; caret 2
    // just steps to 1.
    if (FindPlaceholder(text, c - 1, a, b))
        return placeholderSelection(a, b);
    if (c > 0)
        return {c - 1, 0};
    return {0, 0};
}

Selection caretRight(std::u16string_view text, Selection current) {
    const int c = current.start;
    const int e = c + current.length;
    const int length = static_cast<int>(text.size());
    TextPosition a = 0;
    TextPosition b = 0;
    // Position e + 1 is the character right of the selection, so a caret directly before an
    // opening "@" selects the placeholder. Once that is selected, e lies behind its closing "@"
    // and the next step moves on.
    if (FindPlaceholder(text, e + 1, a, b))
        return placeholderSelection(a, b);
    // Tests the start, not the end, so a selection that reaches the end of the text still
    // collapses to a caret there.
    if (c < length)
        return {std::min(e + 1, length), 0};
    return current;
}

std::vector<std::u16string> splitParamNames(std::u16string_view names) {
    std::vector<std::u16string> out;
    if (names.empty())
        return out;
    // Counting first refuses an overlong list before any name is copied.
    const size_t count = static_cast<size_t>(std::count(names.begin(), names.end(), u';')) + 1;
    if (count > kMaxParameters)
        tooManyNames(count);
    out.reserve(count);
    size_t from = 0;
    for (;;) {
        const size_t cut = names.find(u';', from);
        if (cut == std::u16string_view::npos) {
            out.emplace_back(names.substr(from));
            return out;
        }
        out.emplace_back(names.substr(from, cut - from));
        from = cut + 1;
    }
}

std::u16string joinParamNames(const std::vector<std::u16string>& names) {
    if (names.size() > kMaxParameters)
        tooManyNames(names.size());
    std::u16string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i)
            out += u';';
        out += names[i];
    }
    return out;
}

// The items and index switches match what checkBuilderInput demands: options 0 to 5 need an item,
// 6 and 8 an index, 7 and 9 both.
OptionInputs optionInputs(int option) {
    switch (option) {
    case 0:
    case 1:
        return {true, true, true, true, false, 0, 0};
    case 2:
    case 3:
    case 4:
    case 5:
        return {true, false, true, true, false, 0, 0};
    case 6:
        return {false, false, false, false, true, 515, 521};
    case 7:
        return {false, false, false, true, true, 516, 522};
    case 8:
        return {false, false, false, false, true, 548, 523};
    case 9:
        return {false, false, false, true, true, 548, 523};
    default:
        throw AutomationError(hr::E_INVALIDARG,
                              "optFormatString has no option " + std::to_string(option));
    }
}

BuilderCheck checkBuilderInput(const BuilderInput& in) {
    const bool noItem = in.selectedItem == 0;
    const bool noIndex = in.index.empty();
    if (in.option >= 0 && in.option <= 5 && noItem)
        return {590, BuilderField::Items};
    if ((in.option == 6 || in.option == 8) && noIndex)
        return {591, BuilderField::Index};
    if (in.option == 7 || in.option == 9) {
        if (noItem)
            return {590, BuilderField::Items};
        if (noIndex)
            return {592, BuilderField::Index};
    }
    return {};
}

std::u16string composePlaceholder(const BuilderInput& in) {
    const int k = in.option;
    // leadingZeros must be 0 or 1, as a larger value would reach the next option's letters. Option
    // 1 with leading zeros reads entry 3, "f".
    const char16_t letter = kFormatLetters[k <= 5 ? 2 * k + in.leadingZeros : 2 * k];
    const std::u16string n = [&] {
        const std::string digits = std::to_string(in.selectedItem);
        return std::u16string(digits.begin(), digits.end());
    }();
    std::u16string ph = u"@";
    // Item 3 with option 0, "5" and "2" gives "@3d5.2@"; option 6 with index "Name" gives
    // "@iName@", and option 7 with item 2 gives "@2gName@".
    if (k == 6 || k == 8) {
        ph += letter;
        ph += in.index;
    } else {
        ph += n;
        ph += letter;
        if (k <= 5) {
            ph += in.vorkomma;
            if (k <= 1 && !in.nachkomma.empty()) {
                ph += u'.';
                ph += in.nachkomma;
            }
        } else {
            ph += in.index;
        }
    }
    ph += u'@';
    return ph;
}

Insertion insertAtCaret(std::u16string_view text, int caret, std::u16string_view placeholder,
                        int maxLength) {
    const size_t c = std::min(static_cast<size_t>(std::max(caret, 0)), text.size());
    std::u16string out(text.substr(0, c));
    out += placeholder;
    out += text.substr(c);
    // The cut takes characters from the end: "abcdef" with "@1d@" at caret 2 and a limit of 8
    // becomes "ab@1d@cd", caret 6. A limit of 0 or less means no cut.
    if (maxLength > 0 && out.size() > static_cast<size_t>(maxLength))
        out.resize(static_cast<size_t>(maxLength));
    const int newCaret = static_cast<int>(std::min(c + placeholder.size(), out.size()));
    return {std::move(out), newCaret};
}

} // namespace KRSCommonDialog::indextext
