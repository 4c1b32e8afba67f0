/*
 * Simulates time for the program's timers. A FakeTimer only holds its state; advance() picks the
 * earliest due one, moves both clocks to its moment and emits its timeout, until none is due by
 * the end.
 */
#include "support/fakeclock.h"

#include <QCoreApplication>
#include <QEvent>

// Due times are kept on the time since boot, so a changed wall clock does not stop them.
class FakeTimer : public platform::Timer {
public:
    FakeTimer(FakeClock* clock, QObject* parent) : platform::Timer(parent), clock_(clock) {}
    void setInterval(int ms) override { interval_ = ms; }
    int interval() const override { return interval_; }
    void setEnabled(bool on) override {
        if (on && !active_)
            due_ = clock_->boot_ + interval_;
        active_ = on;
    }
    bool isActive() const override { return active_; }

    FakeClock* clock_;
    int interval_ = 0;
    bool active_ = false;
    bool firing_ = false; // its handler runs
    qint64 due_ = 0;
};

platform::Timer* FakeClock::createTimer(QObject* parent, Qt::TimerType) {
    auto* t = new FakeTimer(this, parent);
    timers_.append(t);
    return t;
}

void FakeClock::jump(qint64 ms) {
    now_ = now_.addMSecs(ms);
    boot_ += ms;
    for (const auto& p : timers_) {
        auto* t = static_cast<FakeTimer*>(p.data());
        // Overdue ticks shrink to one: with interval 1000, jump(5000) leaves a single tick due now
        // and the next 1000 later.
        if (t && t->active_ && t->due_ < boot_)
            t->due_ = boot_;
    }
}

void FakeClock::advance(qint64 ms) {
    const qint64 end = boot_ + ms;
    for (;;) {
        FakeTimer* next = nullptr;
        for (const auto& p : timers_) {
            auto* t = static_cast<FakeTimer*>(p.data());
            // A zero interval would stay due forever and never let the loop end.
            if (t && t->active_ && t->interval_ > 0 && t->due_ <= end &&
                (!next || t->due_ < next->due_))
                next = t;
        }
        if (!next)
            break;
        if (next->due_ > boot_) {
            now_ = now_.addMSecs(next->due_ - boot_);
            boot_ = next->due_;
        }
        // Moved on before the handler runs, so a nested advance() does not find the same tick
        // again.
        next->due_ += next->interval_;
        if (next->firing_)
            continue; // dropped, as Qt drops it
        next->firing_ = true;
        // The handler may delete its own timer.
        const QPointer<platform::Timer> alive(next);
        emit next->timeout();
        if (alive)
            next->firing_ = false;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
    // A nested advance() may already have passed end; time must not run back.
    if (end > boot_) {
        now_ = now_.addMSecs(end - boot_);
        boot_ = end;
    }
}
