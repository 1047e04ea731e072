// How the library starts its Qt application: on the main thread only, and on the first
// platform that will really start, never leaving Qt to abort the process. Each test runs in a
// process of its own that has no QApplication.
#include "forms/Application.h"
#include "forms/Screenshot.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/Global.h>

#include "Failures.h"
#include "PrivateDisplay.h"
#include "ScopedEnvironment.h"
#include "ScopedRegistry.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace KRSCommonDialog;

using krstest::ScopedEnvironment;
using Changes = ScopedEnvironment::Changes;

TEST(ApplicationStart, ASecondThreadCannotCreateTheApplication) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    // A platform that would start anywhere, so that only the thread can be the reason.
    const ScopedEnvironment environment(Changes{{"QT_QPA_PLATFORM", "offscreen"}});
    krstest::ScopedRegistry registry(std::nullopt);
    AutomationError direct(hr::S_OK, ""), throughGlobal(hr::S_OK, "");
    std::thread([&] {
        direct = krstest::failureOf([] { forms::ensureApplication(); });
        // A Global made on this thread passes its own thread check; the dialog still can't run.
        Global global;
        std::u16string pattern = u"hh:nn";
        throughGlobal = krstest::failureOf([&] { global.EditDateTimeText(pattern, 0); });
        EXPECT_EQ(pattern, u"hh:nn");
    }).join();
    for (const auto& error : {direct, throughGlobal}) {
        EXPECT_HRESULT(error.hresult(), hr::RPC_E_WRONG_THREAD);
        EXPECT_NE(error.description().find("main thread"), std::string::npos)
            << error.description();
    }
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

TEST(ApplicationStart, ThePlatformIsOneThatWillStart) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    const krstest::TemporaryFolder runtime("krs-runtime");
    struct Case {
        const char* name;
        const char* qpa;
        const char* wayland;
        const char* invisible; // what invisiblePlatform() says; nullptr: no display at all
    } const cases[] = {
        {"offscreen", "offscreen", nullptr, "offscreen"},
        {"minimal", "minimal", nullptr, "minimal"},
        {"offscreen with options", "offscreen:fontengine=freetype", nullptr, "offscreen"},
        // The list is tried in order: a platform whose plugin is missing is skipped.
        {"a list", "no-such-platform;minimal", nullptr, "minimal"},
        {"a Wayland display nobody serves, then offscreen", "wayland;offscreen", "krs-none",
         "offscreen"},
        {"only a plugin that does not exist", "no-such-platform", nullptr, nullptr},
        {"a name that is no plugin's", "off*", nullptr, nullptr},
        {"only a Wayland display nobody serves", nullptr, "krs-none", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnvironment environment(Changes{
            {"QT_QPA_PLATFORM", c.qpa ? std::optional<std::string>(c.qpa) : std::nullopt},
            {"WAYLAND_DISPLAY", c.wayland ? std::optional<std::string>(c.wayland) : std::nullopt},
            {"XDG_RUNTIME_DIR", runtime.path().string()},
            {"DISPLAY", std::nullopt}});
        if (c.invisible) {
            EXPECT_EQ(forms::invisiblePlatform(), c.invisible);
            EXPECT_EQ(forms::startingPlatform(), c.invisible);
        } else {
            EXPECT_EQ(forms::invisiblePlatform(), "");
            const auto error = krstest::failureOf([&] { forms::startingPlatform(); });
            EXPECT_HRESULT(error.hresult(), hr::E_FAIL);
            EXPECT_NE(error.description().find("no display available"), std::string::npos)
                << error.description();
        }
    }
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

// A Wayland display left over in the environment falls back to a reachable X display.
TEST(ApplicationStart, ADeadWaylandDisplayFallsBackToX) {
    if (system("command -v Xvfb >/dev/null 2>&1 && command -v xwininfo >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs Xvfb and xwininfo (scripts/install-deps installs them)";
    const krstest::PrivateXServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    const ScopedEnvironment environment(Changes{{"QT_QPA_PLATFORM", std::nullopt},
                                                {"WAYLAND_DISPLAY", "krs-none"},
                                                {"DISPLAY", server.display()}});
    EXPECT_EQ(forms::startingPlatform(), "xcb");
    EXPECT_EQ(forms::invisiblePlatform(), "");
}

} // namespace

namespace {

// The picture's file is opened before any dialog shows, and a file made for a picture that never
// came is removed again; a file that was there stays as it was.
TEST(ApplicationStart, APictureFileIsOpenedAtOnceAndRemovedWhenNoPictureCame) {
    const krstest::TemporaryFolder scratch("krs-screenshot");
    const std::filesystem::path& folder = scratch.path();
    const std::filesystem::path blocker = folder / "file";
    { std::ofstream(blocker) << "keep"; }
    const auto error =
        krstest::failureOf([&] { forms::ScreenshotOnShow shot((blocker / "a.png").string()); });
    EXPECT_HRESULT(error.hresult(), hr::CTL_E_PATHFILEACCESSERROR);
    EXPECT_NE(error.description().find((blocker / "a.png").string()), std::string::npos)
        << error.description();

    const std::filesystem::path fresh = folder / "fresh.png";
    {
        forms::ScreenshotOnShow shot(fresh.string());
        EXPECT_TRUE(std::filesystem::exists(fresh));
        EXPECT_HRESULT(krstest::failureOf([&] { shot.check(); }).hresult(), hr::E_FAIL);
    }
    EXPECT_FALSE(std::filesystem::exists(fresh));

    { forms::ScreenshotOnShow shot(blocker.string()); }
    std::ifstream in(blocker);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

} // namespace
