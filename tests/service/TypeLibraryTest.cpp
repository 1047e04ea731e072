// The type library holds the library's public identity exactly.
#include "service/GlobalIdentity.h"

#include <gtest/gtest.h>

using namespace KRSCommonDialog;
using namespace KRSCommonDialog::typelib;

// Compares the type library that the service builds in code, field by field, with literal tables
// written out here: the library's attributes, its types, the methods of the global interface and
// the enum values. Each test fetches the library or interface itself and shares no state with the
// others, so they can run in any order. A deliberate change to the public interface has to be made
// in these tables too.
TEST(TypeLibrary, LibraryAttributes) {
    const Library& lib = service::typeLibrary();
    EXPECT_EQ(lib.name, "KRSCommonDialog");
    // Ids are compared as text, so the braces and upper-case digits that toString writes are
    // checked along with the value.
    EXPECT_EQ(lib.id.toString(), "{1384B839-0649-11D5-89C7-0050BAB20053}");
    EXPECT_EQ(lib.majorVersion, 2);
    EXPECT_EQ(lib.minorVersion, 2);
    EXPECT_EQ(lib.lcid, 1033u);
    EXPECT_EQ(lib.helpString, "KorvanaStudio Common Dialogs");
    EXPECT_EQ(lib.helpFile, "Indextextsystem.chm");
    EXPECT_EQ(lib.helpContext, 0u);
    // ASSERT ends the test here on a wrong count, so that the index below stays in range.
    ASSERT_EQ(lib.imports.size(), 1u);
    EXPECT_EQ(lib.imports[0], "stdole2.tlb");
}

TEST(TypeLibrary, TypesWithIdsAndFlags) {
    struct Expected {
        const char* name;
        TypeKind kind;
        const char* id;
        uint32_t flags;
        // What this names depends on the kind: IDispatch for the interface _Global, and _Global
        // for the coclass and both aliases.
        const char* related;
        bool helpString;
    } const expected[] = {
        {"_Global", TypeKind::Interface, "{3061469D-3F40-11D7-A4B8-0050BAC3B25B}",
         flag::kHidden | flag::kDual | flag::kNonExtensible | flag::kOleAutomation |
             flag::kDispatchable,
         "IDispatch", true},
        {"Global", TypeKind::CoClass, "{1384B83C-0649-11D5-89C7-0050BAB20053}",
         flag::kAppObject | flag::kCanCreate | flag::kPredeclId, "_Global", true},
        {"Global___v0", TypeKind::Alias, "{A5812000-1C87-11D5-89DF-0050BAB20053}", flag::kHidden,
         "_Global", false},
        {"Global___v1", TypeKind::Alias, "{88723D92-5B4D-11D6-8B25-0050BAB20053}", flag::kHidden,
         "_Global", false},
        {"EIndexTextType", TypeKind::Enum, "{1384B83D-0649-11D5-89C7-0050BAB20053}", 0, "", true},
        {"EItemType", TypeKind::Enum, "{1384B83E-0649-11D5-89C7-0050BAB20053}", 0, "", true},
    };
    const Library& lib = service::typeLibrary();
    // The loop looks up only the expected names, so an extra type in the library shows up through
    // this count alone.
    ASSERT_EQ(lib.types.size(), std::size(expected));
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const TypeInfo* t = findType(lib, e.name);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->kind, e.kind);
        EXPECT_EQ(t->id.toString(), e.id);
        // The whole flag word is compared, so a surplus bit fails as surely as a missing one.
        EXPECT_EQ(t->flags, e.flags);
        EXPECT_EQ(t->related, e.related);
        EXPECT_EQ(t->helpString, e.helpString ? "KorvanaStudio Common Dialogs" : "");
    }
}

