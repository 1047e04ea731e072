// Hostile and careless arguments for every method of Global, directly and through _Global: each
// call works as documented or fails with an AutomationError, returns, and leaves the caller's
// arguments as they were when it fails or the user cancels. The dialogs are driven offscreen and
// closed with Cancel (and some with OK) as soon as they show.
#include "DialogDriver.h"
#include "ScopedRegistry.h"
#include "ServiceTestSupport.h"

#include "platform/forms/Application.h"
#include "service/GlobalIdentity.h"
#include "service/GlobalObject.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/Global.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

using namespace KRSCommonDialog;
using krstest::failureOf;

namespace {

constexpr size_t kTextBoxLength = 255;

// Every 32-bit boundary, with the values the enums and locale ids give a meaning.
constexpr int32_t kBoundaries[] = {std::numeric_limits<int32_t>::min(), -1, 0, 1,
                                   std::numeric_limits<int32_t>::max()};

std::u16string repeated(std::u16string_view piece, size_t length) {
    std::u16string out;
    out.reserve(length + piece.size());
    while (out.size() < length)
        out += piece;
    return out;
}

struct Text {
    const char* name;
    std::u16string value;
};

// Texts and names a careless or hostile caller passes.
const std::vector<Text>& hostileTexts() {
    static const std::vector<Text> texts = {
        {"empty", u""},
        {"32,767 characters", std::u16string(32767, u'x')},
        {"100,000 characters", std::u16string(100000, u'x')},
        {"100,000 characters of the widest placeholder", repeated(u"@1v32767.32767@", 100000)},
        {"separators and at-signs", u"A;B;@1v5@;@@;"},
        {"NUL", std::u16string(u"A\0B", 3)},
        {"unpaired surrogates", u"\xD800"
                                u"a"
                                u"\xDC00"},
        {"right-to-left marks", u"\x200F"
                                u"abc"
                                u"\x202E"
                                u"def"
                                u"\x200E"},
    };
    return texts;
}

// Short on failure: the texts run to 100,000 characters.
testing::AssertionResult sameText(const std::u16string& actual, const std::u16string& expected) {
    if (actual == expected)
        return testing::AssertionSuccess();
    const auto at = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return testing::AssertionFailure()
           << "a text of " << actual.size() << " characters where " << expected.size()
           << " were expected, first difference at " << (at.first - actual.begin());
}

testing::AssertionResult sameVariant(const Variant& actual, const Variant& expected) {
    if (actual == expected)
        return testing::AssertionSuccess();
    if (actual.isString() && expected.isString())
        return sameText(actual.asString(), expected.asString());
    return testing::AssertionFailure()
           << "a " << actual.typeName() << " where a " << expected.typeName() << " was expected";
}

testing::AssertionResult sameArguments(std::span<const Variant> actual,
                                       std::span<const Variant> expected) {
    for (size_t i = 0; i < actual.size(); ++i)
        if (auto same = sameVariant(actual[i], expected[i]); !same)
            return same << " (argument " << i << ")";
    return testing::AssertionSuccess();
}

// Ok: OK at once. Cancel. PickThenOk: a click on the first row of the picker's list, if it has
// one, then OK when that enabled it, otherwise Cancel.
enum class Close { Ok, Cancel, PickThenOk };

// Closes the next `form` as `close` says (`list` names the picker's list). For a call that may
// fail before its dialog shows, the step is dropped at scope end when it never ran, so it cannot
// act on a later dialog.
class ClosingStep {
public:
    ClosingStep(const char* form, Close close, const char* list = nullptr) {
        forms::ensureApplication();
        m_timer = krstest::whenModal(form, [this, close, list](QWidget& w) {
            m_shown = true;
            auto* ok = krstest::child<QAbstractButton>(w, "cmdOk");
            if (close == Close::PickThenOk) {
                auto* view = krstest::child<QAbstractItemView>(w, list);
                if (view && view->model()->rowCount() > 0)
                    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                                      view->visualRect(view->model()->index(0, 0)).center());
            }
            m_confirmed = close != Close::Cancel && ok && ok->isEnabled();
            krstest::click(m_confirmed ? ok : krstest::child(w, "cmdCancel"));
        });
    }
    ~ClosingStep() { delete m_timer.data(); }
    ClosingStep(const ClosingStep&) = delete;
    ClosingStep& operator=(const ClosingStep&) = delete;

