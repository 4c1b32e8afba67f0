#pragma once

class QWidget;

namespace platform {

// Centres a top-level window on its screen, frame included, now and whenever it is opened.
// The frame's size is known only once the window manager has reported it
// (_NET_FRAME_EXTENTS on X11): at the first opening the window is centred as well as it can
// be, and again with its frame when the report comes. Call it once the window has its size.
void centreOnScreen(QWidget* window);

} // namespace platform
