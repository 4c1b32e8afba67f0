/*
 * Runs a test's function in a forked child and brings back its output and the way it ended. In
 * runInChild the child first points stdout and stderr into a pipe, then applies the options, then
 * calls the function behind a catch-all; the parent drains the pipe until end of file or the
 * deadline and reaps the child afterwards. SmallFileSystem settles in its constructor whether a
 * tmpfs or a file-size limit stands in for a full disk, and run() turns that choice into child
 * options.
 */
#include "support/privilege.h"

#include "platform/errors.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <grp.h>
#include <gtest/gtest.h>
#include <iostream>
#include <poll.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// The set-up's own failures end the child with 125, before fn is ever called. The message lands in
// ChildResult::output because stderr already points into the pipe.
void childFail(const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, std::strerror(errno));
    std::fflush(stderr);
    ::_exit(125);
}

// In the child: stdout and stderr into the pipe, the limits and the user the options ask for.
void prepareChild(int out, const ChildOptions& options, const UnprivilegedUser& user) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives a test that died
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    ::close(out);
    // Zero is a real limit here, under which no file can grow; only negative values mean none.
    if (options.fileSizeLimit >= 0) {
        // SIGXFSZ is left as it is: only the program's own set-up (run in the child or
        // before the fork) turns a write past the limit into EFBIG.
        // The soft limit only: the child may lift it again to clear the fault (raising a
        // hard limit needs CAP_SYS_RESOURCE, which a container's root may lack).
        rlimit limit{};
        // Reading the limits first lets setrlimit hand the hard limit back unchanged.
        if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
            childFail("getrlimit");
        limit.rlim_cur = rlim_t(options.fileSizeLimit);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            childFail("setrlimit");
    }
    if (options.unprivileged && ::geteuid() == 0) {
        // Groups first: once the uid is gone, so is the right to change them.
        if (::setgroups(0, nullptr) != 0)
            childFail("setgroups");
        if (::setresgid(user.gid, user.gid, user.gid) != 0)
            childFail("setresgid");
        // Real, effective and saved ids are all set, so the child has no root id left to return
        // to.
        if (::setresuid(user.uid, user.uid, user.uid) != 0)
            childFail("setresuid");
    }
}

// An exception must stop here: unwinding further would carry the child into its copy of the test
// runner. The text goes through buffered stdout, which runInChild flushes before _exit.
int runGuarded(const std::function<int()>& fn) {
    try {
        return fn();
    } catch (const platform::Failure& f) {
        std::printf("uncaught Failure: %s\n", f.text().toUtf8().constData());
    } catch (const std::exception& e) {
        std::printf("uncaught exception: %s\n", e.what());
    } catch (...) {
        std::printf("uncaught exception\n");
    }
    return 124;
}

qint64 monotonicMs() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole milliseconds, rounded down: 12 s and 345678901 ns give 12345.
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

UnprivilegedUser unprivilegedUser() {
    // The numeric ids remain as the fallback, separately for user and group, when a name is not
    // found.
    UnprivilegedUser user{65534, 65534};
    if (const passwd* pw = ::getpwnam("nobody"))
        user.uid = pw->pw_uid;
    if (const group* gr = ::getgrnam("nogroup"))
        user.gid = gr->gr_gid;
    return user;
}

bool runningAsRoot() {
    return ::geteuid() == 0;
}

QStringList setprivPrefix() {
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
            QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups")};
}

// The time-out is tested first because a child killed at the deadline normally carries SIGKILL in
// signal as well.
std::string ChildResult::describe() const {
    std::string s;
    if (timedOut)
        s = "timed out";
    else if (exited)
        s = "exit " + std::to_string(exitCode);
    else
        s = "signal " + std::to_string(signal);
    return s + ", output: \"" + output.toStdString() + "\"";
}

