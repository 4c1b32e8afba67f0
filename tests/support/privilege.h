#pragma once

#include "support/sanitizers.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <sys/types.h>

// Helpers for fault tests that need a real denied access or a real full disk.
//
// Denied access: the test, run as root, lets a forked child drop to the unprivileged user
// (nobody:nogroup, no supplementary groups: what `setpriv --reuid=nobody --regid=nogroup
// --clear-groups` does) and do the part that must be refused there. A test run by an
// ordinary user keeps that user in the child: file modes deny the owner too, only root
// passes them. Files the child needs belong in a TempDir (support/tempdir.h).
//
// Full disk: SmallFileSystem mounts a tmpfs of a few KiB when allowed and otherwise falls
// back to a file-size limit in the child; either way a write past the size fails the way a
// full disk does ("Kapazität des Datenträgers erschöpft").
//
// The child's function returns its exit code (0: all went as expected) and prints what went
// wrong; gtest assertions inside a child never reach the test, so check results there by
// hand or look at the files from the test afterwards.

struct UnprivilegedUser {
    uid_t uid;
    gid_t gid;
};
// nobody:nogroup as the system names them (65534:65534 on Debian).
UnprivilegedUser unprivilegedUser();

bool runningAsRoot();

// The command prefix that runs a program as the unprivileged user, for tests that start the
// built program with QProcess: setprivPrefix() + QStringList{binary, args...}.
QStringList setprivPrefix();

struct ChildOptions {
    bool unprivileged = false; // drop to unprivilegedUser() (as root only; see above)
    // Soft RLIMIT_FSIZE in bytes, -1: no limit. SIGXFSZ is left alone: a write past the limit
    // ends the child unless the program's own start-up ignored the signal.
    qint64 fileSizeLimit = -1;
    // Then the child is killed and timedOut set. The sanitizers' allocator makes the largest
    // files' children several times slower, more so on a small machine.
    int timeoutMs = kSanitized ? 300000 : 60000;
};

struct ChildResult {
    bool exited = false; // ended through exit (not a signal, not the time-out)
    int exitCode = -1;
    int signal = 0;
    bool timedOut = false;
    QByteArray output; // everything the child wrote to stdout and stderr

    bool ok() const { return exited && exitCode == 0; }
    // "exit 1: <output>" and the like, for failure messages.
    std::string describe() const;
};

// Runs fn in a forked child and waits for it. Exceptions leaving fn are printed (with the
// text of a platform::Failure) and give exit code 124; a failed privilege drop gives 125.
ChildResult runInChild(const std::function<int()>& fn, const ChildOptions& options = {});
ChildResult runUnprivileged(const std::function<int()>& fn);

// A small file system at dir (an existing, empty directory, typically inside a TempDir
// declared before this object). As root a tmpfs of `bytes` is mounted there and unmounted
// by the destructor; where the mount is refused (not root, no CAP_SYS_ADMIN in a container,
// or DORSVAL_NO_MOUNT set in the environment), dir stays as it is and run() sets
// RLIMIT_FSIZE to `bytes` in the child instead. The constructor prints which one runs, so a
// test log always says what was tested; neither case is a skip.
class SmallFileSystem {
public:
    enum Kind { Tmpfs, FileSizeLimit };

    // allowMount false forces the file-size limit (to test that path as root too).
    SmallFileSystem(const QString& dir, qint64 bytes, bool allowMount = true);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    Kind kind() const { return kind_; }
    const char* kindName() const; // "tmpfs" or "RLIMIT_FSIZE"
    const QString& path() const { return dir_; }
    qint64 size() const { return bytes_; }

    // runInChild with the file-size limit added under FileSizeLimit. Under Tmpfs the child
    // writes into the mounted file system and needs no limit.
    ChildResult run(const std::function<int()>& fn, ChildOptions options = {}) const;

private:
    QString dir_;
    qint64 bytes_;
    Kind kind_ = FileSizeLimit;
};
