// Hostile and careless arguments for every method of Global, directly and through _Global: each
// call works as documented or fails with an AutomationError, returns, and leaves the caller's
// arguments as they were when it fails or the user cancels. The dialogs are driven offscreen and
// closed with Cancel (and some with OK) as soon as they show.
#include "GlobalSweep.h"

using namespace krstest::sweep;

// ---- EditIndextext ----

TEST_F(GlobalSweep, EditIndextextTexts) {
    // Each text runs four times: two locale ids, each closed with Cancel and with OK. The
    // arguments are built anew in the innermost loop because the call takes them by reference and
    // may rewrite them on OK.
    for (const Text& t : hostileTexts()) {
        for (const int32_t lcid : {1033, 1041}) {
            SCOPED_TRACE(testing::Message() << t.name << ", LCID " << lcid);
            // One flag selects both the form the step waits for and the text expected after OK, so
            // the two cannot disagree about which editor opens.
            const bool eastAsian = lcid == 1041;
            for (const Close close : {Close::Cancel, Close::Ok}) {
                std::u16string text = t.value;
                Variant names(u"A;B");
                FontPtr font = m_font;
                // The step has to exist before the call: EditIndextext returns only once its
                // dialog is closed, so a step built after it would come too late to close
                // anything.
                const ClosingStep step(eastAsian ? "FEditFarEast" : "FEditIndextext", close);
                const bool confirmed = m_global.EditIndextext(text, names, lcid, font, 0);
                EXPECT_EQ(confirmed, close == Close::Ok);
                // The standard editor's text box holds the first 255 characters, the East Asian
                // one any length; Cancel hands back the text whole.
                const std::u16string afterOk =
                    eastAsian ? t.value : t.value.substr(0, kTextBoxLength);
                // With LCID 1033 a text of 300 characters comes back from OK as its first 255;
                // with 1041 it comes back as 300. After Cancel it is 300 in both editors.
                EXPECT_TRUE(sameText(text, close == Close::Ok ? afterOk : t.value));
                EXPECT_EQ(names, Variant(u"A;B"));
                EXPECT_EQ(font, m_font);
            }
        }
    }
}

TEST_F(GlobalSweep, EditIndextextParamNames) {
    // Separators delimit one name more than their own number: 32,766 of them make 32,767 empty
    // names, the longest list accepted, and one more separator makes 32,768, which has to
    // overflow.
    const std::u16string names32767 = repeated(u";", 32766);
    const std::u16string names32768 = repeated(u";", 32767);
    struct Case {
        const char* name;
        Variant names;
        std::optional<Variant> afterOk; // no value: the call fails
        // Accepted rows leave this at S_OK, which is also what failureOf reports when nothing is
        // thrown, so a single comparison below serves accepted and rejected rows alike.
        HRESULT failure = hr::S_OK;
    } const cases[] = {
        {"Null", Variant::null(), Variant(u"")},
        {"Empty", Variant(), Variant(u"")},
        {"a Long", Variant(int32_t{42}), Variant(u"42")},
        {"a Double", Variant(-0.5), Variant(u"-0.5")},
        {"a Boolean", Variant(true), Variant(u"True")},
        {"an array", Variant(Variant::Array{Variant(u"A"), Variant(u"B")}), std::nullopt,
         hr::CTL_E_TYPEMISMATCH},
        {"an object", Variant(DispatchPtr(m_font)), std::nullopt, hr::CTL_E_TYPEMISMATCH},
        {"Nothing", Variant(DispatchPtr()), std::nullopt, hr::CTL_E_TYPEMISMATCH},
        {"32,767 names", Variant(names32767), Variant(names32767)},
        {"32,768 names", Variant(names32768), std::nullopt, hr::CTL_E_OVERFLOW},
        {"100,000 separators", Variant(repeated(u";", 100000)), std::nullopt, hr::CTL_E_OVERFLOW},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Close close : {Close::Cancel, Close::Ok}) {
            std::u16string text = u"@1v5@";
            Variant names = c.names;
            FontPtr font = m_font;
            const ClosingStep step("FEditIndextext", close);
            // The comparison inside the lambda is reached only if the call returns. A rejected
            // list throws first and leaves the lambda, so the rows without afterOk are judged by
            // their HRESULT and not by a return value.
            const auto error = failureOf([&] {
                EXPECT_EQ(m_global.EditIndextext(text, names, 1031, font, 0), close == Close::Ok);
            });
            EXPECT_HRESULT(error.hresult(), c.failure) << error.description();
            // A list that cannot be taken must be refused before the editor appears, so the dialog
            // shows exactly for the rows that have an afterOk.
            EXPECT_EQ(step.shown(), c.afterOk.has_value());
            // OK writes the names back as a string, whatever type came in: the Long 42 returns as
            // "42" and Null as "". After Cancel or a failure the Variant must still have its first
            // type and value, so Null stays Null.
            if (c.afterOk && close == Close::Ok)
                EXPECT_TRUE(sameVariant(names, *c.afterOk));
            else
                EXPECT_TRUE(sameVariant(names, c.names));
            EXPECT_EQ(text, u"@1v5@");
            EXPECT_EQ(font, m_font);
        }
    }
    // Every hostile text as a list of names: cut at each ";", joined again on OK.
    for (const Text& t : hostileTexts()) {
        SCOPED_TRACE(t.name);
        // An empty text and a null font are accepted by the editor, which leaves the list of names
        // as the one argument that varies in this loop.
        std::u16string text;
        Variant names(t.value);
        FontPtr font;
        const ClosingStep step("FEditIndextext", Close::Ok);
        EXPECT_TRUE(m_global.EditIndextext(text, names, 1031, font, 0));
        EXPECT_TRUE(sameVariant(names, Variant(t.value)));
    }
}

