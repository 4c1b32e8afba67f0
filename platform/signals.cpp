#include "platform/signals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The write end of the pipe: the one thing a signal handler can reach. Set before the
// handlers are installed and cleared after they are removed.
volatile sig_atomic_t gWriteFd = -1;
struct sigaction gPrevious[3];

extern "C" void onEndSignal(int signo) {
    const int saved = errno;
    const int fd = gWriteFd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signo);
        // Non-blocking: a full pipe already holds a signal for the event loop.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

EndSignals::EndSignals(QObject* parent) : QObject(parent) {
    if (gWriteFd >= 0)
        return; // another instance has them
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readFd_ = fds[0];
    gWriteFd = fds[1];

    struct sigaction sa = {};
    sa.sa_handler = onEndSignal;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals)
        sigaddset(&sa.sa_mask, s);
    sa.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &sa, &gPrevious[i]);

    notifier_ = new QSocketNotifier(readFd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::readPipe);
}

EndSignals::~EndSignals() {
    if (readFd_ < 0)
        return;
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    const int writeFd = gWriteFd;
    gWriteFd = -1;
    delete notifier_;
    ::close(writeFd);
    ::close(readFd_);
}

void EndSignals::readPipe() {
    unsigned char bytes[64];
    ssize_t n;
    do {
        n = ::read(readFd_, bytes, sizeof bytes);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return;
    // What runs on received() may run event loops of its own; the notifier must not fire
    // into it again.
    notifier_->setEnabled(false);
    emit received(bytes[0]);
}

} // namespace platform
