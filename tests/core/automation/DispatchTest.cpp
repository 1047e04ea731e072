/*
 * Checks the automation layer from GUID text up to a printed type library. A font is driven
 * through invoke with ids and through the by-name calls, and its typed getters then confirm that
 * both routes reach the same state. failureOf turns a thrown error into its HRESULT, so unknown
 * names, wrong argument counts and refused values are told apart by code. PlainObject and a font
 * from outside the library show which objects the interface queries accept. Each test builds its
 * own objects, so their order doesn't matter.
 */
#include "Failures.h"
#include "FakeFont.h"
#include "core/automation/TypeLibrary.h"

#include <KRSCommonDialog/Automation.h>

#include <gtest/gtest.h>

#include <vector>

using namespace KRSCommonDialog;

namespace {

// The HRESULT `f` fails with (S_OK when it succeeds).
HRESULT failureOf(const std::function<void()>& f) {
    // The qualifier picks the shared helper, which returns the whole AutomationError; the bare
    // name would mean this function.
    return krstest::failureOf(f).hresult();
}

// An object that is no font.
class PlainObject : public IDispatch {
public:
    // Every name resolves and every invoke succeeds, so a refusal seen in the tests comes from the
    // interface query and not from a failing member.
    DispId idOfName(std::u16string_view) const override { return 0; }
    Variant invoke(DispId, uint16_t, std::span<Variant>) override { return {}; }
};

} // namespace

TEST(Guid, ParseAndFormat) {
    // The input mixes letter cases: parsing accepts both, while toString below writes capitals.
    const auto g = Guid::tryParse(std::string_view("{1384b839-0649-11D5-89c7-0050BAB20053}"));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->data1, 0x1384B839u);
    EXPECT_EQ(g->data2, 0x0649u);
    // data4 holds the last two groups as bytes in reading order, 89 C7 then 00 50 BA B2 00 53, so
    // index 0 is 0x89 and index 7 is 0x53.
    EXPECT_EQ(g->data4[0], 0x89u);
    EXPECT_EQ(g->data4[7], 0x53u);
    EXPECT_EQ(g->toString(), "{1384B839-0649-11D5-89C7-0050BAB20053}");
    EXPECT_EQ(Guid::tryParse(u"{1384B839-0649-11D5-89C7-0050BAB20053}"), g);

    // Each text breaks one rule: no braces, one digit short, a plus for a hyphen, a letter beyond
    // F, and nothing at all. tryParse answers with an empty result where parse throws.
    for (const char* bad :
         {"1384B839-0649-11D5-89C7-0050BAB20053", "{1384B839-0649-11D5-89C7-0050BAB2005}",
          "{1384B839+0649-11D5-89C7-0050BAB20053}", "{1384B839-0649-11D5-89C7-0050BAB2005G}", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Guid::tryParse(std::string_view(bad)));
        EXPECT_EQ(failureOf([&] { Guid::parse(bad); }), hr::CO_E_CLASSSTRING);
    }
    // The length is right here, so only the last unit, which is no hex digit, can cause the
    // refusal.
    EXPECT_FALSE(Guid::tryParse(u"{1384B839-0649-11D5-89C7-0050BAB2005\u00C4}"));
}

TEST(StdFont, PropertiesByIdAndByName) {
    const FontPtr font = StdFont::create(u"Sans", 8.25);
    std::vector<Variant> none;
    EXPECT_EQ(font->invoke(IFontDisp::kDispIdName, dispatch::kPropertyGet, none), Variant(u"Sans"));
    // Names are matched without regard to case: "size" here and "BOLD" below find Size and Bold.
    EXPECT_EQ(font->getProperty(u"size"), Variant(8.25));

    // Bold and Weight are two views of one state. Setting Bold gives weight 700, and putting
    // Weight back to 400 clears Bold. Weight reads as a 16-bit integer but accepts a 32-bit one.
    font->putProperty(u"BOLD", Variant(true));
    EXPECT_EQ(font->weight(), 700);
    EXPECT_EQ(font->getProperty(u"Weight"), Variant(int16_t(700)));
    font->putProperty(u"Weight", Variant(int32_t(400)));
    EXPECT_FALSE(font->bold());

    // Puts convert their value to the property's type: the text "True" and the 16-bit -1, which is
    // automation's true, both become a boolean, and "12" becomes 12.0.
    std::vector<Variant> value{Variant(u"True")};
    font->invoke(IFontDisp::kDispIdItalic, dispatch::kPropertyPut, value);
    font->putProperty(u"Underline", Variant(int16_t(-1)));
    font->putProperty(u"Strikethrough", Variant(true));
    font->putProperty(u"Charset", Variant(int16_t(128)));
    font->putProperty(u"Name", Variant(u"Serif"));
    font->putProperty(u"Size", Variant(u"12"));
    EXPECT_TRUE(font->italic());
    EXPECT_TRUE(font->underline());
    EXPECT_TRUE(font->strikethrough());
    EXPECT_EQ(font->charset(), 128);
    EXPECT_EQ(font->name(), u"Serif");
    EXPECT_EQ(font->size(), 12.0);
}

