#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

namespace platform {

// A timer of the design (Zeit1, Zeit2). The real one wraps a QTimer; the test one fires
// only when the test advances its fake clock.
class Timer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;
    virtual void setEnabled(bool on) = 0;
    virtual bool isActive() const = 0;

signals:
    void timeout();
};

// The real timer: a QTimer of the given type.
class QtTimer : public Timer {
public:
    QtTimer(QObject* parent, Qt::TimerType type);
    void setInterval(int ms) override;
    int interval() const override;
    void setEnabled(bool on) override;
    bool isActive() const override;

private:
    QTimer timer_;
};

class Clock {
public:
    virtual ~Clock() = default;
    // The wall clock: date and time of day.
    virtual QDateTime now() const = 0;
    // Milliseconds on a clock that runs on through suspend and ignores changes of the wall
    // clock: what a call's length is measured on.
    virtual qint64 sinceBootMs() const = 0;
    virtual Timer* createTimer(QObject* parent, Qt::TimerType type) = 0;
};

class RealClock : public Clock {
public:
    QDateTime now() const override;
    qint64 sinceBootMs() const override;
    Timer* createTimer(QObject* parent, Qt::TimerType type) override;
};

} // namespace platform
