/*
 * Asks an X11 window manager to show a window on every desktop through the EWMH desktop and
 * sticky-state hints. join checks the platform and the connection, interns three atoms, then
 * either writes properties on a hidden window or sends client messages to the root for a shown
 * one, and flushes. Built without X11 support, join always returns false, while appliesTo still
 * reports true for xcb.
 */
#include "app/balloons/AllDesktops.h"

#include <QGuiApplication>
#include <QWidget>

#if defined(TAVIK_HAVE_XCB) && QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
// Defined only when both the build flag and Qt's xcb support are present.
#define TAVIK_ALL_DESKTOPS_X11 1
#endif

namespace tavik::AllDesktops {

bool appliesTo(QStringView platformName)
{
    return platformName == u"xcb";
}

#ifdef TAVIK_ALL_DESKTOPS_X11

namespace {

// Every desktop, as the window manager's hints spell it.
constexpr quint32 AllDesktopsIndex = 0xFFFFFFFF;
// The EWMH "add" action for _NET_WM_STATE and the source indication for a normal application.
constexpr quint32 NetWmStateAdd = 1;
constexpr quint32 SourceIsApplication = 1;

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    // With only_if_exists at 0 the atom is created if absent. A failed reply gives XCB_ATOM_NONE,
    // and the reply is released with free as xcb requires.
    const xcb_intern_atom_cookie_t cookie
        = xcb_intern_atom(connection, 0, quint16(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

void sendToRoot(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t type,
                std::initializer_list<quint32> data)
{
    // The message goes to the first screen's root window, where the window manager listens.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    int i = 0;
    // Callers pass two or four values. The remaining slots stay zero from the value-initialised
    // event.
    for (const quint32 value : data)
        event.data.data32[i++] = value;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}

} // namespace

bool join(QWidget *window)
{
    if (!window || !appliesTo(QGuiApplication::platformName()))
        return false;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    // winId creates the native window if it does not exist yet, so the properties have a target.
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t sticky = atom(connection, "_NET_WM_STATE_STICKY");
    if (desktop == XCB_ATOM_NONE || state == XCB_ATOM_NONE || sticky == XCB_ATOM_NONE)
        return false;
    if (!window->isVisible()) {
        // Read by the window manager when the window is mapped.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32,
                            1, &AllDesktopsIndex);
        // APPEND adds sticky to any state already set instead of replacing it.
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1,
                            &sticky);
    } else {
        sendToRoot(connection, id, desktop, { AllDesktopsIndex, SourceIsApplication });
        // The state message carries the action, the first state, no second state (0), and the
        // source.
        sendToRoot(connection, id, state, { NetWmStateAdd, sticky, 0, SourceIsApplication });
    }
    // Flushed so the requests leave now rather than with the next batch.
    xcb_flush(connection);
    return true;
}

#else

bool join(QWidget *)
{
    return false;
}

#endif

} // namespace tavik::AllDesktops
