// Global and its dispatch interface _Global: construction, apartment, the forms each method
// calls, and the dispatch rules (ids, names, counts, conversions).
#include "Failures.h"

#include "service/GlobalIdentity.h"
#include "service/GlobalObject.h"

#include <KRSCommonDialog/Global.h>

#include <ScopedRegistry.h>

#include <gtest/gtest.h>

#include <thread>

using namespace KRSCommonDialog;
using krstest::failureOf;
using krstest::ScopedRegistry;

TEST(GlobalConstruction, FailsWithTheRegistryError) {
    // Each row pairs a registry file with the HRESULT that constructing a Global must give and a
    // fragment of the description that leads the user to the cause: the line in the file or the
    // name of the setting.
    struct Case {
        const char* name;
        std::string file;
        HRESULT expected;
        const char* mentioned;
    } const cases[] = {
        {"malformed store", "this is not a registry file\n", hr::CTL_E_DEVICEIOERROR, "line 1"},
        {"language setting not a number",
         "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Telmark GmbH\\Korvana\\4.0]\n"
         "\"LCID\"=\"English\"\n",
         hr::CTL_E_TYPEMISMATCH, "LCID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be in place before the Global is constructed, because it is the constructor that
        // reads the settings and throws.
        ScopedRegistry registry(c.file);
        const auto error = failureOf([] { Global global; });
        EXPECT_HRESULT(error.hresult(), c.expected);
        EXPECT_NE(error.description().find(c.mentioned), std::string::npos) << error.description();
        // Only the unreadable store must also name its file. The wrong setting sits in a file that
        // could be read, so there the name of the value is enough.
        if (c.expected == hr::CTL_E_DEVICEIOERROR) {
            EXPECT_NE(error.description().find(registry.path().string()), std::string::npos);
        }
    }
}

TEST(GlobalApartment, CallsFromAnotherThreadFail) {
    ScopedRegistry registry(std::nullopt);
    // Both objects are created on the test's own thread, which ties them to it; the calls below
    // then come from a second thread, once directly and once through dispatch.
    Global global;
    const auto object = std::make_shared<service::GlobalObject>();
    AutomationError direct(hr::S_OK, ""), dispatched(hr::S_OK, "");
    std::u16string item = u"Tank1.Level";
    std::thread other([&] {
        // The failure is caught inside the thread, because an exception that leaves a thread's
        // function ends the whole process. The result is carried out through the variables
        // captured by reference.
        direct = failureOf([&] { global.KRCDLGetSilentItemDataType(item); });
        std::vector<Variant> args{Variant(u"Tank1.Level")};
        dispatched = failureOf([&] {
            object->invoke(service::kDispIdKRCDLGetSilentItemDataType, dispatch::kMethod, args);
        });
    });
    // Joined before the errors are read: until then the other thread may still be writing to them,
    // and it uses locals of this test.
    other.join();
    for (const auto* error : {&direct, &dispatched}) {
        EXPECT_HRESULT(error->hresult(), hr::RPC_E_WRONG_THREAD);
        EXPECT_NE(error->description().find("KRCDLGetSilentItemDataType"), std::string::npos);
        EXPECT_NE(error->description().find("thread that created it"), std::string::npos);
    }
    EXPECT_EQ(item, u"Tank1.Level");
    // On its own thread the instance still works (the sample project's item).
    EXPECT_EQ(global.KRCDLGetSilentItemDataType(item), 5);
}

// A copy serves the thread of the instance it copies, wherever it was made; moving copies, so a
// moved-from instance keeps working.
TEST(GlobalApartment, CopiesKeepTheirOriginalsThread) {
    ScopedRegistry registry(std::nullopt);
    Global original;
    std::u16string item = u"Tank1.Level";
    AutomationError copied(hr::S_OK, "");
    std::thread other([&] {
        // The copy is made on the second thread and called there, and still fails: it takes over
        // the thread of its original and does not adopt the one that constructs it.
        Global copy(original);
        copied = failureOf([&] { copy.KRCDLGetSilentItemDataType(item); });
    });
    other.join();
    EXPECT_HRESULT(copied.hresult(), hr::RPC_E_WRONG_THREAD);

    Global assigned;
    assigned = original;
    // The move behaves as a copy, so original may still be used below and must give the same code
    // as the other two.
    Global moved(std::move(original));
    EXPECT_EQ(assigned.KRCDLGetSilentItemDataType(item), 5);
    EXPECT_EQ(moved.KRCDLGetSilentItemDataType(item), 5);
    EXPECT_EQ(original.KRCDLGetSilentItemDataType(item), 5);
}

TEST(GlobalDispatch, ByIdAndByNameReachTheSameMember) {
    ScopedRegistry registry(std::nullopt);
    const DispatchPtr object = std::make_shared<service::GlobalObject>();
    // The three names differ in case from exact to mixed to all lower, so the lookup has to ignore
    // case and still find the right id.
    EXPECT_EQ(object->idOfName(u"KRCDLGetSilentItemDataType"), 0x60030007);
    EXPECT_EQ(object->idOfName(u"selectITEM"), 0x60030004);
    EXPECT_EQ(object->idOfName(u"multiselectitem"), 0x60030008);

    std::vector<Variant> args{Variant(u"Tank1.Level")};
    EXPECT_EQ(object->invoke(0x60030007, dispatch::kMethod, args), Variant(int32_t{5}));
    EXPECT_EQ(object->invokeByName(u"krcdlgetsilentitemdatatype", args), Variant(int32_t{5}));
    // Checked after both calls, since the argument list is passed by reference and used twice.
    EXPECT_EQ(args[0], Variant(u"Tank1.Level"));
}

TEST(GlobalDispatch, Failures) {
    ScopedRegistry registry(std::nullopt);
    const DispatchPtr object = std::make_shared<service::GlobalObject>();
    const FontPtr font = StdFont::create(u"Sans", 8);
    // A real object that lacks the font interface. It must be refused with E_NOINTERFACE, whereas
    // a string in the same place is a type mismatch.
    const DispatchPtr notAFont = std::make_shared<service::GlobalObject>();
    // Builds the five arguments of EditIndextext in order, with the names and the Authorization
    // fixed to valid values. Each row then spoils one argument only, and the description must name
    // that argument.
    auto editArgs = [&](Variant text, Variant lcid, Variant f) {
        return std::vector<Variant>{std::move(text), Variant(u"A"), std::move(lcid), std::move(f),
                                    Variant(int32_t(0))};
    };
    // The values sit next to the limits they test: 0x60030009 follows the id of MultiSelectItem,
    // and the item type 4294967296 is 2 to the power of 32, which would become 0 if it were cut to
    // 32 bits and so has to overflow instead.
    struct Case {
        const char* name;
        DispId id;
        uint16_t kind;
        std::vector<Variant> args;
        HRESULT expected;
        const char* mentioned;
    } cases[] = {
        {"unknown dispatch id",
         0x60030009,
         dispatch::kMethod,
         {},
         hr::DISP_E_MEMBERNOTFOUND,
         "0x60030009"},
        {"property put on a method",
         0x60030004,
         dispatch::kPropertyPut,
         {Variant(u"A"), Variant(1)},
         hr::DISP_E_MEMBERNOTFOUND,
         "_Global"},
        {"too few arguments",
         0x60030004,
         dispatch::kMethod,
         {Variant(u"A")},
         hr::DISP_E_BADPARAMCOUNT,
         "SelectItem takes 2, 1 given"},
        {"too many arguments",
         0x60030007,
         dispatch::kMethod,
         {Variant(u"A"), Variant(u"B")},
         hr::DISP_E_BADPARAMCOUNT,
         "KRCDLGetSilentItemDataType"},
        {"null index text", 0x60030003, dispatch::kMethod,
         editArgs(Variant::null(), Variant(1031), Variant(font)), hr::CTL_E_INVALIDUSEOFNULL,
         "EditIndextext: argument Indextext"},
        {"locale id not a number", 0x60030003, dispatch::kMethod,
         editArgs(Variant(u"x"), Variant(u"German"), Variant(font)), hr::CTL_E_TYPEMISMATCH,
         "argument LCID"},
        {"font a string", 0x60030003, dispatch::kMethod,
         editArgs(Variant(u"x"), Variant(1031), Variant(u"Arial")), hr::CTL_E_TYPEMISMATCH,
         "argument Font"},
        {"font an object without IFontDisp", 0x60030003, dispatch::kMethod,
         editArgs(Variant(u"x"), Variant(1031), Variant(notAFont)), hr::E_NOINTERFACE, "IFontDisp"},
        {"item type out of range",
         0x60030004,
         dispatch::kMethod,
         {Variant(u"A"), Variant(4294967296.0)},
         hr::CTL_E_OVERFLOW,
         "argument ItemType"},
    };
    // The rows are not const because invoke takes the argument list as modifiable. The copy made
    // first shows that a refused call has changed none of it.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Variant> before = c.args;
        const auto error = failureOf([&] { object->invoke(c.id, c.kind, c.args); });
        EXPECT_HRESULT(error.hresult(), c.expected);
        EXPECT_NE(error.description().find(c.mentioned), std::string::npos) << error.description();
        EXPECT_EQ(c.args, before);
    }
    EXPECT_HRESULT(failureOf([&] { object->idOfName(u"ShowDialog"); }).hresult(),
                   hr::DISP_E_UNKNOWNNAME);
}

TEST(GlobalDispatch, OffersItsInterfaceIds) {
    ScopedRegistry registry(std::nullopt);
    const DispatchPtr object = std::make_shared<service::GlobalObject>();
    // Each of these ids must give back the same object, not a wrapper, so that the caller's
    // pointer keeps its identity whichever interface it asks for.
    for (const Guid& iid : {service::kIidGlobal, service::kIidGlobalV0, service::kIidGlobalV1,
                            iid::kIDispatch, iid::kIUnknown})
        EXPECT_EQ(object->queryInterface(iid), object) << iid.toString();
    // The refusal here is what makes a GlobalObject fit to serve as the object without a font in
    // the test above.
    EXPECT_HRESULT(failureOf([&] { object->queryInterface(iid::kIFontDisp); }).hresult(),
                   hr::E_NOINTERFACE);
}
