// Runs the built krsdlg binary and collects its exit code and output, for every krsdlg test.
//
//     const Outcome run = runKrsdlg({"string", "501"});
//     KrsdlgRun full;  full.args = {"typelib"};  full.outputFile = "/dev/full";
//     const Outcome lost = runKrsdlg(full);
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace krstest {

// Changes to the inherited environment: std::nullopt unsets a variable.
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct KrsdlgRun {
    std::vector<std::string> args;
    Environment environment;
    // Written to the child's standard input (a file, so the child never blocks on it).
    std::string input;
    // Standard output goes to this file instead of being collected (e.g. "/dev/full").
    std::optional<std::string> outputFile;
    // The child's working directory (default: the test's).
    std::optional<std::string> workingDirectory;
    // Runs in the test while the child runs (once, right after it started), given its id.
    std::function<void(pid_t)> whileRunning;
};

struct Outcome {
    int exitCode = -1; // -1 when killed by a signal
    std::string out;
    std::string err;
    int signal = 0;
};

namespace detail {

inline std::string readAll(int fd) {
    std::string data;
    char buffer[4096];
    ssize_t n;
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        data.append(buffer, static_cast<size_t>(n));
    return data;
}

// A temporary file, already unlinked: it lives as long as its descriptor.
inline int scratchFile() {
    std::string name = (std::filesystem::temp_directory_path() / "krsdlg-run-XXXXXX").string();
    const int fd = mkstemp(name.data());
    unlink(name.c_str());
    return fd;
}

} // namespace detail

// Runs krsdlg in the current environment (ScopedRegistry sets KORVANA_REGISTRY), changed by
// `run.environment`, and waits for its end however long it takes: a krsdlg that never ends is a
// test that ctest's timeout ends, and krsdlg with it.
inline Outcome runKrsdlg(const KrsdlgRun& run) {
    const int in = detail::scratchFile();
    const int out = detail::scratchFile();
    const int err = detail::scratchFile();
    if (write(in, run.input.data(), run.input.size()) != static_cast<ssize_t>(run.input.size()))
        return {};
    lseek(in, 0, SEEK_SET);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL); // ends with the test
        dup2(in, 0);
        if (run.outputFile) {
            const int file = open(run.outputFile->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(file, 1);
        } else {
            dup2(out, 1);
        }
        dup2(err, 2);
        if (run.workingDirectory && chdir(run.workingDirectory->c_str()) != 0)
            _exit(127);
        for (const auto& [name, value] : run.environment) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::vector<char*> argv{const_cast<char*>(KRSDLG_PATH)};
        for (const auto& a : run.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(KRSDLG_PATH, argv.data());
        _exit(127);
    }
    if (run.whileRunning)
        run.whileRunning(pid);
    Outcome outcome;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        outcome.signal = WTERMSIG(status);
    outcome.out = detail::readAll(out);
    outcome.err = detail::readAll(err);
    close(in);
    close(out);
    close(err);
    return outcome;
}

inline Outcome runKrsdlg(const std::vector<std::string>& args,
                         const Environment& environment = {}) {
    KrsdlgRun run;
    run.args = args;
    run.environment = environment;
    return runKrsdlg(run);
}

// The number of lines in `text`: a one-line message has exactly one "\n", at its end.
inline std::size_t lineCount(const std::string& text) {
    std::size_t lines = 0;
    for (const char c : text)
        lines += c == '\n';
    return lines;
}

// The environment of a machine without any display.
inline const Environment kNoDisplay{{"DISPLAY", std::nullopt},
                                    {"WAYLAND_DISPLAY", std::nullopt},
                                    {"QT_QPA_PLATFORM", std::nullopt}};

} // namespace krstest
