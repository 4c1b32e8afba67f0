#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace platform {

// A file the user edits beside the others (found ignoring letter case), read again only
// when it has changed since the last read: another entry, appeared, vanished, or a new
// size, change time or modification time.
class WatchedFile {
public:
    explicit WatchedFile(QString name) : name_(std::move(name)) {}

    const QString& name() const { return name_; }

    // True before the first read and whenever the file differs from what was last read.
    bool changed() const;

    // When the file changed: reads it and returns true; *present tells whether a regular
    // file of that name exists (its bytes in *bytes, otherwise *bytes is empty). Returns
    // false, touching nothing, when it did not change. A read error, a file over
    // files::kMaxReadWhole and an entry that is no regular file (a FIFO, a directory, a
    // device, a dangling link: never opened) throw Failure; the file then counts as read,
    // so one change is reported once.
    bool reload(QByteArray* bytes, bool* present);

    // Forgets the last read: the next reload reads again.
    void invalidate() { known_ = false; }

private:
    struct Stamp {
        QByteArray path;
        bool present = false;
        bool odd = false; // an entry that is no regular file
        std::uint64_t dev = 0, ino = 0;
        std::int64_t size = 0;
        std::int64_t mtimeNs = 0, ctimeNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp current() const;

    QString name_;
    Stamp last_;
    bool known_ = false;
};

// One line of a user's file that cannot be read.
struct LineError {
    int line = 0; // 1-based
    QString message;
};

// The bad lines of a file: the first few with what is wrong, the rest only counted, so a
// file of bad lines takes no memory for its messages.
struct LineErrors {
    static constexpr int kKept = 10;
    QList<LineError> first;
    int count = 0;

    void add(int line, QString message) {
        if (count++ < kKept)
            first.append({line, std::move(message)});
    }
    bool isEmpty() const { return count == 0; }
};

// The text for the standard error box (which adds the final "."): the file's name and,
// for each bad line, its number and what is wrong with it; at most ten lines are listed.
QString lineErrorText(const QString& fileName, const QList<LineError>& errors);
QString lineErrorText(const QString& fileName, const LineErrors& errors);

// A piece of a user's text quoted in a message: at most 40 characters, then "…", so that a
// line of a megabyte still gives a box that shows what is wrong.
QString excerpt(QStringView text);

} // namespace platform
