// Private display servers for one test each, so that tests running side by side never share
// one: an Xvfb on a display number of its own, a headless weston on a socket in a runtime
// folder of its own.
//
//     krstest::PrivateXServer server;
//     if (server.display().empty()) ... // Xvfb did not start
//     krstest::PrivateWaylandCompositor compositor;
//     setenv("XDG_RUNTIME_DIR", compositor.runtimeDir().c_str(), 1);
//     setenv("WAYLAND_DISPLAY", compositor.socket().c_str(), 1);
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace krstest {

// What `command` prints on standard output (run by the shell).
inline std::string commandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

// Whether something listens on the Unix socket `path`.
inline bool accepts(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool reached =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return reached;
}

// An Xvfb on a display number of its own (xwininfo checks that it is up and ours); a start
// whose server does not come up is tried again on another number.
class PrivateXServer {
public:
    PrivateXServer() {
        for (int attempt = 0; attempt < 8 && m_display.empty(); ++attempt)
            start(attempt);
    }
    ~PrivateXServer() { stop(); }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // ":N", or empty when no server could be started.
    const std::string& display() const { return m_display; }

    // Ends the server, as a crash would end it for its clients.
    void stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }

    // Waits until a window whose title holds `title` is mapped (xwininfo reads the tree); false
    // after 10 seconds.
    bool waitForWindow(const std::string& title) const {
        const std::string command = "xwininfo -display " + m_display + " -root -tree 2>/dev/null";
        for (int i = 0; i < 500; ++i) {
            if (commandOutput(command).find(title) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    // A number of its own: another server may hold a number in the abstract socket namespace,
    // which X clients try first, while its files in /tmp are not ours to see (another
    // sandbox). A screen size of its own tells our server from such a one.
    void start(int attempt) {
        const int number = 300 + static_cast<int>((getpid() * 7 + attempt * 131) % 600);
        const std::string display = ":" + std::to_string(number);
        if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
            return;
        m_pid = fork();
        if (m_pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            // -noreset: a server resets when its last client leaves (xwininfo asking whether
            // it is up), and refuses connections while it does.
            execlp("Xvfb", "Xvfb", display.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0",
                   kScreen, static_cast<char*>(nullptr));
            _exit(127);
        }
        // Up when it still runs and answers as our server.
        const std::string query = "xwininfo -root -display " + display + " 2>/dev/null";
        for (int i = 0; i < 250; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) != 0) {
                m_pid = -1;
                return;
            }
            const std::string answer = commandOutput(query);
            if (answer.find("Width: 648") != std::string::npos &&
                answer.find("Height: 488") != std::string::npos) {
                m_display = display;
                return;
            }
            if (!answer.empty())
                break; // somebody else's server answers on this number
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        stop();
    }

    static constexpr const char* kScreen = "648x488x24";
    pid_t m_pid = -1;
    std::string m_display;
};

// weston with its headless backend, answering on `socket()` in `runtimeDir()`, a folder made for
// it and removed with it.
class PrivateWaylandCompositor {
public:
    PrivateWaylandCompositor() {
        char pattern[] = "/tmp/krs-wayland-XXXXXX"; // mkdtemp makes it 0700, as Wayland wants
        if (!mkdtemp(pattern))
            return;
        m_runtime = pattern;
        const std::string socket = "krs-wayland-" + std::to_string(getpid());
        m_pid = fork();
        if (m_pid == 0) {
            setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            const std::string log = m_runtime + "/weston.log";
            if (FILE* out = std::freopen(log.c_str(), "w", stdout))
                dup2(fileno(out), 2);
            const std::string option = "--socket=" + socket;
            execlp("weston", "weston", "--backend=headless-backend.so", option.c_str(),
                   "--idle-time=0", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Up when its socket is there and it still runs.
        const std::string path = m_runtime + "/" + socket;
        for (int i = 0; i < 500 && m_pid > 0; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) != 0) {
                m_pid = -1;
                break;
            }
            if (accepts(path)) {
                m_socket = socket;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        stop();
    }
    ~PrivateWaylandCompositor() {
        stop();
        std::error_code ignored;
        if (!m_runtime.empty())
            std::filesystem::remove_all(m_runtime, ignored);
    }
    PrivateWaylandCompositor(const PrivateWaylandCompositor&) = delete;
    PrivateWaylandCompositor& operator=(const PrivateWaylandCompositor&) = delete;

    // The socket's name (WAYLAND_DISPLAY), empty when weston did not start.
    const std::string& socket() const { return m_socket; }
    // The folder of the socket (XDG_RUNTIME_DIR).
    const std::string& runtimeDir() const { return m_runtime; }

    // Ends the compositor, as a crash would end it for its clients.
    void stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    std::string m_runtime;
    std::string m_socket;
};

} // namespace krstest
