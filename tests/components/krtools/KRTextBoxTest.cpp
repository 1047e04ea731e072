// KRTools.KRTextBox hosted in a form: its members by dispatch id, full Unicode with surrogate
// pairs that no caret move, selection or length cut splits, input methods, and Enter and Esc
// reaching the form's buttons from inside the box.
#include "DialogDriver.h"
#include "Failures.h"
#include "ScopedRegistry.h"
#include "core/contracts/KRTools.h"
#include "forms/Form.h"
#include "forms/HostedControl.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

using namespace KRSCommonDialog;

namespace {

using namespace KRSCommonDialog::krtools::dispid;

// A character beyond the Basic Multilingual Plane: U+1F600, the pair D83D DE00.
const QString kFace = QString::fromUtf16(u"\U0001F600");

// Puts the text box into a real form and drives it from two sides: through its dispatch object, as
// a caller would, and through Qt key, mouse and input method events sent to the QLineEdit beneath.
// Most checks compare what one side did with what the other reports. Positions and lengths count
// UTF-16 units, so U+1F600 takes two. The fixture shows the form before it fetches the widget and
// the object, and unloads it at the end.
class FBoxHost : public forms::Form {
public:
    FBoxHost() : Form("FBoxHost") {}

    forms::HostedControl* txtBox = nullptr;
    forms::CommandButton* cmdOk = nullptr;
    forms::CommandButton* cmdCancel = nullptr;
    int okClicks = 0;
    int cancelClicks = 0;
    int changes = 0;

protected:
    void createControls() override {
        setClientSize(6000, 1500);
        add(txtBox, "txtBox", nullptr, {60, 60, 5800, 435}, 0);
        txtBox->create(krtools::kProgIdKRTextBox);
        // Only counts that the event came; TypingAndInputMethodsReachTheText reads the counter.
        txtBox->onEvent(u"Change", [this](std::span<Variant>) { ++changes; });
        add(cmdOk, "cmdOk", nullptr, {3000, 660, 1335, 375}, 1);
        add(cmdCancel, "cmdCancel", nullptr, {4400, 660, 1335, 375}, 2);
        cmdOk->onClick([this] { ++okClicks; });
        cmdCancel->onClick([this] { ++cancelClicks; });
        // These two roles let Enter and Esc reach the click counters while the focus stays in the
        // box.
        setDefaultButton(cmdOk);
        setCancelButton(cmdCancel);
    }
};

class KRTextBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument 0 keeps a value that the environment already has, so a run can name
        // another component directory.
        setenv("KORVANA_COMPONENT_DIR", KRS_COMPONENT_DIR, 0);
        // txtBox is null until createControls has run, so the form has to be shown before the
        // widget and the object are asked for.
        form.show();
        box = qobject_cast<QLineEdit*>(form.txtBox->widget());
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // with a null box.
        ASSERT_NE(box, nullptr);
        object = form.txtBox->object();
        box->setFocus();
    }
    // WrongUseFailsClearly has already unloaded the form itself, so for that test this is the
    // second unload.
    void TearDown() override { form.unload(); }

    Variant get(DispId id) { return object->invoke(id, dispatch::kPropertyGet, {}); }
    // The value travels as the one element of an argument array; a refused put shows as an
    // exception, which failureOf catches for WrongUseFailsClearly.
    void put(DispId id, Variant value) {
        std::array<Variant, 1> args{std::move(value)};
        object->invoke(id, dispatch::kPropertyPut, args);
    }
    std::u16string text() { return get(kText).toString(); }
    // A key that types `text` at once, as a keyboard delivers a character beyond the BMP.
    void type(const QString& text) {
        // One key event carries the whole text. Sending U+1F600 as two events would test halves of
        // a character instead.
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text, Qt::NoModifier);
    }
    void commit(const QString& text) {
        // The preedit string is empty, so the event only inserts the committed text and leaves
        // nothing being composed.
        QInputMethodEvent event(QString(), {});
        event.setCommitString(text);
        QCoreApplication::sendEvent(box, &event);
    }

    // Declared before the form, so it is in place when the form is built and goes only after the
    // form, as members are destroyed in reverse order.
    krstest::ScopedRegistry registry{std::nullopt};
    FBoxHost form;
    QLineEdit* box = nullptr;
    DispatchPtr object;
};

