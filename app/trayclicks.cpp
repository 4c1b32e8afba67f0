/*
 * Picks button presses on the tray icon out of the raw X11 events while a modal dialog is up, and
 * turns them into activation or the menu. The constructor asks the server once for the input
 * extension's opcode, which the filter needs to recognise presses that arrive as generic events.
 * Either form of press is reduced to a window and a button, and the action is queued for the event
 * loop.
 */
#include "app/trayclicks.h"
#include "platform/widgets/x11.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <cstring>
#include <utility>

TrayClicks::TrayClicks(std::function<void()> activate, QMenu* menu)
    : activate_(std::move(activate)), menu_(menu) {
    xcb_connection_t* c = platform::x11::connection();
    if (!c)
        return;
    static const char name[] = "XInputExtension";
    xcb_query_extension_reply_t* r =
        xcb_query_extension_reply(c, xcb_query_extension(c, std::strlen(name), name), nullptr);
    if (r && r->present)
        inputOpcode_ = r->major_opcode;
    // The reply is ours to free; free accepts the null of a failed query, after which inputOpcode_
    // stays 0 and generic events are passed over.
    std::free(r);
}

bool TrayClicks::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !QApplication::activeModalWidget())
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    xcb_window_t window = 0;
    std::uint32_t button = 0;
    // The top bit marks an event sent by a client; left in, such a press would match neither type.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_BUTTON_PRESS) {
        const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event);
        window = press->event;
        button = press->detail;
    } else if (type == XCB_GE_GENERIC && inputOpcode_ != 0) {
        const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        if (ge->extension != inputOpcode_ || ge->event_type != XCB_INPUT_BUTTON_PRESS)
            return false;
        const auto* press = reinterpret_cast<const xcb_input_button_press_event_t*>(event);
        window = press->event;
        button = press->detail;
    } else {
        return false;
    }
    // The icon is Qt's own window for the X11 tray; no other window of ours is of its class.
    const QWidget* icon = QWidget::find(window);
    if (!icon || !icon->inherits("QSystemTrayIconSys"))
        return false;
    // Later, outside the event handling: Qt still takes the press's time stamp, which the
    // window manager wants with the activation.
    if (button == XCB_BUTTON_INDEX_1)
        QTimer::singleShot(0, qApp, activate_);
    else if (button == XCB_BUTTON_INDEX_3 && menu_)
        QTimer::singleShot(0, menu_, [menu = menu_] { menu->popup(QCursor::pos()); });
    // False even for a click acted on, so that Qt goes on to process the press.
    return false;
}
