#include "platform/serialport.h"

#include "platform/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kWriteLimit = std::chrono::seconds(2);
constexpr auto kDrainLimit = std::chrono::seconds(2);

QString errnoText(const QString& path, int err) {
    return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
}

// While a port operation waits, the event loop runs so the window keeps painting and its
// timers keep firing, but nothing the user does reaches any window: no Start, Ende or second
// dial can run inside a dial.
class UserInputBlocker : public QObject {
public:
    UserInputBlocker() {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::Close:
            return true;
        default:
            return false;
        }
    }
};

bool canRunEventLoop() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

int msLeft(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero())
        return 0;
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1;
}

// Waits until fd takes output or the deadline passes. False on an error of the descriptor.
bool waitWritable(int fd, Clock::time_point deadline) {
    if (canRunEventLoop()) {
        QEventLoop loop;
        QSocketNotifier ready(fd, QSocketNotifier::Write);
        QObject::connect(&ready, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
        QTimer limit;
        limit.setSingleShot(true);
        limit.setTimerType(Qt::PreciseTimer);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(msLeft(deadline));
        UserInputBlocker block;
        // An application that is ending leaves every loop at once; then wait without one.
        if (loop.exec() >= 0) {
            pollfd pfd{fd, POLLOUT, 0};
            const int r = ::poll(&pfd, 1, 0);
            return !(r > 0 && (pfd.revents & (POLLERR | POLLNVAL)));
        }
    }
    pollfd pfd{fd, POLLOUT, 0};
    const int r = ::poll(&pfd, 1, msLeft(deadline));
    if (r < 0 && errno != EINTR)
        return false;
    return !(r > 0 && (pfd.revents & (POLLERR | POLLNVAL)));
}

// Waits until done() holds or the deadline passes, looking every 10 ms.
void waitUntil(const std::function<bool()>& done, Clock::time_point deadline) {
    if (done())
        return;
    if (canRunEventLoop()) {
        QEventLoop loop;
        QTimer look;
        look.setInterval(10);
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if (done() || Clock::now() >= deadline)
                loop.quit();
        });
        look.start();
        UserInputBlocker block;
        if (loop.exec() >= 0)
            return;
    }
    while (!done() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The name a UUCP lock file gives the device: its path below /dev with "/" as "_"
// ("ttyS0", "pts_3"), else its last component.
QString lockName(const QString& device) {
    const QString real = QFileInfo(device).canonicalFilePath();
    const QString path = real.isEmpty() ? device : real;
    if (path.startsWith(QLatin1String("/dev/")))
        return path.mid(5).replace(QLatin1Char('/'), QLatin1Char('_'));
    return QFileInfo(path).fileName();
}

// A lock file holds the process id in ASCII ("      4711\n") or as a 4-byte binary number.
bool lockedByLiveProcess(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.read(64);
    long pid = 0;
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == ' ' || c == '\n' || c == '\r' || c == '\t';
    });
    if (bytes.size() == 4 && !ascii) {
        qint32 binary;
        std::memcpy(&binary, bytes.constData(), 4);
        pid = binary;
    } else {
        bool ok = false;
        pid = bytes.trimmed().toLong(&ok);
        if (!ok)
            return false;
    }
    if (pid <= 0 || pid > INT_MAX)
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// Output stopped by an XOFF from the other end goes out again. TCOON alone restarts only
// what TCOOFF stopped; the pair clears the stop an XOFF set as well.
void restart(int fd) {
    while (::tcflow(fd, TCOOFF) < 0 && errno == EINTR) {
    }
    while (::tcflow(fd, TCOON) < 0 && errno == EINTR) {
    }
}

class PosixSerialPort : public SerialPort {
public:
    PosixSerialPort(int fd, const termios& saved, bool setExclusive)
        : fd_(fd), saved_(saved), setExclusive_(setExclusive) {}
    ~PosixSerialPort() override { close(); }

    bool writeLine(const QByteArray& bytes) override {
        if (fd_ < 0)
            return false;
        const auto deadline = Clock::now() + kWriteLimit;
        const char* p = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(fd_, p, size_t(left));
            if (n > 0) {
                p += n;
                left -= n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            // The driver's queue is full (a handshake may hold the line): wait for room, but
            // never past the deadline.
            if (Clock::now() >= deadline)
                return false;
            if (!waitWritable(fd_, deadline) || fd_ < 0)
                return false;
        }
        return true;
    }

    void restartOutput() override {
        if (fd_ >= 0)
            restart(fd_);
    }

    int fd() const override { return fd_; }

