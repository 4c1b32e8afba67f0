/*
 * Detects changes to a file by comparing stat stamps, and builds the German texts that report its
 * unreadable lines. Both changed and reload take a fresh stamp through current and compare it with
 * the one kept from the last reload; only reload replaces that one. The text functions use none of
 * this state.
 */
#include "platform/watchedfile.h"

#include "platform/errors.h"
#include "platform/files.h"

#include <QFile>
#include <QStringList>

#include <sys/stat.h>

namespace platform {

namespace {

constexpr int kListedLines = 10;

std::int64_t ns(const timespec& t) {
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

// When nothing is found or stat fails, the fields keep their defaults, so two such stamps with the
// same path are equal and a missing file counts as unchanged.
WatchedFile::Stamp WatchedFile::current() const {
    Stamp s;
    s.path = QFile::encodeName(files::resolve(name_));
    struct stat st;
    // A link to a regular file counts, as everywhere; any other entry is told once a change.
    const files::Entry entry = files::entryOf(name_);
    s.odd = entry == files::Entry::Odd;
    // lstat describes the entry itself, so a dangling link gets a stamp too.
    if (s.odd && ::lstat(s.path.constData(), &st) == 0) {
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.mtimeNs = ns(st.st_mtim);
        s.ctimeNs = ns(st.st_ctim);
    } else if (entry == files::Entry::Regular && ::stat(s.path.constData(), &st) == 0) {
        s.present = true;
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.size = st.st_size;
        s.mtimeNs = ns(st.st_mtim);
        s.ctimeNs = ns(st.st_ctim);
    }
    return s;
}

bool WatchedFile::changed() const {
    return !known_ || !(current() == last_);
}

bool WatchedFile::reload(QByteArray* bytes, bool* present) {
    // The stamp is taken before the read: a change during the read shows at the next check.
    const Stamp now = current();
    if (known_ && now == last_)
        return false;
    // Stored before the throw and the read below, so a failure does not repeat until the stamp
    // changes.
    last_ = now;
    known_ = true;
    bytes->clear();
    *present = now.present;
    if (now.odd)
        throw Failure(files::oddEntryText(name_));
    if (now.present)
        *bytes = files::readAll(name_);
    return true;
}

QString lineErrorText(const QString& fileName, const QList<LineError>& errors) {
    LineErrors all;
    for (const LineError& e : errors)
        all.add(e.line, e.message);
    return lineErrorText(fileName, all);
}

QString lineErrorText(const QString& fileName, const LineErrors& errors) {
    QStringList lines;
    lines
        << (errors.count == 1
                ? QStringLiteral("%1: eine Zeile ist unlesbar und bleibt unbeachtet").arg(fileName)
                : QStringLiteral("%1: %2 Zeilen sind unlesbar und bleiben unbeachtet")
                      .arg(fileName)
                      .arg(errors.count));
    for (qsizetype i = 0; i < errors.first.size() && i < kListedLines; ++i)
        lines << QStringLiteral("Zeile %1: %2")
                     .arg(errors.first[i].line)
                     .arg(errors.first[i].message);
    // With 12 errors, ten are listed and this line counts the other 2.
    if (errors.count > kListedLines)
        lines << QStringLiteral("und %1 weitere").arg(errors.count - kListedLines);
    return lines.join(QLatin1Char('\n'));
}

QString excerpt(QStringView text) {
    // Counted in UTF-16 units: if the 40th is a high surrogate, only 39 are kept.
    constexpr qsizetype kMax = 40;
    if (text.size() <= kMax)
        return text.toString();
    // Not between the halves of a surrogate pair.
    const qsizetype cut = text[kMax - 1].isHighSurrogate() ? kMax - 1 : kMax;
    return text.left(cut).toString() + QStringLiteral("…");
}

} // namespace platform
