#include "platform/diskspace.h"

#include <QFile>

#include <cerrno>
#include <limits>
#include <sys/statvfs.h>

namespace platform {

qint64 RealDiskSpace::freeBytes(const QString& dir) {
    const QByteArray path = dir.isEmpty() ? QByteArrayLiteral(".") : QFile::encodeName(dir);
    struct statvfs fs;
    int rc;
    do
        rc = ::statvfs(path.constData(), &fs);
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return -1;
    // 64 bits throughout: a 32-bit count wraps on any disk with more than 2 GiB free.
    quint64 bytes;
    if (__builtin_mul_overflow(quint64(fs.f_bavail), quint64(fs.f_frsize), &bytes) ||
        bytes > quint64(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    return qint64(bytes);
}

} // namespace platform
