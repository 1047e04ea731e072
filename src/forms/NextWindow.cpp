/*
 * Holds one pending set of window settings in a process-wide slot and hands it to a single form
 * window. setNextWindow overwrites the slot, nextWindow returns a copy and leaves it filled, and
 * applyNextWindow empties it. foreignWindow turns an X11 window id into a QWindow once the X
 * server has confirmed the id. applyNextWindow later asks the server for the geometry again,
 * because the other program may have moved or closed its window in the meantime.
 */
#include "forms/NextWindow.h"

#include "forms/Application.h"

#include <KRSCommonDialog/Automation.h>

#include <QGuiApplication>
#include <QRect>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <xcb/xcb.h>

namespace KRSCommonDialog::forms {

namespace {

std::optional<NextWindow> g_next;

xcb_connection_t* x11Connection() {
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

std::string hexId(uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", id);
    return text;
}

// The window's frame-less area in root coordinates, or nothing when the display has no such
// window. Asked with checked replies, so an unknown id is no X error on Qt's connection.
std::optional<QRect> rootGeometry(xcb_connection_t* connection, uint32_t id) {
    xcb_generic_error_t* error = nullptr;
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), &error);
    // xcb allocates replies and errors with malloc and leaves them to the caller; freeing a null
    // error is harmless.
    std::free(error);
    if (!geometry)
        return std::nullopt;
    error = nullptr;
    // The x and y of the geometry reply are relative to the window's parent, often a window
    // manager's frame, so the window's own origin is translated to the root. If the window
    // disappears between the two requests, there is no origin and the result stays empty.
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, geometry->root, 0, 0), &error);
    std::free(error);
    std::optional<QRect> rect;
    if (origin)
        rect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    std::free(origin);
    std::free(geometry);
    return rect;
}

} // namespace

std::shared_ptr<QWindow> foreignWindow(uint32_t windowId) {
    ensureApplication();
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        throw AutomationError(hr::E_FAIL, "Window " + hexId(windowId) +
                                              ": attaching to a window needs an X11 display, "
                                              "the dialogs run on the " +
                                              QGuiApplication::platformName().toStdString() +
                                              " platform");
    if (windowId == 0 || !rootGeometry(connection, windowId))
        throw AutomationError(hr::E_INVALIDARG,
                              "Window " + hexId(windowId) + ": the X display has no such window");
    return std::shared_ptr<QWindow>(QWindow::fromWinId(windowId));
}

void setNextWindow(NextWindow settings) {
    g_next = std::move(settings);
}

NextWindow nextWindow() {
    return g_next.value_or(NextWindow());
}

void applyNextWindow(QWidget& window) {
    if (!g_next)
        return;
    // The slot is emptied before the settings are applied, so a second window finds none.
    // closeAfter and expired go with it: they can be read only through nextWindow() before this
    // call.
    const NextWindow next = std::move(*g_next);
    g_next.reset();
    if (next.title)
        window.setWindowTitle(QString::fromStdU16String(*next.title));
    if (!next.transientFor)
        return;
    window.winId(); // creates the platform window, which takes the transient parent
    window.windowHandle()->setTransientParent(next.transientFor.get());
    // The parent lives as long as the form's window may refer to it.
    window.setProperty("krsTransientFor", QVariant::fromValue(next.transientFor));
    xcb_connection_t* connection = x11Connection();
    const auto parent =
        connection ? rootGeometry(connection, static_cast<uint32_t>(next.transientFor->winId()))
                   : std::nullopt;
    if (!parent)
        return;
    // X reports device pixels while move() takes Qt's logical ones. With ratio 2, a parent centred
    // at (1000, 600) gives (500, 300), and a form of 200 by 100 moves to (400, 250).
    const qreal ratio = window.devicePixelRatioF();
    const QPoint centre(qRound(parent->center().x() / ratio), qRound(parent->center().y() / ratio));
    const QSize size = window.frameGeometry().size();
    window.move(centre.x() - size.width() / 2, centre.y() - size.height() / 2);
}

} // namespace KRSCommonDialog::forms
