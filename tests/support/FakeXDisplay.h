// An X display that is up but that Qt's X11 platform can't use. It answers every connection on
// TCP (DISPLAY=127.0.0.1:N) with a valid setup, so that a bare connection (what a check whether
// the display is reachable makes) succeeds, and then fails the X library's own open, which Qt's
// platform plugin uses:
// - NoScreen: the setup lists no screen, and the open fails, as it fails on a server that
//   refuses Qt's connection right after answering another one;
// - ClosesOnRequest: one screen, and the connection ends at the first request, as when the
//   server goes away while Qt opens it.
//
//     krstest::FakeXDisplay display(krstest::FakeXDisplay::NoScreen);
//     if (display.name().empty()) ... // no free display number on the loopback
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace krstest {

class FakeXDisplay {
public:
    enum Kind { NoScreen, ClosesOnRequest };

    explicit FakeXDisplay(Kind kind) : m_kind(kind) {
        // A display number whose port nobody holds: binding it is what makes it ours.
        for (int number = 150; number < 1000 && m_listener < 0; ++number) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<uint16_t>(6000 + number));
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::listen(fd, 16) == 0) {
                m_listener = fd;
                m_name = "127.0.0.1:" + std::to_string(number);
            } else {
                ::close(fd);
            }
        }
        if (m_listener >= 0)
            m_thread = std::thread([this] { serve(); });
    }
    ~FakeXDisplay() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    FakeXDisplay(const FakeXDisplay&) = delete;
    FakeXDisplay& operator=(const FakeXDisplay&) = delete;

    // The value for DISPLAY, or empty.
    const std::string& name() const { return m_name; }
    // How many connections got the setup.
    int answered() const { return m_answered; }

private:
    // Waits up to 100 ms for `fd` to be readable; false when it is not (or the test ends).
    bool readable(int fd) const {
        pollfd p{fd, POLLIN, 0};
        return !m_stop && ::poll(&p, 1, 100) > 0;
    }

    bool readExactly(int fd, void* buffer, size_t size) const {
        auto* bytes = static_cast<unsigned char*>(buffer);
        for (size_t done = 0; done < size;) {
            while (!readable(fd))
                if (m_stop)
                    return false;
            const ssize_t n = ::read(fd, bytes + done, size - done);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    void serve() {
        while (!m_stop) {
            if (!readable(m_listener))
                continue;
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            answer(client);
            ::close(client);
        }
    }

    // The connection setup: byte order, protocol version, then the authorisation's name and
    // data, each padded to 4 bytes. The answer is a success, with no screen or with one.
    void answer(int client) {
        unsigned char request[12];
        if (!readExactly(client, request, sizeof request))
            return;
        const bool little = request[0] == 'l';
        const auto u16 = [&](int at) {
            return little ? request[at] | request[at + 1] << 8 : request[at] << 8 | request[at + 1];
        };
        const auto padded = [](int n) { return (n + 3) & ~3; };
        std::vector<unsigned char> authorisation(
            static_cast<size_t>(padded(u16(6)) + padded(u16(8))));
        if (!readExactly(client, authorisation.data(), authorisation.size()))
            return;
        std::vector<unsigned char> reply;
        const auto put = [&](uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i) {
                const int shift = little ? 8 * i : 8 * (bytes - 1 - i);
                reply.push_back(static_cast<unsigned char>(value >> shift));
            }
        };
        const bool screen = m_kind == ClosesOnRequest;
        put(1, 1);              // success
        put(0, 1);              //
        put(11, 2);             // protocol 11.0
        put(0, 2);              //
        put(0, 2);              // what follows, in 4-byte units: set below
        put(0, 4);              // release
        put(0x200000, 4);       // resource id base
        put(0x1FFFFF, 4);       // resource id mask
        put(256, 4);            // motion buffer
        put(0, 2);              // vendor name length
        put(65535, 2);          // maximum request length
        put(screen ? 1 : 0, 1); // screens
        put(screen ? 1 : 0, 1); // pixmap formats
        put(0, 1);              // image byte order
        put(0, 1);              // bitmap bit order
        put(32, 1);             // scanline unit
        put(32, 1);             // scanline pad
        put(8, 1);              // min keycode
        put(255, 1);            // max keycode
        put(0, 4);              //
        if (screen) {
            put(24, 1); // format: depth 24, 32 bits a pixel, scanline pad 32
            put(32, 1);
            put(32, 1);
            reply.insert(reply.end(), 5, 0);
            put(0x100, 4);    // screen: root window
            put(0x20, 4);     // default colormap
            put(0xFFFFFF, 4); // white pixel
            put(0, 4);        // black pixel
            put(0, 4);        // current input masks
            put(1024, 2);     // width, height in pixels and millimetres
            put(768, 2);
            put(270, 2);
            put(203, 2);
            put(1, 2); // installed maps
            put(1, 2);
            put(0x21, 4); // root visual
            put(0, 1);    // backing stores
            put(0, 1);    // save unders
            put(24, 1);   // root depth
            put(1, 1);    // depths
            put(24, 1);   // depth 24 with one visual
            put(0, 1);
            put(1, 2);
            put(0, 4);
            put(0x21, 4); // visual: TrueColor, 8 bits, 256 entries, RGB masks
            put(4, 1);
            put(8, 1);
            put(256, 2);
            put(0xFF0000, 4);
            put(0xFF00, 4);
            put(0xFF, 4);
            put(0, 4);
        }
        const size_t units = (reply.size() - 8) / 4;
        reply[little ? 6 : 7] = static_cast<unsigned char>(units);
        reply[little ? 7 : 6] = static_cast<unsigned char>(units >> 8);
        if (::write(client, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size()))
            return;
        ++m_answered;
        // Open until the client goes, or sends a request, which gets no answer but the end.
        while (!m_stop && !readable(client)) {
        }
    }

    const Kind m_kind;
    int m_listener = -1;
    std::string m_name;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_answered{0};
    std::thread m_thread;
};

} // namespace krstest
