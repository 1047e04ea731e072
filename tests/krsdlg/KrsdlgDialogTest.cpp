// The dialog commands of krsdlg, run as the built binary: a screenshot without any display, the
// refusal to open a window where there is none, and usage errors.
#include "RunKrsdlg.h"

#include "ScopedEnvironment.h"
#include "ScopedRegistry.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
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
    const krstest::TemporaryFolder folder("krsdlg-screenshot");
    const fs::path png = folder / "dt.png";
    const auto run =
        krsdlg({"edit-datetime", "dd.mm.yyyy", "--screenshot", png.string(), "--json"}, kNoDisplay);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(isPng(png));
    // Closed as Cancel: the pattern comes back unchanged and the result is false.
    EXPECT_EQ(run.out, "{\"DateTimeText\":\"dd.mm.yyyy\",\"result\":false}\n");
}

// -0 ends a dialog command's output with NUL, the JSON object too; --title and --lang are taken
// by every dialog (what they do on a screen is checked under Xvfb, tests/install).
TEST(KrsdlgEditDateTime, NullEndsTheJsonObject) {
    ScopedRegistry registry(ScopedRegistry::lcidFile(1031));
    const fs::path png = registry.path().parent_path() / "dt0.png";
    const auto run = krsdlg({"edit-datetime", "hh\nnn", "--screenshot", png.string(), "--json",
                             "-0", "--title", "Zeit", "--lang", "en"},
                            kNoDisplay);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(isPng(png));
    EXPECT_EQ(run.out, std::string("{\"DateTimeText\":\"hh\\nnn\",\"result\":false}") + '\0');
}

