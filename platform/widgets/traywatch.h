#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <functional>
#include <xcb/xcb.h>

namespace platform {

// Says once, from the event loop, that there is a tray to show an icon in, so that the
// icon is made only then: asking the toolkit for one makes it ask the session bus three
// times and wait each time, on every start, tray or not. On X11 a tray is there when the
// session bus has a status-notifier watcher or the display a system tray (the owner of
// _NET_SYSTEM_TRAY_S<screen>); a system tray that starts later announces itself to every
// client. Elsewhere it says so at once and the toolkit decides, as before. The questions go
// out when the watch is made and are read once the event loop runs: nothing waits for
// them on the way to the window.
class TrayWatch : public QObject, public QAbstractNativeEventFilter {
public:
    TrayWatch(std::function<void()> present, QObject* parent = nullptr);
    ~TrayWatch() override;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    void lookAtDisplay();
    void found();
    // The announcements are watched from the first look at the display until one is found.
    bool filtering() const { return trayAtom_ != XCB_NONE && !done_; }

    std::function<void()> present_;
    xcb_connection_t* connection_ = nullptr;
    xcb_intern_atom_cookie_t trayCookie_{};
    xcb_intern_atom_cookie_t managerCookie_{};
    xcb_get_selection_owner_cookie_t ownerCookie_{};
    bool atomsAsked_ = false;
    bool ownerAsked_ = false;
    bool busAsked_ = false;
    bool done_ = false;
    xcb_atom_t trayAtom_ = XCB_NONE;
    xcb_atom_t managerAtom_ = XCB_NONE;
};

} // namespace platform
