#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

namespace platform {

// While the application object connects to the display: Qt reports a display it cannot
// open in several lines and then aborts (SIGABRT, exit code 134). Inside this guard its
// messages are held back, and that failure ends the program with one line on stderr and
// exit code 1, before any file has been touched.
class DisplayGuard {
public:
    explicit DisplayGuard(const char* program);
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;

    // The connection is open: messages held back are passed on, later ones go out as usual.
    void release();

private:
    QtMessageHandler previous_ = nullptr;
    bool active_ = false;
};

// Once the connection is open: when the X server goes away, Qt prints a line and calls
// exit(), and Xlib may add its own lines from inside that exit. Instead, while this object
// lives, that loss ends the program with one line on stderr and exit code 1 after
// beforeExit has run on the main thread (a dial's hang-up), with every event loop left and
// no further loop entered. Nothing is saved. One instance at a time.
class DisplayLoss {
public:
    DisplayLoss(const char* program, std::function<void()> beforeExit);
    ~DisplayLoss();
    DisplayLoss(const DisplayLoss&) = delete;
    DisplayLoss& operator=(const DisplayLoss&) = delete;
};

} // namespace platform
