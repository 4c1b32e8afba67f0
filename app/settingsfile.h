#pragma once

#include <QByteArray>

struct GebuhrState;

// The settings file: eleven lines in fixed order, no keys.
namespace settingsfile {

// Reads the eleven settings into state in file order; a setting read before a failure keeps
// its value. Throws platform::Failure (a bad total: "Ungültige numerische Eingabe").
void parse(GebuhrState& s, const QByteArray& bytes);

// The eleven lines from memory, each with CR LF. A first run writes its total as "0".
QByteArray serialize(const GebuhrState& s, bool firstRun = false);

} // namespace settingsfile
