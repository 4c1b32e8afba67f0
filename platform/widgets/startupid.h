#pragma once

#include <QByteArray>

namespace platform {

// The X start-up notification id of this start (DESKTOP_STARTUP_ID). The toolkit would
// take it out of the environment while it connects to the display, at a moment when the
// font warm-up thread may be reading the environment; so it leaves the environment before
// any thread starts and is handed to the toolkit once the application object exists,
// which then ends the notification when the window is first shown, as it always does.
namespace startupid {

// Removes the id from the environment and returns it (empty when there is none).
QByteArray takeFromEnvironment();
// Gives the id to the display connection; does nothing without one or on another platform.
void handToToolkit(const QByteArray& id);

} // namespace startupid
} // namespace platform
