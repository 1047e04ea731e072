// The bounded wait of a read from a project database another program holds locked, side by side
// with the bound itself slept and with the same read unlocked. After the usual table it prints
// the wait against the bound and its goal.
#include "core/projectdb/ProjectDatabase.h"

#include <ProjectDatabaseFixture.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>

using namespace KRSCommonDialog;
using namespace KRSCommonDialog::propertypages;

namespace {

// Seconds per iteration, keyed by the bare function name, without suffixes such as
// "/iterations:3". ReportRuns fills it and Finalize reads it.
std::map<std::string, double> g_seconds;

// Every read fails after its wait; one that does not is no measurement.
void lockedRead(benchmark::State& state, const krstest::ProjectDatabaseFixture& project) {
    sqlite3* writer = nullptr;
    // BEGIN EXCLUSIVE takes the lock at once. sqlite3_open can hand back a handle even when it
    // fails, so the error path closes it too.
    if (sqlite3_open(project.file().c_str(), &writer) != SQLITE_OK ||
        sqlite3_exec(writer, "BEGIN EXCLUSIVE; INSERT INTO items VALUES('New', 2, '');", nullptr,
                     nullptr, nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot lock the database");
        sqlite3_close(writer);
        return;
    }
    // Each pass builds a new ProjectDatabase, so the time covers opening as well as the wait.
    for (auto _ : state) {
        try {
            ProjectDatabase(project.file()).items();
            // SkipWithError does not leave the loop by itself, hence the break; the rollback and
            // close below still run.
            state.SkipWithError("the locked database was read");
            break;
        } catch (const AutomationError&) {
        }
    }
    // Drops the inserted row and the lock, so UnlockedRead finds the shared fixture unchanged.
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
}

void sleptBound(benchmark::State& state) {
    for (auto _ : state)
        std::this_thread::sleep_for(kBusyTimeout);
}

void unlockedRead(benchmark::State& state, const krstest::ProjectDatabaseFixture& project) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ProjectDatabase(project.file()).items());
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colour goes only to a terminal; redirected output stays plain text.
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the median arrives after the single runs and overwrites their entry.
        // The accumulated time is in seconds whatever the display unit, so the entries can be
        // divided by each other.
        for (const Run& run : runs)
            if (run.iterations > 0 &&
                (run.run_type == Run::RT_Iteration || run.aggregate_name == "median"))
                g_seconds[run.run_name.function_name] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto locked = g_seconds.find("LockedRead");
        const auto bound = g_seconds.find("SleptBound");
        const auto unlocked = g_seconds.find("UnlockedRead");
        // A benchmark filter can leave either one out, and then there is no ratio to print.
        if (locked == g_seconds.end() || bound == g_seconds.end() || bound->second <= 0)
            return;
        // For example, 1.2 s locked against 1.0 s slept prints 1.20. The goal is only printed; it
        // does not change the exit code.
        std::printf("\nA read of a locked database until it fails, against the bound of %lld ms "
                    "slept:\n  LockedRead %6.2f x SleptBound      goal: from 0.5 to 3\n",
                    static_cast<long long>(kBusyTimeout.count()), locked->second / bound->second);
        if (unlocked != g_seconds.end() && unlocked->second > 0)
            std::printf("  LockedRead %8.0f x UnlockedRead    (the wait, not the read)\n",
                        locked->second / unlocked->second);
    }
};

} // namespace

int main(int argc, char** argv) {
    // Registered by reference below, so it must outlive RunSpecifiedBenchmarks.
    const krstest::ProjectDatabaseFixture project;
    // The names must match the keys that Finalize looks up. Real time is used because a waiting
    // thread spends almost no CPU time, and the fixed count keeps the library from repeating long
    // waits.
    benchmark::RegisterBenchmark("LockedRead", lockedRead, std::cref(project))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("SleptBound", sleptBound)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("UnlockedRead", unlockedRead, std::cref(project))
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