TEST(TypeLibrary, GlobalMethodsBySlotWithParameters) {
    // In the table below, by-value parameters are `in`, by-reference ones are `io`, and the result
    // is a last by-reference parameter marked `ret`.
    constexpr uint32_t io = param::kIn | param::kOut;
    constexpr uint32_t in = param::kIn;
    constexpr uint32_t ret = param::kOut | param::kRetval;
    struct Expected {
        int slot;
        // Ids run in step with the slots: slot 1 has 0x60030003 and slot 6 has 0x60030008.
        DispId id;
        const char* name;
        std::vector<Param> params;
    } const expected[] = {
        {1,
         0x60030003,
         "EditIndextext",
         {{"Indextext", "BSTR", true, io},
          {"ParamNames", "VARIANT", true, io},
          {"LCID", "long", false, in},
          {"Font", "IFontDisp*", true, io},
          {"Authorization", "long", false, in},
          {"", "VARIANT_BOOL", true, ret}}},
        {2,
         0x60030004,
         "SelectItem",
         {{"InitItem", "BSTR", true, io},
          {"ItemType", "EItemType", true, io},
          {"", "BSTR", true, ret}}},
        {3,
         0x60030005,
         "SelectIndextext",
         {{"InitText", "BSTR", true, io},
          {"IndextextType", "EIndexTextType", true, io},
          {"", "BSTR", true, ret}}},
        {4,
         0x60030006,
         "EditDateTimeText",
         {{"DateTimeText", "BSTR", true, io},
          {"Authorization", "long", false, in},
          {"", "VARIANT_BOOL", true, ret}}},
        {5,
         0x60030007,
         "KRCDLGetSilentItemDataType",
         {{"ItemName", "BSTR", true, io}, {"", "long", true, ret}}},
        {6,
         0x60030008,
         "MultiSelectItem",
         {{"InitItems", "VARIANT", true, io},
          {"ChoosedItems", "VARIANT", true, io},
          {"", "VARIANT_BOOL", true, ret}}},
    };
    const auto methods = service::globalInterface().methods;
    ASSERT_EQ(methods.size(), std::size(expected));
    // Methods are matched by position, not by name, so reordering them fails even when each one is
    // otherwise unchanged.
    for (size_t i = 0; i < methods.size(); ++i) {
        const auto& m = methods[i];
        const auto& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(m.slot, e.slot);
        EXPECT_EQ(m.id, e.id);
        EXPECT_EQ(m.name, e.name);
        // The result counts as a parameter: EditIndextext has five arguments and so six entries. A
        // mismatch ends the test before the inner loop can index past the shorter list.
        ASSERT_EQ(m.params.size(), e.params.size());
        for (size_t k = 0; k < e.params.size(); ++k) {
            // Adds the parameter's position to the method name in the trace, since the checks
            // below don't say which parameter failed.
            SCOPED_TRACE(k);
            EXPECT_EQ(m.params[k].name, e.params[k].name);
            EXPECT_EQ(m.params[k].type, e.params[k].type);
            EXPECT_EQ(m.params[k].byRef, e.params[k].byRef);
            EXPECT_EQ(m.params[k].flags, e.params[k].flags);
        }
    }
}

TEST(TypeLibrary, EnumValues) {
    const Library& lib = service::typeLibrary();
    // Flattens an enum into name and value pairs, so that one comparison covers names, values,
    // count and order.
    const auto values = [&](const char* name) {
        std::vector<std::pair<std::string, int32_t>> out;
        for (const auto& v : findType(lib, name)->values)
            out.emplace_back(v.name, v.value);
        return out;
    };
    using V = std::vector<std::pair<std::string, int32_t>>;
    // Order matters and isn't numeric: 256 comes before 16 and 64. The parentheses around V{...}
    // keep the macro from splitting its argument at the commas.
    EXPECT_EQ(values("EIndexTextType"), (V{{"ittText", 256}, {"ittGroup", 16}, {"ittPrefix", 64}}));
    EXPECT_EQ(values("EItemType"), (V{{"itInteger", 16}, {"itNumeric", 32}, {"itAll", 256}}));
}