TEST_F(GlobalSweep, EditIndextextLocaleIdsAndAuthorizationsOutsideEastAsia) {
    std::vector<int32_t> lcids(std::begin(kBoundaries), std::end(kBoundaries));
    // The last id is 65536 + 1041 = 66577, whose low 16 bits are those of the East Asian id 1041.
    // The form expected below is still FEditIndextext, so the locale id has to be matched as a
    // whole and not by its low word.
    lcids.insert(lcids.end(), {1031, 1033, 2057, 1040, 0x10000 + 1041});
    for (const int32_t lcid : lcids) {
        // Every locale id meets every Authorization value, and the expectations are the same for
        // all pairs: neither number may cause a failure, choose another form or alter the text and
        // the names.
        for (const int32_t authorization : kBoundaries) {
            SCOPED_TRACE(testing::Message()
                         << "LCID " << lcid << ", Authorization " << authorization);
            std::u16string text = u"x";
            Variant names(u"A");
            FontPtr font = m_font;
            const ClosingStep step("FEditIndextext", Close::Ok);
            EXPECT_TRUE(m_global.EditIndextext(text, names, lcid, font, authorization));
            EXPECT_TRUE(step.shown());
            EXPECT_EQ(text, u"x");
            EXPECT_EQ(names, Variant(u"A"));
        }
    }
}

// The East Asian editor does not read the names: whatever they hold comes back as it came, and
// any Authorization opens it alike.
TEST_F(GlobalSweep, EditIndextextEastAsianLocaleIds) {
    // Read by the same index as lcids below: entry i is used with locale id i, for example the
    // array with 1054. Both lists have eight entries and the loop is bounded by lcids alone, so a
    // new locale id needs a new entry here, or the index runs past the end.
    const Variant namesCases[] = {Variant(u"A;B"),
                                  Variant::null(),
                                  Variant(),
                                  Variant(Variant::Array{Variant(u"A")}),
                                  Variant(DispatchPtr(m_font)),
                                  Variant(repeated(u";", 100000)),
                                  Variant(int32_t{42}),
                                  Variant(DispatchPtr())};
    const int32_t lcids[] = {1028, 1041, 1042, 1054, 2052, 2066, 3076, 4100};
    for (size_t i = 0; i < std::size(lcids); ++i) {
        for (const int32_t authorization : kBoundaries) {
            SCOPED_TRACE(testing::Message()
                         << "LCID " << lcids[i] << ", Authorization " << authorization);
            // Odd values close with OK and even ones with Cancel, which covers both ways without
            // another loop. A negative odd value gives -1 for the remainder, which also counts as
            // true and so means OK.
            const Close close = authorization % 2 ? Close::Ok : Close::Cancel;
            std::u16string text = u"@1v5@ \x6E29\x5EA6";
            Variant names = namesCases[i];
            FontPtr font = m_font;
            const ClosingStep step("FEditFarEast", close);
            EXPECT_EQ(m_global.EditIndextext(text, names, lcids[i], font, authorization),
                      close == Close::Ok);
            EXPECT_TRUE(step.shown());
            EXPECT_EQ(text, u"@1v5@ \x6E29\x5EA6");
            // This holds after OK too. The 100,000 separators, which the other editor refuses with
            // an overflow, and the array and object, which it refuses as a type mismatch, pass
            // through here unchanged.
            EXPECT_TRUE(sameVariant(names, namesCases[i]));
            EXPECT_EQ(font, m_font);
        }
    }
}

