#include "app/activation.h"
#include "platform/widgets/x11.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// The time stamp of an X11 start-up id ("..._TIME<n>"): the moment the user asked, which
// the window manager compares with its last user action. 0 (current time) when it has none.
xcb_timestamp_t startupTime(const std::string& id) {
    const auto at = id.rfind("_TIME");
    if (at == std::string::npos)
        return XCB_CURRENT_TIME;
    return static_cast<xcb_timestamp_t>(std::strtoul(id.c_str() + at + 5, nullptr, 10));
}

// Asks the window manager to activate `w` as at the time of the user's start: the
// standard request with source "application" and that time stamp.
void activateX11(QWidget* w, const std::string& startupId) {
    xcb_connection_t* c = platform::x11::connection();
    if (!c || !w->windowHandle())
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t active = platform::x11::atom(c, "_NET_ACTIVE_WINDOW");
    if (!screen || active == XCB_ATOM_NONE)
        return;
    xcb_client_message_event_t ev;
    std::memset(&ev, 0, sizeof ev);
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = static_cast<xcb_window_t>(w->winId());
    ev.type = active;
    ev.data.data32[0] = 1; // from an application
    ev.data.data32[1] = startupTime(startupId);
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
}

} // namespace

void bringToFront(QWidget* mainWindow, const std::string& startupId,
                  const std::string& activationToken) {
    // Wayland's activation reads the token from here when the window asks to be active.
    if (!activationToken.empty())
        qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(activationToken));
    if (mainWindow) {
        if (mainWindow->isMinimized())
            mainWindow->setWindowState(mainWindow->windowState() & ~Qt::WindowMinimized);
        mainWindow->show();
    }
    QWidget* target = QApplication::activeModalWidget();
    if (!target)
        target = mainWindow;
    if (!target)
        return;
    target->show();
    target->raise();
    target->activateWindow();
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        activateX11(target, startupId);
}
