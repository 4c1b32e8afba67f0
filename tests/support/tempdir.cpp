/*
 * Creates a scratch directory for a test, fills and lists it, and removes it at the end. path_ is
 * set only once mkdtemp has succeeded; the helpers build their paths from it through file().
 * Failed writes, copies and mode changes are recorded as test failures without throwing, so the
 * test runs on after them.
 */
#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Gives the owner full access to every directory below path (without following links), so
// that the removal also works for a non-root run after a test closed a directory.
void openUp(const QByteArray& path) {
    struct stat st;
    // lstat reports a symbolic link as a link, so the walk stops there and chmod never reaches its
    // target.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    ::chmod(path.constData(), 0700);
    DIR* d = ::opendir(path.constData());
    if (!d)
        return;
    // The names are collected first so that the directory is closed before the recursion; deep
    // trees then hold one descriptor open at a time.
    QList<QByteArray> subs;
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            subs.append(path + '/' + e->d_name);
    }
    ::closedir(d);
    for (const QByteArray& sub : subs)
        openUp(sub);
}

} // namespace

TempDir::TempDir() {
    // mkdtemp replaces the X's in this buffer, which afterwards holds the real name.
    QByteArray tmpl = "/tmp/dorsval-XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        return;
    }
    path_ = QFile::decodeName(tmpl);
    // mkdtemp creates the directory with mode 0700, which would shut out a child running as
    // another user.
    setMode(path_, 0755);
}

TempDir::~TempDir() {
    // Empty means the constructor failed and there is nothing to remove.
    if (path_.isEmpty())
        return;
    openUp(native(path_));
    QDir(path_).removeRecursively();
}

QString TempDir::file(const QString& name) const {
    return path_ + QLatin1Char('/') + name;
}

void TempDir::write(const QString& name, const QByteArray& bytes, mode_t mode) const {
    const QString full = file(name);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        ADD_FAILURE() << "cannot write " << full.toStdString() << ": "
                      << f.errorString().toStdString();
        return;
    }
    f.close();
    // An explicit chmod, because the umask would cut the mode at creation; done after the write,
    // so even mode 0000 works for a new file.
    setMode(full, mode);
}

QByteArray TempDir::read(const QString& name) const {
    QFile f(file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TempDir::copyIn(const QString& source, const QString& name) const {
    const QString full = file(name);
    QDir().mkpath(QFileInfo(full).absolutePath());
    // QFile::copy does not overwrite, so an earlier file of that name has to go first.
    QFile::remove(full);
    if (!QFile::copy(source, full))
        ADD_FAILURE() << "cannot copy " << source.toStdString() << " to " << full.toStdString();
    struct stat st;
    // The mask drops the file-type bits: 0100755 becomes 0755.
    if (::stat(native(source).constData(), &st) == 0)
        setMode(full, st.st_mode & 07777);
}

void TempDir::mkdir(const QString& name, mode_t mode) const {
    const QString full = file(name);
    if (!QDir().mkpath(full))
        ADD_FAILURE() << "cannot create " << full.toStdString();
    // Only the last directory gets the mode; parents created on the way keep the default.
    setMode(full, mode);
}

QStringList TempDir::entries(const QString& sub) const {
    QStringList names;
    DIR* d = ::opendir(native(sub.isEmpty() ? path_ : file(sub)).constData());
    if (!d) {
        ADD_FAILURE() << "cannot list " << (sub.isEmpty() ? path_ : file(sub)).toStdString();
        return names;
    }
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.append(QFile::decodeName(e->d_name));
    }
    ::closedir(d);
    names.sort();
    return names;
}

void setMode(const QString& path, mode_t mode) {
    if (::chmod(native(path).constData(), mode) != 0)
        ADD_FAILURE() << "chmod " << path.toStdString() << ": " << std::strerror(errno);
}

void setOwner(const QString& path, uid_t uid, gid_t gid) {
    // lchown changes a symbolic link itself, not the file it points to.
    if (::lchown(native(path).constData(), uid, gid) != 0)
        ADD_FAILURE() << "chown " << path.toStdString() << ": " << std::strerror(errno);
}

// The caller owns the descriptor. Closing it leaves the socket's entry in the file system, and
// since listen is not called here, connecting to it is refused.
int bindUnixSocket(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A name that fills sun_path exactly is refused too, which leaves room for the final zero byte
    // that the zeroed addr supplies.
    if (name.size() >= qsizetype(sizeof addr.sun_path)) {
        ADD_FAILURE() << "socket path too long: " << name.constData();
        return -1;
    }
    std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ADD_FAILURE() << "cannot bind a socket at " << name.constData() << ": "
                      << std::strerror(errno);
        // Reached with a valid descriptor when bind failed; it is closed only after errno has been
        // printed.
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}
