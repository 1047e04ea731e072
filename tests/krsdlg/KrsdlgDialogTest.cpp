// The dialog commands of krsdlg, run as the built binary: a screenshot without any display, the
// refusal to open a window where there is none, and usage errors.
#include "CommandLine.h"
#include "RunKrsdlg.h"

#include "FakeXDisplay.h"
#include "PrivateDisplay.h"
#include "ProjectDatabaseFixture.h"
#include "ScopedEnvironment.h"
#include "ScopedRegistry.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using krstest::kNoDisplay;
using krstest::runKrsdlg;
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
    const auto run = runKrsdlg(
        {"edit-datetime", "dd.mm.yyyy", "--screenshot", png.string(), "--json"}, kNoDisplay);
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
    const auto run = runKrsdlg({"edit-datetime", "hh\nnn", "--screenshot", png.string(), "--json",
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
            runKrsdlg({"edit-datetime", "hh:nn", "--screenshot", file.string()}, kNoDisplay);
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
        const auto run = runKrsdlg(
            {"edit-datetime", "hh:nn", "--screenshot", file.string(), "--json"}, kNoDisplay);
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
        const auto run = runKrsdlg({"edit-datetime", "hh:nn"}, c.environment);
        EXPECT_EQ(run.signal, 0) << c.name;
        EXPECT_EQ(run.exitCode, 2) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_EQ(run.err.rfind("krsdlg: ", 0), 0u) << c.name << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find("no display"), std::string::npos) << c.name << ": " << run.err;
    }
}

// A display that answers the check whether it is reachable, but that Qt's X11 platform then can't
// open: Qt would abort the process (SIGABRT) from the middle of creating its application, or the
// X library would end it with exit code 1, which reads as Cancel.
TEST(KrsdlgEditDateTime, ADisplayThatQtCannotOpenIsExitTwoWithOneLine) {
    ScopedRegistry registry(ScopedRegistry::lcidFile(1033));
    struct Case {
        krstest::FakeXDisplay::Kind kind;
        const char* name;
        const char* says;
    } const displays[] = {
        {krstest::FakeXDisplay::NoScreen, "Qt's plugin fails to open it",
         "(the Qt platform plugin \"xcb\" could not open it: could not connect to display "},
        {krstest::FakeXDisplay::ClosesOnRequest, "it closes the connection while Qt opens it",
         "\" closed the connection while the Qt platform plugin \"xcb\" opened it)"},
    };
    const std::vector<std::string> commands[] = {
        {"edit-datetime", "hh:nn"}, {"select-item"}, {"multi-select"}};
    for (const Case& c : displays) {
        const krstest::FakeXDisplay display(c.kind);
        if (display.name().empty())
            GTEST_SKIP() << "no free X display port on the loopback";
        const krstest::Environment environment{{"DISPLAY", display.name()},
                                               {"WAYLAND_DISPLAY", std::nullopt},
                                               {"QT_QPA_PLATFORM", "xcb"}};
        for (const auto& command : commands) {
            SCOPED_TRACE(std::string(c.name) + ": " + command.front());
            const int before = display.answered();
            const auto run = runKrsdlg(command, environment);
            EXPECT_GT(display.answered(), before) << "the display was never asked";
            EXPECT_EQ(run.signal, 0) << run.err;
            EXPECT_EQ(run.exitCode, 2) << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err.rfind("krsdlg: KRSCommonDialog: no display available (", 0), 0u)
                << run.err;
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(display.name()), std::string::npos) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
    }
}

// A writer killed inside a transaction left its journal: every command that reads the project
// says so, and what to do, instead of SQLite's "attempt to write a readonly database".
TEST(KrsdlgDialogs, AHotJournalIsReportedByEveryCommandThatReadsTheProject) {
    const krstest::TemporaryFolder folder("krsdlg-journal");
    const fs::path file = folder / "project.db";
    krstest::writeNumberedItems(file, 20000, "old ");
    krstest::leaveHotJournal(file);
    ScopedRegistry registry(krstest::projectRegistry(file));
    { std::ofstream(folder / "texts.txt") << "@i:Item0000001@\n"; }
    const std::vector<std::string> commands[] = {
        {"item-datatype", "Item0000001"},
        {"select-item", "--screenshot", (folder / "s.png").string()},
        {"multi-select", "--screenshot", (folder / "m.png").string()},
        {"check", "--project", file.string(), (folder / "texts.txt").string()},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.front());
        const auto run = runKrsdlg(command, kNoDisplay);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(
            run.err.find("an interrupted writer left the journal " + file.string() + "-journal"),
            std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find("readonly"), std::string::npos) << run.err;
    }
    EXPECT_TRUE(fs::exists(file.string() + "-journal"));
}

