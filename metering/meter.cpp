/*
 * Turns elapsed time into units or steps, prices into an exact charge, the charge into cents, and
 * counts two budgets down. The functions hold no state: the caller owns nextMark, budget and
 * minuteSeconds and hands them back on the next tick. Products of money go through mulCharge,
 * which saturates, so a huge charge still compares as huge.
 */
#include "metering/meter.h"

#include <cfenv>
#include <cmath>
#include <limits>

namespace meter {

qint32 unitsFor(double ratedSeconds, double unitSeconds, qint32 current) {
    if (!(unitSeconds > 0))
        return current;
    const double q = std::nearbyint(ratedSeconds / unitSeconds); // FE_TONEAREST: half to even
    // Casting a double beyond qint32 is undefined, so such a quotient, or NaN, keeps current. 150
    // s at 60 give 2.5 and so 2.
    if (!(q < 2147483647.0))
        return current;
    return qint32(q);
}

bool dmStep(qint32 units, qint32 unitPrice, qint32& nextMark, qint16& budget, bool* changed) {
    return dmStepCharge(mulCharge(units, qint64(unitPrice) * 60000), nextMark, budget, changed);
}

bool dmStepCharge(qint64 charge, qint32& nextMark, qint16& budget, bool* changed) {
    *changed = false;
    // Exact: 25 units of 0,12 are 3,00.
    if (charge >= mulCharge(nextMark, kChargeScale) && budget > 0) {
        // One mark a call: a charge that jumps several marks is worked off over the following
        // calls.
        --budget;
        ++nextMark;
        *changed = true;
        return budget == 0;
    }
    return false;
}

qint64 mulCharge(qint64 a, qint64 b) {
    qint64 r;
    if (__builtin_mul_overflow(a, b, &r))
        return (a < 0) != (b < 0) ? std::numeric_limits<qint64>::min()
                                  : std::numeric_limits<qint64>::max();
    return r;
}

qint64 roundedCents(qint64 charge, Rounding rounding) {
    if (charge <= 0)
        return 0;
    const qint64 whole = charge / kCent, rest = charge % kCent;
    if (rounding == Rounding::Up)
        return whole + (rest > 0);
    return whole + (rest >= kCent / 2);
}

qint32 stepsAt(qint64 ms, qint64 firstMs, qint64 nextMs) {
    // Steps of 60/1 at ms 61000: at is 61500, so 2 + 1500 / 1000 = 3.
    const qint64 at = ms + 500;
    if (at < firstMs || nextMs <= 0)
        return 1;
    const qint64 n = 2 + (at - firstMs) / nextMs;
    return n < std::numeric_limits<qint32>::max() ? qint32(n) : std::numeric_limits<qint32>::max();
}

qint64 chargedAtSecond(qint64 beginMs) {
    // The first s with s * 1000 + 500 >= beginMs.
    const qint64 t = beginMs - 500;
    return t <= 0 ? 0 : (t + 999) / 1000;
}

bool minuteStep(qint16& minuteSeconds, qint16& budget) {
    // Held at the top, as a qint16 would wrap; without a budget the seconds run on.
    if (minuteSeconds < 32767)
        ++minuteSeconds;
    if (budget != 0 && minuteSeconds == 60) {
        --budget;
        minuteSeconds = 0;
        return budget == 0;
    }
    return false;
}

qint16 budgetUp(int value) {
    return qint16(qBound(0, value + 1, int(kBudgetMax)));
}

qint16 budgetDown(int value) {
    return qint16(qBound(0, value - 1, int(kBudgetMax)));
}

} // namespace meter
