#pragma once

#include "metering/meter.h"

#include <QtGlobal>
#include <functional>

namespace meter {

// The rate in force at a moment, as the tariff evaluation gives it. The built-in table
// knows only the first two; tarife.txt may bill in steps (first/next), price a minute and
// add a connection fee and a minimum charge.
struct Rate {
    double unitSeconds = 0;   // the unit, or the first step; 0 while no unit length is known
    qint32 unitPrice = 1200;  // ten-thousandths of the currency a unit (kPriceScale)
    double nextSeconds = 0;   // each step after the first; 0: a plain unit, every one alike
    bool perMinute = false;   // unitPrice is the price of a minute, not of a step
    qint32 connectionFee = 0; // ten-thousandths, charged at connection
    qint32 minimum = 0;       // ten-thousandths: the least a call costs

    bool plain() const { return nextSeconds == 0; }
    qint64 firstMs() const;
    qint64 nextMs() const;
    // The exact charge (kChargeScale) of the first step and of each next one.
    qint64 firstCharge() const;
    qint64 nextCharge() const;
};

// Which rule a call is charged at when the rule in force changes during it ("Wechsel:").
enum class ChangeRule {
    Recharge, // "neu": the whole call at the rule in force, as the built-in table does
    AtStart,  // "Beginn": the rule in force at connection, for the whole call
    PerStep,  // "Takt": each step at the rule in force when it begins
};

// The tariff's rules for a whole call.
struct Plan {
    ChangeRule change = ChangeRule::Recharge;
    Rounding rounding = Rounding::HalfUp;
};

// The meter's part of the program state, under the names the handlers share.
struct MeterState {
    qint32 CallUnits = 0;
    double RatedSeconds = 0;
    double SecondsInUnit = 0;
    double TickFraction = 0;

    qint16 DMBudget = 0;
    qint16 MinutesBudget = 0;
    qint32 NextDMMark = 0; // 32 bits: a budget of 32767 takes it to 32768
    qint16 MinuteSeconds = 0;

    qint64 countedSeconds = 0; // seconds of the call counted so far

    // The call's charge, exact (kChargeScale), fee and minimum included; rounded at Stop.
    qint64 CallCharge = 0;
    Plan plan;              // of the table the call started with
    Rate startRate;         // the rule in force at connection
    qint64 stepCharges = 0; // "Takt": the charge of the steps so far
    qint64 nextStepMs = 0;  // "Takt": where the next step begins
};

// The charge of units at a price in ten-thousandths, as an amount (0,12 for one unit of
// 1200).
inline double amount(qint32 units, qint32 unitPrice) {
    // The same double as units * 0.12 for a price of 1200.
    return units * (unitPrice / double(kPriceScale));
}

// What the first part of a tick shows: the units and the rest of the unit, and what the
// money budget did.
struct Rating {
    qint32 units = 0;
    double rest = 0;        // seconds left of the current unit
    bool dmChanged = false; // the money budget moved
    bool dmRanOut = false;  // ... and reached 0 now
    qint64 charge = 0;      // exact (kChargeScale)
};

// What counting seconds did.
struct Counting {
    qint32 seconds = 0;         // seconds counted now
    bool minutesRanOut = false; // the minutes budget reached 0 now
};

// The arithmetic of one call: Start's set-up, and each tick in two parts, rating (units,
// rest countdown, money budget) and counting seconds (minutes budget, rest, rated seconds).
// Works on the state it is given; knows no controls and no clock.
//
// Every whole second of a call is counted once. A tick counts the seconds that have passed
// since the last counted one; when ticks were held up (a busy system, the alarm sound, a
// suspended machine) the seconds they missed are caught up first, as if each had been
// counted by a tick of its own, and then the tick runs as usual.
class CallMeter {
public:
    explicit CallMeter(MeterState& state) : s_(state) {}

    // The rule in force at a counted second of the call: steps charged by "Takt" take it.
    using RateAt = std::function<Rate(qint64 second)>;

    // A new call: the first unit is charged at connection.
    void start(const Rate& rate, const Plan& plan = {});

    // Whole seconds of the call not counted yet, for a call that has run elapsedMs.
    qint64 secondsDue(qint64 elapsedMs) const;
    // Counts the seconds missed by held-up ticks, each after the rest's reset rule, as the
    // ticks that missed them would have.
    Counting catchUp(qint64 seconds, const Rate& rate);

    // Units from the rated seconds at the rate in force (never below the unit charged at
    // connection), the rest countdown with its reset rule, the charge, and the money budget
    // step (at most one budget unit a tick). A plain unit under "neu" is the built-in
    // table's arithmetic; steps and the other rules count from the seconds of the call.
    // at gives "Takt" the rule when a step begins; without it, the rate in force.
    Rating rate(const Rate& rate, const RateAt& at = {});

    // Counts seconds of call time: the minutes budget steps once for each.
    Counting count(qint64 seconds);
    // A tick that counts no second: the rest countdown moves by a tenth.
    void noSecond();

    qint32 units() const { return s_.CallUnits; }

private:
    MeterState& s_;
};

} // namespace meter