TEST_F(GlobalSweep, EditIndextextFonts) {
    struct Case {
        const char* name;
        FontPtr font;
    } const cases[] = {
        {"no font", nullptr},
        {"no face name, no size", hostFont(u"", 0)},
        {"a face that does not exist", hostFont(u"No Such Face;@\0", 9)},
        {"a face name of 100,000 characters", hostFont(std::u16string(100000, u'F'), 9)},
        {"a negative size", hostFont(u"DejaVu Sans", -12)},
        {"not a number", hostFont(u"DejaVu Sans", std::nan(""))},
        {"an infinite size", hostFont(u"DejaVu Sans", HUGE_VAL)},
        {"a million points", StdFont::create(u"DejaVu Sans", 1e6)},
        {"a hundredth of a point", StdFont::create(u"DejaVu Sans", 0.01)},
    };
    // Each font goes through both editors and both ways of closing. None may cause an error: an
    // unusable face or size is the editor's to cope with, and the caller still gets its dialog.
    for (const auto& c : cases) {
        for (const int32_t lcid : {1033, 1041}) {
            SCOPED_TRACE(testing::Message() << c.name << ", LCID " << lcid);
            for (const Close close : {Close::Cancel, Close::Ok}) {
                std::u16string text = u"Level @1v5.2@";
                Variant names(u"A");
                FontPtr font = c.font;
                const ClosingStep step(lcid == 1041 ? "FEditFarEast" : "FEditIndextext", close);
                // Kept outside the lambda because a call that throws never assigns it. It would
                // then be false, just as after Cancel, so the HRESULT check below is what tells a
                // failure from a cancelled dialog.
                bool confirmed = false;
                const auto error = failureOf(
                    [&] { confirmed = m_global.EditIndextext(text, names, lcid, font, 0); });
                EXPECT_HRESULT(error.hresult(), hr::S_OK) << error.description();
                EXPECT_EQ(confirmed, close == Close::Ok);
                // The pointers are compared, not the contents: the caller must get back the very
                // object it passed. This also lets the row whose size is not a number compare
                // equal, which comparing sizes never would.
                EXPECT_EQ(font, c.font);
                EXPECT_EQ(text, u"Level @1v5.2@");
            }
        }
    }
}

// Memory that runs out inside a call is E_OUTOFMEMORY for the caller, with its arguments as they
// were, whichever editor the call opens.
TEST_F(GlobalSweep, AllocationFailureIsOutOfMemory) {
    // The text, the names and the locale ids are ones that other tests here open the editors with,
    // so the font is what brings the failure about.
    const FontPtr starved = std::make_shared<StarvedFont>();
    for (const int32_t lcid : {1033, 1041}) {
        SCOPED_TRACE(lcid);
        std::u16string text = u"@1v5@";
        Variant names(u"A;B");
        FontPtr font = starved;
        const ClosingStep step(lcid == 1041 ? "FEditFarEast" : "FEditIndextext", Close::Ok);
        // Caught by hand instead of through failureOf, so that a std::bad_alloc that gets out is
        // recorded as such. In that case error keeps its initial S_OK and the HRESULT check fails
        // as well.
        bool escaped = false;
        AutomationError error(hr::S_OK, "");
        try {
            m_global.EditIndextext(text, names, lcid, font, 0);
        } catch (const AutomationError& e) {
            error = e;
        } catch (const std::bad_alloc&) {
            escaped = true;
        }
        EXPECT_FALSE(escaped) << "std::bad_alloc left EditIndextext";
        EXPECT_HRESULT(error.hresult(), hr::E_OUTOFMEMORY) << error.description();
        EXPECT_NE(error.description().find("Out of memory"), std::string::npos);
        // The step is ready to press OK, but the failure has to come before any dialog shows. A
        // dialog that had been confirmed could already have written to the arguments.
        EXPECT_FALSE(step.shown());
        EXPECT_EQ(text, u"@1v5@");
        EXPECT_EQ(names, Variant(u"A;B"));
        EXPECT_EQ(font, starved);
    }
}

