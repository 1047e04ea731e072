// Private display servers for one test each, so that tests running side by side never share
// one: an Xvfb on a display number it chose itself, a headless weston on a socket in a runtime
// folder of its own. Every wait here is a wait for the event itself (the server's own report
// that it is ready, the X server's notice of a window, a process's end), with no deadline: a
// test that waits for ever is ended by ctest's timeout.
//
//     krstest::PrivateXServer server;
//     if (server.display().empty()) ... // Xvfb did not start
//     krstest::PrivateWaylandCompositor compositor;
//     setenv("XDG_RUNTIME_DIR", compositor.runtimeDir().c_str(), 1);
//     setenv("WAYLAND_DISPLAY", compositor.socket().c_str(), 1);
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <set>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/damage.h>
#include <xcb/xcb.h>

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

// A descriptor that becomes readable when process `pid` ends (any process, not only a child),
// or -1 for no process or one that is gone (reaped). Closed by its owner.
inline int processEndDescriptor(pid_t pid) {
    return pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1;
}

// Waits until one of `fds` (-1 entries are left out) is readable or hung up; its index.
inline size_t waitReadable(std::vector<int> fds) {
    std::vector<pollfd> polled;
    for (const int fd : fds)
        polled.push_back({fd, POLLIN, 0});
    while (::poll(polled.data(), polled.size(), -1) < 0 && errno == EINTR) {
    }
    for (size_t i = 0; i < polled.size(); ++i)
        if (polled[i].revents != 0)
            return i;
    return polled.size();
}

namespace detail {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class T> using Reply = std::unique_ptr<T, FreeReply>;

} // namespace detail

// The top-level windows of an X display as its server reports them: each window made, mapped,
// retitled or drawn in is an event, and each event a new look. Made before a program starts, it
// sees every drawing of that program's windows.
class WindowWatch {
public:
    explicit WindowWatch(const std::string& display)
        : m_c(xcb_connect(display.c_str(), &m_screen)) {
        if (xcb_connection_has_error(m_c))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_c));
        for (int i = 0; i < m_screen && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        if (screens.rem == 0)
            return;
        m_root = screens.data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        const char netWmName[] = "_NET_WM_NAME";
        const detail::Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, sizeof netWmName - 1, netWmName), nullptr));
        m_netWmName = atom ? atom->atom : XCB_NONE;
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_c, &xcb_damage_id);
        if (damage && damage->present) {
            const detail::Reply<xcb_damage_query_version_reply_t> version(
                xcb_damage_query_version_reply(
                    m_c, xcb_damage_query_version(m_c, XCB_DAMAGE_MAJOR_VERSION, 1), nullptr));
            if (version)
                m_damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
        }
        watch(m_root);
    }
    ~WindowWatch() { xcb_disconnect(m_c); }
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;

    // The id of the viewable top-level window titled `title` (WM_NAME or _NET_WM_NAME), once
    // there is one and, with `drawn`, once it has been drawn in since the watch began. 0 when
    // the display goes away first, or process `whileRunning` (when given) ends first.
    uint32_t wait(const std::string& title, pid_t whileRunning = 0, bool drawn = false) {
        if (m_root == XCB_NONE || (drawn && m_damageEvent < 0))
            return 0;
        const int ended = processEndDescriptor(whileRunning);
        uint32_t found = 0;
        for (;;) {
            found = look(title, drawn);
            if (found || (whileRunning > 0 && ended < 0))
                break; // (no descriptor for a process that is already gone)
            xcb_flush(m_c);
            xcb_generic_event_t* event = nullptr;
            while (!(event = xcb_poll_for_event(m_c)) && !xcb_connection_has_error(m_c) &&
                   waitReadable({xcb_get_file_descriptor(m_c), ended}) == 0) {
            }
            if (!event)
                break; // the display or the process went
            for (; event; event = xcb_poll_for_event(m_c)) {
                note(event);
                std::free(event);
            }
        }
        if (ended >= 0)
            ::close(ended);
        return found;
    }

private:
    // Asks for the reports of `window`'s changes and drawings (again and again: the same masks).
    void watch(xcb_window_t window) {
        if (window == m_root || !m_watched.insert(window).second)
            return;
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, window, XCB_CW_EVENT_MASK, &mask);
        if (m_damageEvent >= 0)
            xcb_damage_create(m_c, xcb_generate_id(m_c), window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    }

    void note(const xcb_generic_event_t* event) {
        const int type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY)
            watch(reinterpret_cast<const xcb_create_notify_event_t*>(event)->window);
        else if (type == m_damageEvent)
            m_drawn.insert(reinterpret_cast<const xcb_damage_notify_event_t*>(event)->drawable);
    }

    // The value of `window`'s text property `property`, or "".
    std::string textProperty(xcb_window_t window, xcb_atom_t property) {
        const detail::Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
            nullptr));
        if (!reply)
            return "";
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           static_cast<size_t>(xcb_get_property_value_length(reply.get())));
    }

    // Each child of the root is watched before its title is read, so that a title set later is
    // an event.
    uint32_t look(const std::string& title, bool drawn) {
        const detail::Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr));
        if (!tree)
            return 0;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        for (int i = 0; i < count; ++i)
            watch(children[i]);
        for (int i = 0; i < count; ++i) {
            const detail::Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, children[i]),
                                                nullptr));
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
                (drawn && !m_drawn.contains(children[i])))
                continue;
            if (textProperty(children[i], XCB_ATOM_WM_NAME) == title ||
                (m_netWmName != XCB_NONE && textProperty(children[i], m_netWmName) == title))
                return children[i];
        }
        return 0;
    }

    int m_screen = 0;
    xcb_connection_t* m_c;
    xcb_window_t m_root = XCB_NONE;
    xcb_atom_t m_netWmName = XCB_NONE;
    int m_damageEvent = -1;
    std::set<xcb_window_t> m_watched;
    std::set<xcb_window_t> m_drawn;
};

