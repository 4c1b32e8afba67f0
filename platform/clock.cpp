#include "platform/clock.h"

#include <QTimer>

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

Timer* RealClock::createTimer(QObject* parent, Qt::TimerType type) {
    return new RealTimer(parent, type);
}

} // namespace platform
