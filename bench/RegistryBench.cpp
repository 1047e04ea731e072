// Reading one setting from large registry files side by side with `grep -c KEY` on the same file,
// and updates of each file (a value set; a key deleted and made anew), with the peak memory each
// takes above what the process held before. The files: one million sections of a key with one
// value (about 53 MB), and 3.65 million minimal key lines (about 50 MB). After the usual table it
// prints each ratio and its goal.
#include "core/registry/RegistryStore.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// One program plays two parts. Run normally, it writes two large registry files, registers four
// benchmarks for each and lets a custom reporter print the comparison. Each benchmark that reads
// or changes a file first starts this same program with `--peak-of`; that child does the operation
// once and prints one number, which the parent reads through a pipe. Peaks and times meet in two
// global maps under names such as "ReadValue/sections_1M", so the prefixes must agree between
// registration, benchmark functions and reporter. The files must exist until the reporter has
// finished, as it asks for their sizes.
extern char** environ;

using namespace KRSCommonDialog;
using namespace KRSCommonDialog::registry;
namespace fs = std::filesystem;

namespace {

// The key is spelled with its full root name even where the file has a short one: `[HKU\3649999]`
// is read as `HKEY_USERS\3649999`.
struct BenchFile {
    const char* name;
    fs::path path;
    std::u16string key;   // the key read (the file's last)
    std::u16string value; // the value read
    std::string grepFor;  // its last key name, as `grep -c` looks for it
};

// An empty TMPDIR counts as unset. mkdtemp replaces the six X in place, so the returned pattern is
// the name of the folder it made.
fs::path scratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        (tmp && *tmp ? std::string(tmp) : std::string("/tmp")) + "/krs-registry-bench-XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    return pattern;
}

std::vector<BenchFile> makeFiles(const fs::path& folder) {
    std::vector<BenchFile> files;
    {
        const fs::path path = folder / "sections.reg";
        // The stream lives only in this block: its end closes the file, so all is written before a
        // benchmark opens it.
        std::ofstream out(path, std::ios::binary);
        out << "Windows Registry Editor Version 5.00\r\n\r\n";
        char line[96];
        for (int i = 0; i < 1000000; ++i) {
            // Each section takes 54 bytes, well within the buffer, so n is the full length. The
            // seven-digit padding turns the last i, 999999, into K0999999, the key read below.
            const int n =
                std::snprintf(line, sizeof line,
                              "[HKEY_CURRENT_USER\\Software\\K%07d]\r\n\"n\"=dword:1\r\n\r\n", i);
            out.write(line, n);
        }
        files.push_back(
            {"sections_1M", path, u"HKEY_CURRENT_USER\\Software\\K0999999", u"n", "K0999999"});
    }
    {
        const fs::path path = folder / "keys.reg";
        std::ofstream out(path, std::ios::binary);
        out << "Windows Registry Editor Version 5.00\n\n";
        char line[32];
        for (int i = 0; i < 3650000; ++i) {
            const int n = std::snprintf(line, sizeof line, "[HKU\\%07d]\n", i);
            out.write(line, n);
        }
        // The key lines carry no values, so this read looks for a value that the file doesn't
        // have.
        files.push_back({"key_lines_3.65M", path, u"HKEY_USERS\\3649999", u"v", "3649999"});
    }
    return files;
}

// The resident memory high-water mark, reset before each measurement (Linux clear_refs 5).
long statusKilobytes(const char* field) {
    // A field is given with its colon and must begin the line. For "VmRSS:   1234 kB", atol skips
    // the blanks and stops before the unit, giving 1234; -1 means that no line matched.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::string(field).size());
    return -1;
}

class PeakMemory {
public:
    PeakMemory() {
        // The temporary stream closes at the end of this statement, so the reset has reached the
        // kernel before the starting size is read. Swapping the two lines would let an earlier
        // peak count.
        std::ofstream("/proc/self/clear_refs") << "5";
        m_start = statusKilobytes("VmRSS:");
    }
    double megabytesAbove() const {
        // Both figures are in kB; dividing by 1024 gives the unit in which the reporter states
        // file sizes.
        return static_cast<double>(statusKilobytes("VmHWM:") - m_start) / 1024.0;
    }

private:
    long m_start;
};

