// Global's picker methods open the real pickers, directly and through the dispatch interface
// with the by-reference arguments written back; an unusable project database reaches the
// caller as a clear error.
#include "PickerDriver.h"
#include "ProjectDatabaseFixture.h"

#include "Failures.h"
#include "forms/Application.h"
#include "forms/Services.h"
#include "service/GlobalIdentity.h"
#include "service/GlobalObject.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/Global.h>

#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

#include <array>
#include <fstream>

using namespace KRSCommonDialog;
using krstest::child;
using krstest::click;
using krstest::clickRow;
using krstest::whenModal;

namespace {

// Opens the pickers behind Global by direct calls and by dispatch calls on the object from
// createGlobalObject, and compares results, arguments and failures. chooseAndConfirm has to run
// before the call that opens the dialog: it only arms a step with whenModal, and that step later
// picks the row and clicks cmdOk while the call is still inside the modal picker. The first test
// works over the sample project database, the second points the registry at a plain text file and
// expects failures instead of windows.
void chooseAndConfirm(const char* form, const char* list, std::u16string name) {
    forms::ensureApplication();
    whenModal(form, [=](QWidget& w) {
        clickRow(*child<QTableView>(w, list), name);
        click(child<QPushButton>(w, "cmdOk"));
    });
}

TEST(GlobalPickers, ReturnTheChoiceDirectlyAndThroughDispatch) {
    krstest::ProjectDatabaseFixture project;
    Global global;

    std::u16string item = u"Tank1.Level";
    EItemType type = EItemType::itNumeric;
    chooseAndConfirm("FItemSelect", "lvwItems", u"Pump1.Speed");
    EXPECT_EQ(global.SelectItem(item, type), u"Pump1.Speed");
    // The choice arrives only as the return value; the by-reference arguments still hold the
    // initial item and type.
    EXPECT_EQ(item, u"Tank1.Level");
    EXPECT_EQ(type, EItemType::itNumeric);

    std::u16string text = u"";
    EIndexTextType textType = EIndexTextType::ittText;
    chooseAndConfirm("FIndextextSelect", "lvwIndextexts", u"Motor");
    EXPECT_EQ(global.SelectIndextext(text, textType), u"Motor");

    std::u16string name = u"Offset.Negative";
    // Negative data types are passed through as stored, so -2 is a valid answer here and not an
    // error code.
    EXPECT_EQ(global.KRCDLGetSilentItemDataType(name), -2);

    const DispatchPtr object = service::createGlobalObject();
    // The arguments live in a named array because invoke can write into its elements; the two
    // checks after the call show that SelectItem leaves them alone.
    std::array<Variant, 2> selectArgs{Variant(u""), Variant(int32_t{256})};
    chooseAndConfirm("FItemSelect", "lvwItems", u"Valve1.State");
    EXPECT_EQ(object->invoke(service::kDispIdSelectItem, dispatch::kMethod, selectArgs),
              Variant(u"Valve1.State"));
    EXPECT_EQ(selectArgs[0], Variant(u""));
    EXPECT_EQ(selectArgs[1], Variant(int32_t{256}));

    std::array<Variant, 2> groupArgs{Variant(u"Valves"), Variant(int32_t{16})};
    chooseAndConfirm("FIndextextSelect", "lvwIndextexts", u"@Group");
    // This call goes by method name instead of dispatch id, and the leading at sign of the group
    // name survives the trip.
    EXPECT_EQ(object->invokeByName(u"SelectIndextext", groupArgs), Variant(u"@Group"));

    // The second argument starts empty and receives the chosen items as an array, while the call
    // itself returns only whether OK was used.
    std::array<Variant, 2> multiArgs{Variant(u"Tank1.Level"), Variant()};
    chooseAndConfirm("FMultiSelectItems", "lvwAvailable", u"Plant.Name");
    // Choosing a row in the available list is no change of the chosen ones: OK returns them.
    EXPECT_EQ(object->invoke(service::kDispIdMultiSelectItem, dispatch::kMethod, multiArgs),
              Variant(true));
    EXPECT_EQ(multiArgs[0], Variant(u"Tank1.Level"));
    EXPECT_EQ(multiArgs[1], Variant(Variant::Array{Variant(u"Tank1.Level")}));

    std::array<Variant, 1> silentArgs{Variant(u"Code.TooWide")};
    const auto error = krstest::failureOf([&] {
        object->invoke(service::kDispIdKRCDLGetSilentItemDataType, dispatch::kMethod, silentArgs);
    });
    EXPECT_HRESULT(error.hresult(), hr::CTL_E_OVERFLOW);
    EXPECT_TRUE(project.unchanged());
}

TEST(GlobalPickers, AnUnusableDatabaseFailsEveryPickerWithoutShowingIt) {
    krstest::ProjectDatabaseFixture good;
    const std::filesystem::path file = good.dir() / "notes.txt";
    std::ofstream(file) << "no database\n";
    // Declared after the good project, so this registry is set up last and taken down first; the
    // calls below then find notes.txt as their database.
    krstest::ScopedRegistry registry(krstest::projectRegistry(file));
    forms::ensureApplication();
    Global global;
    // No whenModal step is armed for any of these calls, since the error has to come before a
    // picker needs an answer.
    const std::function<void()> calls[] = {
        [&] {
            std::u16string item;
            EItemType type = EItemType::itAll;
            global.SelectItem(item, type);
        },
        [&] {
            std::u16string text;
            EIndexTextType type = EIndexTextType::ittGroup;
            global.SelectIndextext(text, type);
        },
        [&] {
            std::u16string item = u"Tank1.Level";
            global.KRCDLGetSilentItemDataType(item);
        },
        [&] {
            Variant init(u"Tank1.Level"), chosen(u"kept");
            global.MultiSelectItem(init, chosen);
            EXPECT_EQ(chosen, Variant(u"kept"));
        },
    };
    for (const auto& call : calls) {
        const auto error = krstest::failureOf([&] { call(); });
        EXPECT_NE(error.description().find(file.string()), std::string::npos)
            << error.description();
        EXPECT_NE(error.description().find("not an SQLite database"), std::string::npos);
        // A busy pointer set while opening the database must be reset on the error path as well.
        EXPECT_EQ(forms::ScreenMousePointer(), forms::kDefaultPointer);
    }
    // The rejected file keeps its exact content, so the failed open neither created a database in
    // it nor appended to it.
    EXPECT_EQ(krstest::ProjectDatabaseFixture::readFile(file), "no database\n");
}

} // namespace
