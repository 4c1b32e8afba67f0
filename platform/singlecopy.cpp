#include "platform/singlecopy.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::size_t maxMessage = 4096;

int retryClose(int fd) {
    return fd >= 0 ? ::close(fd) : 0;
}

bool fillAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

// Tokens are printable text; anything else (a tab or line end would break the message)
// is dropped, and a token cannot grow the message without end.
std::string clean(const std::string& s) {
    std::string out;
    for (char c : s)
        if (static_cast<unsigned char>(c) > 32 && c != 127 && out.size() < 1024)
            out += c;
    return out;
}

std::string encode(const SingleCopy::Request& r) {
    return "activate\t" + clean(r.startupId) + "\t" + clean(r.activationToken) + "\n";
}

bool decode(const std::string& line, SingleCopy::Request& r) {
    const std::string head = "activate\t";
    if (line.compare(0, head.size(), head) != 0)
        return false;
    const std::string rest = line.substr(head.size());
    const auto tab = rest.find('\t');
    if (tab == std::string::npos)
        return false;
    r.startupId = clean(rest.substr(0, tab));
    r.activationToken = clean(rest.substr(tab + 1));
    return true;
}

// Reads one line of at most maxMessage bytes, waiting at most `ms` in all.
bool readLine(int fd, std::string& line, int ms) {
    line.clear();
    char buf[512];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0 || line.size() > maxMessage)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        line.append(buf, static_cast<std::size_t>(n));
    }
    line.resize(line.find('\n'));
    return true;
}

bool writeAll(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool peerIsUs(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

// One attempt to reach the running copy: true when it answered "ok". The request goes only
// to a copy of this same user: the socket's directory is private, and the peer is checked
// as well.
bool handOver(const std::string& path, const SingleCopy::Request& request) {
    sockaddr_un addr;
    if (!fillAddress(path, addr))
        return false;
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    bool ok = false;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 && peerIsUs(s) &&
        writeAll(s, encode(request))) {
        std::string reply;
        // The running copy answers from its event loop; a nested loop answers too.
        ok = readLine(s, reply, 5000) && reply == "ok";
    }
    retryClose(s);
    return ok;
}

// A directory only this user can enter: owned by us, closed to group and others, and not a
// link (whoever could swap a link could swap its target).
bool privateDirectory(const std::string& dir) {
    struct stat st;
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

// The longest name made in the runtime directory: "/dorsval-<dev>-<ino>.socket".
constexpr std::size_t longestName = 9 + 16 + 1 + 16 + 7;

bool roomForSocket(const std::string& dir) {
    return dir.size() + longestName < sizeof(sockaddr_un::sun_path);
}

// What the user is told when this copy runs without the lock, or without the socket.
std::string unguarded(const std::string& why) {
    return why + ": ein weiterer Start in diesem Verzeichnis wird nicht erkannt";
}
std::string unreachable(const std::string& why) {
    return why + ": ein weiterer Start in diesem Verzeichnis kann dieses Fenster nicht nach "
                 "vorn holen";
}
std::string withError(const std::string& what) {
    return what + " (" + std::strerror(errno) + ")";
}

} // namespace

SingleCopy::SingleCopy() = default;

SingleCopy::~SingleCopy() {
    delete notifier_;
    if (serverFd_ >= 0) {
        // Removed while the lock is still held, so no later copy's socket is removed.
        ::unlink(path_.c_str());
        retryClose(serverFd_);
    }
    retryClose(lockFd_);
}

std::string SingleCopy::runtimeDirectory() {
    // The session's runtime directory only when it is ours alone: in one that others may
    // write to, another user could take the socket's name first and answer in our place.
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && xdg[0] == '/' && roomForSocket(xdg) && privateDirectory(xdg))
        return xdg;
    // Otherwise a private one under /tmp, made by us and closed to others.
    const std::string dir = "/tmp/dorsval-" + std::to_string(::getuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return privateDirectory(dir) ? dir : std::string();
}

SingleCopy::Outcome SingleCopy::claim(const Request& request, std::chrono::milliseconds patience) {
    struct stat st;
    if (::stat(".", &st) != 0)
        return Outcome::First;
    const std::string dir = runtimeDirectory();
    if (dir.empty()) {
        note_ = unguarded("Kein privates Laufzeitverzeichnis ($XDG_RUNTIME_DIR oder /tmp/dorsval-" +
                          std::to_string(::getuid()) + ")");
        return Outcome::First;
    }
    char name[longestName + 1];
    std::snprintf(name, sizeof name, "/dorsval-%llx-%llx",
                  static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    path_ = dir + name + ".socket";
    // The lock is a file in that private directory, so no other user can open it, let alone
    // hold it. It stays there: removing it could let two copies lock two different files.
    // Not passed to the programs started from here (an editor would keep it locked).
    const std::string lockPath = dir + name + ".lock";
    lockFd_ =
        ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat lst;
    if (lockFd_ < 0 || ::fstat(lockFd_, &lst) != 0 || !S_ISREG(lst.st_mode) ||
        lst.st_uid != ::getuid()) {
        note_ = unguarded(withError("Sperrdatei " + lockPath + " nicht nutzbar"));
        retryClose(lockFd_);
        lockFd_ = -1;
        return Outcome::First;
    }

    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0)
            return Outcome::First;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            note_ = unguarded(withError("Sperrdatei " + lockPath + " nicht sperrbar"));
            retryClose(lockFd_);
            lockFd_ = -1;
            return Outcome::First;
        }
        if (handOver(path_, request)) {
            retryClose(lockFd_);
            lockFd_ = -1;
            return Outcome::HandedOver;
        }
        // The running copy is still starting (or ending): try again shortly.
        if (std::chrono::steady_clock::now() >= deadline) {
            retryClose(lockFd_);
            lockFd_ = -1;
            return Outcome::NoAnswer;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool SingleCopy::listen(std::function<void(const Request&)> onRequest) {
    sockaddr_un addr;
    if (lockFd_ < 0 || !fillAddress(path_, addr))
        return false;
    onRequest_ = std::move(onRequest);
    serverFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (serverFd_ < 0) {
        note_ = unreachable(withError("Kein Socket für die Übergabe"));
        return false;
    }
    // Only the holder of the lock gets here: whatever lies at the path is a leftover.
    ::unlink(path_.c_str());
    const mode_t old = ::umask(077);
    const bool bound =
        ::bind(serverFd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::umask(old);
    if (!bound || ::listen(serverFd_, 8) != 0) {
        note_ = unreachable(withError("Kein Socket " + path_ + " für die Übergabe"));
        retryClose(serverFd_);
        serverFd_ = -1;
        return false;
    }
    notifier_ = new QSocketNotifier(serverFd_, QSocketNotifier::Read);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { acceptOne(); });
    return true;
}

void SingleCopy::acceptOne() {
    const int c = ::accept4(serverFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0)
        return;
    // Only this user's own programs may bring the window forward.
    Request r;
    std::string line;
    if (peerIsUs(c) && readLine(c, line, 1000) && decode(line, r)) {
        if (onRequest_)
            onRequest_(r);
        writeAll(c, "ok\n");
    }
    retryClose(c);
}

} // namespace platform
