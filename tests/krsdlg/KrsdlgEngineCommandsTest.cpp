// krsdlg preview, format-datetime and format-preview, run as the built binary: the moment fixed
// by --now/--at, the language taken from the registry, and usage errors as exit code 2.
#include "RunKrsdlg.h"

#include <ScopedRegistry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using krstest::Outcome;
using krstest::runKrsdlg;
using krstest::ScopedRegistry;

namespace {

TEST(KrsdlgEngineCommands, PrintTheRenderingForTheGivenMoment) {
    struct Case {
        int lcid;
        std::vector<std::string> args;
        const char* out;
    } const cases[] = {
        {1031, {"preview", "Level @1v5.2@ m"}, "Level 00000.00 m\n"},
        {1031,
         {"preview", "@add/mm/yy hh:nn@", "--now", "2002-04-07T15:08:00"},
         "07/04/02 15:08\n"},
        {1031, {"preview", "--now=2002-04-07T09:08:07", "@a@"}, "07.04.2002 09:08:07\n"},
        {1031, {"preview", "--", "--now"}, "--now\n"},
        {1031, {"format-datetime", "h:nn AM/PM", "--at", "2002-04-07T15:08:00"}, "3:08 PM\n"},
        {1031, {"format-datetime", "", "--at", "2002-04-07"}, "07.04.2002 00:00:00\n"},
        {1033, {"format-datetime", "dddd, mmmm d", "--at", "2002-04-07"}, "Sunday, April 7\n"},
        {1031, {"format-preview", "hh:nn AM/PM", "--now", "2002-04-07T15:08"}, "15:08 AM/PM\n"},
        {1033, {"format-preview", "", "--now", "2002-04-07T15:08"}, "4/7/2002 3:08:00 PM\n"},
        // "mm" after an hour is the minute in every rendering, after any other token the month.
        {1031,
         {"format-datetime", "hh:mm dd.mm.", "--at", "2008-09-06T02:38:24"},
         "02:38 06.09.\n"},
        {1031, {"format-preview", "hh:mm dd/mm", "--now", "2008-09-06T02:38:24"}, "02:38 06/09\n"},
        {1031, {"preview", "@ahh:mm dd.mm.@", "--now", "2008-09-06T02:38:24"}, "02:38 06.09.\n"},
        // The language of the call over the setting.
        {1031,
         {"format-preview", "", "--now", "2002-04-07T15:08", "--lang", "en"},
         "4/7/2002 3:08:00 PM\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args[1]);
        ScopedRegistry registry = ScopedRegistry::withLcid(c.lcid);
        const Outcome run = runKrsdlg(c.args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }
}

// With -0 a text that holds line breaks comes back exactly, ended by NUL; without it the reader
// can't tell its lines from two texts.
TEST(KrsdlgEngineCommands, NullEndsATextThatHoldsLineBreaks) {
    ScopedRegistry registry = ScopedRegistry::withLcid(1031);
    const std::string text = "first\nsecond\r\nthird";
    for (const char* option : {"-0", "--null"}) {
        SCOPED_TRACE(option);
        const Outcome run = runKrsdlg({"preview", text, option});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, text + '\0');
    }
    EXPECT_EQ(runKrsdlg({"format-datetime", "yyyy", "--at", "2002-04-07", "-0"}).out,
              std::string("2002\0", 5));
    EXPECT_EQ(runKrsdlg({"preview", text}).out, text + '\n');
}

TEST(KrsdlgEngineCommands, UsageErrorsAreOneLineAndExitTwo) {
    // In the language of the setting, as the previews are; --lang chooses for one call.
    ScopedRegistry registry = ScopedRegistry::withLcid(1031);
    struct Case {
        std::vector<std::string> args;
        const char* mentioned;
    } const cases[] = {
        {{"preview", "@a@", "--now", "2002-02-30"}, "ungültiges Datum mit Uhrzeit '2002-02-30'"},
        {{"preview", "@a@", "--now=2002-04-07T15:08:00Z"}, "ungültiges Datum mit Uhrzeit"},
        {{"format-datetime", "d", "--at"}, "--at braucht"},
        {{"format-preview", "d", "--at", "2002-04-07"}, "unbekannte Option '--at'"},
        {{"format-datetime", "d", "--now", "2002-04-07"}, "unbekannte Option '--now'"},
        {{"preview"}, "kein TEXT angegeben"},
        {{"format-preview", "d", "m"}, "nur ein PATTERN"},
        {{"preview", "--lang", "en"}, "no TEXT given"},
        {{"format-preview", "d", "m", "--lang=en"}, "only one PATTERN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mentioned);
        const Outcome run = runKrsdlg(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(c.mentioned), std::string::npos) << run.err;
    }
}

} // namespace
