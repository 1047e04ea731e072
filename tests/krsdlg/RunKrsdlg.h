// Runs the built krsdlg binary and collects its exit code and output.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace krstest {

using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

inline std::string readAll(int fd) {
    std::string data;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        data.append(buffer, static_cast<size_t>(n));
    return data;
}

// Runs krsdlg with `args` in the current environment (ScopedRegistry sets KORVANA_REGISTRY),
// changed by `environment` (std::nullopt unsets a variable).
inline Outcome krsdlg(const std::vector<std::string>& args, const Environment& environment = {}) {
    // Files rather than pipes, so that a large output can't block the child.
    char outName[] = "/tmp/krsdlg-out-XXXXXX";
    char errName[] = "/tmp/krsdlg-err-XXXXXX";
    const int out = mkstemp(outName);
    const int err = mkstemp(errName);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out, 1);
        dup2(err, 2);
        for (const auto& [name, value] : environment) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::vector<char*> argv{const_cast<char*>(KRSDLG_PATH)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(KRSDLG_PATH, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    lseek(out, 0, SEEK_SET);
    lseek(err, 0, SEEK_SET);
    Outcome run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readAll(out), readAll(err)};
    close(out);
    close(err);
    unlink(outName);
    unlink(errName);
    return run;
}

} // namespace krstest