ChildResult runInChild(const std::function<int()>& fn, const ChildOptions& options) {
    ChildResult result;
    // Looked up before the fork: the name service is no business for a forked child.
    const UnprivilegedUser user = unprivilegedUser();
    int pipeFds[2];
    // Close-on-exec keeps the raw pipe ends out of programs the child starts; the dup2 copies on
    // stdout and stderr lack the flag and survive an exec.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return result;
    }
    // Buffered output would otherwise be written twice, once by the child.
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return result;
    }
    if (pid == 0) {
        ::close(pipeFds[0]);
        prepareChild(pipeFds[1], options, user);
        const int code = runGuarded(fn);
        // _exit flushes no stream, so text still buffered in the child would be lost without these
        // two calls.
        std::cout.flush();
        std::fflush(nullptr);
        ::_exit(code);
    }
    ::close(pipeFds[1]);

    // One deadline covers the whole run, so a child that keeps printing cannot extend it. End of
    // file can arrive only because the parent has just closed its own write end.
    const qint64 deadline = monotonicMs() + options.timeoutMs;
    for (;;) {
        const qint64 left = deadline - monotonicMs();
        if (left <= 0) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        const int n = ::poll(&p, 1, int(left));
        if (n < 0 && errno == EINTR)
            continue;
        // A poll that ran out of time returns 0 and goes back to the top, where the deadline check
        // kills the child.
        if (n <= 0)
            continue;
        char buf[4096];
        const ssize_t got = ::read(pipeFds[0], buf, sizeof buf);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // every writer is gone
        result.output.append(buf, got);
    }
    ::close(pipeFds[0]);

    int status = 0;
    // Also reached after the kill, so that a timed-out child is reaped too; an interrupting signal
    // only repeats the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child that exits just as its time runs out still counts as timed out, and exited stays
    // false.
    if (!result.timedOut && WIFEXITED(status)) {
        result.exited = true;
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

ChildResult runUnprivileged(const std::function<int()>& fn) {
    ChildOptions options;
    options.unprivileged = true;
    return runInChild(fn, options);
}

SmallFileSystem::SmallFileSystem(const QString& dir, qint64 bytes, bool allowMount)
    : dir_(dir), bytes_(bytes) {
    // Any non-empty value forbids the mount, even "0"; an empty variable counts as unset.
    const bool forbidden = !qEnvironmentVariableIsEmpty("DORSVAL_NO_MOUNT");
    std::string why;
    if (allowMount && !forbidden) {
        // For 65536 bytes the options read "size=65536,mode=0755"; the mode lets an unprivileged
        // child enter the root of the mount.
        const QByteArray data = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    data.constData()) == 0)
            kind_ = Tmpfs;
        else
            why = std::string("mount refused: ") + std::strerror(errno);
    } else {
        why = forbidden ? "DORSVAL_NO_MOUNT set" : "mount not wanted";
    }
    if (kind_ == Tmpfs)
        std::cout << "[ small fs ] tmpfs of " << bytes << " bytes mounted at " << dir.toStdString()
                  << std::endl;
    else
        std::cout << "[ small fs ] " << why << "; RLIMIT_FSIZE of " << bytes
                  << " bytes in the child instead" << std::endl;
    ::testing::Test::RecordProperty("small_fs", kindName());
}

SmallFileSystem::~SmallFileSystem() {
    // kind_ is Tmpfs only after a successful mount, so nothing else is ever unmounted. MNT_DETACH
    // takes the mount out of the tree even while something still uses it.
    if (kind_ == Tmpfs && ::umount2(QFile::encodeName(dir_).constData(), MNT_DETACH) != 0)
        ADD_FAILURE() << "umount " << dir_.toStdString() << ": " << std::strerror(errno);
}

const char* SmallFileSystem::kindName() const {
    return kind_ == Tmpfs ? "tmpfs" : "RLIMIT_FSIZE";
}

// options is a copy, so the caller's object stays as it was; under FileSizeLimit bytes_ replaces
// any limit it held.
ChildResult SmallFileSystem::run(const std::function<int()>& fn, ChildOptions options) const {
    if (kind_ == FileSizeLimit)
        options.fileSizeLimit = bytes_;
    return runInChild(fn, options);
}