// ---- EditDateTimeText ----

TEST_F(GlobalSweep, EditDateTimeTextTextsAndAuthorizations) {
    for (const Text& t : hostileTexts()) {
        SCOPED_TRACE(t.name);
        for (const Close close : {Close::Cancel, Close::Ok}) {
            std::u16string text = t.value;
            const ClosingStep step("FEditDateTimeText", close);
            EXPECT_EQ(m_global.EditDateTimeText(text, 0), close == Close::Ok);
            // The same limit as in the standard index text editor: OK returns at most the first
            // 255 characters, while Cancel returns the text uncut.
            EXPECT_TRUE(
                sameText(text, close == Close::Ok ? t.value.substr(0, kTextBoxLength) : t.value));
        }
    }
    // Authorization is varied on its own with a ten-character text, far below the text box limit,
    // so OK must return it exactly, whatever the number.
    for (const int32_t authorization : kBoundaries) {
        SCOPED_TRACE(authorization);
        std::u16string text = u"dd.mm.yyyy";
        const ClosingStep step("FEditDateTimeText", Close::Ok);
        EXPECT_TRUE(m_global.EditDateTimeText(text, authorization));
        EXPECT_EQ(text, u"dd.mm.yyyy");
    }
}

// ---- The pickers and the silent query ----

TEST_F(GlobalSweep, SelectItem) {
    std::vector<int32_t> types(std::begin(kBoundaries), std::end(kBoundaries));
    // Single bits and one combination, 16 | 32 = 48, join the boundary values, so that the picker
    // also meets a mask with more than one bit set.
    types.insert(types.end(), {16, 32, 256, 16 | 32});
    for (const Text& t : hostileTexts()) {
        for (const int32_t type : types) {
            SCOPED_TRACE(testing::Message() << t.name << ", ItemType " << type);
            std::u16string item = t.value;
            // Cast from a plain number, so that a value can reach the picker without having to be
            // one of the enumerators. It is a variable because the call takes it by reference, and
            // its value is checked again afterwards.
            auto itemType = static_cast<EItemType>(type);
            const ClosingStep step("FItemSelect", Close::Cancel);
            // A marker that no cancelled call may leave behind: Cancel has to return "", and if
            // the call threw, the marker would still be here.
            std::u16string chosen = u"unset";
            const auto error = failureOf([&] { chosen = m_global.SelectItem(item, itemType); });
            EXPECT_HRESULT(error.hresult(), hr::S_OK) << error.description();
            EXPECT_EQ(chosen, u"");
            EXPECT_TRUE(sameText(item, t.value));
            EXPECT_EQ(static_cast<int32_t>(itemType), type);
        }
    }
}

TEST_F(GlobalSweep, SelectIndextext) {
    std::vector<int32_t> types(std::begin(kBoundaries), std::end(kBoundaries));
    // The 3 is a value with two low bits set that PickersConfirmWithHostileArguments counts among
    // the types without a picker; cancelling must give "" for it just as for the others.
    types.insert(types.end(), {16, 64, 256, 3});
    for (const Text& t : hostileTexts()) {
        for (const int32_t type : types) {
            SCOPED_TRACE(testing::Message() << t.name << ", IndextextType " << type);
            std::u16string initText = t.value;
            auto textType = static_cast<EIndexTextType>(type);
            const ClosingStep step("FIndextextSelect", Close::Cancel);
            std::u16string chosen = u"unset";
            const auto error =
                failureOf([&] { chosen = m_global.SelectIndextext(initText, textType); });
            EXPECT_HRESULT(error.hresult(), hr::S_OK) << error.description();
            EXPECT_EQ(chosen, u"");
            // The picker works on copies: the caller's arguments stay as they were.
            EXPECT_TRUE(sameText(initText, t.value));
            EXPECT_EQ(static_cast<int32_t>(textType), type);
        }
    }
}

