// EditDateTimeText opens the real date/time format editor, directly and through the dispatch
// interface of an object made by CreateObject; the dialog is driven offscreen. This test sees the
// library as a client does, so it finds the controls as the Qt widgets they are.
#include "DialogDriver.h"
#include "Failures.h"
#include "ScopedRegistry.h"

#include "service/GlobalIdentity.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/Global.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <array>

using namespace KRSCommonDialog;
using krstest::child;
using krstest::click;
using krstest::whenModal;

namespace {

// Appends `typed` to the editor's text and closes it with OK or Cancel.
void editAndClose(const char* typed, bool ok) {
    // The step's timer needs the application (the one the dialogs use when there is one).
    static int argc = 1;
    static char name[] = "krs_service_dialog_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
    whenModal("FEditDateTimeText", [=](QWidget& w) {
        auto* txt = child<QPlainTextEdit>(w, "txtDateTimeText");
        QTest::keyClick(txt, Qt::Key_End);
        QTest::keyClicks(txt, typed);
        click(child<QPushButton>(w, ok ? "cmdOk" : "cmdCancel"));
    });
}

} // namespace

TEST(EditDateTimeText, OkWritesTheTextBackCancelLeavesIt) {
    krstest::ScopedRegistry registry(krstest::ScopedRegistry::lcidFile(1033));
    Global global;

    std::u16string text = u"dd.mm";
    editAndClose(".yyyy", true);
    EXPECT_TRUE(global.EditDateTimeText(text, 7));
    EXPECT_EQ(toUtf8(text), "dd.mm.yyyy");

    editAndClose(" hh", false);
    EXPECT_FALSE(global.EditDateTimeText(text, 0));
    EXPECT_EQ(toUtf8(text), "dd.mm.yyyy");
}

TEST(EditDateTimeText, ThroughDispatchByReference) {
    krstest::ScopedRegistry registry(krstest::ScopedRegistry::lcidFile(1031));
    const DispatchPtr object = CreateObject(u"KRSCommonDialog.Global");

    std::array<Variant, 2> args{Variant(u"hh"), Variant(int32_t{0})};
    editAndClose(":nn", true);
    const Variant result =
        object->invoke(service::kDispIdEditDateTimeText, dispatch::kMethod, args);
    EXPECT_TRUE(result.toBool());
    EXPECT_EQ(toUtf8(args[0].toString()), "hh:nn");

    std::array<Variant, 2> byName{Variant(u"ss"), Variant(int32_t{0})};
    editAndClose("x", false);
    EXPECT_FALSE(object->invokeByName(u"editdatetimetext", byName).toBool());
    EXPECT_EQ(toUtf8(byName[0].toString()), "ss");
}
