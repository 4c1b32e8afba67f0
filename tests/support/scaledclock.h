#pragma once

#include "platform/clock.h"

#include <QElapsedTimer>
#include <QTimer>

// Real Qt timers on the real event loop, with time running `scale` times faster than real
// time: a timer of 200 ms fires every 200 / scale ms of real time, and the clock says
// 200 ms have passed. What Qt does with a timer whose handler still runs is what it does.
class ScaledClock : public platform::Clock {
public:
    ScaledClock(QDateTime start, int scale) : start_(std::move(start)), scale_(scale) {
        real_.start();
    }
    QDateTime now() const override { return start_.addMSecs(real_.elapsed() * scale_); }
    qint64 sinceBootMs() const override { return 1000 * 1000 + real_.elapsed() * scale_; }
    platform::Timer* createTimer(QObject* parent, Qt::TimerType type) override {
        return new Scaled(parent, type, scale_);
    }

private:
    class Scaled : public platform::Timer {
    public:
        Scaled(QObject* parent, Qt::TimerType type, int scale)
            : platform::Timer(parent), timer_(this), scale_(scale) {
            timer_.setTimerType(type);
            QObject::connect(&timer_, &QTimer::timeout, this, &platform::Timer::timeout);
        }
        void setInterval(int ms) override {
            interval_ = ms;
            timer_.setInterval(qMax(1, ms / scale_));
        }
        int interval() const override { return interval_; }
        void setEnabled(bool on) override {
            if (on && !timer_.isActive())
                timer_.start();
            else if (!on)
                timer_.stop();
        }
        bool isActive() const override { return timer_.isActive(); }

    private:
        QTimer timer_;
        int scale_;
        int interval_ = 0;
    };

    QDateTime start_;
    int scale_;
    QElapsedTimer real_;
};
