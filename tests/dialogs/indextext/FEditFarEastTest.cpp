// The East Asian index text editor, driven offscreen with its real text box component: the
// text round trip in several scripts, typed and untouched; OK, Cancel, Esc and the close box;
// the parameter names it never touches; the layout for the caller's font; the font object.
#include "dialogs/indextext/FEditFarEast.h"
#include "Accessibility.h"
#include "DialogDriver.h"
#include "Failures.h"
#include "ScopedEnvironment.h"
#include "ScopedRegistry.h"
#include "forms/Application.h"
#include "forms/Services.h"

#include <QLineEdit>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace KRSCommonDialog;
using indextext::FEditFarEast;

namespace {

// The editor hosts its text box as a component, so this finds the inner Qt line edit by its object
// name rather than the hosting control, which is named txtUnicode. Callers that type into it check
// the result for null first.
QLineEdit* textBox(QWidget& window) {
    return krstest::child<QLineEdit>(window, "KRTextBox");
}

// Types `text` one character (code point) per key, as a keyboard or an input method delivers it.
void typeText(QWidget* widget, const QString& text) {
    // A character beyond the BMP takes two UTF-16 units and must travel in one key event, or the
    // box would receive half a character. With "𠮷野" (three units) the first pass sends units 0 and
    // 1 and moves i to 1, and the loop's own step then reaches 野 at 2. Combining marks are code
    // points of their own and arrive as separate keys.
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The bound check keeps a high surrogate at the very end of the text a single unit.
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        // The key code says nothing about the character; the line edit inserts the text the event
        // carries.
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
        i += n - 1;
    }
}

// Holds the arguments of one ShowDialog call and its outcome. The dialog writes an accepted text
// back into text, so a test compares the members afterwards with what it put in.
struct Call {
    std::u16string text;
    Variant names;
    FontPtr font;
    bool result = false;
};

// Opens the editor with `call`'s arguments and runs `step` while it is shown.
void run(FEditFarEast& form, Call& call, std::function<void(QWidget&)> step, int32_t lcid = 1041) {
    forms::ensureApplication();
    // The step has to be registered before ShowDialog, which returns only once the dialog is
    // closed. For the same reason every step ends by closing the window, through a button, a key
    // or close().
    krstest::whenModal(QStringLiteral("FEditFarEast"), std::move(step));
    call.result = form.ShowDialog(call.text, call.names, lcid, call.font, 0);
}

class FEditFarEastTest : public ::testing::Test {
protected:
    // The final 0 keeps a value already present in the environment, so a folder set by whoever
    // starts the tests wins over the compiled-in one.
    void SetUp() override { setenv("KORVANA_COMPONENT_DIR", KRS_COMPONENT_DIR, 0); }
    krstest::ScopedRegistry registry{std::nullopt};
};

TEST(FarEastLayout, FollowsTheHeightOfM) {
    struct Case {
        // The expected values follow from the height h: the box is 2h + 60 high, the buttons start
        // 120 below that figure, and the client area ends 435 further down. For h = 195 this gives
        // 450, 570 and 1005. The 435 is a button height of 375 plus a margin of 60.
        float h, textBoxHeight, buttonsTop, clientHeight;
    } const cases[] = {
        {195, 450, 570, 1005},
        {0, 60, 180, 615},
        {600, 1260, 1380, 1815},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.h);
        const auto layout = indextext::farEastLayout(c.h);
        EXPECT_EQ(layout.textBoxHeight, c.textBoxHeight);
        EXPECT_EQ(layout.buttonsTop, c.buttonsTop);
        EXPECT_EQ(layout.clientHeight, c.clientHeight);
    }
}

TEST_F(FEditFarEastTest, ALargeFontMakesTheDialogTallerNotWider) {
    FEditFarEast form;
    Call call{u"温度 @1v3@ ℃", Variant::null(), StdFont::create(u"DejaVu Sans", 36)};
    run(form, call, [&](QWidget& w) {
        // The height is measured in the open dialog, after the caller's font has been applied, so
        // the expected layout does not depend on the exact metrics of the installed font.
        const float h = form.TextHeight(u"M");
        const auto expected = indextext::farEastLayout(h);
        auto* box = krstest::child<forms::HostedControl>(w, "txtUnicode");
        auto* ok = krstest::child<forms::CommandButton>(w, "cmdOk");
        auto* cancel = krstest::child<forms::CommandButton>(w, "cmdCancel");
        ASSERT_TRUE(box && ok && cancel);
        EXPECT_GT(h, 600.f);
        EXPECT_EQ(box->Height(), expected.textBoxHeight);
        // The gap above the box is repeated below it: with Top at 60, the buttons start 120 below
        // the box's height.
        EXPECT_EQ(ok->Top(), 2 * box->Top() + box->Height());
        EXPECT_EQ(ok->Top(), expected.buttonsTop);
        EXPECT_EQ(cancel->Top(), ok->Top());
        EXPECT_EQ(form.ScaleHeight(), expected.clientHeight);
        // Nothing gets wider or moves sideways.
        EXPECT_EQ(form.ScaleWidth(), 8010.f);
        EXPECT_EQ((std::array{box->Left(), box->Top(), box->Width()}),
                  (std::array{60.f, 60.f, 7815.f}));
        EXPECT_EQ((std::array{ok->Left(), ok->Width(), ok->Height()}),
                  (std::array{5160.f, 1335.f, 375.f}));
        // Box and Cancel share the right edge 7875 (60 + 7815 and 6540 + 1335), and OK ends at
        // 6495, 45 before Cancel.
        EXPECT_EQ((std::array{cancel->Left(), cancel->Width()}), (std::array{6540.f, 1335.f}));
        krstest::click(cancel);
    });
    EXPECT_FALSE(call.result);
}