TEST_F(KRTextBoxTest, TextComesBackAsItWasPutIn) {
    const std::u16string texts[] = {
        u"",
        u"温度 @1v3@ ℃",
        u"圧力 @1v5.2@ ｈＰａ",
        u"탱크 수위 @2v@",
        u"อุณหภูมิ @1v3@ องศา",
        u"e\u0301 a\u0308\u0304",
        u"𠮷野家 \U0001F600 @1v@",
        u"Zeile 1\r\nZeile 2",
    };
    // Each text is compared both through dispatch and in the widget, so a change on the way in
    // that is undone on the way out still shows. The last text checks that a CR LF survives in a
    // one-line box.
    for (const std::u16string& t : texts) {
        SCOPED_TRACE(toUtf8(t));
        put(kText, Variant(t));
        EXPECT_EQ(text(), t);
        EXPECT_EQ(box->text().toStdU16String(), t);
    }
    EXPECT_EQ(object->idOfName(u"text"), kText);
    EXPECT_EQ(object->idOfName(u"LCID"), kLcid);
    EXPECT_EQ(object->idOfName(u"Font"), kFont);
}

TEST_F(KRTextBoxTest, LocaleFollowsTheLocaleId) {
    struct Case {
        int32_t lcid;
        const char* locale;
    } const cases[] = {
        {1028, "zh_TW"},   {1041, "ja_JP"}, {1042, "ko_KR"}, {1054, "th_TH"},
        {2052, "zh_CN"},   {2066, "ko_KR"}, {3076, "zh_HK"}, {4100, "zh_SG"},
        {1031, "de_DE"},   {2057, "en_GB"}, {1040, "it_IT"}, {0x00050411, "ja_JP"}, // a sort id
        {0x0415, "pl_PL"}, {0x7F, "C"},
    };
    // The sort id case shows that only the language part picks the locale: 0x00050411 has 5 above
    // its low 16 bits, and those are 0x0411, or 1041, the Japanese id also listed plainly.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lcid);
        put(kLcid, Variant(c.lcid));
        // The id must come back whole, sort bits included, and not reduced to the part that chose
        // the locale.
        EXPECT_EQ(get(kLcid).toInt32(), c.lcid);
        EXPECT_EQ(box->locale().name().toStdString(), c.locale);
        // What an input method asks for the language it should offer.
        EXPECT_EQ(box->inputMethodQuery(Qt::ImPreferredLanguage).toString().toStdString(),
                  c.locale);
    }
    // An unknown id leaves the application's default locale.
    put(kLcid, Variant(int32_t{0x0476}));
    // The case before left the "C" locale, so an id that was merely ignored shows up here wherever
    // the application's default is another locale.
    EXPECT_EQ(box->locale(), QLocale());
}

