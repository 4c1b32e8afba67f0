#pragma once

#include <QString>
#include <QStringView>

// Length limits count characters as the user sees them: a code point is one, whatever its
// UTF-16 length, and a cut never splits a character (a grapheme cluster: a letter with its
// accents, an emoji with its modifiers, a flag).
namespace platform {

// The number of code points in s; a surrogate pair counts once.
qsizetype codePoints(QStringView s);

// The longest start of inserted that holds at most room code points and ends at a grapheme
// boundary of before + inserted: the part of an insertion after before that fits.
QString fitInsertion(QStringView before, QStringView inserted, qsizetype room);

} // namespace platform
