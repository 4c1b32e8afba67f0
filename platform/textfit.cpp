#include "platform/textfit.h"

#include <QTextBoundaryFinder>

namespace platform {

qsizetype codePoints(QStringView s) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

QString fitInsertion(QStringView before, QStringView inserted, qsizetype room) {
    if (room <= 0)
        return {};
    // The code unit after the first room code points of inserted.
    qsizetype end = 0;
    for (qsizetype n = 0; n < room && end < inserted.size(); ++n) {
        if (inserted[end].isHighSurrogate() && end + 1 < inserted.size() &&
            inserted[end + 1].isLowSurrogate())
            ++end;
        ++end;
    }
    if (end >= inserted.size())
        return inserted.toString();
    // A boundary both in the joined text and in the insertion alone: the finder gets pairs
    // of regional indicators (flags) wrong after some preceding characters, but not at the
    // start of a text.
    const QString joined = before.toString() + inserted.toString();
    const QString alone = inserted.toString();
    QTextBoundaryFinder inJoined(QTextBoundaryFinder::Grapheme, joined);
    QTextBoundaryFinder inAlone(QTextBoundaryFinder::Grapheme, alone);
    for (qsizetype cut = end; cut > 0; --cut) {
        inJoined.setPosition(int(before.size() + cut));
        inAlone.setPosition(int(cut));
        if (inJoined.isAtBoundary() && inAlone.isAtBoundary())
            return alone.left(cut);
    }
    return {};
}

} // namespace platform
