#include "support/fakemodem.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

FakeModem::FakeModem() {
    char name[128] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) < 0)
        throw std::runtime_error("openpty failed");
    slavePath_ = QString::fromLocal8Bit(name);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // The line discipline must not echo the modem's own replies back to it: those would
    // look like bytes the program wrote. (While the program has the port, it clears echo
    // itself; this covers the time before and after.)
    termios t;
    if (::tcgetattr(slave_, &t) == 0) {
        t.c_lflag &= ~tcflag_t(ECHO | ECHONL);
        ::tcsetattr(slave_, TCSANOW, &t);
    }
    thread_ = std::thread([this] { run(); });
    // A test may fork right after this: the new thread must be past its start (where the
    // sanitizers' allocator takes its lock) and waiting in poll, or the child can hang.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return started_; });
}

FakeModem::~FakeModem() {
    stop_ = true;
    wake();
    if (thread_.joinable())
        thread_.join();
    if (master_ >= 0)
        ::close(master_);
    ::close(slave_);
    ::close(wakeFd_);
}

void FakeModem::wake() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

QByteArray FakeModem::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void FakeModem::clearReceived() {
    std::lock_guard lock(mutex_);
    received_.clear();
}

bool FakeModem::waitForTail(const QByteArray& tail, int ms) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms),
                             [&] { return received_.endsWith(tail); });
}

void FakeModem::setEcho(bool on) {
    std::lock_guard lock(mutex_);
    echo_ = on;
}

void FakeModem::setAnswerOk(bool on) {
    std::lock_guard lock(mutex_);
    answerOk_ = on;
}

void FakeModem::setDialReply(const QByteArray& reply) {
    std::lock_guard lock(mutex_);
    dialReply_ = reply;
}

void FakeModem::send(const QByteArray& bytes) {
    {
        std::lock_guard lock(mutex_);
        outbox_ += bytes;
    }
    wake();
}

bool FakeModem::outboxEmpty() const {
    std::lock_guard lock(mutex_);
    return outbox_.isEmpty();
}

int FakeModem::slaveInputQueued() const {
    int n = 0;
    if (::ioctl(slave_, TIOCINQ, &n) < 0)
        return -1;
    return n;
}

void FakeModem::flood(bool on) {
    {
        std::lock_guard lock(mutex_);
        flood_ = on;
    }
    wake();
}

void FakeModem::pause(bool on) {
    {
        std::lock_guard lock(mutex_);
        paused_ = on;
    }
    wake();
}

void FakeModem::closeMaster() {
    stop_ = true;
    wake();
    if (thread_.joinable())
        thread_.join();
    if (master_ < 0)
        return;
    // Keep what the program wrote before the hang-up.
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            std::lock_guard lock(mutex_);
            received_.append(buf, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    ::close(master_);
    master_ = -1;
    changed_.notify_all();
}

// Called with the mutex held.
void FakeModem::handleInput(const char* data, int n) {
    received_.append(data, n);
    if (echo_)
        outbox_.append(data, n);
    for (int i = 0; i < n; ++i) {
        const char c = data[i];
        if (c == '\r') {
            const QByteArray cmd = line_.trimmed().toUpper();
            line_.clear();
            if (cmd.startsWith("ATD")) {
                outbox_ += dialReply_;
            } else if (cmd.startsWith("AT") && answerOk_) {
                outbox_ += "\r\nOK\r\n";
            }
        } else if (c != '\n') {
            line_ += c;
        }
    }
    changed_.notify_all();
}

void FakeModem::run() {
    // No function-local static here: its first use would take the atexit lock, and a test
    // may fork while this thread runs.
    const QByteArray filler = QByteArrayLiteral("RING\r\nOK\r\nCONNECT 2400\r\n");
    char buf[4096];
    {
        std::lock_guard lock(mutex_);
        started_ = true;
    }
    changed_.notify_all();
    while (!stop_) {
        bool wantWrite, paused;
        {
            std::lock_guard lock(mutex_);
            if (flood_ && outbox_.size() < 4096)
                outbox_ += filler.repeated(64);
            wantWrite = !outbox_.isEmpty();
            paused = paused_;
        }
        pollfd fds[2] = {{master_, short((paused ? 0 : POLLIN) | (wantWrite ? POLLOUT : 0)), 0},
                         {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, 100) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents & POLLIN) {
            uint64_t v;
            [[maybe_unused]] ssize_t n = ::read(wakeFd_, &v, sizeof v);
        }
        if (!paused && (fds[0].revents & POLLIN)) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) {
                std::lock_guard lock(mutex_);
                handleInput(buf, int(n));
            }
        }
        if (fds[0].revents & POLLOUT) {
            std::lock_guard lock(mutex_);
            if (!outbox_.isEmpty()) {
                const ssize_t n = ::write(master_, outbox_.constData(), size_t(outbox_.size()));
                if (n > 0)
                    outbox_.remove(0, n);
            }
        }
        if (fds[0].revents & (POLLHUP | POLLERR)) {
            // Nobody has the slave open (cannot happen while slave_ is held); avoid spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}
