#include "platform/files.h"

#include "platform/errors.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files {

namespace {

// Symbolic links followed before a save gives up, as the kernel does for a path.
constexpr int kMaxLinkHops = 40;

QByteArray encoded(const QString& name) {
    return QFile::encodeName(name);
}

// The system would read such a name only up to its NUL: another file than the one named.
bool holdsNul(const QString& name) {
    return name.contains(QChar(0));
}

// The directory part as written, with its trailing "/" ("" for the working directory).
QByteArray dirPart(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray() : path.left(slash + 1);
}

QByteArray basePart(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray openableDir(const QByteArray& dir) {
    return dir.isEmpty() ? QByteArrayLiteral(".") : dir;
}

int openRetrying(const QByteArray& path, int flags, mode_t mode = 0) {
    int fd;
    do
        fd = ::open(path.constData(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// 0 or the errno. On Linux the descriptor is gone even when close reports EINTR.
int closeChecked(int fd) {
    if (::close(fd) == 0 || errno == EINTR)
        return 0;
    return errno;
}

// Closes on every path out, so a throw never leaks the descriptor.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and reports the errno (a deferred write error shows up here).
    int close() {
        const int fd = fd_;
        fd_ = -1;
        return closeChecked(fd);
    }

private:
    int fd_;
};

// Repeats step(from, count, done) until all of data is written, again after EINTR: 0 or
// the errno; written counts the bytes that reached the file either way.
template <typename Step>
int writeWhole(const char* data, qsizetype size, qsizetype& written, Step step) {
    written = 0;
    while (written < size) {
        const ssize_t n = step(data + written, size_t(size - written), written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        written += n;
    }
    return 0;
}

// The whole of data at the file position.
int writeAll(int fd, const char* data, qsizetype size, qsizetype& written) {
    return writeWhole(data, size, written, [fd](const char* from, size_t count, qsizetype) {
        return ::write(fd, from, count);
    });
}

// writeAll at an offset, leaving the file position alone.
int writeAllAt(int fd, const char* data, qsizetype size, off_t at, qsizetype& written) {
    return writeWhole(data, size, written,
                      [fd, at](const char* from, size_t count, qsizetype done) {
                          return ::pwrite(fd, from, count, at + done);
                      });
}

int writeAll(int fd, const QByteArray& bytes) {
    qsizetype written;
    return writeAll(fd, bytes.constData(), bytes.size(), written);
}

int fsyncRetrying(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// The entry that name stands for, as bytes for the system: the exact name when it exists,
// else the entry of its directory equal to its last component ignoring case, else name.
QByteArray resolvedPath(const QString& name) {
    const QByteArray path = encoded(name);
    struct stat st;
    if (path.isEmpty() || ::lstat(path.constData(), &st) == 0)
        return path;
    const QString wanted = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    if (wanted.isEmpty())
        return path;
    const QByteArray dir = dirPart(path);
    DIR* d = ::opendir(openableDir(dir).constData());
    if (!d)
        return path;
    QByteArray best;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray entry(e->d_name);
        if (entry == "." || entry == "..")
            continue;
        const QString decoded = QFile::decodeName(entry);
        // A name that is no valid UTF-8 cannot be what the user typed.
        if (QFile::encodeName(decoded) != entry)
            continue;
        if (QString::compare(decoded, wanted, Qt::CaseInsensitive) != 0)
            continue;
        // Several candidates ("Log.txt", "LOG.TXT"): take the same one every time.
        if (best.isEmpty() || entry < best)
            best = entry;
    }
    ::closedir(d);
    return best.isEmpty() ? path : dir + best;
}

QByteArray resolvedOrThrow(const QString& name) {
    if (name.isEmpty() || holdsNul(name))
        throwIo(EINVAL);
    return resolvedPath(name);
}

// Follows a chain of symbolic links to the path they end at (which need not exist), so a
// save replaces the file behind the link and the link stays a link.
QByteArray followLinks(QByteArray path) {
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        if (hops == kMaxLinkHops)
            throwIo(ELOOP);
        QByteArray target(qsizetype(std::max<off_t>(st.st_size, 255)) + 1, '\0');
        ssize_t n;
        for (;;) {
            n = ::readlink(path.constData(), target.data(), size_t(target.size()));
            if (n < 0)
                throwIo(errno);
            if (n < target.size())
                break;
            target.resize(target.size() * 2); // the link changed under us; try again
        }
        target.truncate(n);
        path = target.startsWith('/') ? target : dirPart(path) + target;
    }
}

// Opens path (links already followed) only when it is a regular file, so that a FIFO never
// blocks the window and a device is never opened (opening a tty, even without blocking,
// raises its DTR). The entry is looked at first; the open itself neither follows a link
// nor blocks, and what it opened is checked again, should the entry have been swapped in
// between. With create, a missing entry is made as a new regular file, never through a
// link. -1 with errno set on failure; anything but a regular file gives EACCES (EISDIR
// for a directory).
int openRegular(const QByteArray& path, int flags, bool create, mode_t mode = 0666) {
    constexpr int guards = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat st;
        if (::lstat(path.constData(), &st) != 0) {
            if (errno != ENOENT || !create)
                return -1;
            const int fd = openRetrying(path, flags | O_CREAT | O_EXCL | guards, mode);
            if (fd < 0 && errno == EEXIST)
                continue; // made by someone else meanwhile: look at it again
            if (fd >= 0)
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        if (S_ISLNK(st.st_mode))
            continue; // became a link after it was followed
        if (!S_ISREG(st.st_mode)) {
            errno = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
            return -1;
        }
        const int fd = openRetrying(path, flags | guards);
        if (fd < 0) {
            if (errno == ELOOP)
                continue;
            return -1;
        }
        struct stat opened;
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != st.st_dev ||
            opened.st_ino != st.st_ino) {
            ::close(fd);
            errno = EACCES;
            return -1;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    errno = EACCES;
    return -1;
}

// The program's one way of opening its files: the name resolved for letter case, links
// followed, then openRegular. Throws the errno's text.
int openFile(const QString& name, int flags, bool create = false) {
    const int fd = openRegular(followLinks(resolvedOrThrow(name)), flags, create);
    if (fd < 0)
        throwIo(errno);
    return fd;
}

// The mode a newly created file gets: 0666 less the umask, read without changing it.
mode_t newFileMode() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return 0666 & ~mode_t(mask);
            }
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

// ".NAME." followed by the six letters and digits mkstemp puts in.
bool isTempOf(const QByteArray& entry, const QByteArray& base) {
    const QByteArray prefix = '.' + base + '.';
    if (entry.size() != prefix.size() + 6 || !entry.startsWith(prefix))
        return false;
    return std::all_of(entry.begin() + prefix.size(), entry.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Left behind by a crash or a kill during an earlier save; removing them is best effort.
void removeStaleTemps(const QByteArray& dir, const QByteArray& base) {
    DIR* d = ::opendir(openableDir(dir).constData());
    if (!d)
        return;
    const int dfd = ::dirfd(d);
    QList<QByteArray> stale;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray entry(e->d_name);
        struct stat st;
        if (isTempOf(entry, base) &&
            ::fstatat(dfd, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            stale.append(entry);
    }
    for (const QByteArray& entry : stale)
        ::unlinkat(dfd, entry.constData(), 0);
    ::closedir(d);
}

void syncDirectory(const QByteArray& dir) {
    const int fd = openRetrying(openableDir(dir), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return; // a directory we may write but not read: nothing to sync through
    Descriptor d(fd);
    const int err = fsyncRetrying(fd);
    // Some file systems cannot sync a directory at all; that is no failed save.
    if (err != 0 && err != EINVAL && err != EROFS)
        throwIo(err);
}

// The directory refused a new file: overwrite the existing one. The file is first given
// the room of the whole new content, so a full disk or a file-size limit fails before any
// old byte is touched; then the new bytes are written over the old ones and the file is cut
// to their length. A crash part-way still leaves a mix: this fallback is not crash-proof.
void rewriteInPlace(const QByteArray& path, const QByteArray& bytes, int refusal) {
    const int fd = openRegular(path, O_WRONLY, false);
    if (fd < 0)
        throwIo(errno == EACCES || errno == EPERM ? refusal : errno);
    Descriptor file(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throwIo(errno);
    if (bytes.size() > st.st_size) {
        int err;
        do
            err = ::posix_fallocate(fd, 0, off_t(bytes.size()));
        while (err == EINTR);
        if (err == EOPNOTSUPP || err == EINVAL) {
            // No preallocation here: write the part beyond the old end first.
            qsizetype written;
            err = writeAllAt(fd, bytes.constData() + st.st_size, bytes.size() - st.st_size,
                             st.st_size, written);
        }
        if (err != 0) {
            // Give back what was added; the old bytes were never touched.
            while (::ftruncate(fd, st.st_size) != 0 && errno == EINTR) {
            }
            throwIo(err);
        }
    }
    qsizetype written;
    if (const int err = writeAllAt(fd, bytes.constData(), bytes.size(), 0, written))
        throwIo(err);
    while (::ftruncate(fd, bytes.size()) != 0) {
        if (errno != EINTR)
            throwIo(errno);
    }
    if (const int err = fsyncRetrying(fd))
        throwIo(err);
    if (const int err = file.close())
        throwIo(err);
}

} // namespace

QString resolve(const QString& name) {
    const QByteArray path = resolvedPath(name);
    return path == encoded(name) ? name : QFile::decodeName(path);
}

bool isPresent(const QString& name) {
    if (name.isEmpty() || holdsNul(name))
        return false;
    struct stat st;
    return ::stat(resolvedPath(name).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString tooLargeText(qint64 maxBytes) {
    return maxBytes % (qint64(1) << 20) == 0
               ? QStringLiteral("Datei größer als %1 MiB").arg(maxBytes >> 20)
               : QStringLiteral("Datei größer als %1 Bytes").arg(maxBytes);
}

QByteArray readAll(const QString& name, qint64 maxBytes) {
    Descriptor file(openFile(name, O_RDONLY));
    const int fd = file.get();
    QByteArray bytes;
    struct stat st;
    if (::fstat(fd, &st) == 0) {
        if (st.st_size > maxBytes)
            throw Failure(tooLargeText(maxBytes));
        bytes.reserve(qsizetype(st.st_size));
    }
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwIo(errno);
        }
        if (n == 0)
            break;
        // It may grow while it is read.
        if (bytes.size() + n > maxBytes)
            throw Failure(tooLargeText(maxBytes));
        bytes.append(chunk, n);
    }
    if (const int err = file.close())
        throwIo(err);
    return bytes;
}

Entry entryOf(const QString& name) {
    if (name.isEmpty() || holdsNul(name))
        return Entry::Missing;
    const QByteArray path = resolvedPath(name);
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return Entry::Missing;
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) ? Entry::Regular : Entry::Odd;
}

QString oddEntryText(const QString& name) {
    struct stat st;
    const bool dangling = ::stat(resolvedPath(name).constData(), &st) != 0 && errno == ENOENT;
    return ioErrorText(dangling ? ENOENT : EACCES);
}

int openForReading(const QString& name) {
    return openFile(name, O_RDONLY);
}

namespace {

// Reads the next bytes of fd; with skipNul it first moves past a hole, and a file that
// holds only a hole from here on ends here (its NULs would only be skipped).
qsizetype readChunk(int fd, char* buf, qsizetype max, bool skipNul) {
    if (skipNul) {
        const off_t here = ::lseek(fd, 0, SEEK_CUR);
        if (here >= 0 && ::lseek(fd, here, SEEK_DATA) < 0) {
            if (errno == ENXIO)
                return 0;
            ::lseek(fd, here, SEEK_SET); // no hole information: read on
        }
    }
    for (;;) {
        const ssize_t n = ::read(fd, buf, size_t(max));
        if (n >= 0)
            return n;
        if (errno != EINTR)
            throwIo(errno);
    }
}

} // namespace

TextFile::TextFile(const QString& name)
    : fd_(openFile(name, O_RDONLY)), reader_([this](char* buf, qsizetype max, bool skipNul) {
          return readChunk(fd_, buf, max, skipNul);
      }) {}

TextFile::~TextFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

void TextFile::close() {
    const int fd = fd_;
    fd_ = -1;
    if (const int err = closeChecked(fd))
        throwIo(err);
}

void atomicSave(const QString& name, const QByteArray& bytes) {
    const QByteArray target = followLinks(resolvedOrThrow(name));
    const QByteArray dir = dirPart(target);
    const QByteArray base = basePart(target);
    if (base.isEmpty())
        throwIo(EISDIR);

    struct stat st;
    const bool exists = ::lstat(target.constData(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        throwIo(EISDIR);
    // A FIFO, socket or device is never replaced by a regular file (as root a link to
    // /dev/zero would replace it for the whole system).
    if (exists && !S_ISREG(st.st_mode))
        throwIo(EACCES);
    // A write-protected file stays as it is, as a rewrite would leave it; the rename alone
    // would replace it whenever the directory is writable.
    if (exists && ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
        throwIo(errno);
    const mode_t mode = exists ? (st.st_mode & 07777) : newFileMode();

    removeStaleTemps(dir, base);

    QByteArray temp = dir + '.' + base + ".XXXXXX";
    int fd;
    do
        fd = ::mkostemp(temp.data(), O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        if (exists && (err == EACCES || err == EPERM || err == EROFS))
            rewriteInPlace(target, bytes, err);
        else
            throwIo(err);
        return;
    }

    Descriptor file(fd);
    const auto fail = [&](int err) {
        file.close();
        ::unlink(temp.constData());
        throwIo(err);
    };
    // The old file's owner and group where this process may give them (root may; anyone may
    // keep their own uid and pick one of their groups), then its mode: a change of owner
    // clears the set-id bits, so the mode comes second.
    if (exists && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
        // Where neither is allowed the new file keeps this process's owner and group.
        [[maybe_unused]] const int groupOnly = ::fchown(fd, uid_t(-1), st.st_gid);
    }
    if (::fchmod(fd, mode) != 0)
        fail(errno);
    if (const int err = writeAll(fd, bytes))
        fail(err);
    if (const int err = fsyncRetrying(fd))
        fail(err);
    if (const int err = file.close())
        fail(err);
    if (::rename(temp.constData(), target.constData()) != 0)
        fail(errno);
    syncDirectory(dir);
}

void createEmpty(const QString& name) {
    const int fd = openFile(name, O_WRONLY | O_TRUNC, true);
    if (const int err = closeChecked(fd))
        throwIo(err);
}

void appendLines(const QString& name, const QList<QByteArray>& lines) {
    Descriptor file(openFile(name, O_WRONLY | O_APPEND));
    const int fd = file.get();
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throwIo(errno);
    const off_t before = st.st_size;
    off_t whole = 0; // bytes of the lines this call completed
    for (const QByteArray& line : lines) {
        const QByteArray record = line + "\r\n";
        qsizetype written;
        if (const int err = writeAll(fd, record.constData(), record.size(), written)) {
            // No half record stays; what was there before is never touched.
            if (::fstat(fd, &st) == 0 && st.st_size > before + whole) {
                while (::ftruncate(fd, before + whole) != 0 && errno == EINTR) {
                }
            }
            throwIo(err);
        }
        whole += off_t(record.size());
    }
    if (const int err = file.close())
        throwIo(err);
}

} // namespace platform::files
