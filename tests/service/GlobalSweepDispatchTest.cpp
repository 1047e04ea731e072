// The bad-input sweep through _Global: every argument position given a value that does not
// convert, Cancel leaving every Variant as passed (types included), OK handing back the dialogs'
// values, and the pickers by dispatch.
#include "GlobalSweep.h"

using namespace krstest::sweep;

// invoke() also checks that the arguments are unchanged and that the closing step never ran, as it
// does for each failing call.
TEST_F(GlobalSweepDispatch, AllocationFailureIsOutOfMemory) {
    // One id for each editor: 1033 leads to the standard one, 1041 to the East Asian one, and both
    // must report the failure alike.
    for (const int32_t lcid : {1033, 1041}) {
        SCOPED_TRACE(lcid);
        std::vector<Variant> args{Variant(u"@1v5@"), Variant(u"A;B"), Variant(lcid),
                                  Variant(std::make_shared<StarvedFont>()), Variant(int32_t{0})};
        // "no dialog" matches none of the forms used here, so the closing step has nothing to act
        // on and is dropped when invoke() returns.
        const auto error = invoke(service::kDispIdEditIndextext, args, "no dialog", Close::Ok);
        EXPECT_HRESULT(error.hresult(), hr::E_OUTOFMEMORY) << error.description();
    }
}

