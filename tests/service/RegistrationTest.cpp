// The server entry points and CreateObject: the registration round trip through the registry
// store, resolving program ids (registration first, then the components installed beside the
// library), and the errors on the way.
#include "Failures.h"

#include "core/classregistry/ClassRegistry.h"
#include "core/registry/RegistryStore.h"
#include "service/GlobalIdentity.h"
#include "service/ServerEntryPoints.h"

#include "ScopedEnvironment.h"
#include "ScopedRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace KRSCommonDialog;
using krstest::failureOf;
using krstest::ScopedRegistry;
namespace fs = std::filesystem;

namespace {

// Spelled with the long root name, while other lookups below write HKCR for the same root; the
// checks pass only if the store resolves both spellings to the same key.
const std::u16string kClassKey =
    u"HKEY_CLASSES_ROOT\\CLSID\\{1384B83C-0649-11D5-89C7-0050BAB20053}";

// Reads one value as text. An absent value yields the marker <missing> instead of dereferencing an
// empty optional, so a failed comparison prints what was wrong and the checks after it still run.
std::u16string text(const registry::RegistryStore& store, std::u16string_view key,
                    std::u16string_view name = u"") {
    const auto value = store.value(key, name);
    return value ? value->text : u"<missing>";
}

// Reads in binary mode so that line ends reach the comparison untouched. A file that can't be
// opened gives an empty result and no error of its own.
std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Derives the path from the address of a function inside the library, so the expected server path
// follows the library that is really loaded, wherever the build put it.
fs::path ourLibrary() {
    return automation::modulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
}

// A store with a registration of `progId` whose class names `server`.
std::string registrationFile(const std::string& progId, const std::string& clsid,
                             const std::optional<std::string>& server) {
    // The first key leads from the program id to the class id, which is the first step of a
    // lookup; the class id is written as given, so a malformed one can be planted too.
    std::string file =
        "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\" + progId + "\\CLSID]\n@=\"" + clsid + "\"\n";
    // Without a server the InprocServer32 key is left out altogether, so the lookup gets from the
    // program id to the class id and stops there.
    if (server)
        file +=
            "\n[HKEY_CLASSES_ROOT\\CLSID\\" + clsid + "\\InprocServer32]\n@=\"" + *server + "\"\n";
    return file;
}

} // namespace

