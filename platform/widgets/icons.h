#pragma once

#include <QIcon>
#include <QString>

namespace platform {

// The program's pictures from its resources, each made once per application and shared, so
// that a picture used by several controls is decoded and drawn once per size.
QIcon icon(const QString& resource);

// The program icon in the sizes it is drawn at (16 to 64 pixels), from ready pictures: the
// window system asks for several sizes when a window is created.
QIcon programIcon();

} // namespace platform
