/*
 * Puts Qt's timer and the system's clocks behind the Timer and Clock interfaces, passing the
 * QTimer's timeout on as Timer's own signal.
 */
#include "platform/clock.h"

#include <time.h>

namespace platform {

QtTimer::QtTimer(QObject* parent, Qt::TimerType type) : Timer(parent), timer_(this) {
    timer_.setTimerType(type);
    connect(&timer_, &QTimer::timeout, this, &Timer::timeout);
}

void QtTimer::setInterval(int ms) {
    timer_.setInterval(ms);
}

int QtTimer::interval() const {
    return timer_.interval();
}

void QtTimer::setEnabled(bool on) {
    // Starting a running QTimer would begin its interval anew, so enabling it twice leaves the
    // next timeout where it was.
    if (on && !timer_.isActive())
        timer_.start();
    else if (!on)
        timer_.stop();
}

bool QtTimer::isActive() const {
    return timer_.isActive();
}

QDateTime RealClock::now() const {
    return QDateTime::currentDateTime();
}

qint64 RealClock::sinceBootMs() const {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    // 2 s and 345678901 ns give 2345; the fraction is cut, not rounded.
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

Timer* RealClock::createTimer(QObject* parent, Qt::TimerType type) {
    return new QtTimer(parent, type);
}

} // namespace platform
