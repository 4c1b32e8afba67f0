#include "support/fakeclock.h"

class FakeTimer : public platform::Timer {
public:
    FakeTimer(FakeClock* clock, QObject* parent) : platform::Timer(parent), clock_(clock) {}
    void setInterval(int ms) override { interval_ = ms; }
    int interval() const override { return interval_; }
    void setEnabled(bool on) override {
        if (on && !active_)
            due_ = clock_->now_.addMSecs(interval_);
        active_ = on;
    }
    bool isActive() const override { return active_; }

    FakeClock* clock_;
    int interval_ = 0;
    bool active_ = false;
    QDateTime due_;
};

platform::Timer* FakeClock::createTimer(QObject* parent, Qt::TimerType) {
    auto* t = new FakeTimer(this, parent);
    timers_.append(t);
    return t;
}

void FakeClock::jump(qint64 ms) {
    now_ = now_.addMSecs(ms);
    for (const auto& p : timers_) {
        auto* t = static_cast<FakeTimer*>(p.data());
        if (t && t->active_ && t->due_ < now_)
            t->due_ = now_;
    }
}

void FakeClock::advance(qint64 ms) {
    const QDateTime end = now_.addMSecs(ms);
    for (;;) {
        FakeTimer* next = nullptr;
        for (const auto& p : timers_) {
            auto* t = static_cast<FakeTimer*>(p.data());
            if (t && t->active_ && t->interval_ > 0 && t->due_ <= end &&
                (!next || t->due_ < next->due_))
                next = t;
        }
        if (!next)
            break;
        if (next->due_ > now_)
            now_ = next->due_;
        next->due_ = next->due_.addMSecs(next->interval_);
        emit next->timeout();
    }
    if (end > now_)
        now_ = end;
}