// The steps build on each other: register, read the keys back, create an object, release it,
// unregister, then look the class up again without a registration. The same scoped store serves
// throughout, so a step moved out of order meets a different state.
TEST(Registration, RoundTripThroughTheStore) {
    // The store starts with content that has nothing to do with the server, a language setting and
    // a foreign program id, so that overwriting or dropping other keys would show in the
    // comparisons at the end.
    const std::string before = ScopedRegistry::lcidFile(1033) +
                               "\r\n[HKEY_CLASSES_ROOT\\Other.Thing\\CLSID]\r\n"
                               "@=\"{00000000-0000-0000-0000-000000000001}\"\r\n";
    ScopedRegistry registry(before);
    // A parsed snapshot taken before registering; the store as loaded after unregistering must
    // equal it.
    const auto original = registry::RegistryStore::load(registry.path());

    ASSERT_EQ(DllRegisterServer(), hr::S_OK);
    {
        // Loaded afresh from the file, because the snapshot above doesn't follow what registering
        // wrote to disk.
        const auto store = registry::RegistryStore::load(registry.path());
        const std::u16string lib = fromUtf8(ourLibrary().string());
        EXPECT_EQ(text(store, kClassKey), u"KRSCommonDialog.Global");
        EXPECT_EQ(text(store, kClassKey + u"\\InprocServer32"), lib);
        EXPECT_EQ(text(store, kClassKey + u"\\InprocServer32", u"ThreadingModel"), u"Apartment");
        EXPECT_EQ(text(store, kClassKey + u"\\ProgID"), u"KRSCommonDialog.Global");
        EXPECT_EQ(text(store, kClassKey + u"\\TypeLib"), u"{1384B839-0649-11D5-89C7-0050BAB20053}");
        EXPECT_EQ(text(store, kClassKey + u"\\Version"), u"2.2");
        EXPECT_EQ(text(store, u"HKCR\\KRSCommonDialog.Global\\CLSID"),
                  u"{1384B83C-0649-11D5-89C7-0050BAB20053}");
        // Three interface ids are registered under the same name, _Global, and each must point to
        // the one type library in version 2.2.
        for (const char16_t* iid :
             {u"{3061469D-3F40-11D7-A4B8-0050BAC3B25B}", u"{A5812000-1C87-11D5-89DF-0050BAB20053}",
              u"{88723D92-5B4D-11D6-8B25-0050BAB20053}"}) {
            const std::u16string key = u"HKCR\\Interface\\" + std::u16string(iid);
            EXPECT_EQ(text(store, key), u"_Global");
            EXPECT_EQ(text(store, key + u"\\TypeLib"), u"{1384B839-0649-11D5-89C7-0050BAB20053}");
            EXPECT_EQ(text(store, key + u"\\TypeLib", u"Version"), u"2.2");
        }
        EXPECT_EQ(text(store, u"HKCR\\TypeLib\\{1384B839-0649-11D5-89C7-0050BAB20053}\\2.2"),
                  u"KorvanaStudio Common Dialogs");
        EXPECT_EQ(text(store, u"HKLM\\SOFTWARE\\Telmark GmbH\\Korvana\\4.0", u"LCID"), u"")
            << "the language setting stays";
        // The language setting is held as a number, so it is compared through the number field and
        // not through the text helper: 1033 went in and 1033 must still be there.
        EXPECT_EQ(store.value(u"HKLM\\SOFTWARE\\Telmark GmbH\\Korvana\\4.0", u"LCID")->number,
                  1033u);
    }

    // The lookup alone, without loading anything: it tells whether a registration was used, and
    // which library and class id it led to.
    const auto location = automation::locateClass(u"KRSCommonDialog.Global");
    EXPECT_TRUE(location.registered);
    EXPECT_EQ(location.server, ourLibrary());
    EXPECT_EQ(location.clsid, service::kClsidGlobal);

    {
        // The object lives in a block of its own because it keeps the library in use:
        // DllCanUnloadNow answers S_FALSE inside the block and S_OK once the closing brace has
        // released it.
        const DispatchPtr object = CreateObject(u"KRSCommonDialog.Global");
        ASSERT_TRUE(object);
        EXPECT_EQ(DllCanUnloadNow(), hr::S_FALSE);
        // The registered library serves the call (the sample project's item).
        std::vector<Variant> args{Variant(u"Tank1.Level")};
        // Called by dispatch id first and by name afterwards; both ways must reach the same method
        // and give 5 for Tank1.Level.
        EXPECT_EQ(
            object->invoke(service::kDispIdKRCDLGetSilentItemDataType, dispatch::kMethod, args),
            Variant(int32_t{5}));
        // The name is in capitals throughout, unlike the method's own spelling, so this also
        // checks that names are matched without regard to case.
        EXPECT_EQ(object->invokeByName(u"KRCDLGETSILENTITEMDATATYPE", args), Variant(int32_t{5}));
    }
    EXPECT_EQ(DllCanUnloadNow(), hr::S_OK);

    ASSERT_EQ(DllUnregisterServer(), hr::S_OK);
    // Compares the parsed content first and the raw bytes afterwards. The second check is
    // stricter: changed line ends or spacing could pass the first and fail there.
    EXPECT_TRUE(registry::RegistryStore::load(registry.path()) == original)
        << "unregistering removes exactly what registering wrote";
    EXPECT_EQ(fileBytes(registry.path()), before) << "byte for byte";

    // Without the registration, the component installed beside the library serves: in the build
    // tree that is this very build, so the registered path is no longer the one used.
    const auto after = automation::locateClass(u"KRSCommonDialog.Global");
    EXPECT_FALSE(after.registered);
    EXPECT_EQ(after.server, automation::componentDirectory() / "libKRSCommonDialog.so");
    EXPECT_TRUE(CreateObject(u"KRSCommonDialog.Global"));

    // Where no component is installed either, the program id is unknown again.
    const krstest::TemporaryFolder empty("krs-no-components");
    // The variable is set inside the lambda, so it covers this one call and is put back when the
    // error leaves the scope. The empty folder takes away the component that served the call just
    // before.
    const auto gone = failureOf([&] {
        const krstest::ScopedEnvironment folder("KORVANA_COMPONENT_DIR", empty.path().string());
        CreateObject(u"KRSCommonDialog.Global");
    });
    EXPECT_HRESULT(gone.hresult(), hr::REGDB_E_CLASSNOTREG);
    EXPECT_NE(gone.description().find("KRSCommonDialog.Global"), std::string::npos)
        << gone.description();
}

