#pragma once

#include <QtGlobal>

// The call meter's arithmetic.
namespace meter {

inline constexpr qint16 kBudgetMax = 32767;
// Prices are whole ten-thousandths of the currency, so tariffs billed in fractions of a
// cent stay exact; the built-in 0,12 is 1200.
inline constexpr qint32 kPriceScale = 10000;

// Charges are kept exactly, in ten-thousandths of the currency times the milliseconds of a
// minute: a price a minute over a step of any length the tariff file allows is then whole.
inline constexpr qint64 kChargeScale = qint64(kPriceScale) * 60000; // one unit of the currency
inline constexpr qint64 kCent = kChargeScale / 100;

// How the charge of a call is rounded to the cent at Stop.
enum class Rounding {
    HalfUp, // "kaufmännisch": half a cent and more up
    Up,     // every started cent
};
qint64 roundedCents(qint64 charge, Rounding rounding);
// Cents as the amount they are (the nearest double).
inline double centsAmount(qint64 cents) {
    return double(cents) / 100;
}

// The steps charged after ms milliseconds of a call billed first/next: the first at
// connection, each next one from the second in which it begins (half a second rounds up,
// as for the built-in table's units).
qint32 stepsAt(qint64 ms, qint64 firstMs, qint64 nextMs);
// The first counted second at which a step that begins beginMs into the call is charged.
qint64 chargedAtSecond(qint64 beginMs);

// a * b, held at the largest charge instead of overflowing.
qint64 mulCharge(qint64 a, qint64 b);

// Units from the rated seconds and the unit length in force, rounded to the nearest
// integer with exact halves to the even neighbour. While no unit length is known the call
// keeps the units it has.
qint32 unitsFor(double ratedSeconds, double unitSeconds, qint32 current);

// The money budget step on one tick: consumes at most one budget unit once the charge
// (units x price in ten-thousandths, exact) reaches nextMark whole. True when this step brought the
// budget to 0. *changed tells whether the budget moved.
bool dmStep(qint32 units, qint32 unitPrice, qint32& nextMark, qint16& budget, bool* changed);
// The same for an exact charge (kChargeScale).
bool dmStepCharge(qint64 charge, qint32& nextMark, qint16& budget, bool* changed);

// The minute budget step on one counted second. True when the budget just ran out.
bool minuteStep(qint16& minuteSeconds, qint16& budget);

// Spin buttons: up stops at 32767, down at 0.
qint16 budgetUp(int value);
qint16 budgetDown(int value);

} // namespace meter
