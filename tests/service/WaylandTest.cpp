// The dialogs under a real Wayland compositor: a headless weston, started and stopped here, one
// per test process. Each dialog opens natively on Qt's Wayland platform, modal over a host
// window, is answered by keyboard and gives the results it gives under X and offscreen; krsdlg
// runs on it too and reports a compositor that goes away.
#include "DialogDriver.h"
#include "PrivateDisplay.h"
#include "ProjectDatabaseFixture.h"
#include "ScopedRegistry.h"

#include "forms/Application.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/Global.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

using namespace KRSCommonDialog;

namespace {

// Why the test cannot run here, or "" (the tools come from scripts/install-deps).
std::string missingTools() {
    if (std::system("command -v weston >/dev/null 2>&1") != 0)
        return "no weston (Debian package weston)";
    if (std::system("ls /usr/lib/*/qt6/plugins/platforms/libqwayland-*.so >/dev/null 2>&1") != 0)
        return "no Qt Wayland platform plugin (Debian package qt6-wayland)";
    return "";
}

// Checks that `w` is a native Wayland window, exposed, the application's modal window over
// `host`, and painted (its own grab: the compositor gives no screenshot).
void expectNativeModalOver(QWidget& w, const QWidget& host) {
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    ASSERT_NE(w.windowHandle(), nullptr);
    EXPECT_NE(w.windowHandle()->handle(), nullptr) << "no platform window";
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w)) << "the compositor never showed it";
    EXPECT_EQ(QGuiApplication::modalWindow(), w.windowHandle());
    EXPECT_TRUE(host.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), &w) << "the host is not blocked";
    const QImage picture = w.grab().toImage();
    std::set<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 4)
        for (int x = 0; x < picture.width(); x += 4)
            colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 3u) << "nothing painted";
}

void keys(const char* text) {
    QTest::keyClicks(QApplication::focusWidget(), text);
}

void press(Qt::Key key) {
    QTest::keyClick(QApplication::focusWidget(), key);
}

} // namespace

namespace {

void answerEveryDialogOn(const krstest::PrivateWaylandCompositor& compositor) {
    setenv("XDG_RUNTIME_DIR", compositor.runtimeDir().c_str(), 1);
    setenv("WAYLAND_DISPLAY", compositor.socket().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    // The headless compositor has no keyboard; Qt 6.4's Wayland text input reaches for the
    // missing one on the keys simulated here and crashes. A desktop session always has one.
    setenv("QT_IM_MODULE", "none", 1);
    unsetenv("DISPLAY");
    setenv("KORVANA_COMPONENT_DIR", KRS_COMPONENT_DIR, 0);
    krstest::ScopedRegistry registry(krstest::ScopedRegistry::lcidFile(1033));
    krstest::ProjectDatabaseFixture project;
    forms::ensureApplication();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));

    QWidget host;
    host.setWindowTitle(QStringLiteral("Host"));
    host.resize(320, 200);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    Global global;

    // The date/time editor: typed at the end of the pattern, Enter is OK.
    krstest::whenModal("FEditDateTimeText", [&](QWidget& w) {
        expectNativeModalOver(w, host);
        press(Qt::Key_End);
        keys(":ss");
        press(Qt::Key_Return);
    });
    std::u16string pattern = u"hh:nn";
    EXPECT_TRUE(global.EditDateTimeText(pattern, 0));
    EXPECT_EQ(pattern, u"hh:nn:ss");

    // The index text editor: the whole text selected, End, a placeholder typed, Enter.
    krstest::whenModal("FEditIndextext", [&](QWidget& w) {
        expectNativeModalOver(w, host);
        press(Qt::Key_End);
        keys(" @1v3@");
        press(Qt::Key_Return);
    });
    std::u16string text = u"Level";
    Variant names(u"Tank1.Level");
    FontPtr font;
    EXPECT_TRUE(global.EditIndextext(text, names, 1033, font, 0));
    EXPECT_EQ(text, u"Level @1v3@");
    EXPECT_EQ(names, Variant(u"Tank1.Level"));

    // The item picker: the preselected item is chosen, Enter confirms it.
    krstest::whenModal("FItemSelect", [&](QWidget& w) {
        expectNativeModalOver(w, host);
        press(Qt::Key_Return);
    });
    std::u16string item = u"Tank1.Level";
    EItemType type = EItemType::itAll;
    EXPECT_EQ(global.SelectItem(item, type), u"Tank1.Level");