TEST_F(KRTextBoxTest, FontIsTheCallersObjectAndShows) {
    const FontPtr font = StdFont::create(u"DejaVu Sans", 20);
    font->setBold(true);
    font->setItalic(true);
    font->setUnderline(true);
    put(kFont, Variant(DispatchPtr(font)));
    // Compares pointers: the getter must hand back the caller's own font object, not an equal
    // copy.
    EXPECT_EQ(get(kFont).asObject(), font);
    EXPECT_EQ(box->font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(box->font().pointSizeF(), 20.0);
    EXPECT_EQ(box->font().weight(), QFont::Bold);
    EXPECT_TRUE(box->font().italic());
    EXPECT_TRUE(box->font().underline());
    // The one style that was not set, so a mix-up of underline and strikeout can't pass.
    EXPECT_FALSE(box->font().strikeOut());
}

// Each row is a call that must fail with exactly the HRESULT beside it, so callers can tell a
// wrong type from a wrong value and a missing member from a missing name.
TEST_F(KRTextBoxTest, WrongUseFailsClearly) {
    struct Case {
        const char* name;
        std::function<void()> call;
        HRESULT expected;
    } const cases[] = {
        {"font Nothing", [&] { put(kFont, Variant(DispatchPtr())); },
         hr::CTL_E_INVALIDPROPERTYVALUE},
        {"font a string", [&] { put(kFont, Variant(u"Arial")); }, hr::CTL_E_TYPEMISMATCH},
        {"font an object that is no font", [&] { put(kFont, Variant(object)); }, hr::E_NOINTERFACE},
        {"text Null", [&] { put(kText, Variant::null()); }, hr::CTL_E_INVALIDUSEOFNULL},
        {"negative length", [&] { put(kMaxLength, Variant(int32_t{-1})); },
         hr::CTL_E_INVALIDPROPERTYVALUE},
        {"negative caret", [&] { put(kSelStart, Variant(int32_t{-1})); },
         hr::CTL_E_INVALIDPROPERTYVALUE},
        {"selected text is read-only", [&] { put(kSelText, Variant(u"x")); },
         hr::DISP_E_MEMBERNOTFOUND},
        {"unknown member", [&] { get(0x68030009); }, hr::DISP_E_MEMBERNOTFOUND},
        {"a property called as a method", [&] { object->invoke(kText, dispatch::kMethod, {}); },
         hr::DISP_E_MEMBERNOTFOUND},
        {"unknown name", [&] { object->idOfName(u"Caption"); }, hr::DISP_E_UNKNOWNNAME},
    };
    // Put in before the failing calls, so that the check after the loop proves none of them, such
    // as the Null text or the put to the selected text, changed it.
    put(kText, Variant(u"bleibt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = krstest::failureOf([&] { c.call(); });
        EXPECT_HRESULT(error.hresult(), c.expected) << error.description();
    }
    EXPECT_EQ(text(), u"bleibt");

    // The object outlives its window when the form is unloaded; its members say so.
    form.unload();
    // The fixture's reference keeps the object alive after its window has gone, so the call still
    // reaches it and has to fail with an error that names the control.
    const auto error = krstest::failureOf([&] { get(kText); });
    EXPECT_HRESULT(error.hresult(), hr::E_UNEXPECTED);
    EXPECT_NE(error.description().find("KRTools.KRTextBox"), std::string::npos);
}

// In "a😀b" the units are "a" at 0, the pair at 1 and 2, and "b" at 3. The caret may therefore
// stand at 0, 1, 3 and 4, but never at 2. Three steps right give 1, 3, 4 and three steps left give
// 3, 1, 0.
TEST_F(KRTextBoxTest, CaretAndSelectionStepOverWholePairs) {
    // GIVEN "a😀b" with the caret at the start
    put(kText, Variant(u"a\U0001F600b"));
    // WHEN the caret walks right and back, THEN it never stands inside the pair
    std::vector<int> right, left;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(box, Qt::Key_Right);
        right.push_back(get(kSelStart).toInt32());
    }
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(box, Qt::Key_Left);
        left.push_back(get(kSelStart).toInt32());
    }
    EXPECT_EQ(right, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(left, (std::vector<int>{3, 1, 0}));

    // Shift+Right selects the whole character.
    QTest::keyClick(box, Qt::Key_Right);
    // The caret went from 0 to 1 with the key before, so this one selects from 1 to 3: one
    // character, two units.
    QTest::keyClick(box, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(get(kSelLength).toInt32(), 2);
    EXPECT_EQ(get(kSelText).toString(), u"\U0001F600");

    // A click anywhere over the text puts the caret between characters.
    for (int x = 0; x < box->width(); ++x) {
        // Clicks at each pixel column of the box, so the left and right halves of the wide
        // character are both hit; position 2 would be inside the pair.
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(x, box->height() / 2));
        ASSERT_NE(box->cursorPosition(), 2) << "x = " << x;
    }

    // Backspace behind the character and Delete before it remove it whole.
    put(kSelStart, Variant(int32_t{3}));
    // Removing only the unit before the caret would leave a lone high surrogate between "a" and
    // "b".
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(text(), u"ab");
    put(kText, Variant(u"a\U0001F600b"));
    put(kSelStart, Variant(int32_t{1}));
    QTest::keyClick(box, Qt::Key_Delete);
    EXPECT_EQ(text(), u"ab");
}

// The two ends round in opposite directions. A start of 2 lies inside the pair and moves back to
// 1; a length of 1 from there would end at 2 and is stretched to 3, so it reads back as 2. A start
// beyond the text is held at its end: 99 becomes 3 in "axb".
TEST_F(KRTextBoxTest, PositionsPutInsideAPairMoveToItsEdges) {
    put(kText, Variant(u"a\U0001F600b"));
    put(kSelStart, Variant(int32_t{2}));
    EXPECT_EQ(get(kSelStart).toInt32(), 1);
    EXPECT_EQ(get(kSelLength).toInt32(), 0);
    // A selection ending inside the pair takes the whole character.
    put(kSelLength, Variant(int32_t{1}));
    EXPECT_EQ(get(kSelLength).toInt32(), 2);
    EXPECT_EQ(get(kSelText).toString(), u"\U0001F600");
    // Typing over it replaces the character, not half of it.
    type(QStringLiteral("x"));
    EXPECT_EQ(text(), u"axb");
    put(kSelStart, Variant(int32_t{99}));
    EXPECT_EQ(get(kSelStart).toInt32(), 3);
}

TEST_F(KRTextBoxTest, LengthCutKeepsWholeCharacters) {
    enum class Action { PutText, Type, Commit, Paste };
    // A character that does not fit whole is left out whole. With a limit of 3, "ab😀c" would be
    // cut between the halves of the pair, so "ab" stays. With 2, "ae" and its accent give "a",
    // since a bare "e" would be another character. In the paste over a pair, the selection frees
    // two of four units, which leaves room for one: only "x" of "xyz" goes in. With 5, "a" leaves
    // four units, enough for two of the three pairs.
    struct Case {
        const char* name;
        int maxLength;
        std::u16string before;
        int selStart, selLength;
        Action action;
        QString input;
        std::u16string expected;
    } const cases[] = {
        {"text put in is cut before a pair", 3, u"", 0, 0, Action::PutText,
         QString::fromUtf16(u"ab\U0001F600c"), u"ab"},
        {"text put in is cut before combining marks", 2, u"", 0, 0, Action::PutText,
         QString::fromUtf16(u"ae\u0301"), u"a"},
        {"a pair typed into room for one unit", 3, u"ab", 2, 0, Action::Type, kFace, u"ab"},
        {"a pair typed into room for two", 4, u"ab", 1, 0, Action::Type, kFace, u"a\U0001F600b"},
        {"an input method's commit", 3, u"", 0, 0, Action::Commit,
         QString::fromUtf16(u"日本\U0001F600"), u"日本"},
        {"a Thai cluster that does not fit", 4, u"ab", 2, 0, Action::Paste,
         QString::fromUtf16(u"ที่"), u"ab"},
        {"a paste over a pair", 3, u"a\U0001F600b", 1, 2, Action::Paste, QStringLiteral("xyz"),
         u"axb"},
        {"a paste of pairs", 5, u"a", 1, 0, Action::Paste, kFace + kFace + kFace,
         u"a\U0001F600\U0001F600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lifts the limit of the previous case first, or the starting text could be cut by it. The
        // case's own limit follows once the text is in, since one case starts with four units
        // under a limit of 3.
        put(kMaxLength, Variant(int32_t{0}));
        put(kText, Variant(c.before));
        put(kMaxLength, Variant(int32_t(c.maxLength)));
        // The start goes first because the length is counted from it.
        put(kSelStart, Variant(int32_t(c.selStart)));
        put(kSelLength, Variant(int32_t(c.selLength)));
        switch (c.action) {
        case Action::PutText:
            put(kText, Variant(c.input.toStdU16String()));
            break;
        case Action::Type:
            type(c.input);
            break;
        case Action::Commit:
            commit(c.input);
            break;
        case Action::Paste:
            QGuiApplication::clipboard()->setText(c.input);
            box->paste();
            break;
        }
        // Compared as UTF-8 so that a failure prints readable text.
        EXPECT_EQ(toUtf8(text()), toUtf8(c.expected));
        const int caret = get(kSelStart).toInt32();
        // A high surrogate just before the caret means that the caret splits a pair. The test for
        // 0 keeps at() from being asked for index -1.
        EXPECT_FALSE(caret > 0 && box->text().at(caret - 1).isHighSurrogate()) << caret;
    }
    // Lowering the limit keeps a longer text as it is.
    put(kMaxLength, Variant(int32_t{0}));
    // The limit applies to what comes in later, not to text already there: six units stay under a
    // limit of 2, and the limit itself still reads back as 2.
    put(kText, Variant(u"abcdef"));
    put(kMaxLength, Variant(int32_t{2}));
    EXPECT_EQ(text(), u"abcdef");
    EXPECT_EQ(get(kMaxLength).toInt32(), 2);
}

TEST_F(KRTextBoxTest, TypingAndInputMethodsReachTheText) {
    // Typed keys, a character beyond the BMP from the keyboard, an input method's preedit
    // (not yet text) and its commit.
    for (const char16_t* key : {u"温", u"度", u" ", u"\U0001F600"})
        type(QString::fromUtf16(key));
    // The composing text is shown by the widget but must not appear in the Text property until it
    // is committed, so the next check expects only the typed keys.
    QInputMethodEvent preedit(QStringLiteral("にほ"), {});
    QCoreApplication::sendEvent(box, &preedit);
    EXPECT_EQ(text(), u"温度 \U0001F600");
    commit(QStringLiteral("日本"));
    EXPECT_EQ(text(), u"温度 \U0001F600日本");
    // Only asks that changes were reported, without fixing how many events the keys and the commit
    // raise.
    EXPECT_GT(form.changes, 0);
    EXPECT_TRUE(box->testAttribute(Qt::WA_InputMethodEnabled));
}

TEST_F(KRTextBoxTest, EnterAndEscPressTheFormsButtons) {
    put(kText, Variant(u"温度"));
    QTest::keyClick(box, Qt::Key_Return);
    // Return and the keypad's Enter are different key codes; both must press the default button,
    // hence the two OK clicks expected below.
    QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(form.okClicks, 2);
    EXPECT_EQ(form.cancelClicks, 1);
    // One line: Enter breaks no line.
    EXPECT_EQ(text(), u"温度");
}

} // namespace