// The picture's format is the one its suffix names, in any case; a name without a suffix is PNG.
TEST(KrsdlgEditDateTime, ScreenshotFormatFollowsTheSuffix) {
    ScopedRegistry registry(ScopedRegistry::lcidFile(1033));
    const std::string png = "\x89PNG\r\n\x1a\n";
    const std::string jpeg = "\xff\xd8\xff";
    const std::string bmp = "BM";
    struct Case {
        const char* file;
        const std::string& magic;
    } const cases[] = {
        {"shot.png", png},   {"shot.PNG", png}, {"shot.jpg", jpeg},
        {"shot.JPEG", jpeg}, {"shot.bmp", bmp}, {"shot", png},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path file = registry.path().parent_path() / c.file;
        const auto run =
            krsdlg({"edit-datetime", "hh:nn", "--screenshot", file.string()}, kNoDisplay);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::ifstream in(file, std::ios::binary);
        std::string head(c.magic.size(), '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        EXPECT_EQ(head, c.magic);
        fs::remove(file);
    }
}

// A suffix that names no format we write is refused before the dialog opens: nothing is printed
// (not even the JSON of a Cancel) and no file is made.
TEST(KrsdlgEditDateTime, ScreenshotWithAnUnknownSuffixIsRefused) {
    ScopedRegistry registry(std::nullopt);
    for (const char* name : {"shot.gif", "shot.png.txt", "shot.svg", "shot."}) {
        SCOPED_TRACE(name);
        const fs::path file = registry.path().parent_path() / name;
        const auto run =
            krsdlg({"edit-datetime", "hh:nn", "--screenshot", file.string(), "--json"}, kNoDisplay);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(krstest::lineCount(run.err), 1u) << run.err;
        EXPECT_NE(run.err.find(file.string()), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(".png, .jpg, .jpeg, .bmp"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST(KrsdlgEditDateTime, NoDisplayIsExitTwoWithAMessage) {
    ScopedRegistry registry(ScopedRegistry::lcidFile(1031));
    const krstest::TemporaryFolder runtime("krsdlg-runtime");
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
        // Qt would abort here: no compositor behind the socket, or no Wayland plugin.
        {"a Wayland display nobody serves",
         {{"DISPLAY", std::nullopt},
          {"WAYLAND_DISPLAY", "krs-no-compositor"},
          {"XDG_RUNTIME_DIR", runtime.path().string()},
          {"QT_QPA_PLATFORM", std::nullopt}}},
        {"the Wayland platform chosen without a compositor",
         {{"DISPLAY", std::nullopt},
          {"WAYLAND_DISPLAY", std::nullopt},
          {"XDG_RUNTIME_DIR", runtime.path().string()},
          {"QT_QPA_PLATFORM", "wayland"}}},
        {"a platform plugin that is not installed",
         {{"DISPLAY", std::nullopt},
          {"WAYLAND_DISPLAY", std::nullopt},
          {"QT_QPA_PLATFORM", "no-such-platform"}}},
    };
    for (const auto& c : cases) {
        const auto run = krsdlg({"edit-datetime", "hh:nn"}, c.environment);
        EXPECT_EQ(run.signal, 0) << c.name;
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
    const krstest::TemporaryFolder folder("krsdlg-screenshot");
    const fs::path blocker = folder / "file";
    std::ofstream(blocker) << "x";
    const auto run =
        krsdlg({"edit-datetime", "--screenshot", (blocker / "dt.png").string()}, kNoDisplay);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("dt.png"), std::string::npos) << run.err;
}

// On a platform that shows no window nobody could answer the dialog: it must not wait forever.
TEST(KrsdlgDialogs, AnInvisiblePlatformNeedsAScreenshot) {
    ScopedRegistry registry(std::nullopt);
    const std::vector<std::string> commands = {"edit-indextext", "edit-datetime", "select-item",
                                               "select-indextext", "multi-select"};
    for (const char* platform : {"offscreen", "minimal"}) {
        for (const std::string& command : commands) {
            SCOPED_TRACE(command + " on " + platform);
            krstest::KrsdlgRun run;
            run.args = {command};
            run.environment = {{"QT_QPA_PLATFORM", platform}};
            run.timeout = std::chrono::seconds(20);
            const auto outcome = krstest::runKrsdlg(run);
            EXPECT_FALSE(outcome.timedOut);
            EXPECT_EQ(outcome.exitCode, 2);
            EXPECT_EQ(outcome.out, "");
            EXPECT_EQ(krstest::lineCount(outcome.err), 1u) << outcome.err;
            EXPECT_NE(outcome.err.find("--screenshot"), std::string::npos) << outcome.err;
        }
    }
}

// Every dialog command reaches its Global method, and whatever that reports (a dialog this build
// lacks, or no display once it has it) is exit code 2 with one line and nothing on standard
// output, also with --json.
TEST(KrsdlgDialogs, AFailingDialogIsExitTwoWithOneLine) {
    ScopedRegistry registry(std::nullopt);
    const std::vector<std::vector<std::string>> cases = {
        {"edit-indextext", "Level @1v5.2@", "--params", "Tank1.Level", "--json"},
        {"edit-indextext", "--lcid", "1041", "--font", "Noto Sans CJK JP,10"},
        {"select-item", "Tank1.Level", "--type", "numeric", "--json"},
        {"select-indextext", "Alarm", "--type", "group"},
        {"multi-select", "--items", "a;b", "--json"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front());
        const auto run = krsdlg(args, kNoDisplay);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("krsdlg: ", 0), 0u) << run.err;
        EXPECT_EQ(krstest::lineCount(run.err), 1u) << run.err;
    }
}

// The data type query opens no window, so it needs no display: it reaches its Global method and
// either answers in JSON or fails with one line.
TEST(KrsdlgDialogs, TheDataTypeQueryNeedsNoDisplay) {
    ScopedRegistry registry(std::nullopt);
    const auto run = krsdlg({"item-datatype", "Tank1.Level", "--json"}, kNoDisplay);
    EXPECT_EQ(run.signal, 0);
    if (run.exitCode == 0) {
        EXPECT_EQ(run.out.rfind("{\"ItemName\":\"Tank1.Level\",\"result\":", 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(krstest::lineCount(run.err), 1u) << run.err;
        EXPECT_EQ(run.err.find("no display"), std::string::npos) << run.err;
    }
}

TEST(KrsdlgDialogs, AScreenshotThatCantBeWrittenIsOneLineOfOurOwn) {
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    ScopedRegistry registry(std::nullopt);
    // The picture is made, but the disk is full: the image library's own message stays out.
    const auto run = krsdlg({"edit-datetime", "--screenshot", "/dev/full"}, kNoDisplay);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(krstest::lineCount(run.err), 1u) << run.err;
    EXPECT_EQ(run.err.find("libpng"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("/dev/full"), std::string::npos) << run.err;
}

TEST(KrsdlgDialogs, EchoedInputStaysOneShortLine) {
    ScopedRegistry registry(std::nullopt);
    const std::string huge(100000, 'x');
    struct Case {
        std::vector<std::string> args;
        const char* shown;
    } const cases[] = {
        {{"select-item", "--type", "two\nlines"}, "'two\\nlines'"},
        {{"select-item", "--type", "two\nlines\r\x1b[0m"}, "'two\\nlines"},
        {{"string", "1\n2"}, "'1\\n2'"},
        {{"edit-datetime", "a", huge}, "…' (100000 characters)"},
        {{"edit-datetime", "--" + huge}, "…' (100002 characters)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const auto run = krsdlg(c.args, kNoDisplay);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(krstest::lineCount(run.err), 1u) << run.err;
        EXPECT_LT(run.err.size(), 300u);
        EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
    }
}
