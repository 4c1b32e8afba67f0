#include "metering/callmeter.h"

namespace meter {

void CallMeter::start(const Rate& rate) {
    s_.SecondsInUnit = 0;
    s_.CallUnits = 1;
    // The half-unit offset of the length in force at Start stays for the whole call.
    s_.RatedSeconds = rate.unitSeconds / 2 + 0.5;
    s_.TickFraction = 0;
    s_.NextDMMark = 1;
    s_.MinuteSeconds = 0;
}

Rating CallMeter::rate(const Rate& rate) {
    Rating r;
    s_.CallUnits = unitsFor(s_.RatedSeconds, rate.unitSeconds, s_.CallUnits);
    r.units = s_.CallUnits;

    if (rate.unitSeconds - (s_.TickFraction + s_.SecondsInUnit) <= 0) {
        s_.SecondsInUnit = 0;
        s_.TickFraction = 0;
    }
    r.rest = rate.unitSeconds - s_.SecondsInUnit - s_.TickFraction;

    r.dmRanOut = dmStep(s_.CallUnits, rate.unitPrice, s_.NextDMMark, s_.DMBudget, &r.dmChanged);
    return r;
}

Counting CallMeter::count(qint32 seconds) {
    Counting c;
    for (qint32 i = 0; i < seconds; ++i) {
        if (minuteStep(s_.MinuteSeconds, s_.MinutesBudget))
            c.minutesRanOut = true;
        s_.SecondsInUnit += 1;
        s_.RatedSeconds += 1;
        s_.TickFraction = 0;
        ++c.seconds;
    }
    return c;
}

void CallMeter::noSecond() {
    // 0.1 although a tick lasts 0.2 s: the rest display counts in these steps.
    s_.TickFraction += 0.1;
}

} // namespace meter
