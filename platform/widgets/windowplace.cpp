#include "platform/widgets/windowplace.h"

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <xcb/xcb.h>

namespace platform {

namespace {

void centreNow(QWidget* w) {
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = w->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    w->move(frame.topLeft());
}

xcb_connection_t* xcbConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Centres the window each time it is opened (not when it is restored from an icon). On the
// first opening it waits for the window manager's report of the frame and centres the
// window again with it.
class Placer : public QObject, public QAbstractNativeEventFilter {
public:
    explicit Placer(QWidget* w) : QObject(w), window_(w) {
        w->installEventFilter(this);
        // Asked before the window is made: the answer is there when it is shown, without a
        // round trip of its own on the way to the screen.
        if (xcb_connection_t* c = xcbConnection()) {
            static const char name[] = "_NET_FRAME_EXTENTS";
            atomCookie_ = xcb_intern_atom(c, 0, sizeof name - 1, name);
            atomAsked_ = true;
        }
    }
    ~Placer() override {
        stopWatching();
        if (atomAsked_)
            if (xcb_connection_t* c = xcbConnection())
                xcb_discard_reply(c, atomCookie_.sequence);
    }

    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show && !e->spontaneous()) {
            centreNow(window_);
            if (!armed_) {
                armed_ = true;
                watch();
            }
        }
        return false;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* ev = static_cast<const xcb_generic_event_t*>(message);
        if ((ev->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* pn = reinterpret_cast<const xcb_property_notify_event_t*>(ev);
        if (pn->atom != atom_ || pn->window != xid_)
            return false;
        stopWatching();
        // Qt reads the new frame only after this filter has seen the event.
        QTimer::singleShot(0, this, [this] {
            if (window_)
                centreNow(window_);
        });
        return false;
    }

private:
    void watch() {
        xcb_connection_t* c = xcbConnection();
        if (!c || !atomAsked_)
            return;
        atomAsked_ = false;
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, atomCookie_, nullptr);
        if (!reply)
            return;
        atom_ = reply->atom;
        free(reply);
        xid_ = xcb_window_t(window_->winId());
        qApp->installNativeEventFilter(this);
        watching_ = true;
        // A window manager that never reports: the first placing stays.
        QTimer::singleShot(10000, this, [this] { stopWatching(); });
    }
    void stopWatching() {
        if (watching_)
            qApp->removeNativeEventFilter(this);
        watching_ = false;
    }

    QPointer<QWidget> window_;
    xcb_intern_atom_cookie_t atomCookie_{};
    bool atomAsked_ = false;
    xcb_atom_t atom_ = XCB_NONE;
    xcb_window_t xid_ = XCB_NONE;
    bool armed_ = false;
    bool watching_ = false;
};

} // namespace

void centreOnScreen(QWidget* window) {
    centreNow(window);
    new Placer(window);
}

} // namespace platform
