// The index text editor's rules without a dialog: the vertical layout for a font, parameter
// names in and out, and the format builder's table of options.
#include "core/indextext/EditorRules.h"

#include "Failures.h"

#include <KRSCommonDialog/Automation.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KRSCommonDialog;
using namespace KRSCommonDialog::indextext;

TEST(EditorLayout, RowsForTwoFontHeights) {
    struct Row {
        float h, text, previewLabelTop, previewTop, frameTop, outerHeight, buttonsTop, client;
    };
    // From the first row to the second the font height grows by 15 and both text areas by 30. The
    // frame moves by 60 because two grown areas lie above it: 1230 + 510 + 90 = 1830, then 1260 +
    // 540 + 90 = 1890. EXPECT_EQ on floats works here because whole numbers of this size are
    // exact.
    for (const Row& r : {Row{285, 510, 990, 1230, 1830, 5715, 5835, 6330},
                         Row{300, 540, 1020, 1260, 1890, 5775, 5895, 6390}}) {
        SCOPED_TRACE(r.h);
        const EditorLayout l = layOutForTextHeight(r.h);
        EXPECT_EQ(l.txtEditIndextextHeight, r.text);
        EXPECT_EQ(l.lblPreviewHeight, r.text);
        EXPECT_EQ(l.lblPreviewLabelTop, r.previewLabelTop);
        EXPECT_EQ(l.lblPreviewTop, r.previewTop);
        EXPECT_EQ(l.fraFormatTop, r.frameTop);
        EXPECT_EQ(l.fraEditIndextextHeight, r.outerHeight);
        EXPECT_EQ(l.buttonsTop, r.buttonsTop);
        EXPECT_EQ(l.clientHeight, r.client);
    }
}

TEST(ParamNames, CutAtEverySemicolonAndJoinedBackExactly) {
    using Names = std::vector<std::u16string>;
    // Each semicolon adds a name, so "A;" has two names and ";" two empty ones, but the empty text
    // has none. Blanks stay part of a name; trimming them would stop the join from restoring " A ;
    // B".
    const struct {
        const char16_t* text;
        Names names;
    } cases[] = {
        {u"", {}},
        {u"A;B;C", {u"A", u"B", u"C"}},
        {u"A;;B", {u"A", u"", u"B"}},
        {u"A;", {u"A", u""}},
        {u";", {u"", u""}},
        {u" A ; B", {u" A ", u" B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.text));
        EXPECT_EQ(splitParamNames(c.text), c.names);
        EXPECT_EQ(joinParamNames(c.names), c.text);
    }
}

TEST(ParamNames, MoreThan32767NamesOverflow) {
    std::u16string names(kMaxParameters - 1, u';'); // exactly 32,767 names
    EXPECT_EQ(splitParamNames(names).size(), kMaxParameters);
    // 32,767 separators make 32,768 names, the first count refused. Joining enforces the same
    // limit, even on empty names.
    names += u';';
    const auto error = krstest::failureOf([&] { splitParamNames(names); });
    EXPECT_HRESULT(error.hresult(), hr::CTL_E_OVERFLOW);
    EXPECT_THROW(joinParamNames(std::vector<std::u16string>(kMaxParameters + 1)), AutomationError);
}

TEST(FormatBuilder, OptionsSwitchTheirInputs) {
    // vorkomma, nachkomma, leading zeros, items, index; label caption and browse tooltip ids.
    const OptionInputs expected[kFormatOptionCount] = {
        {true, true, true, true, false, 0, 0},        {true, true, true, true, false, 0, 0},
        {true, false, true, true, false, 0, 0},       {true, false, true, true, false, 0, 0},
        {true, false, true, true, false, 0, 0},       {true, false, true, true, false, 0, 0},
        {false, false, false, false, true, 515, 521}, {false, false, false, true, true, 516, 522},
        {false, false, false, false, true, 548, 523}, {false, false, false, true, true, 548, 523},
    };
    for (int k = 0; k < kFormatOptionCount; ++k) {
        SCOPED_TRACE(k);
        const OptionInputs got = optionInputs(k);
        // The table position is the option number, so the rows must stay in option order. Options
        // 6 to 9 switch from the number inputs to the index, and 7 and 9 keep the items as well.
        const OptionInputs& want = expected[k];
        EXPECT_EQ(got.vorkomma, want.vorkomma);
        EXPECT_EQ(got.nachkomma, want.nachkomma);
        EXPECT_EQ(got.leadingZeros, want.leadingZeros);
        EXPECT_EQ(got.items, want.items);
        EXPECT_EQ(got.index, want.index);
        EXPECT_EQ(got.indexCaptionId, want.indexCaptionId);
        EXPECT_EQ(got.browseToolTipId, want.browseToolTipId);
    }
    // Option 10 is the first past the table and throws instead of falling back to a default.
    EXPECT_THROW(optionInputs(10), AutomationError);
}

TEST(FormatBuilder, ValidationInTheGivenOrder) {
    // Item 0 counts as no selection and is checked before the index: option 7 with both missing
    // reports 590, with item 1 it reports 592. Options 6 and 8 need no item, so {6, 0, "Motor"}
    // passes.
    const struct {
        int option;
        int item;
        const char16_t* index;
        int32_t message;
        BuilderField focus;
    } cases[] = {
        {0, 0, u"", 590, BuilderField::Items},   {5, 0, u"x", 590, BuilderField::Items},
        {3, 1, u"", 0, BuilderField::None},      {6, 0, u"", 591, BuilderField::Index},
        {6, 0, u"Motor", 0, BuilderField::None}, {8, 2, u"", 591, BuilderField::Index},
        {7, 0, u"", 590, BuilderField::Items},   {7, 1, u"", 592, BuilderField::Index},
        {9, 0, u"hh", 590, BuilderField::Items}, {9, 1, u"", 592, BuilderField::Index},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        BuilderInput in;
        in.option = c.option;
        in.selectedItem = c.item;
        in.index = c.index;
        const BuilderCheck got = checkBuilderInput(in);
        EXPECT_EQ(got.messageId, c.message);
        EXPECT_EQ(got.focus, c.focus);
    }
}

TEST(FormatBuilder, InsertionCutsAt255AndKeepsTheCaretInside) {
    const Insertion middle = insertAtCaret(u"xabcx", 1, u"@1d@", 255);
    EXPECT_EQ(toUtf8(middle.text), "x@1d@abcx");
    EXPECT_EQ(middle.caret, 5);
    const std::u16string full(253, u'a');
    // 253 characters plus 5 make 258, so the cut at 255 drops "5@" and the last "a". The caret
    // would land on 252 + 5 = 257 and is held at 255, the end of the cut text.
    const Insertion cut = insertAtCaret(full, 252, u"@1v5@", 255);
    EXPECT_EQ(cut.text.size(), 255u);
    EXPECT_EQ(toUtf8(cut.text.substr(252)), "@1v");
    EXPECT_EQ(cut.caret, 255);
}
