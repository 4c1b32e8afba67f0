#pragma once

#include "platform/clock.h"

#include <QList>
#include <QPointer>

// A clock that moves only when the test says so. Timers made by it keep their interval and
// active state and fire, in due order, only while advance() passes their due times. As with
// Qt's timers, a timer that falls due while its own handler runs (a modal box opened from
// it) is dropped, not queued, and what a handler queued (queued calls) runs before the next
// timer fires, as the event loop would run it.
class FakeClock : public platform::Clock {
public:
    explicit FakeClock(QDateTime start) : now_(std::move(start)) {}

    QDateTime now() const override { return now_; }
    qint64 sinceBootMs() const override { return boot_; }
    platform::Timer* createTimer(QObject* parent, Qt::TimerType type) override;

    // Moves the clock by ms, firing every due timer at its moment.
    void advance(qint64 ms);
    // Sets the wall clock without firing anything (a changed clock); the time since boot
    // does not move.
    void set(const QDateTime& t) { now_ = t; }
    // A held-up system or a suspended machine: time passes without ticks; each overdue timer
    // then fires once.
    void jump(qint64 ms);

private:
    friend class FakeTimer;
    QDateTime now_;
    qint64 boot_ = 1000 * 1000; // some while after boot
    QList<QPointer<platform::Timer>> timers_;
};