    bool shown() const { return m_shown; }
    bool confirmed() const { return m_confirmed; }

private:
    QPointer<QTimer> m_timer;
    bool m_shown = false;
    bool m_confirmed = false;
};

// A host's own font object, with values no standard font accepts.
class HostFont final : public IFontDisp {
public:
    HostFont(std::u16string name, double size) : m_name(std::move(name)), m_size(size) {}
    DispId idOfName(std::u16string_view) const override {
        throw AutomationError(hr::DISP_E_UNKNOWNNAME, "HostFont has no members by name");
    }
    Variant invoke(DispId, uint16_t, std::span<Variant>) override {
        throw AutomationError(hr::DISP_E_MEMBERNOTFOUND, "HostFont has no members by id");
    }
    std::u16string name() const override { return m_name; }
    void setName(std::u16string_view name) override { m_name = name; }
    double size() const override { return m_size; }
    void setSize(double points) override { m_size = points; }
    bool bold() const override { return false; }
    void setBold(bool) override {}
    bool italic() const override { return false; }
    void setItalic(bool) override {}
    bool underline() const override { return false; }
    void setUnderline(bool) override {}
    bool strikethrough() const override { return false; }
    void setStrikethrough(bool) override {}
    int16_t weight() const override { return -1; }
    void setWeight(int16_t) override {}
    int16_t charset() const override { return -1; }
    void setCharset(int16_t) override {}

private:
    std::u16string m_name;
    double m_size;
};

// A host's font object that runs out of memory whenever the dialog reads it.
class StarvedFont final : public IFontDisp {
public:
    DispId idOfName(std::u16string_view) const override { throw std::bad_alloc(); }
    Variant invoke(DispId, uint16_t, std::span<Variant>) override { throw std::bad_alloc(); }
    std::u16string name() const override { throw std::bad_alloc(); }
    void setName(std::u16string_view) override { throw std::bad_alloc(); }
    double size() const override { throw std::bad_alloc(); }
    void setSize(double) override { throw std::bad_alloc(); }
    bool bold() const override { throw std::bad_alloc(); }
    void setBold(bool) override { throw std::bad_alloc(); }
    bool italic() const override { throw std::bad_alloc(); }
    void setItalic(bool) override { throw std::bad_alloc(); }
    bool underline() const override { throw std::bad_alloc(); }
    void setUnderline(bool) override { throw std::bad_alloc(); }
    bool strikethrough() const override { throw std::bad_alloc(); }
    void setStrikethrough(bool) override { throw std::bad_alloc(); }
    int16_t weight() const override { throw std::bad_alloc(); }
    void setWeight(int16_t) override { throw std::bad_alloc(); }
    int16_t charset() const override { throw std::bad_alloc(); }
    void setCharset(int16_t) override { throw std::bad_alloc(); }
};

class GlobalSweep : public testing::Test {
protected:
    krstest::ScopedRegistry m_registry{krstest::ScopedRegistry::lcidFile(1033)};
    Global m_global;
    FontPtr m_font = StdFont::create(u"DejaVu Sans", 9);
};

// ---- EditIndextext ----

