#pragma once

#include <QString>
#include <QtGlobal>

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

} // namespace platform
