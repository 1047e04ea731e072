// krsdlg check --project with a project on a private PostgreSQL server: the names come from the
// server, and a URI with a password or a server that can't be reached ends with exit code 2 and
// one line naming the server.
#include "PostgresServer.h"
#include "RunKrsdlg.h"

#include <ScopedRegistry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using krstest::KrsdlgRun;
using krstest::Outcome;

namespace {

Outcome checkWith(const std::string& project, const std::string& input) {
    KrsdlgRun run;
    run.args = {"check", "--project", project};
    run.input = input;
    return krstest::runKrsdlg(run);
}

} // namespace

TEST(KrsdlgServerCheck, NamesComeFromTheServerAndFaultsExitTwo) {
    KRS_REQUIRE_POSTGRES_SERVER();
    const krstest::ScopedRegistry registry = krstest::ScopedRegistry::withLcid(1033);
    const krstest::PostgresServer& server = krstest::sharedPostgresServer();
    const std::string text = "@iMotor@ @iNoSuchText@\n";

    const Outcome read = checkWith(server.uri(), text);
    EXPECT_EQ(read.exitCode, 1) << read.err;
    EXPECT_EQ(read.out, "<stdin>:1:12: error: unknown-index-text: The project has no index text "
                        "\"NoSuchText\".\n");

    const struct {
        std::string uri;
        std::string shown;
        const char* reason;
    } faults[] = {
        {server.uri() + "&password=secret-word", server.uri(), "~/.pgpass"},
        {"postgresql://127.0.0.1:1/project?connect_timeout=2",
         "postgresql://127.0.0.1:1/project?connect_timeout=2", "cannot connect to the server"},
    };
    for (const auto& fault : faults) {
        const Outcome failed = checkWith(fault.uri, text);
        EXPECT_EQ(failed.exitCode, 2);
        EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;
        EXPECT_NE(failed.err.find("Project database " + fault.shown + ": "), std::string::npos)
            << failed.err;
        EXPECT_NE(failed.err.find(fault.reason), std::string::npos) << failed.err;
        EXPECT_EQ(failed.err.find("secret-word"), std::string::npos) << failed.err;
    }
}
