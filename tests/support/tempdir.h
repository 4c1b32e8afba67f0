#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sys/types.h>

// A fresh directory /tmp/dorsval-XXXXXX, removed with everything in it when the object goes.
// It is mode 0755 and /tmp is world-searchable, so a child running as the unprivileged user
// (support/privilege.h) can enter it; the repository clone may lie under a directory closed
// to that user, so copy what it needs in here (copyIn).
//
// Names given to the helpers are relative to the directory.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const QString& path() const { return path_; }
    // path() + "/" + name.
    QString file(const QString& name) const;

    // Writes bytes to name (creating missing parent directories) and sets its mode.
    void write(const QString& name, const QByteArray& bytes, mode_t mode = 0644) const;
    // The whole file; an empty array when it cannot be read.
    QByteArray read(const QString& name) const;
    // Copies source (any path) to name, keeping its permission bits.
    void copyIn(const QString& source, const QString& name) const;
    // Creates the subdirectory name (and its parents) with the given mode.
    void mkdir(const QString& name, mode_t mode = 0755) const;

    // Every entry of the subdirectory sub ("" for the directory itself), dot files
    // included, "." and ".." not, sorted.
    QStringList entries(const QString& sub = QString()) const;

private:
    QString path_;
};

// chmod and chown that fail the running test when the call fails.
void setMode(const QString& path, mode_t mode);
void setOwner(const QString& path, uid_t uid, gid_t gid);

// A Unix stream socket bound at path, as a server leaves one: its descriptor, or -1 (and a
// failed test) when it could not be made.
int bindUnixSocket(const QString& path);
