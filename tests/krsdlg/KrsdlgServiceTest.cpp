// krsdlg string, typelib, register and unregister, run as the built binary.
#include "RunKrsdlg.h"

#include "core/registry/RegistryStore.h"

#include "ScopedEnvironment.h"
#include "ScopedRegistry.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using krstest::lineCount;
using krstest::Outcome;
using krstest::runKrsdlg;
using krstest::ScopedRegistry;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the line ends as they are on disk, so results can be compared byte for byte. A
// file that can't be opened gives an empty string and no failure of its own; the caller's
// comparison has to notice it.
std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// Each block holds its own ScopedRegistry, so the first is gone before the second is set up.
// Without a setting the text is German.
TEST(KrsdlgString, PrintsTheTextInTheConfiguredLanguage) {
    {
        ScopedRegistry none(std::nullopt);
        const Outcome run = runKrsdlg({"string", "501"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "Indextext bearbeiten\n");
    }
    {
        auto english = ScopedRegistry::withLcid(1033);
        const Outcome run = runKrsdlg({"string", "501"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "Edit Index Text\n");
        // An ID that parses but has no text isn't a usage error: the answer goes to standard
        // output as a text of its own.
        EXPECT_EQ(runKrsdlg({"string", "9999"}).out, "Resource 9999 not found\n");
    }
}

// --lang chooses the language of one call over the setting, both ways; -0 ends the text with NUL.
TEST(KrsdlgString, TheLanguageOptionWinsOverTheSetting) {
    {
        ScopedRegistry german(ScopedRegistry::lcidFile(1031));
        const Outcome run = runKrsdlg({"string", "501", "--lang", "en"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "Edit Index Text\n");
        // 2002-04-07 is a Sunday. The day's name shows that --lang also reaches the date
        // rendering, as LCID 1031 alone would give "Sonntag".
        EXPECT_EQ(runKrsdlg({"format-datetime", "dddd", "--at", "2002-04-07", "--lang", "en"}).out,
                  "Sunday\n");
    }
    {
        auto english = ScopedRegistry::withLcid(1033);
        const Outcome run = runKrsdlg({"string", "501", "--lang=de", "-0"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The length has to be given, or the string would end before the NUL: 20 characters of
        // text and the NUL make 21.
        EXPECT_EQ(run.out, std::string("Indextext bearbeiten\0", 21));
        EXPECT_EQ(runKrsdlg({"format-datetime", "dddd", "--at", "2002-04-07", "--lang", "de"}).out,
                  "Sonntag\n");
    }
}

// Without a setting these messages are expected in English, although the text of string 501 is
// German in the same state.
TEST(KrsdlgString, UsageErrors) {
    ScopedRegistry none(std::nullopt);
    // Only a fragment of each message is compared, so the words around it may change. 2147483648
    // is one more than the largest signed 32-bit number, so it is refused for its range and not,
    // like "501x", for its form.
    struct Case {
        std::vector<std::string> args;
        const char* mentioned;
    } const cases[] = {
        {{"string"}, "no string ID"},
        {{"string", "five"}, "'five' is not a number"},
        {{"string", "501x"}, "'501x' is not a number"},
        {{"string", "2147483648"}, "outside the 32-bit range"},
        {{"string", "1", "2"}, "more than one"},
        {{"typelib", "extra"}, "unexpected argument 'extra'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Outcome run = runKrsdlg(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(lineCount(run.err), 1u) << run.err;
        EXPECT_NE(run.err.find(c.mentioned), std::string::npos) << run.err;
    }
}

// The language comes from the store, so one that can't be parsed ends the command; it doesn't fall
// back to the German text that a missing setting gives.
TEST(KrsdlgString, MalformedStoreIsOneLineNamingTheFile) {
    ScopedRegistry broken(std::string("not a registry file\n"));
    const Outcome run = runKrsdlg({"string", "501"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(lineCount(run.err), 1u) << run.err;
    EXPECT_NE(run.err.find(broken.path().string()), std::string::npos) << run.err;
}

TEST(KrsdlgTypelib, ListsEveryIdentity) {
    const Outcome run = runKrsdlg({"typelib"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Each piece is searched for by itself, so their order in the output isn't checked. Pieces
    // with a line break tie an attribute to the declaration after it. The method IDs follow the
    // slots: 0x60030002 plus the slot, so slot 1 has 0x60030003 and slot 6 has 0x60030008.
    for (const char* expected : {
             "library KRSCommonDialog",
             "uuid(1384B839-0649-11D5-89C7-0050BAB20053)",
             "version(2.2)",
             "lcid(0x0409)",
             "helpstring(\"KorvanaStudio Common Dialogs\")",
             "helpfile(\"Indextextsystem.chm\")",
             "helpcontext(0x00000000)",
             "importlib(\"stdole2.tlb\")",
             "uuid(3061469D-3F40-11D7-A4B8-0050BAC3B25B)",
             "interface _Global : IDispatch",
             "uuid(1384B83C-0649-11D5-89C7-0050BAB20053)",
             "coclass Global",
             "[default] interface _Global;",
             "appobject",
             "predeclid",
             "uuid(A5812000-1C87-11D5-89DF-0050BAB20053), public, hidden]\n    _Global "
             "Global___v0;",
             "uuid(88723D92-5B4D-11D6-8B25-0050BAB20053), public, hidden]\n    _Global "
             "Global___v1;",
             "uuid(1384B83D-0649-11D5-89C7-0050BAB20053)",
             "ittText = 256",
             "ittGroup = 16",
             "ittPrefix = 64",
             "} EIndexTextType;",
             "uuid(1384B83E-0649-11D5-89C7-0050BAB20053)",
             "itInteger = 16",
             "itNumeric = 32",
             "itAll = 256",
             "} EItemType;",
             "[id(0x60030003)] // slot 1\n        HRESULT EditIndextext(",
             "[id(0x60030004)] // slot 2\n        HRESULT SelectItem(",
             "[id(0x60030005)] // slot 3\n        HRESULT SelectIndextext(",
             "[id(0x60030006)] // slot 4\n        HRESULT EditDateTimeText(",
             "[id(0x60030007)] // slot 5\n        HRESULT KRCDLGetSilentItemDataType(",
             "[id(0x60030008)] // slot 6\n        HRESULT MultiSelectItem(",
             "[in, out] IFontDisp** Font,",
             "[in] long Authorization,",
             "[in, out] EItemType* ItemType,",
             "[in, out] EIndexTextType* IndextextType,",
             "[in, out] VARIANT* ChoosedItems,",
         }) {
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected;
    }
}

TEST(KrsdlgRegister, RegisterAndUnregister) {
    ScopedRegistry registry(ScopedRegistry::lcidFile(1031));
    const Outcome reg = runKrsdlg({"register"});
    EXPECT_EQ(reg.exitCode, 0) << reg.err;
    EXPECT_EQ(reg.out, "");
    // Read before unregister runs, which takes these entries out again.
    const std::string registered = fileBytes(registry.path());
    // The store keeps the UTF-8 it was written in; look for the program id's key in it.
    const std::string key = "KRSCommonDialog.Global\\CLSID";
    EXPECT_NE(registered.find(key), std::string::npos);
    // The library is registered, not krsdlg: by its soname, as krsdlg's loader found it.
    EXPECT_NE(registered.find("libKRSCommonDialog.so.2\""), std::string::npos);

    const Outcome unreg = runKrsdlg({"unregister"});
    EXPECT_EQ(unreg.exitCode, 0) << unreg.err;
    // The starting text is the measure: what register added must be gone, and the language setting
    // must keep its encoding and line ends.
    EXPECT_EQ(fileBytes(registry.path()), ScopedRegistry::lcidFile(1031)) << "byte for byte";
}

// A deletion section acts on what stands above it in the file, so a class id written into the
// existing section would be lost on the next read. Registering has to leave the file so that the
// class id outlives that deletion.
TEST(KrsdlgRegister, RegistersOverALaterDeletionOfItsKey) {
    // GIVEN a file that deletes the program id's key after a section of it
    const std::string before = ScopedRegistry::lcidFile(1031) +
                               "\r\n[HKEY_CLASSES_ROOT\\KRSCommonDialog.Global]\r\n\"a\"=\"1\"\r\n"
                               "\r\n[HKEY_CURRENT_USER\\Other]\r\n\"b\"=\"2\"\r\n"
                               "\r\n[-HKEY_CLASSES_ROOT\\KRSCommonDialog.Global]\r\n";
    ScopedRegistry registry(before);
    // WHEN registering THEN reading the file finds the class id
    const Outcome reg = runKrsdlg({"register"});
    EXPECT_EQ(reg.exitCode, 0) << reg.err;
    // The file is parsed, not searched as text: an entry that a later section deletes would still
    // be found in the bytes.
    const auto store = KRSCommonDialog::registry::RegistryStore::load(registry.path());
    const auto clsid = store.value(u"HKCR\\KRSCommonDialog.Global\\CLSID", u"");
    // Has to be an ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(clsid.has_value()) << fileBytes(registry.path());
    EXPECT_EQ(clsid->text, u"{1384B83C-0649-11D5-89C7-0050BAB20053}");
    // The file had deleted this value before registering, so it must not come back with the key.
    EXPECT_EQ(store.value(u"HKCR\\KRSCommonDialog.Global", u"a"), std::nullopt);
    // and unregistering removes it again, and nothing else
    EXPECT_EQ(runKrsdlg({"unregister"}).exitCode, 0);
    const auto after = KRSCommonDialog::registry::RegistryStore::load(registry.path());
    EXPECT_FALSE(after.hasKey(u"HKCR\\KRSCommonDialog.Global"));
    // This section stands between the two about the program id, so it shows that unregister left
    // the lines between them alone.
    EXPECT_EQ(after.value(u"HKCU\\Other", u"b"), KRSCommonDialog::registry::RegValue::string(u"2"));
}

// The store's path runs through a regular file, so no folder can be made there. That fails for
// root too, whom missing write permission wouldn't stop.
TEST(KrsdlgRegister, UnwritableStoreExitsTwoNamingTheFile) {
    const krstest::TemporaryFolder scratch("krsdlg-register");
    const fs::path blocker = scratch / "blocker";
    std::ofstream(blocker) << "keep";
    const fs::path store = blocker / "registry.reg";
    const krstest::ScopedEnvironment storeVariable("KORVANA_REGISTRY", store.string());
    for (const char* command : {"register", "unregister"}) {
        SCOPED_TRACE(command);
        const Outcome run = runKrsdlg({command});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(lineCount(run.err), 1u) << run.err;
        EXPECT_NE(run.err.find(store.string()), std::string::npos) << run.err;
        // Making the store's folder must not replace or empty the file in its way.
        EXPECT_EQ(fileBytes(blocker), "keep");
    }
}

TEST(KrsdlgOutput, AnOutputThatCantBeWrittenExitsTwo) {
    // Writes to this Linux device fail with "no space left"; a system without it can't run the
    // test.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    ScopedRegistry none(std::nullopt);
    // Short and long outputs are both here: a short text may sit in a buffer until the last flush,
    // so its failure may show up only at the end of the run.
    const std::vector<std::vector<std::string>> commands = {
        {"string", "501"}, {"typelib"}, {"--help"}, {"--version"}, {"edit-datetime", "--help"}};
    for (const auto& args : commands) {
        SCOPED_TRACE(args.front());
        // Standard output on a full disk: the text is lost, so success would be a lie.
        krstest::KrsdlgRun full;
        full.args = args;
        full.outputFile = "/dev/full";
        const Outcome run = krstest::runKrsdlg(full);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(lineCount(run.err), 1u) << run.err;
        EXPECT_NE(run.err.find("standard output"), std::string::npos) << run.err;
    }
}
