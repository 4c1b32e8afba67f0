#pragma once

#include <utility>

namespace platform {

class MessageBoxes;

// Shows the exception being handled in the standard error box: a Failure's text, the I/O
// error text of ENOMEM for a failed allocation, or what another exception says. Call it in a catch block only.
void showCaught(MessageBoxes& boxes);

// The exception boundary of every entry point from the event loop (the window's connections
// and event handlers, the dialogs' buttons, the dialler's port notifier): an exception ends
// the running handler at the failing step and is shown in the standard error box; the
// program goes on. A handler that goes on after a failed step runs that step through it too.
// Returns false when f failed.
template <typename F> bool guarded(MessageBoxes& boxes, F&& f) {
    try {
        std::forward<F>(f)();
        return true;
    } catch (...) {
        showCaught(boxes);
        return false;
    }
}

} // namespace platform
