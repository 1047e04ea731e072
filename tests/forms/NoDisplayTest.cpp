// Without any display and without a chosen platform, creating the application fails with a
// clear error instead of letting Qt abort. CTest runs this with DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM empty.
#include "Failures.h"
#include "KRSCommonDialog/Automation.h"
#include "forms/Application.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

using namespace KRSCommonDialog;

TEST(NoDisplay, CreatingTheApplicationFailsClearly) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    const auto error = krstest::failureOf([&] { forms::ensureApplication(); });
    EXPECT_HRESULT(error.hresult(), hr::E_FAIL);
    EXPECT_NE(error.description().find("no display"), std::string::npos) << error.description();
    EXPECT_EQ(QCoreApplication::instance(), nullptr);

    // krsdlg --screenshot: the offscreen platform works without a display.
    forms::useOffscreenPlatform();
    QApplication& app = forms::ensureApplication();
    EXPECT_EQ(app.platformName(), QStringLiteral("offscreen"));
    EXPECT_NO_THROW(forms::useOffscreenPlatform());
}

} // namespace
