#pragma once

#include <xcb/xcb.h>

namespace platform::x11 {

// The toolkit's own connection to the X server; null off X11 or without an application.
xcb_connection_t* connection();

// An atom by name in two halves, so that the round trip can pass while other work goes on:
// ask() sends the request, take() waits for its answer (XCB_ATOM_NONE when there is none).
xcb_intern_atom_cookie_t ask(xcb_connection_t* c, const char* name);
xcb_atom_t take(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie);
// Both at once.
xcb_atom_t atom(xcb_connection_t* c, const char* name);

} // namespace platform::x11