// With only a Wayland display in the environment, the message names the socket that was tried,
// not an X display nobody asked for.
TEST(KrsdlgEditDateTime, ADeadWaylandDisplayIsNamedByItsSocket) {
    ScopedRegistry registry(ScopedRegistry::lcidFile(1033));
    const std::string runtime = registry.path().parent_path().string();
    const auto run = runKrsdlg({"edit-datetime", "hh:nn"}, {{"DISPLAY", std::nullopt},
                                                            {"WAYLAND_DISPLAY", "krs-dead"},
                                                            {"XDG_RUNTIME_DIR", runtime},
                                                            {"QT_QPA_PLATFORM", std::nullopt}});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(runtime + "/krs-dead"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("X display"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

// The X server goes away while the dialog is open: a failure (2, one line), not Cancel (1),
// which is what Qt's own exit would tell the script.
TEST(KrsdlgEditDateTime, ADisplayLostWhileTheDialogIsOpenIsExitTwo) {
    if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xwininfo >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs Xvfb and xwininfo (scripts/install-deps installs them)";
    ScopedRegistry registry(ScopedRegistry::lcidFile(1033));
    krstest::PrivateXServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    krstest::KrsdlgRun run;
    run.args = {"edit-datetime", "hh:nn"};
    run.environment = {{"DISPLAY", server.display()},
                       {"WAYLAND_DISPLAY", std::nullopt},
                       {"QT_QPA_PLATFORM", std::nullopt}};
    bool shown = false;
    run.whileRunning = [&] {
        shown = server.waitForWindow("Edit date/time formatting");
        server.stop();
    };
    const auto outcome = krstest::runKrsdlg(run);
    EXPECT_TRUE(shown) << "the dialog never showed";
    EXPECT_EQ(outcome.exitCode, 2) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.rfind("krsdlg: the display was lost", 0), 0u) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
}

// What a window manager is told about the dialog (no window manager runs here: the hints are
// what openbox and the others read): a dialog window of fixed size, no minimise or maximise
// function or button, no task-bar entry.
TEST(KrsdlgEditDateTime, TheDialogAsksForAFixedDialogWindowWithoutMinimiseOrMaximise) {
    if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xprop >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs Xvfb and xprop (scripts/install-deps installs them)";
    ScopedRegistry registry(ScopedRegistry::lcidFile(1033));
    krstest::PrivateXServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    krstest::KrsdlgRun run;
    run.args = {"edit-datetime", "hh:nn"};
    run.environment = {{"DISPLAY", server.display()},
                       {"WAYLAND_DISPLAY", std::nullopt},
                       {"QT_QPA_PLATFORM", std::nullopt}};
    std::string properties;
    run.whileRunning = [&] {
        ASSERT_TRUE(server.waitForWindow("Edit date/time formatting"));
        properties = krstest::commandOutput("xprop -display " + server.display() +
                                            " -name 'Edit date/time formatting' "
                                            "_NET_WM_WINDOW_TYPE _NET_WM_STATE WM_NORMAL_HINTS "
                                            "_MOTIF_WM_HINTS 2>&1");
        server.stop();
    };
    krstest::runKrsdlg(run);
    EXPECT_NE(properties.find("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG"),
              std::string::npos)
        << properties;
    EXPECT_NE(properties.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << properties;
    EXPECT_NE(properties.find("_NET_WM_STATE_MODAL"), std::string::npos) << properties;
    // Minimum and maximum size are the same.
    const auto size = [&](const std::string& which) {
        const std::size_t at = properties.find("program specified " + which + " size: ");
        return at == std::string::npos ? std::string("none")
                                       : properties.substr(at + which.size() + 25, 12);
    };
    EXPECT_NE(size("minimum"), "none") << properties;
    EXPECT_EQ(size("minimum"), size("maximum")) << properties;
    // Motif hints: flags, functions, decorations; neither has the minimise (8 / 0x20) or the
    // maximise (16 / 0x40) bit.
    const std::size_t motif = properties.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = ");
    ASSERT_NE(motif, std::string::npos) << properties;
    unsigned flags = 0, functions = 0, decorations = 0;
    ASSERT_EQ(std::sscanf(properties.c_str() + motif + 35, "%x, %x, %x", &flags, &functions,
                          &decorations),
              3)
        << properties;
    EXPECT_EQ(functions & (8u | 16u), 0u) << properties;
    EXPECT_EQ(decorations & (0x20u | 0x40u), 0u) << properties;
}

TEST(KrsdlgEditDateTime, UsageErrors) {
    ScopedRegistry registry(std::nullopt);
    const std::vector<std::vector<std::string>> cases = {
        {"edit-datetime", "a", "b"},
        {"edit-datetime", "--bogus"},
        {"edit-datetime", "--screenshot"},
    };
    for (const auto& args : cases) {
        const auto run = runKrsdlg(args, kNoDisplay);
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
        runKrsdlg({"edit-datetime", "--screenshot", (blocker / "dt.png").string()}, kNoDisplay);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("dt.png"), std::string::npos) << run.err;
}

namespace {

// The dialog commands that open a window: those that take --screenshot.
std::vector<std::string> windowCommands() {
    std::vector<std::string> commands;
#define KRS_DIALOG_COMMAND(id, name, ...) commands.emplace_back(name);
#include "DialogCommands.inc"
#undef KRS_DIALOG_COMMAND
    std::erase_if(commands, [](const std::string& command) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{command, "--screenshot", "x.png"},
              std::vector<std::string>{command, "x", "--screenshot", "x.png"}})
            if (krsdlg::parseCommandLine(args).kind == krsdlg::CommandLine::Kind::Run)
                return false;
        return true;
    });
    return commands;
}

} // namespace

// On a platform that shows no window nobody could answer the dialog: it must not wait forever.
TEST(KrsdlgDialogs, AnInvisiblePlatformNeedsAScreenshot) {
    ScopedRegistry registry(std::nullopt);
    const std::vector<std::string> commands = windowCommands();
    for (const char* known :
         {"edit-indextext", "edit-datetime", "select-item", "select-indextext", "multi-select"})
        EXPECT_NE(std::find(commands.begin(), commands.end(), known), commands.end()) << known;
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
        const auto run = runKrsdlg(args, kNoDisplay);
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
    const auto run = runKrsdlg({"item-datatype", "Tank1.Level", "--json"}, kNoDisplay);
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
    const auto run = runKrsdlg({"edit-datetime", "--screenshot", "/dev/full"}, kNoDisplay);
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
        const auto run = runKrsdlg(c.args, kNoDisplay);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(krstest::lineCount(run.err), 1u) << run.err;
        EXPECT_LT(run.err.size(), 300u);
        EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
    }
}
