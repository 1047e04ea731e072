// EditIndextext opens the East Asian editor for the eight East Asian locale ids, and only for
// them; driven offscreen, directly and through the dispatch interface.
#include "DialogDriver.h"
#include "Failures.h"
#include "ScopedRegistry.h"

#include "forms/Application.h"
#include "service/GlobalIdentity.h"
#include "service/GlobalObject.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/Global.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <array>

using namespace KRSCommonDialog;
using krstest::child;

namespace {

// Runs `step` on every modal window that opens until the object is destroyed, and records the
// windows' names.
class EveryModalWindow {
public:
    explicit EveryModalWindow(std::function<void(QWidget&)> step) {
        forms::ensureApplication(); // the timer needs the application's event loop
        // The connection has no context object, so it ends with m_timer. As m_timer is a member,
        // the captured `this` stays valid whenever the step runs.
        QObject::connect(&m_timer, &QTimer::timeout, [this, step = std::move(step)] {
            QWidget* w = QApplication::activeModalWidget();
            // The timer keeps firing while a window stays open, so comparing with m_current limits
            // the step to one run per window.
            if (!w || !w->isVisible() || w == m_current)
                return;
            // Remembered before the step runs: the step may spin the event loop, where the next
            // tick would otherwise handle the same window again.
            m_current = w;
            seen.push_back(w->objectName().toStdString());
            step(*w);
        });
        // A zero interval fires whenever the event loop is idle, including the nested loop of a
        // modal dialog, while the test's own call is still blocked.
        m_timer.start(0);
    }
    // Names in opening order; empty when no modal window showed.
    std::vector<std::string> seen;

private:
    QTimer m_timer;
    // Becomes null when the window is destroyed, so a later window that reuses the address still
    // counts as new.
    QPointer<QWidget> m_current;
};

TEST(EditIndextextFarEast, TheEightEastAsianIdsOpenItWithGermanCaptions) {
    // An English language setting: the editor's captions are fixed in German all the same.
    krstest::ScopedRegistry registry(krstest::ScopedRegistry::lcidFile(1033));
    Global global;
    for (const int32_t lcid : {1028, 1041, 1042, 1054, 2052, 2066, 3076, 4100}) {
        SCOPED_TRACE(lcid);
        std::u16string text = u"温度 @1v3@ ℃";
        Variant names(u"Tank1.Temp;Tank2.Temp");
        // Kept beside `font` so that the check after the call compares object identity, not equal
        // font values.
        const FontPtr original = StdFont::create(u"WenQuanYi Micro Hei", 12);
        FontPtr font = original;
        // Must exist before the call below, which returns only once the dialog is closed; the step
        // closes it with Return.
        EveryModalWindow windows([](QWidget& w) {
            EXPECT_EQ(w.windowTitle(), QStringLiteral("Indextext bearbeiten"));
            EXPECT_EQ(child<QAbstractButton>(w, "cmdOk")->text(), QStringLiteral("OK"));
            auto* cancel = child<QAbstractButton>(w, "cmdCancel");
            EXPECT_EQ(cancel->text(), QStringLiteral("Abbrechen"));
            QLineEdit* box = child<QLineEdit>(w, "KRTextBox");
            ASSERT_NE(box, nullptr);
            // Moves the cursor to the end without selecting, so the insertion appends. The added
            // blank has to survive at the end of the returned text, which shows that the result is
            // not trimmed.
            box->end(false);
            box->insert(QStringLiteral(" "));
            QTest::keyClick(box, Qt::Key_Return);
        });
        EXPECT_TRUE(global.EditIndextext(text, names, lcid, font, lcid));
        EXPECT_EQ(windows.seen, std::vector<std::string>{"FEditFarEast"});
        EXPECT_EQ(toUtf8(text), "温度 @1v3@ ℃ ");
        EXPECT_EQ(names, Variant(u"Tank1.Temp;Tank2.Temp"));
        EXPECT_EQ(font, original);
    }
}

TEST(EditIndextextFarEast, NeighbouringIdsGoToTheStandardEditor) {
    krstest::ScopedRegistry registry(krstest::ScopedRegistry::lcidFile(1031));
    Global global;
    // 1040 lies directly below the East Asian 1041, so a range check in place of the exact ids
    // would show up here.
    for (const int32_t lcid : {1031, 2057, 1040, 0}) {
        SCOPED_TRACE(lcid);
        std::u16string text = u"温度 @1v3@";
        Variant names(u"A");
        FontPtr font = StdFont::create(u"Sans", 8);
        // Whatever the standard editor does, it is not this editor; a window it shows is
        // closed as Cancel.
        EveryModalWindow windows([](QWidget& w) { w.close(); });
        // The call may either show a window or fail; both are accepted, as long as it does not
        // return true.
        const auto error = krstest::failureOf(
            [&] { EXPECT_FALSE(global.EditIndextext(text, names, lcid, font, 0)); });
        // Passes as well when no window opened, which is the case of a call that failed early.
        for (const std::string& name : windows.seen)
            EXPECT_EQ(name, "FEditIndextext");
        EXPECT_EQ(error.description().find("FEditFarEast"), std::string::npos)
            << error.description();
        EXPECT_EQ(toUtf8(text), "温度 @1v3@");
    }
}

TEST(EditIndextextFarEast, ThroughDispatchTheFontComesBackAsTheCallersObject) {
    krstest::ScopedRegistry registry(krstest::ScopedRegistry::lcidFile(1031));
    const DispatchPtr object = service::createGlobalObject();
    const FontPtr font = StdFont::create(u"WenQuanYi Micro Hei", 12);
    // Text, names, locale id, font and authorization, in parameter order. The call writes its
    // results back into this array.
    std::array<Variant, 5> args{Variant(u"水位 @1v@"), Variant::null(), Variant(int32_t{1042}),
                                Variant(DispatchPtr(font)), Variant(int32_t{0})};
    EveryModalWindow windows([](QWidget& w) {
        QLineEdit* box = child<QLineEdit>(w, "KRTextBox");
        ASSERT_NE(box, nullptr);
        box->setText(QStringLiteral("수위 @1v@"));
        QTest::keyClick(box, Qt::Key_Return);
    });
    const Variant result = object->invoke(service::kDispIdEditIndextext, dispatch::kMethod, args);
    EXPECT_EQ(result, Variant(true));
    EXPECT_EQ(args[0], Variant(u"수위 @1v@"));
    // Null stays Null here, whereas the standard editor hands back an empty string for it after
    // OK.
    EXPECT_TRUE(args[1].isNull());
    EXPECT_EQ(args[3].asObject(), font);
}

} // namespace
