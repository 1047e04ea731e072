// The index text editor's rules that need no dialog: the vertical layout for the caller's font,
// the placeholder-aware caret steps, the parameter names, and the format builder's enable
// rules, letters, validation and composition. The form applies them to its controls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#pragma GCC visibility push(default)

namespace KRSCommonDialog::indextext {

// The vertical positions (twips) of the editor's re-laid controls for a caller's font whose
// one-line text box is `h` twips high. Single-precision, as the layout arithmetic is.
struct EditorLayout {
    float txtEditIndextextHeight;
    float lblPreviewLabelTop;
    float lblPreviewTop;
    float lblPreviewHeight;
    float fraFormatTop; // also the top of fraParameter
    float fraEditIndextextHeight;
    float buttonsTop; // cmdOk, cmdCancel, cmdHelp
    float clientHeight;
};
EditorLayout layOutForTextHeight(float h);

// A caret and selection of a text box: 0-based start and length.
struct Selection {
    int start;
    int length;
    bool operator==(const Selection&) const = default;
};
// Left and Right without modifiers: a step that would enter a placeholder selects all of it;
// otherwise one character, the selection removed.
Selection caretLeft(std::u16string_view text, Selection current);
Selection caretRight(std::u16string_view text, Selection current);

// The most rows the parameter list holds (a 16-bit count).
inline constexpr size_t kMaxParameters = 32767;
// The names of a ";"-separated list, cut at every ";" exactly ("" gives none; "A;" gives "A"
// and ""). More than kMaxParameters names fail with CTL_E_OVERFLOW.
std::vector<std::u16string> splitParamNames(std::u16string_view names);
// The names joined by ";"; more than kMaxParameters fail with CTL_E_OVERFLOW.
std::u16string joinParamNames(const std::vector<std::u16string>& names);

// The format builder's options (optFormatString indexes).
inline constexpr int kFormatOptionCount = 10;
// Which inputs an option switches on, and the texts it gives the index label and browse button
// (0: unchanged).
struct OptionInputs {
    bool vorkomma;
    bool nachkomma;
    bool leadingZeros;
    bool items; // lvwItems and cmdAddItem
    bool index; // txtIndex and cmdBrowseIndex
    int32_t indexCaptionId;
    int32_t browseToolTipId;
};
OptionInputs optionInputs(int option);

// FormatLetters, entry 2 x option + leading zeros for options 0 to 5, 2 x option for 6 to 9.
inline constexpr char16_t kFormatLetters[20] = {u'd', u'v', u'r', u'f', u'x', u'h', u'o',
                                                u'q', u'z', u'b', u's', u't', u'i', u'i',
                                                u'g', u'g', u'a', u'a', u'a', u'a'};

// What the builder reads from the controls.
struct BuilderInput {
    int option = 0;
    int leadingZeros = 0; // chkLeading0 Value
    int selectedItem = 0; // 1-based row of lvwItems, 0 for none
    std::u16string vorkomma;
    std::u16string nachkomma;
    std::u16string index;
};
// A failed validation: the message id and the field that gets the focus.
enum class BuilderField { None, Items, Index };
struct BuilderCheck {
    int32_t messageId = 0; // 0: valid
    BuilderField focus = BuilderField::None;
};
BuilderCheck checkBuilderInput(const BuilderInput& in);
// The placeholder for a valid input (checkBuilderInput passed); box texts are taken verbatim.
std::u16string composePlaceholder(const BuilderInput& in);

// The text with `placeholder` inserted after its first `caret` characters, cut to `maxLength`,
// and the caret right after the placeholder (within the cut text).
struct Insertion {
    std::u16string text;
    int caret;
};
Insertion insertAtCaret(std::u16string_view text, int caret, std::u16string_view placeholder,
                        int maxLength);

} // namespace KRSCommonDialog::indextext

#pragma GCC visibility pop
