#pragma once

#include "platform/clock.h"

#include <QList>
#include <QPointer>

// A clock that moves only when the test says so. Timers made by it keep their interval and
// active state and fire, in due order, only while advance() passes their due times.
class FakeClock : public platform::Clock {
public:
    explicit FakeClock(QDateTime start) : now_(std::move(start)) {}

    QDateTime now() const override { return now_; }
    platform::Timer* createTimer(QObject* parent, Qt::TimerType type) override;

    // Moves the clock by ms, firing every due timer at its moment.
    void advance(qint64 ms);
    // Sets the clock without firing anything (a changed clock).
    void set(const QDateTime& t) { now_ = t; }
    // A held-up system: time passes without ticks; each overdue timer then fires once.
    void jump(qint64 ms);

private:
    friend class FakeTimer;
    QDateTime now_;
    QList<QPointer<platform::Timer>> timers_;
};
