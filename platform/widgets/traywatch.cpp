#include "platform/widgets/traywatch.h"

#include "platform/widgets/x11.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QTimer>
#include <cstdlib>

namespace platform {

TrayWatch::TrayWatch(std::function<void()> present, QObject* parent)
    : QObject(parent), present_(std::move(present)) {
    connection_ =
        QGuiApplication::platformName() == QLatin1String("xcb") ? x11::connection() : nullptr;
    if (!connection_) {
        // No X11: the toolkit's tray decides, as it always has.
        QTimer::singleShot(0, this, [this] { found(); });
        return;
    }
    char* host = nullptr;
    int display = 0, screen = 0;
    if (!xcb_parse_display(nullptr, &host, &display, &screen))
        screen = 0;
    free(host);
    trayCookie_ =
        x11::ask(connection_, ("_NET_SYSTEM_TRAY_S" + QByteArray::number(screen)).constData());
    managerCookie_ = x11::ask(connection_, "MANAGER");
    atomsAsked_ = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
        ask << QStringLiteral("org.kde.StatusNotifierWatcher");
        auto* answer = new QDBusPendingCallWatcher(bus.asyncCall(ask), this);
        busAsked_ = true;
        connect(answer, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* w) {
                    w->deleteLater();
                    busAsked_ = false;
                    const QDBusPendingReply<bool> reply = *w;
                    if (reply.isValid() && reply.value())
                        found();
                    else
                        lookAtDisplay();
                });
    }
    // The display's answers are read from the event loop, after the window is on the screen.
    QTimer::singleShot(0, this, [this] { lookAtDisplay(); });
}

TrayWatch::~TrayWatch() {
    if (filtering())
        qApp->removeNativeEventFilter(this);
    if (connection_ && x11::connection() == connection_) {
        if (atomsAsked_) {
            xcb_discard_reply(connection_, trayCookie_.sequence);
            xcb_discard_reply(connection_, managerCookie_.sequence);
        }
        if (ownerAsked_)
            xcb_discard_reply(connection_, ownerCookie_.sequence);
    }
}

// First turn: the atoms are taken and the tray's owner asked for, and the announcements of
// a tray that starts later are watched. Second turn, once the bus has answered no: the
// owner's answer is read.
void TrayWatch::lookAtDisplay() {
    if (done_)
        return;
    if (atomsAsked_) {
        atomsAsked_ = false;
        trayAtom_ = x11::take(connection_, trayCookie_);
        managerAtom_ = x11::take(connection_, managerCookie_);
        if (trayAtom_ == XCB_NONE)
            return;
        qApp->installNativeEventFilter(this);
        ownerCookie_ = xcb_get_selection_owner(connection_, trayAtom_);
        ownerAsked_ = true;
        xcb_flush(connection_);
        if (busAsked_)
            return; // read when the bus has answered, by then it is there
    }
    if (!ownerAsked_ || busAsked_)
        return;
    ownerAsked_ = false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection_, ownerCookie_, nullptr);
    const bool there = owner && owner->owner != XCB_NONE;
    free(owner);
    if (there)
        found();
}

bool TrayWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (done_ || type != "xcb_generic_event_t")
        return false;
    const auto* ev = static_cast<const xcb_generic_event_t*>(message);
    if ((ev->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* cm = reinterpret_cast<const xcb_client_message_event_t*>(ev);
    if (cm->type == managerAtom_ && cm->format == 32 && cm->data.data32[1] == trayAtom_)
        // The tray's own announcement goes on to the toolkit too.
        QTimer::singleShot(0, this, [this] { found(); });
    return false;
}

void TrayWatch::found() {
    if (done_)
        return;
    if (filtering())
        qApp->removeNativeEventFilter(this);
    done_ = true;
    present_();
}

} // namespace platform