// Arguments of the wrong kind in every position: the conversion fails before any dialog shows.
TEST_F(GlobalSweepDispatch, ArgumentsThatDoNotConvert) {
    // Values that convert. Each case below replaces exactly one of them, or one argument of a
    // shorter call, so the expected code can be traced to that position.
    const Variant text(u"x"), names(u"A"), lcid(int32_t{1033}), font{DispatchPtr(m_font)},
        zero(int32_t{0});
    // Its one element would convert on its own; the array around it must still be refused.
    const Variant array(Variant::Array{Variant(u"A")});
    // A live object, but a GlobalObject and not a font. It gives a type mismatch where a string or
    // number is wanted, and E_NOINTERFACE in the font position, where an object is welcome but has
    // to be a font.
    const Variant object(m_notAFont);
    struct Case {
        const char* name;
        DispId id;
        std::vector<Variant> args;
        // Null gives "invalid use of Null" for strings and numbers, but a type mismatch for the
        // font. Numbers overflow one step past the range: 2147483648.0 is the highest 32-bit value
        // plus one, -2147483649.0 the lowest minus one. 4294967296.0 is 2^32, which would pass as
        // 0 if it were merely cut to 32 bits.
        HRESULT expected;
    } const cases[] = {
        {"index text Null",
         service::kDispIdEditIndextext,
         {Variant::null(), names, lcid, font, zero},
         hr::CTL_E_INVALIDUSEOFNULL},
        {"index text an array",
         service::kDispIdEditIndextext,
         {array, names, lcid, font, zero},
         hr::CTL_E_TYPEMISMATCH},
        {"index text an object",
         service::kDispIdEditIndextext,
         {object, names, lcid, font, zero},
         hr::CTL_E_TYPEMISMATCH},
        {"locale id beyond 32 bits",
         service::kDispIdEditIndextext,
         {text, names, Variant(2147483648.0), font, zero},
         hr::CTL_E_OVERFLOW},
        {"locale id below 32 bits",
         service::kDispIdEditIndextext,
         {text, names, Variant(-2147483649.0), font, zero},
         hr::CTL_E_OVERFLOW},
        {"locale id Null",
         service::kDispIdEditIndextext,
         {text, names, Variant::null(), font, zero},
         hr::CTL_E_INVALIDUSEOFNULL},
        {"locale id a word",
         service::kDispIdEditIndextext,
         {text, names, Variant(u"German"), font, zero},
         hr::CTL_E_TYPEMISMATCH},
        {"font a string",
         service::kDispIdEditIndextext,
         {text, names, lcid, Variant(u"Arial"), zero},
         hr::CTL_E_TYPEMISMATCH},
        {"font a number",
         service::kDispIdEditIndextext,
         {text, names, lcid, Variant(8), zero},
         hr::CTL_E_TYPEMISMATCH},
        {"font Null",
         service::kDispIdEditIndextext,
         {text, names, lcid, Variant::null(), zero},
         hr::CTL_E_TYPEMISMATCH},
        {"font an array",
         service::kDispIdEditIndextext,
         {text, names, lcid, array, zero},
         hr::CTL_E_TYPEMISMATCH},
        {"font an object that is no font",
         service::kDispIdEditIndextext,
         {text, names, lcid, object, zero},
         hr::E_NOINTERFACE},
        {"authorization beyond 32 bits",
         service::kDispIdEditIndextext,
         {text, names, lcid, font, Variant(1e10)},
         hr::CTL_E_OVERFLOW},
        {"authorization an array",
         service::kDispIdEditIndextext,
         {text, names, lcid, font, array},
         hr::CTL_E_TYPEMISMATCH},
        {"names an array",
         service::kDispIdEditIndextext,
         {text, array, lcid, font, zero},
         hr::CTL_E_TYPEMISMATCH},
        {"names an object",
         service::kDispIdEditIndextext,
         {text, object, lcid, font, zero},
         hr::CTL_E_TYPEMISMATCH},
        {"pattern Null",
         service::kDispIdEditDateTimeText,
         {Variant::null(), zero},
         hr::CTL_E_INVALIDUSEOFNULL},
        {"pattern an array",
         service::kDispIdEditDateTimeText,
         {array, zero},
         hr::CTL_E_TYPEMISMATCH},
        {"pattern's authorization a word",
         service::kDispIdEditDateTimeText,
         {text, Variant(u"admin")},
         hr::CTL_E_TYPEMISMATCH},
        {"pattern's authorization beyond 32 bits",
         service::kDispIdEditDateTimeText,
         {text, Variant(-1e10)},
         hr::CTL_E_OVERFLOW},
        {"item Null",
         service::kDispIdSelectItem,
         {Variant::null(), Variant(256)},
         hr::CTL_E_INVALIDUSEOFNULL},
        {"item type beyond 32 bits",
         service::kDispIdSelectItem,
         {text, Variant(4294967296.0)},
         hr::CTL_E_OVERFLOW},
        {"item type an object", service::kDispIdSelectItem, {text, object}, hr::CTL_E_TYPEMISMATCH},
        {"index text type Null",
         service::kDispIdSelectIndextext,
         {text, Variant::null()},
         hr::CTL_E_INVALIDUSEOFNULL},
        {"index text name an array",
         service::kDispIdSelectIndextext,
         {array, Variant(256)},
         hr::CTL_E_TYPEMISMATCH},
        {"silent item Null",
         service::kDispIdKRCDLGetSilentItemDataType,
         {Variant::null()},
         hr::CTL_E_INVALIDUSEOFNULL},
        {"silent item an object",
         service::kDispIdKRCDLGetSilentItemDataType,
         {object},
         hr::CTL_E_TYPEMISMATCH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because invoke() takes the arguments by reference and the table is const.
        std::vector<Variant> args = c.args;
        const auto error = invoke(c.id, args, "no dialog", Close::Cancel);
        EXPECT_HRESULT(error.hresult(), c.expected) << error.description();
        // A bare code is not enough: each failure must also carry a text for the caller.
        EXPECT_FALSE(error.description().empty());
    }
}

// Arguments that convert: the dialog shows, and Cancel leaves every variant as it was, also
// one that held another type than the parameter's (a number for a string, a string for a
// number).
TEST_F(GlobalSweepDispatch, CancelLeavesEveryVariantAsPassed) {
    for (const Text& t : hostileTexts()) {
        SCOPED_TRACE(t.name);
        // The same text serves as index text and as name list. No comparison follows here because
        // invoke() takes a copy of the arguments beforehand and, for Cancel, compares them even
        // when the call succeeds.
        std::vector<Variant> edit{Variant(t.value), Variant(t.value), Variant(int32_t{1033}),
                                  Variant(DispatchPtr(m_font)), Variant(int32_t{0})};
        EXPECT_HRESULT(
            invoke(service::kDispIdEditIndextext, edit, "FEditIndextext", Close::Cancel).hresult(),
            hr::S_OK);
        std::vector<Variant> pattern{Variant(t.value), Variant(int32_t{0})};
        EXPECT_HRESULT(
            invoke(service::kDispIdEditDateTimeText, pattern, "FEditDateTimeText", Close::Cancel)
                .hresult(),
            hr::S_OK);
        std::vector<Variant> item{Variant(t.value), Variant(int32_t{256})};
        EXPECT_HRESULT(
            invoke(service::kDispIdSelectItem, item, "FItemSelect", Close::Cancel).hresult(),
            hr::S_OK);
        std::vector<Variant> indextext{Variant(t.value), Variant(int32_t{16})};
        EXPECT_HRESULT(
            invoke(service::kDispIdSelectIndextext, indextext, "FIndextextSelect", Close::Cancel)
                .hresult(),
            hr::S_OK);
        // Both arguments of this picker take the text, as it has no numeric type parameter like
        // the single pickers above.
        std::vector<Variant> multi{Variant(t.value), Variant(t.value)};
        EXPECT_HRESULT(
            invoke(service::kDispIdMultiSelectItem, multi, "FMultiSelectItems", Close::Cancel)
                .hresult(),
            hr::S_OK);
        // The silent query shows nothing and hands the name back as it came.
        std::vector<Variant> silent{Variant(t.value)};
        // Close::Cancel closes nothing here; it makes invoke() compare the arguments although the
        // call succeeds.
        EXPECT_HRESULT(
            invoke(service::kDispIdKRCDLGetSilentItemDataType, silent, "no dialog", Close::Cancel)
                .hresult(),
            hr::S_OK);
    }
    const struct {
        const char* name;
        // Text, names, locale id, font, authorization. Each locale value has to lead to the
        // standard editor: the string "1033" counts as 1033, and Empty and False must not select
        // the East Asian one. The doubles 2147483647.0 and -2147483648.0 are the last values that
        // fit; one step further is the overflow of ArgumentsThatDoNotConvert.
        std::vector<Variant> args;
    } edits[] = {
        {"numbers for the texts, strings for the numbers",
         {Variant(int32_t{42}), Variant(int16_t{7}), Variant(u"1033"), Variant(), Variant(u"-1")}},
        {"Empty everywhere", {Variant(), Variant(), Variant(), Variant(), Variant()}},
        {"Nothing for the font, Booleans for the numbers",
         {Variant(true), Variant::null(), Variant(false), Variant(DispatchPtr()), Variant(true)}},
        {"doubles at the 32-bit edges",
         {Variant(1.5), Variant(2.5), Variant(2147483647.0), Variant(), Variant(-2147483648.0)}},
    };
    for (const auto& c : edits) {
        SCOPED_TRACE(c.name);
        std::vector<Variant> args = c.args;
        EXPECT_HRESULT(
            invoke(service::kDispIdEditIndextext, args, "FEditIndextext", Close::Cancel).hresult(),
            hr::S_OK);
    }
    // Both arguments hold the other's kind: a number for the pattern, and for the authorization a
    // string with the highest 32-bit value, which must still convert.
    std::vector<Variant> pattern{Variant(int32_t{7}), Variant(u"2147483647")};
    EXPECT_HRESULT(
        invoke(service::kDispIdEditDateTimeText, pattern, "FEditDateTimeText", Close::Cancel)
            .hresult(),
        hr::S_OK);
}

TEST_F(GlobalSweepDispatch, OkHandsBackTheDialogsValues) {
    for (const Text& t : hostileTexts()) {
        SCOPED_TRACE(t.name);
        std::vector<Variant> edit{Variant(t.value), Variant(t.value), Variant(int32_t{1033}),
                                  Variant(DispatchPtr(m_font)), Variant(int32_t{-1})};
        // Filled by invoke() only after the call has returned normally; it stays Empty if the call
        // fails.
        Variant result;
        EXPECT_HRESULT(
            invoke(service::kDispIdEditIndextext, edit, "FEditIndextext", Close::Ok, &result)
                .hresult(),
            hr::S_OK);
        EXPECT_EQ(result, Variant(true));
        // The text passes through the editor's text box and comes back cut to 255 characters: of
        // 32,767 the first 255 remain, while the three characters with the NUL in the middle come
        // back whole. sameVariant keeps the message short when such long texts differ.
        EXPECT_TRUE(sameVariant(edit[0], Variant(t.value.substr(0, kTextBoxLength))));
        // The names are not cut, even at 100,000 characters.
        EXPECT_TRUE(sameVariant(edit[1], Variant(t.value)));
        EXPECT_EQ(edit[3], Variant(DispatchPtr(m_font)));
        // The by-value arguments are the caller's still.
        EXPECT_EQ(edit[2], Variant(int32_t{1033}));
        EXPECT_EQ(edit[4], Variant(int32_t{-1}));
    }
    // A number where the text goes stays the caller's number when the text was not changed; the
    // names come back as the editor's string.
    std::vector<Variant> edit{Variant(int32_t{42}), Variant::null(), Variant(u"0"), Variant(),
                              Variant(int32_t{0})};
    EXPECT_HRESULT(
        invoke(service::kDispIdEditIndextext, edit, "FEditIndextext", Close::Ok).hresult(),
        hr::S_OK);
    // The editor works on "42", but since OK returned the same text, the argument keeps its
    // integer type instead of becoming a string.
    EXPECT_EQ(edit[0], Variant(int32_t{42}));
    // Unlike the text, the names are written back on OK, so Null turns into an empty string.
    EXPECT_EQ(edit[1], Variant(u""));
    // No font was passed, and none is made up: Empty stays Empty.
    EXPECT_EQ(edit[3], Variant());
}

TEST_F(GlobalSweepDispatch, PickersThroughDispatch) {
    const struct {
        const char* name;
        DispId id;
        const char* form;
        std::vector<Variant> args;
        // Defaults to success, so only the case that must fail names a code.
        HRESULT expected = hr::S_OK;
    } cases[] = {
        {"item picker, a number for the name, a string for the type",
         service::kDispIdSelectItem,
         "FItemSelect",
         {Variant(int32_t{5}), Variant(u"256")}},
        {"item picker, the lowest type",
         service::kDispIdSelectItem,
         "FItemSelect",
         {Variant(u"Tank1.Level"), Variant(std::numeric_limits<int32_t>::min())}},
        {"index text picker, Empty and a double",
         service::kDispIdSelectIndextext,
         "FIndextextSelect",
         {Variant(), Variant(64.0)}},
        {"index text picker, the highest type",
         service::kDispIdSelectIndextext,
         "FIndextextSelect",
         {Variant(u"@Motor"), Variant(std::numeric_limits<int32_t>::max())}},
        {"multiple item picker, Null and an array",
         service::kDispIdMultiSelectItem,
         "FMultiSelectItems",
         {Variant::null(), Variant(Variant::Array{Variant(u"A")})}},
        {"multiple item picker, an object and a number",
         service::kDispIdMultiSelectItem,
         "FMultiSelectItems",
         {Variant(m_notAFont), Variant(int32_t{3})},
         hr::CTL_E_TYPEMISMATCH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Variant> args = c.args;
        Variant result;
        // Cancel is a successful call with a result of its own, which is why the result is
        // collected here too.
        const auto error = invoke(c.id, args, c.form, Close::Cancel, &result);
        EXPECT_HRESULT(error.hresult(), c.expected) << error.description();
        // After a failure `result` was never assigned, so only the error is checked then.
        if (c.expected == hr::S_OK) {
            // Cancel: no name from the single pickers, false from the multiple one.
            EXPECT_EQ(result,
                      c.id == service::kDispIdMultiSelectItem ? Variant(false) : Variant(u""));
        } else {
            EXPECT_FALSE(error.description().empty());
        }
    }
}
