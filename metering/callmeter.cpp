#include "metering/callmeter.h"

#include <algorithm>

namespace meter {

void CallMeter::start(const Rate& rate) {
    s_.SecondsInUnit = 0;
    s_.CallUnits = 1;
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

Rating CallMeter::rate(const Rate& rate) {
    Rating r;
    // A connected call keeps at least the unit it was charged at connection, also when a
    // longer unit length re-rates it.
    s_.CallUnits = std::max<qint32>(1, unitsFor(s_.RatedSeconds, rate.unitSeconds, s_.CallUnits));
    r.units = s_.CallUnits;

    if (rate.unitSeconds - (s_.TickFraction + s_.SecondsInUnit) <= 0) {
        s_.SecondsInUnit = 0;
        s_.TickFraction = 0;
    }
    r.rest = rate.unitSeconds - s_.SecondsInUnit - s_.TickFraction;

    r.dmRanOut = dmStep(s_.CallUnits, rate.unitPrice, s_.NextDMMark, s_.DMBudget, &r.dmChanged);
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
