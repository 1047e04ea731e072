// EditIndextext opens the index text editor for every locale id outside East Asia, directly and
// through the dispatch interface with by-reference arguments; the dialog is driven offscreen.
#include "DialogDriver.h"
#include "Failures.h"
#include "ScopedRegistry.h"

#include "forms/Application.h"
#include "forms/Controls.h"
#include "service/GlobalIdentity.h"
#include "service/GlobalObject.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/Global.h>

#include <QTest>
#include <gtest/gtest.h>

#include <array>

using namespace KRSCommonDialog;
using krstest::child;
using krstest::click;
using krstest::whenModal;

namespace {

// Appends `typed` to the editor's text and closes it with OK or Cancel; `caption` receives the
// dialog's title.
void editAndClose(const char* typed, bool ok, QString* caption = nullptr) {
    forms::ensureApplication();
    whenModal("FEditIndextext", [=](QWidget& w) {
        if (caption)
            *caption = w.windowTitle();
        auto* txt = child<forms::TextBox>(w, "txtEditIndextext");
        QTest::keyClick(txt, Qt::Key_End);
        QTest::keyClicks(txt, typed);
        click(child<forms::CommandButton>(w, ok ? "cmdOk" : "cmdCancel"));
    });
}

} // namespace

TEST(EditIndextext, EveryLocaleOutsideEastAsiaOpensTheEditor) {
    krstest::ScopedRegistry registry(krstest::ScopedRegistry::lcidFile(1033));
    Global global;
    for (int32_t lcid : {1031, 1033, 0, 2057, -1}) {
        SCOPED_TRACE(lcid);
        std::u16string text = u"Level @1v5.2@";
        Variant names = Variant(u"Tank1.Level");
        const FontPtr font = StdFont::create(u"DejaVu Sans", 9);
        FontPtr passed = font;
        QString caption;
        editAndClose(" m", true, &caption);
        EXPECT_TRUE(global.EditIndextext(text, names, lcid, passed, lcid * 3));
        EXPECT_EQ(caption.toStdString(), "Edit Index Text");
        EXPECT_EQ(toUtf8(text), "Level @1v5.2@ m");
        EXPECT_EQ(toUtf8(names.toString()), "Tank1.Level");
        EXPECT_EQ(passed, font);
    }
}

TEST(EditIndextext, CancelLeavesEveryArgumentAsPassed) {
    krstest::ScopedRegistry registry(krstest::ScopedRegistry::lcidFile(1031));
    Global global;
    std::u16string text = u"a";
    Variant names = Variant::null();
    FontPtr font;
    editAndClose("b", false);
    EXPECT_FALSE(global.EditIndextext(text, names, 1031, font, 0));
    EXPECT_EQ(toUtf8(text), "a");
    EXPECT_TRUE(names.isNull());
    EXPECT_EQ(font, nullptr);
}

TEST(EditIndextext, ThroughDispatchByReference) {
    krstest::ScopedRegistry registry(krstest::ScopedRegistry::lcidFile(1031));
    // The object the library's class factory hands out (CreateObject's own round trip is
    // tested against the installed library).
    const DispatchPtr object = service::createGlobalObject();
    const FontPtr font = StdFont::create(u"DejaVu Sans", 10);

    std::array<Variant, 5> args{Variant(u"T"), Variant::null(), Variant(int32_t{1031}),
                                Variant(font), Variant(int32_t{0})};
    editAndClose("x", true);
    EXPECT_TRUE(object->invoke(service::kDispIdEditIndextext, dispatch::kMethod, args).toBool());
    EXPECT_EQ(toUtf8(args[0].toString()), "Tx");
    ASSERT_TRUE(args[1].isString());
    EXPECT_EQ(toUtf8(args[1].asString()), "");
    EXPECT_EQ(args[3].asObject(), DispatchPtr(font));

    std::array<Variant, 5> byName{Variant(u"T"), Variant(u"A;B"), Variant(int32_t{0}), Variant(),
                                  Variant(int32_t{0})};
    editAndClose("y", false);
    EXPECT_FALSE(object->invokeByName(u"editindextext", byName).toBool());
    EXPECT_EQ(toUtf8(byName[0].toString()), "T");
    EXPECT_EQ(toUtf8(byName[1].toString()), "A;B");

    // A list that is no string fails before the dialog shows, with the arguments untouched.
    std::array<Variant, 5> bad{Variant(u"T"), Variant(Variant::Array{Variant(u"A")}),
                               Variant(int32_t{0}), Variant(), Variant(int32_t{0})};
    const auto error = krstest::failureOf(
        [&] { object->invoke(service::kDispIdEditIndextext, dispatch::kMethod, bad); });
    EXPECT_HRESULT(error.hresult(), hr::CTL_E_TYPEMISMATCH);
    EXPECT_EQ(toUtf8(bad[0].toString()), "T");
    EXPECT_TRUE(bad[1].isArray());
}
