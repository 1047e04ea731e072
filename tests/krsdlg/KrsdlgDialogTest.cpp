// The dialog commands of krsdlg, run as the built binary: a screenshot without any display, the
// refusal to open a window where there is none, and usage errors.
#include "RunKrsdlg.h"

#include <ScopedRegistry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using krstest::kNoDisplay;
using krstest::krsdlg;
using krstest::ScopedRegistry;
namespace fs = std::filesystem;

namespace {

bool isPng(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char magic[8] = {};
    in.read(magic, sizeof magic);
    return in && std::string(magic, 8) == "\x89PNG\r\n\x1a\n";
}

} // namespace

TEST(KrsdlgEditDateTime, ScreenshotWithoutDisplay) {
    ScopedRegistry registry(ScopedRegistry::lcidFile(1033));
    const fs::path png = registry.path().parent_path() / "dt.png";
    const auto run =
        krsdlg({"edit-datetime", "dd.mm.yyyy", "--screenshot", png.string(), "--json"}, kNoDisplay);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(isPng(png));
    // Closed as Cancel: the pattern comes back unchanged and the result is false.
    EXPECT_EQ(run.out, "{\"DateTimeText\":\"dd.mm.yyyy\",\"result\":false}\n");
}

TEST(KrsdlgEditDateTime, NoDisplayIsExitTwoWithAMessage) {
    ScopedRegistry registry(ScopedRegistry::lcidFile(1031));
    struct Case {
        const char* name;
        krstest::Environment environment;
    } cases[] = {
        {"no display variable at all", kNoDisplay},
        // A display left over in the environment of a script, with no X server behind it.
        {"a display nobody serves",
         {{"DISPLAY", ":4711"},
          {"WAYLAND_DISPLAY", std::nullopt},
          {"QT_QPA_PLATFORM", std::nullopt}}},
        {"the X11 platform chosen without a display",
         {{"DISPLAY", std::nullopt},
          {"WAYLAND_DISPLAY", std::nullopt},
          {"QT_QPA_PLATFORM", "xcb"}}},
    };
    for (const auto& c : cases) {
        const auto run = krsdlg({"edit-datetime", "hh:nn"}, c.environment);
        EXPECT_EQ(run.exitCode, 2) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_EQ(run.err.rfind("krsdlg: ", 0), 0u) << c.name << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find("no display"), std::string::npos) << c.name << ": " << run.err;
    }
}

TEST(KrsdlgEditDateTime, UsageErrors) {
    ScopedRegistry registry(std::nullopt);
    const std::vector<std::vector<std::string>> cases = {
        {"edit-datetime", "a", "b"},
        {"edit-datetime", "--bogus"},
        {"edit-datetime", "--screenshot"},
    };
    for (const auto& args : cases) {
        const auto run = krsdlg(args, kNoDisplay);
        EXPECT_EQ(run.exitCode, 2) << args.back();
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

TEST(KrsdlgEditDateTime, ScreenshotIntoAnUnwritablePlaceFails) {
    ScopedRegistry registry(std::nullopt);
    const fs::path blocker = registry.path().parent_path() / "file";
    std::ofstream(blocker) << "x";
    const auto run =
        krsdlg({"edit-datetime", "--screenshot", (blocker / "dt.png").string()}, kNoDisplay);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("dt.png"), std::string::npos) << run.err;
}
