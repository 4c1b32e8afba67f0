/*
 * Pure arithmetic for a call meter: the functions keep no state, so the caller owns units, marks
 * and budgets and passes them in at every step.
 */
#include "metering/meter.h"

#include <cfenv>
#include <cmath>

namespace meter {

qint32 unitsFor(double ratedSeconds, double unitSeconds, qint32 current) {
    // Written as a negation so that NaN also keeps the current units.
    if (!(unitSeconds > 0))
        return current;
    const double q = std::nearbyint(ratedSeconds / unitSeconds); // FE_TONEAREST: half to even
    if (!(q < 2147483647.0))
        return current;
    return qint32(q);
}

bool dmStep(qint32 units, qint32 unitPrice, qint32& nextMark, qint16& budget, bool* changed) {
    *changed = false;
    // Exact: 25 units of 0,12 are 3,00.
    if (qint64(units) * unitPrice >= qint64(nextMark) * kPriceScale && budget > 0) {
        --budget;
        // The next budget unit falls due one whole currency unit later.
        ++nextMark;
        *changed = true;
        return budget == 0;
    }
    return false;
}

bool minuteStep(qint16& minuteSeconds, qint16& budget) {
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
    // The sum is an int, so 32767 + 1 is clamped and doesn't wrap.
    return qint16(qBound(0, value + 1, int(kBudgetMax)));
}

qint16 budgetDown(int value) {
    return qint16(qBound(0, value - 1, int(kBudgetMax)));
}

} // namespace meter
