/*
 * Finds the toolkit's X connection and splits the atom lookup in two: ask() only queues the
 * request, take() waits for its answer. Callers can thus do other work in between. Each cookie is
 * good for one take() or one discard.
 */
#include "platform/widgets/x11.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>

namespace platform::x11 {

xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_intern_atom_cookie_t ask(xcb_connection_t* c, const char* name) {
    // The 0 makes the server create an atom that does not exist yet.
    return xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name);
}

xcb_atom_t take(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // xcb leaves the reply to the caller to free; after an error it is null, which free() accepts.
    std::free(reply);
    return atom;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    return take(c, ask(c, name));
}

} // namespace platform::x11