TEST(Registration, RegistrationWinsOverTheInstalledComponent) {
    // A registration that points elsewhere is used (and fails loudly), never silently bypassed.
    ScopedRegistry registry(registrationFile("KRSCommonDialog.Global",
                                             "{1384B83C-0649-11D5-89C7-0050BAB20053}",
                                             "/nonexistent/libKRSCommonDialog.so"));
    const auto error = failureOf([] { CreateObject(u"KRSCommonDialog.Global"); });
    // The component beside the library could serve this same program id, as the round trip shows.
    // An error that names the nonexistent path therefore proves that the registration was
    // followed.
    EXPECT_HRESULT(error.hresult(), hr::CO_E_DLLNOTFOUND);
    EXPECT_NE(error.description().find("/nonexistent/libKRSCommonDialog.so"), std::string::npos);
    EXPECT_NE(error.description().find("No such file"), std::string::npos)
        << "the loader's message: " << error.description();
}

// Each case stops the lookup at a different stage, from the program id's form to the class the
// library is asked for. With nothing registered, the library name comes from the part before the
// dot: Nobody.Thing leads to libNobody.so.
TEST(CreateObject, Failures) {
    // Well formed, but not the class our library serves, so cases using it get past the parsing of
    // the class id and fail at a later stage.
    const std::string clsid = "{00000000-0000-0000-0000-0000000000AB}";
    struct Case {
        const char* name;
        std::optional<std::string> store;
        std::u16string progId;
        HRESULT expected;
        std::vector<std::string> mentioned;
    } const cases[] = {
        {"neither registered nor installed",
         std::nullopt,
         u"Nobody.Thing",
         hr::REGDB_E_CLASSNOTREG,
         {"'Nobody.Thing'", "libNobody.so"}},
        {"installed component does not serve it",
         std::nullopt,
         u"KRSCommonDialog.Other",
         hr::REGDB_E_CLASSNOTREG,
         {"'KRSCommonDialog.Other'", "does not serve it"}},
        {"empty program id", std::nullopt, u"", hr::CO_E_CLASSSTRING, {"''"}},
        {"program id with a backslash",
         std::nullopt,
         u"CLSID\\Thing",
         hr::CO_E_CLASSSTRING,
         {"'CLSID\\Thing'"}},
        {"class id in the store malformed",
         registrationFile("Bad.Thing", "{not-a-guid}", "x.so"),
         u"Bad.Thing",
         hr::CO_E_CLASSSTRING,
         {"'Bad.Thing'", "{not-a-guid}"}},
        {"class without InprocServer32",
         registrationFile("Half.Thing", clsid, std::nullopt),
         u"Half.Thing",
         hr::REGDB_E_CLASSNOTREG,
         {"'Half.Thing'", clsid, "InprocServer32"}},
        {"library without entry point",
         registrationFile("NoEntry.Thing", clsid, KRS_NOENTRY_MODULE),
         u"NoEntry.Thing",
         hr::CO_E_ERRORINDLL,
         {KRS_NOENTRY_MODULE, "DllGetClassObject"}},
        {"our library asked for another class",
         registrationFile("Other.Thing", clsid, ourLibrary().string()),
         u"Other.Thing",
         hr::CLASS_E_CLASSNOTAVAILABLE,
         {clsid, "'Other.Thing'"}},
        {"malformed store",
         std::string("garbage\n"),
         u"KRSCommonDialog.Global",
         hr::CTL_E_DEVICEIOERROR,
         {"line 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case, gone at the end of the iteration, so that no case finds the
        // registration of another.
        ScopedRegistry registry(c.store);
        const auto error = failureOf([&] { CreateObject(c.progId); });
        EXPECT_HRESULT(error.hresult(), c.expected);
        // The code alone doesn't say which id, file or key was at fault, so each listed fragment
        // must appear in the description.
        for (const auto& m : c.mentioned)
            EXPECT_NE(error.description().find(m), std::string::npos) << error.description();
        EXPECT_FALSE(takeErrorInfo()) << "the server's failure is in the error, not left behind";
    }
}

// The setting is a string that isn't a number. The failure arises while the object is being
// created, after the library was found, and must come out of CreateObject with its own code and
// the name of the setting.
TEST(CreateObject, GlobalInitialisationFailureReachesTheCaller) {
    ScopedRegistry registry(
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Telmark GmbH\\Korvana\\4.0]\n"
        "\"LCID\"=\"English\"\n");
    const auto error = failureOf([] { CreateObject(u"KRSCommonDialog.Global"); });
    EXPECT_HRESULT(error.hresult(), hr::CTL_E_TYPEMISMATCH);
    EXPECT_NE(error.description().find("LCID"), std::string::npos);
    EXPECT_EQ(DllCanUnloadNow(), hr::S_OK) << "nothing is left alive";
}

// Both entry points are run against stores they can't update. Each must report the failure with
// the store's path and leave the witness file with the bytes it had before.
TEST(Registration, AStoreThatCantBeWrittenIsLeftAsItWas) {
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path& dir)> prepare; // returns the store to name
        std::function<fs::path(const fs::path& dir)> witness; // the file that must not change
    };
    // A vector and not a fixed array, because the read-only case is added further down depending
    // on the user.
    std::vector<Case> cases = {
        {"folder of the store is a file",
         [](const fs::path& dir) {
             // A regular file stands where the path needs a folder, so the store can be neither
             // opened nor created. The witness is this file, since the store itself can't exist.
             std::ofstream(dir / "blocker") << "keep";
             return dir / "blocker" / "registry.reg";
         },
         [](const fs::path& dir) { return dir / "blocker"; }},
        {"store malformed",
         [](const fs::path& dir) {
             // The key line lacks its closing bracket, so the store fails to parse. Its bytes must
             // survive as they are, not be replaced by a newly written store.
             std::ofstream(dir / "registry.reg") << "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\X\n";
             return dir / "registry.reg";
         },
         [](const fs::path& dir) { return dir / "registry.reg"; }},
    };
    if (geteuid() != 0) // the superuser writes into read-only folders anyway
        cases.push_back(
            {"folder read-only",
             [](const fs::path& dir) {
                 fs::create_directory(dir / "ro");
                 std::ofstream(dir / "ro" / "registry.reg") << ScopedRegistry::lcidFile(1033);
                 // Takes write permission from the folder and not from the file. The store stays
                 // readable, and the expected failure rests on the update having to create or
                 // replace an entry in that folder.
                 fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
                 return dir / "ro" / "registry.reg";
             },
             [](const fs::path& dir) { return dir / "ro" / "registry.reg"; }});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const krstest::TemporaryFolder scratch("krs-registration");
        const fs::path& dir = scratch.path();
        const fs::path store = c.prepare(dir);
        // Read after prepare has made the file and before either entry point runs, so it is the
        // state that both are measured against.
        const std::string bytes = fileBytes(c.witness(dir));
        const krstest::ScopedEnvironment storeVariable("KORVANA_REGISTRY", store.string());
        for (auto entry : {&DllRegisterServer, &DllUnregisterServer}) {
            EXPECT_HRESULT(entry(), hr::SELFREG_E_CLASS);
            // The entry point returns just a code; the description waits in the error info. Taking
            // it inside the loop makes sure the second round sees its own error and not the first
            // one's.
            const auto error = takeErrorInfo();
            ASSERT_TRUE(error);
            EXPECT_HRESULT(error->hresult(), hr::SELFREG_E_CLASS);
            EXPECT_NE(error->description().find(store.string()), std::string::npos)
                << error->description();
            EXPECT_EQ(fileBytes(c.witness(dir)), bytes);
        }
        EXPECT_FALSE(takeErrorInfo()) << "handed out once";
        // Gives write permission back, since the files in a read-only folder can't be deleted when
        // the scratch folder is cleared away.
        fs::permissions(dir, fs::perms::owner_all);
        if (fs::is_directory(dir / "ro"))
            fs::permissions(dir / "ro", fs::perms::owner_all);
    }
}

