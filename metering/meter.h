#pragma once

#include <QtGlobal>

// The call meter's arithmetic.
namespace meter {

inline constexpr qint16 kBudgetMax = 32767;
// Prices are whole ten-thousandths of the currency, so tariffs billed in fractions of a
// cent stay exact; the built-in 0,12 is 1200.
inline constexpr qint32 kPriceScale = 10000;

// Units from the rated seconds and the unit length in force, rounded to the nearest
// integer with exact halves to the even neighbour. While no unit length is known the call
// keeps the units it has.
qint32 unitsFor(double ratedSeconds, double unitSeconds, qint32 current);

// The money budget step on one tick: consumes at most one budget unit once the charge
// (units x price in ten-thousandths, exact) reaches nextMark whole. True when this step brought the
// budget to 0. *changed tells whether the budget moved.
bool dmStep(qint32 units, qint32 unitPrice, qint32& nextMark, qint16& budget, bool* changed);

// The minute budget step on one counted second. True when the budget just ran out.
bool minuteStep(qint16& minuteSeconds, qint16& budget);

// Spin buttons: up stops at 32767, down at 0.
qint16 budgetUp(int value);
qint16 budgetDown(int value);

} // namespace meter
