#include "platform/clock.h"

#include <QTimer>
#include <time.h>

namespace platform {

namespace {

class RealTimer : public Timer {
public:
    RealTimer(QObject* parent, Qt::TimerType type) : Timer(parent), timer_(this) {
        timer_.setTimerType(type);
        connect(&timer_, &QTimer::timeout, this, &Timer::timeout);
    }
    void setInterval(int ms) override { timer_.setInterval(ms); }
    int interval() const override { return timer_.interval(); }
    void setEnabled(bool on) override {
        if (on && !timer_.isActive())
            timer_.start();
        else if (!on)
            timer_.stop();
    }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

} // namespace

QDateTime RealClock::now() const {
    return QDateTime::currentDateTime();
}

qint64 RealClock::sinceBootMs() const {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

Timer* RealClock::createTimer(QObject* parent, Qt::TimerType type) {
    return new RealTimer(parent, type);
}

} // namespace platform
