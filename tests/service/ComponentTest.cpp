// A component loaded by program id shares the core with its host: its objects' failures are
// the host's AutomationError, and the description its entry point leaves reaches CreateObject's
// caller.
#include "Failures.h"

#include <KRSCommonDialog/Automation.h>

#include "ScopedEnvironment.h"
#include "ScopedRegistry.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace KRSCommonDialog;
using krstest::failureOf;

TEST(Component, ServesItsObjectAndItsFailuresAcrossTheLibraryBoundary) {
    const krstest::ScopedRegistry noRegistrations(std::nullopt);
    // The folder of the test component, as the component folder for the test's duration.
    const krstest::ScopedEnvironment folder(
        "KORVANA_COMPONENT_DIR", std::filesystem::path(KRS_TEST_COMPONENT).parent_path().string());
    const DispatchPtr thing = CreateObject(u"KRSTestComponent.Thing");
    ASSERT_TRUE(thing);
    std::vector<Variant> none;
    EXPECT_EQ(thing->invokeByName(u"Answer", none), Variant(int32_t{42}));

    const auto failed = failureOf([&] { thing->invokeByName(u"Fail", none); });
    EXPECT_HRESULT(failed.hresult(), hr::E_FAIL);
    EXPECT_EQ(failed.description(), "Thing.Fail failed as asked");

    const auto broken = failureOf([] { CreateObject(u"KRSTestComponent.Broken"); });
    EXPECT_HRESULT(broken.hresult(), hr::CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_NE(broken.description().find("the broken class refuses"), std::string::npos)
        << broken.description();
    EXPECT_FALSE(takeErrorInfo()) << "the description was taken, not left behind";
}
