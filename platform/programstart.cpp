#include "platform/programstart.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {

namespace {

quint16 codeFor(int err) {
    switch (err) {
    case ENOENT:
        return StartFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return StartPathNotFound;
    case EACCES:
    case EPERM:
    case ETXTBSY:
    case EISDIR:
    case EROFS:
        return StartAccessDenied;
    case ENOMEM:
    case EAGAIN:
    case E2BIG:
    case EMFILE:
    case ENFILE:
        return StartOutOfMemory;
    default:
        // ENOEXEC and the like: the file is there, but nothing knows how to run it.
        return StartNoAssociation;
    }
}

bool isDirectory(const QByteArray& path) {
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The file as the started program will see it: relative names count from its working
// directory.
QByteArray located(const QByteArray& file, const QByteArray& dir) {
    if (dir.isEmpty() || file.startsWith('/'))
        return file;
    return dir.endsWith('/') ? dir + file : dir + '/' + file;
}

// Everything the spawn needs, built before any fork: after a fork in a process that may
// have other threads, the child must not allocate.
class SpawnSetup {
public:
    SpawnSetup(const QByteArray& dir, std::vector<QByteArray> args) : args_(std::move(args)) {
        for (QByteArray& a : args_)
            argv_.push_back(a.data());
        argv_.push_back(nullptr);
        posix_spawn_file_actions_init(&actions_);
        if (!dir.isEmpty())
            posix_spawn_file_actions_addchdir_np(&actions_, dir.constData());
        // Our descriptors (a serial port with its lock, sockets) must not live on in the
        // started program; most carry CLOEXEC, but not necessarily all.
        posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
        posix_spawnattr_init(&attr_);
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attr_, &none);
        posix_spawnattr_setsigdefault(&attr_, &all);
        posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attr_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Returns 0 or the errno of the failed start.
    int spawn(bool searchPath, pid_t* pid) const {
        char* const* argv = argv_.data();
        return searchPath ? posix_spawnp(pid, argv_[0], &actions_, &attr_, argv, environ)
                          : posix_spawn(pid, argv_[0], &actions_, &attr_, argv, environ);
    }

private:
    std::vector<QByteArray> args_;
    std::vector<char*> argv_;
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attr_;
};

struct Report {
    int err;
    pid_t pid;
};

// A double fork: the intermediate child starts the program in a session of its own and
// exits at once, so the program is adopted by init, never becomes our zombie, and is not
// hit by signals to our process group or session.
int spawnDetached(const SpawnSetup& setup, bool searchPath, pid_t* pid) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return errno;
    const pid_t mid = ::fork();
    if (mid < 0) {
        const int err = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return err;
    }
    if (mid == 0) {
        ::close(fds[0]);
        ::setsid();
        Report r{0, 0};
        r.err = setup.spawn(searchPath, &r.pid);
        ssize_t n;
        do
            n = ::write(fds[1], &r, sizeof r);
        while (n < 0 && errno == EINTR);
        ::_exit(0);
    }
    ::close(fds[1]);
    Report r{ENOMEM, 0};
    char* p = reinterpret_cast<char*>(&r);
    size_t got = 0;
    while (got < sizeof r) {
        const ssize_t n = ::read(fds[0], p + got, sizeof r - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(fds[0]);
    while (::waitpid(mid, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (got < sizeof r)
        return ENOMEM; // the intermediate died before it could report
    *pid = r.pid;
    return r.err;
}

} // namespace

StartOutcome PosixProgramStarter::start(const QString& fileName, const QString& parameters,
                                        const QString& directory, bool asChild) {
    // The system reads a name only up to a NUL: that would start another program, or hand
    // it another file.
    if (fileName.isEmpty() || fileName.contains(QChar(0)) || parameters.contains(QChar(0)))
        return {StartFileNotFound, 0};
    if (directory.contains(QChar(0)))
        return {StartPathNotFound, 0};
    const QByteArray dir = directory.toUtf8();
    if (!dir.isEmpty()) {
        struct stat st;
        if (::stat(dir.constData(), &st) != 0)
            return {errno == EACCES ? quint16(StartAccessDenied) : quint16(StartPathNotFound), 0};
        if (!S_ISDIR(st.st_mode))
            return {StartPathNotFound, 0};
    }

    const QByteArray file = fileName.toUtf8();
    const QByteArray where = located(file, dir);
    struct stat st;
    const bool document =
        ::stat(where.constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) == 0;

    std::vector<QByteArray> args;
    bool searchPath;
    if (document) {
        // A name starting with "-" would be read as an option.
        args = {"xdg-open", file.startsWith('-') ? "./" + file : file};
        searchPath = true;
    } else {
        args.push_back(file);
        for (const QString& a : splitArguments(parameters))
            args.push_back(a.toUtf8());
        searchPath = !file.contains('/');
    }

    const SpawnSetup setup(dir, std::move(args));
    pid_t pid = 0;
    const int err =
        asChild ? setup.spawn(searchPath, &pid) : spawnDetached(setup, searchPath, &pid);
    if (err == 0) {
        if (asChild)
            children_.insert(pid);
        return {StartStarted, pid};
    }
    if (document && err == ENOENT)
        return {StartNoAssociation, 0};
    if (err == ENOENT && !searchPath) {
        const int slash = where.lastIndexOf('/');
        const QByteArray parent = slash == 0 ? QByteArray("/") : where.left(slash);
        if (!isDirectory(parent))
            return {StartPathNotFound, 0};
    }
    return {codeFor(err), 0};
}

bool PosixProgramStarter::isRunning(qint64 pid) {
    const auto it = children_.find(pid_t(pid));
    if (it == children_.end())
        return false;
    const pid_t r = ::waitpid(pid_t(pid), nullptr, WNOHANG);
    if (r == 0 || (r < 0 && errno == EINTR))
        return true;
    children_.erase(it);
    return false;
}

QStringList splitArguments(const QString& text) {
    QStringList out;
    QString word;
    bool inWord = false;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inWord) {
                out << word;
                word.clear();
                inWord = false;
            }
            ++i;
        } else if (c == u'\\') {
            if (i + 1 == n) { // a trailing backslash stands for itself
                word += c;
                inWord = true;
                ++i;
            } else if (text[i + 1] == u'\n') { // line continuation: both vanish
                i += 2;
            } else {
                word += text[i + 1];
                inWord = true;
                i += 2;
            }
        } else if (c == u'\'') {
            inWord = true;
            for (++i; i < n && text[i] != u'\''; ++i)
                word += text[i];
            ++i;
        } else if (c == u'"') {
            inWord = true;
            for (++i; i < n && text[i] != u'"'; ++i) {
                if (text[i] == u'\\' && i + 1 < n) {
                    const QChar next = text[i + 1];
                    if (next == u'\n') {
                        ++i;
                        continue;
                    }
                    if (next == u'$' || next == u'`' || next == u'"' || next == u'\\') {
                        word += next;
                        ++i;
                        continue;
                    }
                }
                word += text[i];
            }
            ++i;
        } else {
            word += c;
            inWord = true;
            ++i;
        }
    }
    if (inWord)
        out << word;
    return out;
}

QString quoteArgument(const QString& text) {
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

} // namespace platform