TEST_F(GlobalSweep, EditIndextextTexts) {
    for (const Text& t : hostileTexts()) {
        for (const int32_t lcid : {1033, 1041}) {
            SCOPED_TRACE(testing::Message() << t.name << ", LCID " << lcid);
            const bool eastAsian = lcid == 1041;
            for (const Close close : {Close::Cancel, Close::Ok}) {
                std::u16string text = t.value;
                Variant names(u"A;B");
                FontPtr font = m_font;
                const ClosingStep step(eastAsian ? "FEditFarEast" : "FEditIndextext", close);
                const bool confirmed = m_global.EditIndextext(text, names, lcid, font, 0);
                EXPECT_EQ(confirmed, close == Close::Ok);
                // The standard editor's text box holds the first 255 characters, the East Asian
                // one any length; Cancel hands back the text whole.
                const std::u16string afterOk =
                    eastAsian ? t.value : t.value.substr(0, kTextBoxLength);
                EXPECT_TRUE(sameText(text, close == Close::Ok ? afterOk : t.value));
                EXPECT_EQ(names, Variant(u"A;B"));
                EXPECT_EQ(font, m_font);
            }
        }
    }
}

TEST_F(GlobalSweep, EditIndextextParamNames) {
    const std::u16string names32767 = repeated(u";", 32766);
    const std::u16string names32768 = repeated(u";", 32767);
    struct Case {
        const char* name;
        Variant names;
        std::optional<Variant> afterOk; // no value: the call fails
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
            const auto error = failureOf([&] {
                EXPECT_EQ(m_global.EditIndextext(text, names, 1031, font, 0), close == Close::Ok);
            });
            EXPECT_HRESULT(error.hresult(), c.failure) << error.description();
            EXPECT_EQ(step.shown(), c.afterOk.has_value());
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
    lcids.insert(lcids.end(), {1031, 1033, 2057, 1040, 0x10000 + 1041});
    for (const int32_t lcid : lcids) {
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
            const Close close = authorization % 2 ? Close::Ok : Close::Cancel;
            std::u16string text = u"@1v5@ \x6E29\x5EA6";
            Variant names = namesCases[i];
            FontPtr font = m_font;
            const ClosingStep step("FEditFarEast", close);
            EXPECT_EQ(m_global.EditIndextext(text, names, lcids[i], font, authorization),
                      close == Close::Ok);
            EXPECT_TRUE(step.shown());
            EXPECT_EQ(text, u"@1v5@ \x6E29\x5EA6");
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
        {"no face name, no size", std::make_shared<HostFont>(u"", 0)},
        {"a face that does not exist", std::make_shared<HostFont>(u"No Such Face;@\0", 9)},
        {"a face name of 100,000 characters",
         std::make_shared<HostFont>(std::u16string(100000, u'F'), 9)},
        {"a negative size", std::make_shared<HostFont>(u"DejaVu Sans", -12)},
        {"not a number", std::make_shared<HostFont>(u"DejaVu Sans", std::nan(""))},
        {"an infinite size", std::make_shared<HostFont>(u"DejaVu Sans", HUGE_VAL)},
        {"a million points", StdFont::create(u"DejaVu Sans", 1e6)},
        {"a hundredth of a point", StdFont::create(u"DejaVu Sans", 0.01)},
    };
    for (const auto& c : cases) {
        for (const int32_t lcid : {1033, 1041}) {
            SCOPED_TRACE(testing::Message() << c.name << ", LCID " << lcid);
            for (const Close close : {Close::Cancel, Close::Ok}) {
                std::u16string text = u"Level @1v5.2@";
                Variant names(u"A");
                FontPtr font = c.font;
                const ClosingStep step(lcid == 1041 ? "FEditFarEast" : "FEditIndextext", close);
                bool confirmed = false;
                const auto error = failureOf(
                    [&] { confirmed = m_global.EditIndextext(text, names, lcid, font, 0); });
                EXPECT_HRESULT(error.hresult(), hr::S_OK) << error.description();
                EXPECT_EQ(confirmed, close == Close::Ok);
                EXPECT_EQ(font, c.font);
                EXPECT_EQ(text, u"Level @1v5.2@");
            }
        }
    }
}

// Memory that runs out inside a call is E_OUTOFMEMORY for the caller, with its arguments as they
// were, whichever editor the call opens.
TEST_F(GlobalSweep, AllocationFailureIsOutOfMemory) {
    const FontPtr starved = std::make_shared<StarvedFont>();
    for (const int32_t lcid : {1033, 1041}) {
        SCOPED_TRACE(lcid);
        std::u16string text = u"@1v5@";
        Variant names(u"A;B");
        FontPtr font = starved;
        const ClosingStep step(lcid == 1041 ? "FEditFarEast" : "FEditIndextext", Close::Ok);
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
            EXPECT_TRUE(
                sameText(text, close == Close::Ok ? t.value.substr(0, kTextBoxLength) : t.value));
        }
    }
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
    types.insert(types.end(), {16, 32, 256, 16 | 32});
    for (const Text& t : hostileTexts()) {
        for (const int32_t type : types) {
            SCOPED_TRACE(testing::Message() << t.name << ", ItemType " << type);
            std::u16string item = t.value;
            auto itemType = static_cast<EItemType>(type);
            const ClosingStep step("FItemSelect", Close::Cancel);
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
        std::u16string item = t.value;
        int32_t code = 0;
        const auto error = failureOf([&] { code = m_global.KRCDLGetSilentItemDataType(item); });
        // An unknown name has a code or a clear failure; the query shows nothing either way.
        if (error.hresult() == hr::S_OK) {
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
        for (const Variant& chosen : {Variant(u"before"), Variant::null(), init}) {
            SCOPED_TRACE(testing::Message() << "InitItems a " << init.typeName()
                                            << ", ChoosedItems a " << chosen.typeName());
            Variant initItems = init;
            Variant choosedItems = chosen;
            const ClosingStep step("FMultiSelectItems", Close::Cancel);
            bool confirmed = true;
            const auto error =
                failureOf([&] { confirmed = m_global.MultiSelectItem(initItems, choosedItems); });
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
        if (i % 1000 == 0) {
            names.emplace_back(u"");
            names.emplace_back(name);
        }
    }
    const Variant init(names);
    Variant initItems = init;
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
        for (const Text& t :
             {hostileTexts()[0], hostileTexts()[2], Text{"a known item", u"Tank1.Level"}}) {
            SCOPED_TRACE(testing::Message() << t.name << ", ItemType " << type);
            std::u16string item = t.value;
            auto itemType = static_cast<EItemType>(type);
            const ClosingStep step("FItemSelect", Close::PickThenOk, "lvwItems");
            const std::u16string chosen = m_global.SelectItem(item, itemType);
            EXPECT_TRUE(step.shown());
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
    for (const Variant& init : lists) {
        SCOPED_TRACE(testing::Message() << "InitItems a " << init.typeName());
        Variant initItems = init;
        Variant choosedItems(u"before");
        const ClosingStep step("FMultiSelectItems", Close::PickThenOk, "lvwAvailable");
        bool confirmed = false;
        const auto error =
            failureOf([&] { confirmed = m_global.MultiSelectItem(initItems, choosedItems); });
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

// ---- Through _Global ----

class GlobalSweepDispatch : public GlobalSweep {
protected:
    // Invokes `id` with `args`, closing `form` with `close` should it show; on failure and on
    // Cancel the arguments must be as they were, types included.
    AutomationError invoke(DispId id, std::vector<Variant>& args, const char* form, Close close,
                           Variant* result = nullptr) {
        const std::vector<Variant> before = args;
        const ClosingStep step(form, close);
        const auto error = failureOf([&] {
            const Variant r = m_object->invoke(id, dispatch::kMethod, args);
            if (result)
                *result = r;
        });
        if (error.hresult() != hr::S_OK || close == Close::Cancel) {
            EXPECT_TRUE(sameArguments(args, before));
        }
        if (error.hresult() != hr::S_OK) {
            EXPECT_FALSE(step.shown()) << "the dialog showed for a call that failed";
        }
        return error;
    }

    DispatchPtr m_object = service::GlobalClassFactory().createInstance(iid::kIDispatch);
    DispatchPtr m_notAFont = std::make_shared<service::GlobalObject>();
};

TEST_F(GlobalSweepDispatch, AllocationFailureIsOutOfMemory) {
    for (const int32_t lcid : {1033, 1041}) {
        SCOPED_TRACE(lcid);
        std::vector<Variant> args{Variant(u"@1v5@"), Variant(u"A;B"), Variant(lcid),
                                  Variant(std::make_shared<StarvedFont>()), Variant(int32_t{0})};
        const auto error = invoke(service::kDispIdEditIndextext, args, "no dialog", Close::Ok);
        EXPECT_HRESULT(error.hresult(), hr::E_OUTOFMEMORY) << error.description();
    }
}

// Arguments of the wrong kind in every position: the conversion fails before any dialog shows.
TEST_F(GlobalSweepDispatch, ArgumentsThatDoNotConvert) {
    const Variant text(u"x"), names(u"A"), lcid(int32_t{1033}), font{DispatchPtr(m_font)},
        zero(int32_t{0});
    const Variant array(Variant::Array{Variant(u"A")});
    const Variant object(m_notAFont);
    struct Case {
        const char* name;
        DispId id;
        std::vector<Variant> args;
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
        std::vector<Variant> args = c.args;
        const auto error = invoke(c.id, args, "no dialog", Close::Cancel);
        EXPECT_HRESULT(error.hresult(), c.expected) << error.description();
        EXPECT_FALSE(error.description().empty());
    }
}

// Arguments that convert: the dialog shows, and Cancel leaves every variant as it was, also
// one that held another type than the parameter's (a number for a string, a string for a
// number).
TEST_F(GlobalSweepDispatch, CancelLeavesEveryVariantAsPassed) {
    for (const Text& t : hostileTexts()) {
        SCOPED_TRACE(t.name);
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
        std::vector<Variant> multi{Variant(t.value), Variant(t.value)};
        EXPECT_HRESULT(
            invoke(service::kDispIdMultiSelectItem, multi, "FMultiSelectItems", Close::Cancel)
                .hresult(),
            hr::S_OK);
        // The silent query shows nothing and hands the name back as it came.
        std::vector<Variant> silent{Variant(t.value)};
        EXPECT_HRESULT(
            invoke(service::kDispIdKRCDLGetSilentItemDataType, silent, "no dialog", Close::Cancel)
                .hresult(),
            hr::S_OK);
    }
    const struct {
        const char* name;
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
        Variant result;
        EXPECT_HRESULT(
            invoke(service::kDispIdEditIndextext, edit, "FEditIndextext", Close::Ok, &result)
                .hresult(),
            hr::S_OK);
        EXPECT_EQ(result, Variant(true));
        EXPECT_TRUE(sameVariant(edit[0], Variant(t.value.substr(0, kTextBoxLength))));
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
    EXPECT_EQ(edit[0], Variant(int32_t{42}));
    EXPECT_EQ(edit[1], Variant(u""));
    EXPECT_EQ(edit[3], Variant());
}

TEST_F(GlobalSweepDispatch, PickersThroughDispatch) {
    const struct {
        const char* name;
        DispId id;
        const char* form;
        std::vector<Variant> args;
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
        const auto error = invoke(c.id, args, c.form, Close::Cancel, &result);
        EXPECT_HRESULT(error.hresult(), c.expected) << error.description();
        if (c.expected == hr::S_OK) {
            // Cancel: no name from the single pickers, false from the multiple one.
            EXPECT_EQ(result,
                      c.id == service::kDispIdMultiSelectItem ? Variant(false) : Variant(u""));
        } else {
            EXPECT_FALSE(error.description().empty());
        }
    }
}

} // namespace
