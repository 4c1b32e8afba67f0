// The meter's arithmetic without widgets: a call driven tick by tick, five ticks a second as
// the 200 ms timer gives them.
#include "metering/callmeter.h"

#include <QList>
#include <gtest/gtest.h>

namespace {

class CallMeterTest : public ::testing::Test {
protected:
    void start(double unitSeconds, qint32 price = 1200) {
        rate_ = {unitSeconds, price};
        meter_.start(rate_);
    }
    // One second of ticks: four that count nothing, then the one that counts the second.
    meter::Rating second() {
        for (int i = 0; i < 4; ++i) {
            last_ = meter_.rate(rate_);
            meter_.noSecond();
        }
        last_ = meter_.rate(rate_);
        counting_ = meter_.count(1);
        ++seconds_;
        return last_;
    }
    // Runs until the call has counted s seconds; the units shown then are those of the next
    // tick, which rates the seconds counted so far.
    qint32 unitsAfter(int s) {
        while (seconds_ < s)
            second();
        return meter_.rate(rate_).units;
    }

    meter::MeterState state_;
    meter::CallMeter meter_{state_};
    meter::Rate rate_;
    meter::Rating last_;
    meter::Counting counting_;
    int seconds_ = 0;
};

TEST_F(CallMeterTest, StartChargesOneUnitAndResetsTheCallsCounters) {
    state_.NextDMMark = 7;
    state_.MinuteSeconds = 42;
    state_.DMBudget = 3;
    start(90);
    EXPECT_EQ(state_.CallUnits, 1);
    EXPECT_DOUBLE_EQ(state_.RatedSeconds, 45.5);
    EXPECT_EQ(state_.NextDMMark, 1);
    EXPECT_EQ(state_.MinuteSeconds, 0);
    EXPECT_EQ(state_.DMBudget, 3); // budgets carry over
    const meter::Rating first = meter_.rate(rate_);
    EXPECT_EQ(first.units, 1);
    EXPECT_DOUBLE_EQ(first.rest, 90);
}

TEST_F(CallMeterTest, UnitsChangeWhereTheUnitLengthSays) {
    struct Case {
        double unitSeconds;
        QList<int> changesAt;
    };
    for (const Case& c :
         {Case{90, {90, 180}}, Case{13.5, {13, 27, 40, 54}}, Case{2.31, {2, 5, 7, 9, 12}}}) {
        state_ = {};
        seconds_ = 0;
        start(c.unitSeconds);
        QList<int> changes;
        qint32 units = 1;
        while (changes.size() < c.changesAt.size() && seconds_ < 400) {
            const qint32 now = unitsAfter(seconds_ + 1);
            if (now != units)
                changes << seconds_;
            units = now;
        }
        EXPECT_EQ(changes, c.changesAt) << "U=" << c.unitSeconds;
    }
}

TEST_F(CallMeterTest, RestCountsDownInTenthsAndRestartsWhenTheUnitIsUsedUp) {
    start(13.5);
    EXPECT_DOUBLE_EQ(meter_.rate(rate_).rest, 13.5);
    meter_.noSecond();
    EXPECT_NEAR(meter_.rate(rate_).rest, 13.4, 1e-9);
    meter_.count(1);
    seconds_ = 1;
    EXPECT_NEAR(meter_.rate(rate_).rest, 12.5, 1e-9);
    // 13 counted seconds and four tenths leave 0,1: the restart comes after the 14th second,
    // so the countdown drifts against the units (which change at 13 s).
    while (seconds_ < 13)
        second();
    meter_.noSecond();
    meter_.noSecond();
    meter_.noSecond();
    EXPECT_NEAR(meter_.rate(rate_).rest, 0.2, 1e-9);
    meter_.noSecond();
    EXPECT_NEAR(meter_.rate(rate_).rest, 0.1, 1e-9);
    meter_.count(1);
    EXPECT_DOUBLE_EQ(meter_.rate(rate_).rest, 13.5);
}

TEST_F(CallMeterTest, ANewUnitLengthReRatesTheWholeCall) {
    start(90); // City on a weekday morning
    EXPECT_EQ(unitsAfter(100), 2);
    rate_.unitSeconds = 11.5;                // Region Fern
    EXPECT_EQ(meter_.rate(rate_).units, 13); // 145.5 / 11.5
    rate_.unitSeconds = 90;
    EXPECT_EQ(meter_.rate(rate_).units, 2);
}

TEST_F(CallMeterTest, NoUnitLengthKeepsTheUnits) {
    start(0);
    EXPECT_EQ(unitsAfter(30), 1);
    EXPECT_DOUBLE_EQ(meter_.rate(rate_).rest, 0);
}

TEST_F(CallMeterTest, MoneyBudgetFallsWhenTheExactChargeReachesEachMark) {
    // 25 units of 0,12 are exactly 3,00 (as doubles 2.9999999999999996); 10 of 0,10 are 1,00;
    // 72 of 0,0139 are 1,0008, 71 only 0,9869.
    struct Case {
        qint32 price;
        QList<int> fellAt;
    };
    for (const Case& c : {Case{1200, {9, 17, 25}}, Case{1000, {10, 20, 30}}, Case{2300, {5, 9, 14}},
                          Case{139, {72, 144, 216}}}) {
        state_ = {};
        state_.DMBudget = 3;
        start(1, c.price); // a unit a second
        QList<int> fellAt;
        int ranOut = 0;
        for (int tick = 1; tick <= 1200; ++tick) {
            const meter::Rating r = meter_.rate(rate_);
            if (r.dmChanged)
                fellAt << r.units;
            ranOut += r.dmRanOut;
            tick % 5 ? meter_.noSecond() : void(meter_.count(1));
        }
        EXPECT_EQ(fellAt, c.fellAt) << "price " << c.price;
        EXPECT_EQ(ranOut, 1);
        EXPECT_EQ(state_.DMBudget, 0);
    }
}

TEST_F(CallMeterTest, MoneyBudgetTakesOneMarkATickAfterAJump) {
    state_.DMBudget = 5;
    start(90);
    unitsAfter(100);
    rate_.unitSeconds = 2.31; // 64 units at once: 7,68
    int ticks = 0;
    while (state_.DMBudget > 0 && ticks < 10) {
        meter_.rate(rate_);
        meter_.noSecond();
        ++ticks;
    }
    EXPECT_EQ(ticks, 5);
}

TEST_F(CallMeterTest, MinutesBudgetFallsEverySixtySecondsAndRunsOutOnce) {
    state_.MinutesBudget = 2;
    start(90);
    int ranOut = 0;
    QList<int> fellAt;
    qint16 budget = 2;
    for (int s = 1; s <= 200; ++s) {
        second();
        ranOut += counting_.minutesRanOut;
        if (state_.MinutesBudget != budget)
            fellAt << s;
        budget = state_.MinutesBudget;
    }
    EXPECT_EQ(fellAt, (QList<int>{60, 120}));
    EXPECT_EQ(ranOut, 1);
    // A budget left over from a call is whole minutes: seconds start from 0 at Start.
    state_.MinutesBudget = 3;
    start(90);
    for (int s = 1; s <= 50; ++s)
        meter_.count(1);
    start(90);
    for (int s = 1; s <= 59; ++s)
        meter_.count(1);
    EXPECT_EQ(state_.MinutesBudget, 3);
}

} // namespace
