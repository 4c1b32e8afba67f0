#include "platform/serialport.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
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

class PosixSerialPort : public SerialPort {
public:
    PosixSerialPort(int fd, const termios& saved) : fd_(fd), saved_(saved) {}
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
            const auto now = Clock::now();
            if (now >= deadline)
                return false;
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
            pollfd pfd{fd_, POLLOUT, 0};
            const int r = ::poll(&pfd, 1, int(ms) + 1);
            if (r < 0 && errno != EINTR)
                return false;
            if (r > 0 && (pfd.revents & (POLLERR | POLLNVAL)))
                return false;
        }
        return true;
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
        const auto deadline = Clock::now() + kDrainLimit;
        bool drained = false;
        for (;;) {
            int queued = 0;
            if (::ioctl(fd_, TIOCOUTQ, &queued) < 0)
                break;
            if (queued <= 0) {
                drained = true;
                break;
            }
            if (Clock::now() >= deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!drained) {
            while (::tcflush(fd_, TCOFLUSH) < 0 && errno == EINTR) {
            }
        }
        while (::tcsetattr(fd_, TCSANOW, &saved_) < 0 && errno == EINTR) {
        }
        // The exclusive flag outlives the descriptor on the device: clear it, or the next
        // open by an ordinary user fails with EBUSY.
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
};

} // namespace

QString serialDevicePath(int comNo) {
    const QString entry = QStringLiteral("COM%1").arg(comNo);
    struct stat st;
    if (::lstat(entry.toLocal8Bit().constData(), &st) == 0)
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
    const QByteArray native = path.toLocal8Bit();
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

    termios saved;
    if (::tcgetattr(fd, &saved) < 0)
        return closeFail(errno);

    // From here on, every way out restores and releases what was taken.
    if (::ioctl(fd, TIOCEXCL) < 0) {
        const int err = errno;
        ::flock(fd, LOCK_UN);
        return closeFail(err);
    }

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
    return std::make_unique<PosixSerialPort>(fd, saved);
}

} // namespace platform
