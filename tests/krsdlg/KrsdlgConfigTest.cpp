// krsdlg config, --project and complete-names, run as the built binary on settings files of
// their own.
#include "RunKrsdlg.h"

#include "ScopedRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using krstest::lineCount;
using krstest::runKrsdlg;
using krstest::ScopedRegistry;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the CRLF line ends, so two calls can be compared byte for byte. A file that
// can't be opened gives an empty string, not an error: a check that some text is absent would also
// pass if the file were gone.
std::string settingsFileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string projectSettings(const std::string& path) {
    return "Windows Registry Editor Version 5.00\r\n\r\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Telmark GmbH\\Korvana\\4.0]\r\n"
           "\"ProjectDatabase\"=\"" +
           path + "\"\r\n";
}

} // namespace

// From no settings file to English and back: each step is written into the file and is what
// the next run reads, its messages included.
TEST(KrsdlgConfig, TheLanguageIsStoredReadAndRemoved) {
    const ScopedRegistry registry(std::nullopt);
    const std::string file = registry.path().string();

    auto shown = runKrsdlg({"config"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(shown.out, "lang: de (Vorgabe)\nproject: das Beispielprojekt (Vorgabe)\n"
                         "Einstellungsdatei: " +
                             file + " (KORVANA_REGISTRY)\n");
    // Showing the settings must not create the file. This has to be checked before the first store
    // below, which does write it.
    EXPECT_FALSE(fs::exists(registry.path()));

    auto stored = runKrsdlg({"config", "lang", "en"});
    ASSERT_EQ(stored.exitCode, 0) << stored.err;
    EXPECT_EQ(stored.out, "");
    // The file holds the LCID in hexadecimal: 0x409 is 4 * 256 + 9 = 1033, the number the config
    // output shows further down.
    EXPECT_NE(settingsFileBytes(registry.path()).find("\"LCID\"=dword:00000409"),
              std::string::npos);
    EXPECT_EQ(runKrsdlg({"config", "lang"}).out, "en\n");
    // The second run names the language itself, so equal output shows that the stored one reaches
    // other commands, without fixing the wording of text 501 here.
    EXPECT_EQ(runKrsdlg({"string", "501"}).out, runKrsdlg({"string", "501", "--lang", "en"}).out);
    shown = runKrsdlg({"config"});
    EXPECT_EQ(shown.out.substr(0, shown.out.find('\n')), "lang: en (LCID 1033 in " + file + ")");
    EXPECT_NE(shown.out.find("settings file: " + file), std::string::npos) << shown.out;

    ASSERT_EQ(runKrsdlg({"config", "--unset", "lang"}).exitCode, 0);
    // Looks into the file because the output can't tell the cases apart: "de" is also the default,
    // so a stored German LCID would print the same.
    EXPECT_EQ(settingsFileBytes(registry.path()).find("LCID"), std::string::npos);
    EXPECT_EQ(runKrsdlg({"config", "lang"}).out, "de\n");
    // Nothing left to remove is no failure.
    EXPECT_EQ(runKrsdlg({"config", "--unset", "lang"}).exitCode, 0);
}

TEST(KrsdlgConfig, TheProjectIsStoredAsAFullPathOfAnExistingFile) {
    const ScopedRegistry registry(std::nullopt);
    const fs::path folder = registry.path().parent_path();
    fs::copy_file(KRS_SAMPLE_PROJECT_DB, folder / "plant.db");
    krstest::KrsdlgRun relative;
    relative.args = {"config", "project", "./plant.db", "--json"};
    // Only from this folder does "./plant.db" name the copy. The expected path has no "./" in it,
    // so the name must be stored normalised, not just appended to the folder.
    relative.workingDirectory = folder.string();

    const auto stored = runKrsdlg(relative);
    ASSERT_EQ(stored.exitCode, 0) << stored.err;
    const std::string full = (folder / "plant.db").string();
    EXPECT_NE(stored.out.find("\"project\":{\"value\":\"" + full + "\",\"from\":\"" +
                              registry.path().string() + "\"}"),
              std::string::npos)
        << stored.out;
    EXPECT_EQ(runKrsdlg({"config", "project"}).out, full + "\n");

    // A name that is no file is refused, and the setting stays.
    const std::string before = settingsFileBytes(registry.path());
    // The settings file holds no language and the default is German, so --lang en is needed for
    // the English message compared below.
    const auto refused = runKrsdlg({"config", "project", "plnat.db", "--lang", "en"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err, "krsdlg: config: no project database: 'plnat.db'\n");
    EXPECT_EQ(settingsFileBytes(registry.path()), before);
}

// --project wins over the setting for that one run, for the commands that read the project.
TEST(KrsdlgProject, TheOptionOverridesTheSettingForOneRun) {
    // The configured database doesn't exist, so a run that still used the setting would fail. That
    // makes the successful runs below proof that --project was taken.
    const ScopedRegistry registry(projectSettings("/nonexistent/plant.db"));
    const auto configured = runKrsdlg({"item-datatype", "Tank1.Level"});
    EXPECT_EQ(configured.exitCode, 2);
    EXPECT_EQ(lineCount(configured.err), 1u) << configured.err;
    EXPECT_NE(configured.err.find("/nonexistent/plant.db"), std::string::npos) << configured.err;
    // The HRESULT only where asked for.
    EXPECT_EQ(configured.err.find("(0x"), std::string::npos) << configured.err;
    EXPECT_NE(runKrsdlg({"item-datatype", "Tank1.Level", "--verbose"}).err.find("(0x800A"),
              std::string::npos);

    const auto chosen =
        runKrsdlg({"item-datatype", "Tank1.Level", "--project", KRS_SAMPLE_PROJECT_DB});
    EXPECT_EQ(chosen.exitCode, 0) << chosen.err;
    EXPECT_EQ(chosen.out, "5\n");
    const auto names =
        runKrsdlg({"complete-names", "items", "Tank2.I", "--project", KRS_SAMPLE_PROJECT_DB});
    EXPECT_EQ(names.exitCode, 0) << names.err;
    EXPECT_EQ(names.out, "Tank2.InletValve.Position\nTank2.InletValve.State\n");
}

TEST(KrsdlgProject, CompletionNamesComeFromTheConfiguredProject) {
    const ScopedRegistry registry(projectSettings(KRS_SAMPLE_PROJECT_DB));
    struct Case {
        const char* kind;
        const char* start;
        // The whole expected output, one name per line. No match is an empty output with exit code
        // 0, not a failure.
        const char* expected;
    } const cases[] = {
        {"items", "Tank1.L", "Tank1.Level\nTank1.LowAlarm\n"},
        {"groups", "P", "Pumps\n"},
        {"items", "Nothing", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.start);
        const auto run = runKrsdlg({"complete-names", c.kind, c.start});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, c.expected);
    }
    // The configured project works, so this failure shows that a bad --project doesn't fall back
    // to the setting.
    const auto broken = runKrsdlg({"complete-names", "texts", "--project", "/nonexistent.db"});
    EXPECT_EQ(broken.exitCode, 2);
    EXPECT_NE(broken.err.find("/nonexistent.db"), std::string::npos) << broken.err;
}