std::map<std::string, double> g_seconds;
std::map<std::string, double> g_peakMegabytes;

// Process start and exit are part of each timed iteration, because waitpid returns only once grep
// has ended.
void grepCount(benchmark::State& state, const BenchFile& file) {
    const std::string path = file.path.string();
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>("grep"), const_cast<char*>("-c"),
                        const_cast<char*>(file.grepFor.c_str()), const_cast<char*>(path.c_str()),
                        nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "grep", &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("grep can't be run");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&actions);
    }
}

// Runs this program again as `--peak-of OPERATION FILE KEY VALUE`, so that the memory a single
// operation takes is measured in a process that held nothing before; its peak in MB.
double peakInChild(const char* operation, const BenchFile& file) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string path = file.path.string();
    const std::string key = toUtf8(file.key);
    const std::string value = toUtf8(file.value);
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end; it has no use for the read end.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    char* argv[] = {const_cast<char*>(self.c_str()),
                    const_cast<char*>("--peak-of"),
                    const_cast<char*>(operation),
                    const_cast<char*>(path.c_str()),
                    const_cast<char*>(key.c_str()),
                    const_cast<char*>(value.c_str()),
                    nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end before reading: while any copy is open, read would
    // wait for more and never report the end.
    close(pipeFds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    // Checked only after both pipe ends are closed, so a failed start leaves none open; there is
    // then no child to wait for either.
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return out.empty() ? -1 : std::atof(out.c_str());
}

void readOneValue(benchmark::State& state, const BenchFile& file) {
    // Measured before the timed loop, so the child's run isn't part of the benchmark's time.
    const double peak = peakInChild("read", file);
    for (auto _ : state)
        benchmark::DoNotOptimize(readValue(file.path, file.key, file.value));
    g_peakMegabytes["ReadValue/" + std::string(file.name)] = peak;
    state.counters["peak_MB"] = peak;
}

void updateOneValue(benchmark::State& state, const BenchFile& file) {
    const fs::path copy = file.path.string() + ".update";
    fs::copy_file(file.path, copy, fs::copy_options::overwrite_existing);
    // The child gets the copy's path too, so the original stays as written for the benchmarks that
    // read it and for the size in the report.
    BenchFile copied = file;
    copied.path = copy;
    const double peak = peakInChild("update", copied);
    uint32_t n = 0;
    for (auto _ : state)
        updateFile(copy, std::nullopt, [&](RegistryStore& store) {
            // The counter makes each iteration set another number than the one before it: 1, then
            // 2.
            store.setValue(file.key, u"set", RegValue::dword(++n));
        });
    fs::remove(copy);
    g_peakMegabytes["UpdateValue/" + std::string(file.name)] = peak;
    state.counters["peak_MB"] = peak;
}

// A key deleted and made anew: its section goes, a new one is added at the end.
void remakeKey(RegistryStore& store, const std::u16string& key) {
    // The order matters: created first, the key would be gone at the end and the next iteration
    // would have none to delete.
    store.deleteKey(key);
    store.createKey(key);
}

void deleteOneKey(benchmark::State& state, const BenchFile& file) {
    const fs::path copy = file.path.string() + ".delete";
    fs::copy_file(file.path, copy, fs::copy_options::overwrite_existing);
    BenchFile copied = file;
    copied.path = copy;
    const double peak = peakInChild("delete", copied);
    for (auto _ : state)
        updateFile(copy, std::nullopt, [&](RegistryStore& store) { remakeKey(store, file.key); });
    fs::remove(copy);
    g_peakMegabytes["DeleteKey/" + std::string(file.name)] = peak;
    state.counters["peak_MB"] = peak;
}

// The child's side of peakInChild.
int measurePeak(char** argv) {
    // Any operation other than "read" and "delete" runs as an update, which sets "set" and leaves
    // the given value name unused.
    const std::string operation = argv[2];
    const fs::path file = argv[3];
    const std::u16string key = fromUtf8(argv[4]);
    const std::u16string value = fromUtf8(argv[5]);
    // Built after the arguments are converted, so their memory belongs to the start and not to the
    // operation.
    const PeakMemory memory;
    if (operation == "read")
        benchmark::DoNotOptimize(readValue(file, key, value));
    else if (operation == "delete")
        updateFile(file, std::nullopt, [&](RegistryStore& store) { remakeKey(store, key); });
    else
        updateFile(file, std::nullopt,
                   [&](RegistryStore& store) { store.setValue(key, u"set", RegValue::dword(1)); });
    // The parent parses the beginning of standard output as the result, so nothing else may be
    // printed there before it.
    std::printf("%.1f\n", memory.megabytesAbove());
    return 0;
}

// Prints the usual console table while collecting the time per iteration, then adds the ratios
// once all runs are done.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<BenchFile> files)
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular),
          m_files(std::move(files)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // With repetitions, a later run overwrites an earlier one until a median arrives; from
            // then on the median stays. Real time is used because grep's CPU time is spent in
            // another process. For example, 0.5 s over 10 iterations is stored as 0.05.
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 &&
                !m_medians.contains(run.run_name.str()))
                g_seconds[run.run_name.str()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                m_medians.insert(run.run_name.str());
                g_seconds[run.run_name.str()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nReading one value against grep -c on the same file (our time / its "
                    "time), and peak memory above the start against the file's size:\n");
        for (const auto& file : m_files) {
            const std::string name = file.name;
            const double size = static_cast<double>(fs::file_size(file.path)) / (1 << 20);
            const auto read = g_seconds.find("ReadValue/" + name);
            const auto grep = g_seconds.find("GrepCount/" + name);
            // A benchmark left out by a filter has no entry, so its line is skipped; the last test
            // prevents a division by zero.
            if (read != g_seconds.end() && grep != g_seconds.end() && grep->second > 0)
                std::printf("  %-30s %6.2f x grep -c      goal: at most 10\n",
                            ("ReadValue/" + name).c_str(), read->second / grep->second);
            for (const char* what : {"ReadValue/", "UpdateValue/", "DeleteKey/"}) {
                const auto peak = g_peakMegabytes.find(what + name);
                if (peak == g_peakMegabytes.end())
                    continue;
                // A peak of 60 MB for a 50 MB file prints as +10.0 MB and 1.20 x its size.
                std::printf("  %-30s %7.1f MB peak for a %.1f MB file: %+.1f MB, %.2f x its size  "
                            "goal: %s\n",
                            (what + name).c_str(), peak->second, size, peak->second - size,
                            peak->second / size,
                            std::string(what) == "ReadValue/" ? "the file's size + a few MB"
                                                              : "at most 4 x its size");
            }
        }
    }

private:
    std::vector<BenchFile> m_files;
    std::set<std::string> m_medians;
};

} // namespace

int main(int argc, char** argv) {
    // Tested before anything else, so that a child neither writes the large files nor hands its
    // arguments to the benchmark library.
    if (argc == 6 && std::string(argv[1]) == "--peak-of")
        return measurePeak(argv);
    const fs::path folder = scratchFolder();
    const auto files = makeFiles(folder);
    for (const auto& file : files) {
        benchmark::RegisterBenchmark(("GrepCount/" + std::string(file.name)).c_str(), grepCount,
                                     file)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ReadValue/" + std::string(file.name)).c_str(), readOneValue,
                                     file)
            ->Unit(benchmark::kMillisecond);
        // The count is fixed at two, so the library doesn't raise it to fill its minimum time.
        benchmark::RegisterBenchmark(("UpdateValue/" + std::string(file.name)).c_str(),
                                     updateOneValue, file)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
        benchmark::RegisterBenchmark(("DeleteKey/" + std::string(file.name)).c_str(), deleteOneKey,
                                     file)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
    }
    // Initialize takes the library's own flags out of argv; whatever remains is refused.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(files);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ignored;
    // Only after the run, since Finalize still reads the file sizes. The error code overload keeps
    // a failed removal from throwing or changing the exit status.
    fs::remove_all(folder, ignored);
    return 0;
}