TEST(StdFont, Failures) {
    const FontPtr font = StdFont::create(u"Sans", 8);
    std::vector<Variant> none;
    // A property put takes exactly one value, so two must be refused before either is stored.
    std::vector<Variant> two{Variant(1), Variant(2)};
    // The cases run in order on the one font, so a put that failed but still changed something
    // would show in the checks after the loop.
    struct Case {
        const char* name;
        std::function<void()> call;
        HRESULT expected;
    } cases[] = {
        {"unknown name", [&] { font->getProperty(u"Colour"); }, hr::DISP_E_UNKNOWNNAME},
        {"unknown id", [&] { font->invoke(1, dispatch::kPropertyGet, none); },
         hr::DISP_E_MEMBERNOTFOUND},
        {"method call on a property", [&] { font->invoke(0, dispatch::kMethod, none); },
         hr::DISP_E_MEMBERNOTFOUND},
        {"put with two values", [&] { font->invoke(0, dispatch::kPropertyPut, two); },
         hr::DISP_E_BADPARAMCOUNT},
        {"size not a number", [&] { font->putProperty(u"Size", Variant(u"big")); },
         hr::CTL_E_TYPEMISMATCH},
        {"size zero", [&] { font->putProperty(u"Size", Variant(0.0)); },
         hr::CTL_E_INVALIDPROPERTYVALUE},
        {"weight above 1000", [&] { font->setWeight(1001); }, hr::CTL_E_INVALIDPROPERTYVALUE},
        {"name null", [&] { font->putProperty(u"Name", Variant::null()); },
         hr::CTL_E_INVALIDUSEOFNULL},
        {"constructed without size", [] { StdFont(u"Sans", -1); }, hr::CTL_E_INVALIDPROPERTYVALUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_HRESULT(failureOf(c.call), c.expected);
    }
    // A failed put leaves the property as it was.
    EXPECT_EQ(font->size(), 8.0);
    EXPECT_EQ(font->name(), u"Sans");
}

TEST(QueryInterface, KeepsIdentityAndRefusesOthers) {
    const FontPtr font = StdFont::create(u"Sans", 8);
    const DispatchPtr asObject = font;
    EXPECT_EQ(asObject->queryInterface(iid::kIDispatch), asObject);
    // A query gives back the same object and not a wrapper, so pointers can be compared for
    // identity.
    EXPECT_EQ(queryFont(asObject), font);
    // Null is passed through as null; only an object that is there but is no font fails, as the
    // plain one does below.
    EXPECT_EQ(queryFont(nullptr), nullptr);
    EXPECT_EQ(Variant(font).asObject(), asObject);

    // Any font object offers IFontDisp, not only the library's own.
    const FontPtr hostFont = std::make_shared<krstest::FakeFont>();
    EXPECT_TRUE(hostFont->supportsInterface(iid::kIFontDisp));
    EXPECT_EQ(queryFont(hostFont), hostFont);

    const DispatchPtr plain = std::make_shared<PlainObject>();
    EXPECT_EQ(failureOf([&] { queryFont(plain); }), hr::E_NOINTERFACE);
    EXPECT_EQ(failureOf([&] { plain->queryInterface(iid::kIClassFactory); }), hr::E_NOINTERFACE);
}

TEST(TypeLibraryPrinter, RendersAttributesFlagsAndParameters) {
    using namespace typelib;
    // Each table refers to the one before it, and a constexpr object can only hold addresses with
    // static storage, hence static on all of them. The second parameter has no name and must print
    // as a bare "long*".
    static constexpr Param params[] = {{"Text", "BSTR", true, param::kIn | param::kOut},
                                       {"", "long", true, param::kOut | param::kRetval}};
    static constexpr Method methods[] = {{1, 0x60030000, "Measure", params}};
    static constexpr EnumValue values[] = {{"eOne", 1}, {"eMinus", -1}};
    static constexpr TypeInfo types[] = {
        {TypeKind::Interface,
         "_Thing",
         Guid::literal("{00000000-0000-0000-0000-00000000000A}"),
         "A \"thing\"",
         flag::kDual | flag::kHidden,
         "IDispatch",
         methods,
         {}},
        {TypeKind::Enum,
         "EThing",
         Guid::literal("{00000000-0000-0000-0000-00000000000B}"),
         "",
         0,
         "",
         {},
         values},
    };
    static constexpr Library library = {"Things",
                                        Guid::literal("{00000000-0000-0000-0000-00000000000C}"),
                                        1,
                                        0,
                                        0x0409,
                                        "Help",
                                        "things.chm",
                                        7,
                                        {},
                                        types};
    const std::string idl = printIdl(library);
    // Fragments are searched for, so the layout between them is free. The flags come out with a
    // comma after all but the last, quotes in a help string are escaped, and numbers are padded:
    // context 7 becomes 0x00000007.
    for (const char* expected :
         {"uuid(00000000-0000-0000-0000-00000000000C)", "version(1.0)", "lcid(0x0409)",
          "helpcontext(0x00000007)", "library Things", "helpstring(\"A \\\"thing\\\"\")",
          "hidden,\n", "dual\n", "interface _Thing : IDispatch {", "[id(0x60030000)] // slot 1",
          "HRESULT Measure(", "[in, out] BSTR* Text,", "[out, retval] long*);", "eMinus = -1\n",
          "} EThing;"}) {
        SCOPED_TRACE(expected);
        EXPECT_NE(idl.find(expected), std::string::npos) << idl;
    }
    // The result points into the library's own table, so the address is compared and not the
    // contents.
    EXPECT_EQ(findType(library, "EThing"), &types[1]);
    EXPECT_EQ(findType(library, "Nothing"), nullptr);
}
