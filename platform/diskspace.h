#pragma once

#include <QString>

namespace platform {

class DiskSpace {
public:
    virtual ~DiskSpace() = default;
    // Free bytes for an unprivileged user on the file system of dir; -1 when the query fails.
    virtual qint64 freeBytes(const QString& dir) = 0;
};

class RealDiskSpace : public DiskSpace {
public:
    qint64 freeBytes(const QString& dir) override; // statvfs: f_bavail * f_frsize
};

} // namespace platform
