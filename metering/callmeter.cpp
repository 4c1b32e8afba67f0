#include "metering/callmeter.h"

#include <algorithm>
#include <limits>

namespace meter {

qint64 Rate::firstMs() const {
    return qRound64(unitSeconds * 1000);
}

qint64 Rate::nextMs() const {
    return plain() ? firstMs() : qRound64(nextSeconds * 1000);
}

qint64 Rate::firstCharge() const {
    return perMinute ? mulCharge(unitPrice, firstMs()) : qint64(unitPrice) * 60000;
}

qint64 Rate::nextCharge() const {
    return perMinute ? mulCharge(unitPrice, nextMs()) : qint64(unitPrice) * 60000;
}

namespace {

qint64 withFees(qint64 usage, const Rate& r) {
    const qint64 charge = qint64(r.connectionFee) * 60000 + usage;
    return std::max(charge, qint64(r.minimum) * 60000);
}

// n steps of a rate that never changed during the call.
qint64 stepsCharge(qint32 n, const Rate& r) {
    const qint64 rest = mulCharge(n - 1, r.nextCharge());
    return rest > std::numeric_limits<qint64>::max() - r.firstCharge()
               ? std::numeric_limits<qint64>::max()
               : r.firstCharge() + rest;
}

} // namespace

void CallMeter::start(const Rate& rate, const Plan& plan) {
    s_.SecondsInUnit = 0;
    s_.CallUnits = 1;
    s_.plan = plan;
    s_.startRate = rate;
    s_.stepCharges = rate.firstCharge();
    s_.nextStepMs = rate.firstMs();
    s_.CallCharge = withFees(s_.stepCharges, rate);
    // The half-unit offset of the length in force at Start stays for the whole call.
    s_.RatedSeconds = rate.unitSeconds / 2 + 0.5;
    s_.TickFraction = 0;
    s_.NextDMMark = 1;
    s_.MinuteSeconds = 0;
    s_.countedSeconds = 0;
}

qint64 CallMeter::secondsDue(qint64 elapsedMs) const {
    return std::max<qint64>(0, elapsedMs / 1000 - s_.countedSeconds);
}

Counting CallMeter::catchUp(qint64 seconds, const Rate& rate) {
    Counting all;
    for (qint64 i = 0; i < seconds; ++i) {
        if (rate.unitSeconds - (s_.TickFraction + s_.SecondsInUnit) <= 0) {
            s_.SecondsInUnit = 0;
            s_.TickFraction = 0;
        }
        const Counting one = count(1);
        all.seconds += one.seconds;
        all.minutesRanOut = all.minutesRanOut || one.minutesRanOut;
    }
    return all;
}

Rating CallMeter::rate(const Rate& rate, const RateAt& at) {
    Rating r;
    const bool legacy = s_.plan.change == ChangeRule::Recharge && rate.plain();
    if (legacy) {
        // A connected call keeps at least the unit it was charged at connection, also when
        // a longer unit length re-rates it.
        s_.CallUnits =
            std::max<qint32>(1, unitsFor(s_.RatedSeconds, rate.unitSeconds, s_.CallUnits));
    }
    if (rate.unitSeconds - (s_.TickFraction + s_.SecondsInUnit) <= 0) {
        s_.SecondsInUnit = 0;
        s_.TickFraction = 0;
    }
    r.rest = rate.unitSeconds - s_.SecondsInUnit - s_.TickFraction;

    const qint64 ms = s_.countedSeconds * 1000;
    qint64 nextBegin = 0;
    if (legacy) {
        s_.CallCharge = withFees(mulCharge(s_.CallUnits, rate.firstCharge()), rate);
    } else if (s_.plan.change == ChangeRule::PerStep) {
        // Each step takes the rule in force at the second it is charged.
        while (ms + 500 >= s_.nextStepMs && s_.CallUnits < std::numeric_limits<qint32>::max()) {
            const Rate step = at ? at(chargedAtSecond(s_.nextStepMs)) : rate;
            if (step.nextMs() <= 0)
                break;
            ++s_.CallUnits;
            s_.stepCharges =
                std::min(std::numeric_limits<qint64>::max() - step.nextCharge(), s_.stepCharges) +
                step.nextCharge();
            s_.nextStepMs += step.nextMs();
        }
        nextBegin = s_.nextStepMs;
        s_.CallCharge = withFees(s_.stepCharges, s_.startRate);
    } else {
        const Rate& in = s_.plan.change == ChangeRule::AtStart ? s_.startRate : rate;
        s_.CallUnits = stepsAt(ms, in.firstMs(), in.nextMs());
        nextBegin = s_.CallUnits == 1 ? in.firstMs()
                                      : in.firstMs() + mulCharge(s_.CallUnits - 1, in.nextMs());
        s_.CallCharge = withFees(stepsCharge(s_.CallUnits, in), in);
    }
    if (!legacy) {
        // The rest of the step in progress, to the second at which the next one is charged.
        r.rest = double(chargedAtSecond(nextBegin) - s_.countedSeconds) - s_.TickFraction;
    }
    r.units = s_.CallUnits;
    r.charge = s_.CallCharge;
    r.dmRanOut = dmStepCharge(s_.CallCharge, s_.NextDMMark, s_.DMBudget, &r.dmChanged);
    return r;
}

Counting CallMeter::count(qint64 seconds) {
    Counting c;
    for (qint64 i = 0; i < seconds; ++i) {
        if (minuteStep(s_.MinuteSeconds, s_.MinutesBudget))
            c.minutesRanOut = true;
        s_.SecondsInUnit += 1;
        s_.RatedSeconds += 1;
        s_.TickFraction = 0;
        ++s_.countedSeconds;
        ++c.seconds;
    }
    return c;
}

void CallMeter::noSecond() {
    // 0.1 although a tick lasts 0.2 s: the rest display counts in these steps.
    s_.TickFraction += 0.1;
}

} // namespace meter