TEST_F(FEditFarEastTest, TextsRoundTripUntouchedAndTyped) {
    struct Case {
        const char* name;
        std::u16string text;
    } const cases[] = {
        {"Japanese", u"タンク温度 @1v3@ ℃"},
        {"Korean", u"탱크 수위 @2v5.2@ 미터"},
        {"Thai with marks above and below", u"อุณหภูมิที่ถัง @1v3@ องศา"},
        {"beyond the BMP", u"𠮷野家 \U0001F321 @1v@ \U00020BB7"},
        {"Chinese, full-width forms", u"压力：@1v5.2@ ｋＰａ"},
        {"combining marks", u"Temperatur\u0308 e\u0301\u0323 @1v@"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // OK without a change hands the text back exactly.
        {
            FEditFarEast form;
            Call call{c.text, Variant(u"Tank1.Temp"), nullptr};
            run(form, call, [](QWidget& w) {
                krstest::click(krstest::child<forms::CommandButton>(w, "cmdOk"));
            });
            EXPECT_TRUE(call.result);
            EXPECT_EQ(toUtf8(call.text), toUtf8(c.text));
        }
        // Typed into an emptied box, then Enter in the box.
        {
            FEditFarEast form;
            Call call{u"alt", Variant(u"Tank1.Temp"), nullptr};
            run(form, call, [&](QWidget& w) {
                QLineEdit* box = textBox(w);
                ASSERT_NE(box, nullptr);
                // Focus must already be in the box when the dialog opens, so that a user can type
                // at once.
                ASSERT_EQ(QApplication::focusWidget(), box);
                box->selectAll();
                QTest::keyClick(box, Qt::Key_Delete);
                typeText(box, QString::fromStdU16String(c.text));
                // Return is sent to the box, not to a button, and still has to accept the dialog
                // as OK does.
                QTest::keyClick(box, Qt::Key_Return);
            });
            EXPECT_TRUE(call.result);
            EXPECT_EQ(toUtf8(call.text), toUtf8(c.text));
        }
    }
}

TEST_F(FEditFarEastTest, OnlyOkHandsBackTheTextAndParamNamesNeverChange) {
    enum class Way { Ok, Cancel, Esc, CloseBox };
    struct Case {
        const char* name;
        Way way;
        // The names cover a string, Null, an array and an empty Variant, so a conversion of any of
        // these kinds would show up in the comparison after the call.
        Variant names;
    } const cases[] = {
        {"OK", Way::Ok, Variant(u"Tank1.Level;Tank2.Level")},
        {"OK with Null names", Way::Ok, Variant::null()},
        {"Cancel", Way::Cancel, Variant(u"Tank1.Level")},
        {"Esc", Way::Esc, Variant(Variant::Array{Variant(u"A"), Variant(u"B")})},
        {"close box", Way::CloseBox, Variant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FEditFarEast form;
        Call call{u"液位 @1v3@", c.names, nullptr};
        run(form, call, [&](QWidget& w) {
            QLineEdit* box = textBox(w);
            ASSERT_NE(box, nullptr);
            // Moves the caret to the end and drops any selection; otherwise the typed " m" could
            // replace the text instead of extending it.
            box->end(false);
            typeText(box, QStringLiteral(" m"));
            switch (c.way) {
            case Way::Ok:
                krstest::click(krstest::child<forms::CommandButton>(w, "cmdOk"));
                break;
            case Way::Cancel:
                krstest::click(krstest::child<forms::CommandButton>(w, "cmdCancel"));
                break;
            case Way::Esc:
                QTest::keyClick(box, Qt::Key_Escape);
                break;
            case Way::CloseBox:
                w.close();
                break;
            }
        });
        EXPECT_EQ(call.result, c.way == Way::Ok);
        // The box holds the extended text in all cases, so the old text coming back shows that the
        // edit was discarded.
        EXPECT_EQ(call.text, c.way == Way::Ok ? u"液位 @1v3@ m" : u"液位 @1v3@");
        EXPECT_EQ(call.names, c.names);
        EXPECT_FALSE(form.isLoaded());
    }
}

TEST_F(FEditFarEastTest, TheCallersFontAndLocaleReachTheBox) {
    const FontPtr font = StdFont::create(u"WenQuanYi Micro Hei", 12);
    FEditFarEast form;
    Call call{u"温度", Variant(), font};
    run(
        form, call,
        [&](QWidget& w) {
            QLineEdit* box = textBox(w);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->font().family(), QStringLiteral("WenQuanYi Micro Hei"));
            EXPECT_EQ(box->font().pointSizeF(), 12.0);
            EXPECT_EQ(form.Font().family(), QStringLiteral("WenQuanYi Micro Hei"));
            // 1054 is the Windows locale identifier for Thai. It differs from the default 1041 of
            // run, so a fixed locale could not pass.
            EXPECT_EQ(box->locale().name(), QStringLiteral("th_TH"));
            w.close();
        },
        1054);
    // The argument still holds the caller's own object, unchanged.
    EXPECT_EQ(call.font, font);
    EXPECT_EQ(font->name(), u"WenQuanYi Micro Hei");
    EXPECT_EQ(font->size(), 12.0);

    // Without a font object the box keeps the dialog font.
    FEditFarEast plain;
    Call noFont{u"温度", Variant(), nullptr};
    run(plain, noFont, [](QWidget& w) {
        EXPECT_EQ(textBox(w)->font().family(), forms::dialogFont().family());
        w.close();
    });
}

TEST_F(FEditFarEastTest, ButtonsCarryTheHelpContext) {
    std::vector<int32_t> topics;
    // The handler writes to the local topics by reference, so the previous one is put back before
    // the test ends.
    const auto previous =
        forms::setHelpHandler([&](const std::u16string&, int32_t id) { topics.push_back(id); });
    FEditFarEast form;
    Call call{u"", Variant(), nullptr};
    run(form, call, [](QWidget& w) {
        for (const char* name : {"cmdOk", "cmdCancel"}) {
            auto* button = krstest::child<forms::CommandButton>(w, name);
            button->setFocus();
            QTest::keyClick(button, Qt::Key_F1);
        }
        w.close();
    });
    forms::setHelpHandler(previous);
    EXPECT_EQ(topics, (std::vector<int32_t>{10014, 10014}));
}

TEST_F(FEditFarEastTest, TabRunsFromTheBoxToOkAndCancelAndBack) {
    FEditFarEast form;
    Call call{u"温度", Variant(), nullptr};
    std::vector<std::string> focus;
    run(form, call, [&](QWidget& w) {
        // Focus is recorded before each Tab, so the four entries show where the dialog starts and
        // the effect of the first three Tabs; the last entry proves that the order wraps round to
        // the box.
        for (int i = 0; i < 4; ++i) {
            QWidget* widget = QApplication::focusWidget();
            // Without a focused widget an empty name is recorded and Tab goes to the window, so
            // the loss of focus appears in the compared list.
            focus.push_back(widget ? widget->objectName().toStdString() : "");
            QTest::keyClick(widget ? widget : &w, Qt::Key_Tab);
        }
        w.close();
    });
    EXPECT_EQ(focus, (std::vector<std::string>{"KRTextBox", "cmdOk", "cmdCancel", "KRTextBox"}));
}

TEST_F(FEditFarEastTest, AMissingTextBoxComponentFailsAndLosesNothing) {
    const krstest::TemporaryFolder empty("krs-no-krtools");
    FEditFarEast form;
    Call call{u"温度 @1v3@", Variant(u"A;B"), StdFont::create(u"Sans", 8)};
    const FontPtr font = call.font;
    const auto error = krstest::failureOf([&] {
        // Overrides the folder from SetUp for this call only; leaving the lambda, even by an
        // exception, restores it. ShowDialog is called directly because it fails before there is a
        // window for a step to act on.
        const krstest::ScopedEnvironment folder("KORVANA_COMPONENT_DIR", empty.path().string());
        form.ShowDialog(call.text, call.names, 1041, call.font, 0);
    });
    EXPECT_HRESULT(error.hresult(), hr::REGDB_E_CLASSNOTREG);
    EXPECT_NE(error.description().find("KRTools.KRTextBox"), std::string::npos)
        << error.description();
    EXPECT_EQ(call.text, u"温度 @1v3@");
    EXPECT_EQ(call.names, Variant(u"A;B"));
    // The caller's variable must still refer to the same font object after the failure.
    EXPECT_EQ(call.font, font);
    EXPECT_FALSE(form.isLoaded());
}

} // namespace

TEST_F(FEditFarEastTest, EveryFocusableControlIsAnnouncedByName) {
    FEditFarEast form;
    Call call{u"温度", Variant(), nullptr};
    run(form, call, [](QWidget& w) {
        EXPECT_EQ(krstest::unnamedFocusableControls(w), std::vector<std::string>{});
        // The whole map is compared, so an additional focusable control fails the test just as a
        // changed name does.
        EXPECT_EQ(krstest::focusableControlNames(w),
                  (std::map<std::string, std::string>{
                      {"KRTextBox", "Indextext"}, {"cmdOk", "OK"}, {"cmdCancel", "Abbrechen"}}));
        w.close();
    });
}