    QByteArray read(int max, bool* ended) override {
        if (ended)
            *ended = false;
        if (fd_ < 0 || max <= 0) {
            if (ended)
                *ended = fd_ < 0;
            return {};
        }
        QByteArray buf(max, Qt::Uninitialized);
        for (;;) {
            const ssize_t n = ::read(fd_, buf.data(), size_t(max));
            if (n > 0) {
                buf.truncate(n);
                return buf;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return {};
            if (ended)
                *ended = true;
            return {};
        }
    }

    void close() override {
        if (fd_ < 0)
            return;
        // A handshake that holds the line must not hold the program: drain for a bounded
        // time, then throw away what is left. A queue seen empty is not flushed: on a
        // pseudo-terminal the queue always reads empty, and a flush there would drop what the
        // other end has not read yet (the hang-up just written).
        bool drained = false;
        bool failed = false;
        waitUntil(
            [&] {
                int queued = 0;
                if (::ioctl(fd_, TIOCOUTQ, &queued) < 0)
                    failed = true;
                else
                    drained = queued <= 0;
                return failed || drained;
            },
            Clock::now() + kDrainLimit);
        if (!drained) {
            while (::tcflush(fd_, TCOFLUSH) < 0 && errno == EINTR) {
            }
        }
        while (::tcsetattr(fd_, TCSANOW, &saved_) < 0 && errno == EINTR) {
        }
        // The exclusive flag outlives the descriptor on the device: clear it, or the next
        // open by an ordinary user fails with EBUSY. Only ours: another holder's stays.
        if (setExclusive_)
            while (::ioctl(fd_, TIOCNXCL) < 0 && errno == EINTR) {
            }
        while (::flock(fd_, LOCK_UN) < 0 && errno == EINTR) {
        }
        ::close(fd_); // not retried: on Linux the descriptor is gone even after EINTR
        fd_ = -1;
    }

private:
    int fd_;
    termios saved_;
    bool setExclusive_;
};

} // namespace

QString serialDevicePath(int comNo) {
    const QString entry = files::resolve(QStringLiteral("COM%1").arg(comNo));
    struct stat st;
    if (::lstat(QFile::encodeName(entry).constData(), &st) == 0)
        return entry;
    return QStringLiteral("/dev/ttyS%1").arg(comNo - 1);
}

std::unique_ptr<SerialPort> PosixSerialPorts::open(int comNo, QString* error) {
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return std::unique_ptr<SerialPort>();
    };
    if (comNo < 1 || comNo > 4)
        return fail(QStringLiteral("COM%1: no such port").arg(comNo));

    const QString path = serialDevicePath(comNo);
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fail(errnoText(path, errno));

    auto closeFail = [&](int err) {
        ::close(fd);
        return fail(errnoText(path, err));
    };
    if (!::isatty(fd))
        return closeFail(ENOTTY);

    int r;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        return closeFail(errno == EWOULDBLOCK ? EBUSY : errno);

    auto unlockFail = [&](int err) {
        ::flock(fd, LOCK_UN);
        return closeFail(err);
    };
    // Root opens a port in exclusive use all the same: another program's claim counts here.
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive)
        return unlockFail(EBUSY);
    for (const QString& dir : lockDirs_) {
        if (lockedByLiveProcess(QDir(dir).filePath(QStringLiteral("LCK..") + lockName(path))))
            return unlockFail(EBUSY);
    }

    termios saved;
    if (::tcgetattr(fd, &saved) < 0)
        return unlockFail(errno);

    // From here on, every way out restores and releases what was taken.
    if (::ioctl(fd, TIOCEXCL) < 0)
        return unlockFail(errno);

    // Raw bytes in both directions; data bits, parity, handshake and speed stay as the
    // system holds them for this port.
    termios raw = saved;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN);
    raw.c_oflag &= ~tcflag_t(OPOST);
    raw.c_iflag &= ~tcflag_t(INLCR | IGNCR | ICRNL | ISTRIP | BRKINT);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    do {
        r = ::tcsetattr(fd, TCSANOW, &raw);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        const int err = errno;
        ::tcsetattr(fd, TCSANOW, &saved);
        ::ioctl(fd, TIOCNXCL);
        ::flock(fd, LOCK_UN);
        return closeFail(err);
    }
    // An XOFF the modem sent earlier would hold every line; replies left from before the open
    // belong to no dial of ours.
    restart(fd);
    while (::tcflush(fd, TCIFLUSH) < 0 && errno == EINTR) {
    }
    return std::make_unique<PosixSerialPort>(fd, saved, true);
}

} // namespace platform