TEST(ServerEntryPoints, ClassObjectContract) {
    ScopedRegistry registry(std::nullopt);
    // Starts as a non-null value that is never dereferenced, so the null check after the first
    // call shows that the failing call cleared it.
    void* raw = reinterpret_cast<void*>(1);
    const Guid other = Guid::literal("{00000000-0000-0000-0000-0000000000AB}");
    Guid clsid;
    // Every failing entry point leaves its own description, and only that.
    const auto expectFailure = [](HRESULT result, HRESULT expected, const std::string& mentioned) {
        EXPECT_HRESULT(result, expected);
        const auto error = takeErrorInfo();
        ASSERT_TRUE(error);
        EXPECT_HRESULT(error->hresult(), expected);
        EXPECT_NE(error->description().find(mentioned), std::string::npos) << error->description();
    };
    expectFailure(DllGetClassObject(&other, &iid::kIClassFactory, &raw),
                  hr::CLASS_E_CLASSNOTAVAILABLE, other.toString());
    EXPECT_EQ(raw, nullptr);
    // The class is right and the interface id is a real one, but the class object offers the
    // factory interface and not IDispatch, so the error must name the interface.
    expectFailure(DllGetClassObject(&service::kClsidGlobal, &iid::kIDispatch, &raw),
                  hr::E_NOINTERFACE, iid::kIDispatch.toString());
    // A null interface id and, in the next call, a null result pointer are both refused with
    // E_POINTER instead of being dereferenced.
    expectFailure(DllGetClassObject(&service::kClsidGlobal, nullptr, &raw), hr::E_POINTER,
                  "DllGetClassObject");
    expectFailure(DllGetClassObject(&service::kClsidGlobal, &iid::kIClassFactory, nullptr),
                  hr::E_POINTER, "DllGetClassObject");
    expectFailure(DllClassIdFromProgId("KRSCommonDialog.Other", &clsid), hr::REGDB_E_CLASSNOTREG,
                  "'KRSCommonDialog.Other'");

    ASSERT_EQ(DllGetClassObject(&service::kClsidGlobal, &iid::kIClassFactory, &raw), hr::S_OK);
    // The call hands out a ClassFactoryPtr on the heap through the untyped pointer, and the caller
    // owns it. The unique_ptr takes it over at once, so a failing check below can't leak it.
    std::unique_ptr<ClassFactoryPtr> factory(static_cast<ClassFactoryPtr*>(raw));
    EXPECT_EQ(DllCanUnloadNow(), hr::S_FALSE) << "a factory keeps the library";
    // The created object is a temporary that is gone at the end of the statement, so it doesn't
    // keep the library in use when unloading is checked below.
    EXPECT_TRUE((*factory)->createInstance(service::kIidGlobalV0));
    EXPECT_HRESULT(failureOf([&] { (*factory)->createInstance(iid::kIFontDisp); }).hresult(),
                   hr::E_NOINTERFACE);
    // The factory has to go before the next check: it was what made DllCanUnloadNow answer
    // S_FALSE.
    factory.reset();
    EXPECT_EQ(DllCanUnloadNow(), hr::S_OK);

    // The program id is all in lower case and still gives the class id of Global, so case doesn't
    // matter here either.
    EXPECT_EQ(DllClassIdFromProgId("krscommondialog.global", &clsid), hr::S_OK);
    EXPECT_EQ(clsid, service::kClsidGlobal);
}
