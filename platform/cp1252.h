#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Windows-1252 at the file boundary. Every byte maps to one character and back; the five
// unassigned bytes 0x81, 0x8D, 0x8F, 0x90, 0x9D map to U+0081 ... U+009D. A character the
// code page lacks is encoded as '?'.
QString decode1252(const QByteArray& bytes);
QByteArray encode1252(const QString& text);

} // namespace platform