TEST_F(GlobalSweep, KRCDLGetSilentItemDataType) {
    for (const Text& t : hostileTexts()) {
        SCOPED_TRACE(t.name);
        // No ClosingStep is set up in this test, because the query must not open a dialog; one
        // that opened would have nothing here to close it.
        std::u16string item = t.value;
        int32_t code = 0;
        const auto error = failureOf([&] { code = m_global.KRCDLGetSilentItemDataType(item); });
        // An unknown name has a code or a clear failure; the query shows nothing either way.
        if (error.hresult() == hr::S_OK) {
            // The code is returned as an int32_t but has to fit 16 bits, -32768 to 32767. Which
            // code an unknown name gets is left open.
            EXPECT_GE(code, std::numeric_limits<int16_t>::min());
            EXPECT_LE(code, std::numeric_limits<int16_t>::max());
        } else {
            EXPECT_FALSE(error.description().empty());
            EXPECT_TRUE(sameText(item, t.value));
        }
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(GlobalSweep, MultiSelectItem) {
    std::vector<Variant> lists = {Variant::null(),
                                  Variant(),
                                  Variant(int32_t{42}),
                                  Variant(Variant::Array{}),
                                  Variant(Variant::Array{Variant(u"A"), Variant::null(),
                                                         Variant(Variant::Array{Variant(1)})}),
                                  Variant(DispatchPtr(m_font)),
                                  Variant(DispatchPtr())};
    for (const Text& t : hostileTexts())
        lists.emplace_back(t.value);
    for (const Variant& init : lists) {
        // The third value passes the same content as both lists, so an initial list that is also
        // the earlier choice is covered for every type.
        for (const Variant& chosen : {Variant(u"before"), Variant::null(), init}) {
            SCOPED_TRACE(testing::Message() << "InitItems a " << init.typeName()
                                            << ", ChoosedItems a " << chosen.typeName());
            Variant initItems = init;
            Variant choosedItems = chosen;
            const ClosingStep step("FMultiSelectItems", Close::Cancel);
            // Starts as true so that the false expected after Cancel must come from the call
            // itself and cannot be left over from the initial value.
            bool confirmed = true;
            const auto error =
                failureOf([&] { confirmed = m_global.MultiSelectItem(initItems, choosedItems); });
            // Both outcomes are allowed, since some of these values are no list at all. Whichever
            // it is, the two checks after this hold: neither list may change, not even from Null
            // to Empty.
            if (error.hresult() == hr::S_OK)
                EXPECT_FALSE(confirmed);
            else
                EXPECT_FALSE(error.description().empty());
            EXPECT_TRUE(sameVariant(initItems, init));
            EXPECT_TRUE(sameVariant(choosedItems, chosen));
        }
    }
}

// A list of 100,000 names, with repeats and empty names among them, comes back on OK as the
// names it holds, each once, in their order (taken in one pass: it used to take a pass over the
// names so far for every name).
TEST_F(GlobalSweep, MultiSelectItemTakesALongList) {
    Variant::Array names, expected;
    for (int i = 0; i < 100000; ++i) {
        const std::u16string name = u"Item" + fromUtf8(std::to_string(i));
        names.emplace_back(name);
        expected.emplace_back(name);
        // This happens for i = 0, 1000, up to 99000, so 100 times, and adds an empty name and a
        // repeat each time. The input thus has 100,200 entries and begins Item0, "", Item0, Item1,
        // while expected has 100,000 and begins Item0, Item1.
        if (i % 1000 == 0) {
            names.emplace_back(u"");
            names.emplace_back(name);
        }
    }
    const Variant init(names);
    Variant initItems = init;
    // Left Empty, so all the names that come back after OK must have come from the initial list.
    Variant choosedItems;
    const ClosingStep step("FMultiSelectItems", Close::Ok);
    EXPECT_TRUE(m_global.MultiSelectItem(initItems, choosedItems));
    EXPECT_TRUE(step.confirmed());
    EXPECT_TRUE(sameVariant(choosedItems, Variant(expected)));
    EXPECT_TRUE(sameVariant(initItems, init));
}

// OK after a pick, with every type boundary and hostile names: the choice comes back, the
// caller's arguments stay as they were, and a type no picker knows gives "" even after OK.
TEST_F(GlobalSweep, PickersConfirmWithHostileArguments) {
    std::vector<int32_t> itemTypes(std::begin(kBoundaries), std::end(kBoundaries));
    itemTypes.insert(itemTypes.end(), {16, 32, 256});
    for (const int32_t type : itemTypes) {
        // Two of the texts are taken by position, as is the index text further down, so reordering
        // hostileTexts() changes what this test covers.
        for (const Text& t :
             {hostileTexts()[0], hostileTexts()[2], Text{"a known item", u"Tank1.Level"}}) {
            SCOPED_TRACE(testing::Message() << t.name << ", ItemType " << type);
            std::u16string item = t.value;
            auto itemType = static_cast<EItemType>(type);
            // The step picks an entry in the named list before it presses OK. For a type that
            // lists nothing there may be no entry to pick, which is why confirmed() is asked
            // separately from shown().
            const ClosingStep step("FItemSelect", Close::PickThenOk, "lvwItems");
            const std::u16string chosen = m_global.SelectItem(item, itemType);
            EXPECT_TRUE(step.shown());
            // A choice comes back exactly when the step got as far as OK: a confirmed pick may not
            // give "", and a dialog closed without one may not give a name.
            EXPECT_EQ(chosen.empty(), !step.confirmed()) << toUtf8(chosen);
            if (type == 256) {
                EXPECT_TRUE(step.confirmed()) << "every item listed, none picked";
            }
            EXPECT_TRUE(sameText(item, t.value));
            EXPECT_EQ(static_cast<int32_t>(itemType), type);
        }
    }
    std::vector<int32_t> textTypes(std::begin(kBoundaries), std::end(kBoundaries));
    textTypes.insert(textTypes.end(), {16, 64, 256, 3});
    for (const int32_t type : textTypes) {
        SCOPED_TRACE(testing::Message() << "IndextextType " << type);
        std::u16string initText = hostileTexts()[3].value;
        auto textType = static_cast<EIndexTextType>(type);
        const ClosingStep step("FIndextextSelect", Close::PickThenOk, "lvwIndextexts");
        const std::u16string chosen = m_global.SelectIndextext(initText, textType);
        // Unlike in SelectItem, a confirmed dialog is not enough here. For type 3 the expected
        // result is "" even if the step confirmed, while 16, 64 and 256 must both confirm and
        // return a text.
        const bool known = type == 16 || type == 64 || type == 256;
        EXPECT_EQ(chosen.empty(), !(known && step.confirmed())) << toUtf8(chosen);
        if (known) {
            EXPECT_TRUE(step.confirmed()) << "nothing picked";
        }
        EXPECT_TRUE(sameText(initText, hostileTexts()[3].value));
        EXPECT_EQ(static_cast<int32_t>(textType), type);
    }
    const Variant lists[] = {Variant::null(), Variant(DispatchPtr(m_font)),
                             Variant(Variant::Array{Variant(u"Tank1.Level"), Variant::null(),
                                                    Variant(Variant::Array{Variant(1)})}),
                             Variant(repeated(u"Tank1.Level;", 100000))};
    // The last list names one item 100,000 times in a single string, so the picker has to cope
    // with length and repetition at once.
    for (const Variant& init : lists) {
        SCOPED_TRACE(testing::Message() << "InitItems a " << init.typeName());
        Variant initItems = init;
        Variant choosedItems(u"before");
        const ClosingStep step("FMultiSelectItems", Close::PickThenOk, "lvwAvailable");
        bool confirmed = false;
        const auto error =
            failureOf([&] { confirmed = m_global.MultiSelectItem(initItems, choosedItems); });
        // Two outcomes are accepted. If the call succeeds, its result must agree with what the
        // step did; if it fails, it must do so before the dialog shows, with the earlier choice
        // "before" still in place.
        if (error.hresult() == hr::S_OK) {
            EXPECT_EQ(confirmed, step.confirmed());
        } else {
            EXPECT_FALSE(step.shown());
            EXPECT_FALSE(error.description().empty());
            EXPECT_EQ(choosedItems, Variant(u"before")) << error.description();
        }
        // The picker never writes the initial list.
        EXPECT_TRUE(sameVariant(initItems, init));
    }
}