    // The index text picker: filtered by typing, the first row by Down, Enter.
    krstest::whenModal("FIndextextSelect", [&](QWidget& w) {
        expectNativeModalOver(w, host);
        keys("Motor");
        press(Qt::Key_Down);
        press(Qt::Key_Return);
    });
    std::u16string init;
    EIndexTextType kind = EIndexTextType::ittText;
    EXPECT_EQ(global.SelectIndextext(init, kind), u"Motor");

    // The multiple picker: the initial items stay chosen; Tab to OK (Enter in its lists moves
    // items), Space presses it; Esc is Cancel.
    krstest::whenModal("FMultiSelectItems", [&](QWidget& w) {
        expectNativeModalOver(w, host);
        QWidget* ok = krstest::child(w, "cmdOk");
        for (int i = 0; i < 20 && QApplication::focusWidget() != ok; ++i)
            press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), ok);
        press(Qt::Key_Space);
    });
    Variant initItems(u"Pump1.Speed");
    Variant chosen;
    EXPECT_TRUE(global.MultiSelectItem(initItems, chosen));
    EXPECT_EQ(chosen, Variant(Variant::Array{Variant(u"Pump1.Speed")}));
    krstest::whenModal("FMultiSelectItems", [&](QWidget&) { press(Qt::Key_Escape); });
    Variant unchanged(u"kept");
    EXPECT_FALSE(global.MultiSelectItem(initItems, unchanged));
    EXPECT_EQ(unchanged, Variant(u"kept"));

    // Back at the host, which is no longer blocked.
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
}

} // namespace

TEST(Wayland, EveryDialogOpensNativelyModalOverAHostAndWorksByKeyboard) {
    if (const std::string missing = missingTools(); !missing.empty())
        GTEST_SKIP() << missing;
    krstest::PrivateWaylandCompositor compositor;
    ASSERT_FALSE(compositor.socket().empty()) << "weston did not start";
    // In a process of its own, which ends before the compositor does: Qt ends a process whose
    // compositor goes while its application is connected, and the application, as in a host,
    // lives to the end of its process.
    const pid_t child = fork();
    if (child == 0) {
        answerEveryDialogOn(compositor);
        std::fflush(stdout);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the dialogs failed under Wayland (the failures are above)";
}

// krsdlg starts on the compositor (no "no display" error) and keeps its dialog open until the
// compositor goes away, which is a failure with one line, not Cancel.
TEST(Wayland, KrsdlgOpensItsDialogOnTheCompositorAndReportsItsLoss) {
    if (const std::string missing = missingTools(); !missing.empty())
        GTEST_SKIP() << missing;
    krstest::PrivateWaylandCompositor compositor;
    ASSERT_FALSE(compositor.socket().empty()) << "weston did not start";
    krstest::ScopedRegistry registry(krstest::ScopedRegistry::lcidFile(1033));
    const std::string err = compositor.runtimeDir() + "/krsdlg.err";
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_RUNTIME_DIR", compositor.runtimeDir().c_str(), 1);
        setenv("WAYLAND_DISPLAY", compositor.socket().c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        // The client library logs its requests: the dialog is up once its toplevel has a title.
        setenv("WAYLAND_DEBUG", "client", 1);
        if (!std::freopen(err.c_str(), "w", stderr) || !std::freopen("/dev/null", "w", stdout))
            _exit(127);
        execl(KRSDLG_PATH, KRSDLG_PATH, "edit-datetime", "hh:nn", static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto lines = [&err] {
        std::vector<std::string> read;
        if (FILE* in = std::fopen(err.c_str(), "r")) {
            char buffer[4096];
            while (std::fgets(buffer, sizeof buffer, in))
                read.emplace_back(buffer);
            std::fclose(in);
        }
        return read;
    };
    const auto titled = [&] {
        for (const std::string& line : lines())
            if (line.find("xdg_toplevel@") != std::string::npos &&
                line.find(".set_title(\"Edit date/time formatting\")") != std::string::npos)
                return true;
        return false;
    };
    int status = 0;
    bool shown = false;
    for (int i = 0; i < 500 && !shown && waitpid(pid, &status, WNOHANG) == 0; ++i) {
        shown = titled();
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(shown) << "the dialog never showed";
    compositor.stop();
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    // One line of krsdlg's among the client library's log.
    std::vector<std::string> reports;
    for (const std::string& line : lines())
        if (line.rfind("krsdlg: ", 0) == 0)
            reports.push_back(line);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind("krsdlg: the display was lost", 0), 0u) << reports[0];
    EXPECT_NE(reports[0].find("Wayland"), std::string::npos) << reports[0];
}