// The id of the viewable top-level window titled `title` on X display `display`, once there is
// one; 0 when the display goes away first, or process `whileRunning` (when given) ends first.
inline uint32_t waitForWindow(const std::string& display, const std::string& title,
                              pid_t whileRunning = 0) {
    return WindowWatch(display).wait(title, whileRunning);
}

// An Xvfb on a display number of its own: Xvfb chooses a number on which it can listen on every
// transport (another server may hold a number in the abstract socket namespace while its files in
// /tmp are not ours to see) and writes it back once it listens.
class PrivateXServer {
public:
    PrivateXServer() { start(); }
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

    // Waits until a top-level window titled `title` is viewable; false when the server or process
    // `whileRunning` (when given: the program expected to show it) ends first.
    bool waitForWindow(const std::string& title, pid_t whileRunning = 0) const {
        return krstest::waitForWindow(m_display, title, whileRunning) != 0;
    }

private:
    void start() {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM); // a test that ctest ends takes its server with it
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            fcntl(ready[1], F_SETFD, 0); // the one descriptor Xvfb keeps
            const std::string fd = std::to_string(ready[1]);
            // -noreset: a server resets when its last client leaves, and refuses connections
            // while it does.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp",
                   "-screen", "0", kScreen, static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(ready[1]);
        // The number and a line break; end of file when Xvfb ends without one.
        std::string number;
        bool complete = false;
        for (char c = 0;;) {
            const ssize_t n = ::read(ready[0], &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            complete = n == 1 && c == '\n';
            if (n != 1 || c == '\n')
                break;
            number += c;
        }
        ::close(ready[0]);
        if (complete && !number.empty())
            m_display = ":" + number;
        else
            stop();
    }

    static constexpr const char* kScreen = "648x488x24";
    pid_t m_pid = -1;
    std::string m_display;
};

// weston with its headless backend, answering on `socket()` in `runtimeDir()`, a folder made for
// it and removed with it. weston says when it is ready as a service manager would be told
// (READY=1 on a datagram socket), after it listens on its socket.
class PrivateWaylandCompositor {
public:
    PrivateWaylandCompositor() {
        char pattern[] = "/tmp/krs-wayland-XXXXXX"; // mkdtemp makes it 0700, as Wayland wants
        if (!mkdtemp(pattern))
            return;
        m_runtime = pattern;
        const std::string notifyPath = m_runtime + "/ready";
        const int notify = listenForReady(notifyPath);
        if (notify < 0)
            return;
        const std::string socket = "krs-wayland";
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
            setenv("NOTIFY_SOCKET", notifyPath.c_str(), 1);
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WATCHDOG_USEC", "WATCHDOG_PID",
                                     "LISTEN_FDS", "LISTEN_PID", "LISTEN_FDNAMES"})
                unsetenv(name);
            const std::string log = m_runtime + "/weston.log";
            if (FILE* out = std::freopen(log.c_str(), "w", stdout))
                dup2(fileno(out), 2);
            const std::string option = "--socket=" + socket;
            execlp("weston", "weston", "--backend=headless-backend.so", option.c_str(),
                   "--idle-time=0", "--modules=systemd-notify.so", static_cast<char*>(nullptr));
            _exit(127);
        }
        const int ended = processEndDescriptor(m_pid);
        bool ready = false;
        while (m_pid > 0 && ended >= 0 && !ready && waitReadable({notify, ended}) == 0) {
            char message[256];
            const ssize_t n = ::recv(notify, message, sizeof message - 1, 0);
            if (n > 0)
                ready = std::string(message, static_cast<size_t>(n)).find("READY=1") !=
                        std::string::npos;
        }
        if (ended >= 0)
            ::close(ended);
        ::close(notify);
        // Ready means listening: a socket that refuses here is a fault, not a wait.
        if (ready && accepts(m_runtime + "/" + socket))
            m_socket = socket;
        else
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
    // A datagram socket bound to `path`, or -1.
    static int listenForReady(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path)
            return -1;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }

    pid_t m_pid = -1;
    std::string m_runtime;
    std::string m_socket;
};

} // namespace krstest
