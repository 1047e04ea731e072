// The public help and beep handlers are the ones the dialogs call.
#include "forms/Services.h"

#include <KRSCommonDialog/Handlers.h>

#include <gtest/gtest.h>

using namespace KRSCommonDialog;

TEST(PublicHandlers, ReachTheDialogsAndHandBackThePreviousOne) {
    int beeps = 0;
    const BeepHandler before = setBeepHandler([&] { ++beeps; });
    forms::Beep();
    forms::Beep();
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(setBeepHandler(before)) << "the host's handler comes back";

    std::u16string file;
    int32_t topic = -1;
    setHelpHandler([&](const std::u16string& helpFile, int32_t id) {
        file = helpFile;
        topic = id;
    });
    // The forms-level setter takes an empty handler and hands back the one installed above through
    // the public setter, so both work on the same slot. Calling the returned handler runs the
    // lambda, which moves topic from -1 to 42.
    const HelpHandler installed = forms::setHelpHandler({});
    ASSERT_TRUE(installed);
    installed(u"Indextextsystem.chm", 42);
    EXPECT_EQ(file, u"Indextextsystem.chm");
    EXPECT_EQ(topic, 42);
    EXPECT_FALSE(setHelpHandler({})) << "an empty handler restored the default";
}
