#include "WindowHints.h"

#include <QGuiApplication>
#include <QLibrary>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace KRSCommonDialog::forms {

namespace {

// The few calls of the X library this needs, resolved at run time: the forms layer does not
// link the X library, which only the X11 platform plugin loads.
struct Xcb {
    struct Cookie {
        unsigned int sequence;
    };
    struct AtomReply {
        uint8_t response_type, pad0;
        uint16_t sequence;
        uint32_t length;
        uint32_t atom;
    };
    using InternAtom = Cookie (*)(void*, uint8_t, uint16_t, const char*);
    using InternAtomReply = AtomReply* (*)(void*, Cookie, void**);
    using ChangeProperty = Cookie (*)(void*, uint8_t, uint32_t, uint32_t, uint32_t, uint8_t,
                                      uint32_t, const void*);
    using Flush = int (*)(void*);

    Xcb() : library(QStringLiteral("xcb"), 1) {
        internAtom = reinterpret_cast<InternAtom>(library.resolve("xcb_intern_atom"));
        internAtomReply =
            reinterpret_cast<InternAtomReply>(library.resolve("xcb_intern_atom_reply"));
        changeProperty = reinterpret_cast<ChangeProperty>(library.resolve("xcb_change_property"));
        flush = reinterpret_cast<Flush>(library.resolve("xcb_flush"));
    }
    bool usable() const { return internAtom && internAtomReply && changeProperty && flush; }

    uint32_t atom(void* connection, const char* name) const {
        const Cookie cookie =
            internAtom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
        AtomReply* reply = internAtomReply(connection, cookie, nullptr);
        const uint32_t atom = reply ? reply->atom : 0;
        std::free(reply);
        return atom;
    }

    QLibrary library;
    InternAtom internAtom = nullptr;
    InternAtomReply internAtomReply = nullptr;
    ChangeProperty changeProperty = nullptr;
    Flush flush = nullptr;
};

constexpr uint8_t kPropModeAppend = 2;
constexpr uint32_t kAtomAtom = 4;

} // namespace

void skipTaskbar(QWidget& window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    static const Xcb xcb;
    if (!xcb.usable())
        return;
    void* connection = x11->connection();
    const uint32_t state = xcb.atom(connection, "_NET_WM_STATE");
    const uint32_t skip = xcb.atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (!state || !skip)
        return;
    xcb.changeProperty(connection, kPropModeAppend, static_cast<uint32_t>(window.winId()), state,
                       kAtomAtom, 32, 1, &skip);
    xcb.flush(connection);
}

} // namespace KRSCommonDialog::forms
