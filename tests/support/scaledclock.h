#pragma once

#include "platform/clock.h"

#include <QElapsedTimer>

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
    // Qt's timer running `scale` times too often; its interval reads as set.
    class Scaled : public platform::QtTimer {
    public:
        Scaled(QObject* parent, Qt::TimerType type, int scale)
            : platform::QtTimer(parent, type), scale_(scale) {}
        void setInterval(int ms) override {
            interval_ = ms;
            QtTimer::setInterval(qMax(1, ms / scale_));
        }
        int interval() const override { return interval_; }

    private:
        int scale_;
        int interval_ = 0;
    };

    QDateTime start_;
    int scale_;
    QElapsedTimer real_;
};
