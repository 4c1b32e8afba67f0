#include "platform/widgets/windowplace.h"

#include "platform/widgets/x11.h"

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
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

// Centres the window each time it is opened (not when it is restored from an icon). On the
// first opening it waits for the window manager's report of the frame and centres the
// window again with it.
class Placer : public QObject, public QAbstractNativeEventFilter {
public:
    explicit Placer(QWidget* w) : QObject(w), window_(w) {
        w->installEventFilter(this);
        // Asked before the window is made: the answer is there when it is shown, without a
        // round trip of its own on the way to the screen.
        if (xcb_connection_t* c = x11::connection()) {
            atomCookie_ = x11::ask(c, "_NET_FRAME_EXTENTS");
            atomAsked_ = true;
        }
    }
    ~Placer() override {
        stopWatching();
        if (atomAsked_)
            if (xcb_connection_t* c = x11::connection())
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
        xcb_connection_t* c = x11::connection();
        if (!c || !atomAsked_)
            return;
        atomAsked_ = false;
        atom_ = x11::take(c, atomCookie_);
        if (atom_ == XCB_ATOM_NONE)
            return;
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
