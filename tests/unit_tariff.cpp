// The tariff schedule and the meter's arithmetic.
#include "metering/meter.h"
#include "metering/tariff.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// One row of the schedule: time, day, holiday and region go into tariff::evaluate, and band,
// seconds and line are what must come back. tariffRowName builds the test name from those four
// inputs alone, so two rows with equal inputs would clash.
struct TariffCase {
    const char* time;
    int dayOfWeek; // 1 Monday .. 7 Sunday
    bool holiday;
    int region;
    int band;
    double seconds;
    const char* line; // German tariff line, or null
};

class TariffTable : public ::testing::TestWithParam<TariffCase> {};

// Region, holiday, day and time: Region50Wednesday015959, CityHolidayWednesday100000.
std::string tariffRowName(const ::testing::TestParamInfo<TariffCase>& i) {
    // Day numbers start at 1, so an empty entry fills slot 0 and dayOfWeek can index the array
    // directly.
    static const char* const days[] = {"",         "Monday", "Tuesday",  "Wednesday",
                                       "Thursday", "Friday", "Saturday", "Sunday"};
    std::string n;
    // A copy: the list is a temporary, gone before a range-for over its element ran.
    const QString region = tariff::regionNames().at(i.param.region);
    for (QChar ch : region)
        if (ch.isLetterOrNumber())
            n += char(ch.toLatin1());
    n += i.param.holiday ? "Holiday" : "";
    n += days[i.param.dayOfWeek];
    // gtest wants only letters, digits and underscores in a name, so the separators go:
    // 18:00:00.001 becomes 180000001 and stays distinct from 180000.
    for (const char* p = i.param.time; *p; ++p)
        if (*p != ':' && *p != '.')
            n += *p;
    return n;
}

TEST_P(TariffTable, Evaluates) {
    const TariffCase& c = GetParam();
    // The dot picks the format, since fromString needs a pattern that fits the whole text. The 0
    // stands in the place of the previous unit length, which comes back when no region is set; the
    // rows use regions 0 to 9, so it must not show up in unitSeconds.
    const auto e = tariff::evaluate(
        QTime::fromString(QLatin1String(c.time), strchr(c.time, '.') ? "hh:mm:ss.zzz" : "hh:mm:ss"),
        c.dayOfWeek, c.holiday, c.region, 0, platform::RegionalSettings::german());
    EXPECT_EQ(e.band, c.band);
    EXPECT_DOUBLE_EQ(e.unitSeconds, c.seconds);
    if (c.line) {
        EXPECT_EQ(e.line, QString::fromUtf8(c.line));
    }
}

// Rows sit on both sides of an edge: 01:59:59 is still band 1 at 60 seconds, 02:00:00 is band 2 at
// 120. Band and unit length can change apart from each other: region 4 drops from 9 to 7.2 seconds
// at 08:00:00 while the band stays 3.
INSTANTIATE_TEST_SUITE_P(
    Tariff, TariffTable,
    ::testing::Values(
        // Band edges on a Wednesday, "Region 50".
        TariffCase{"01:59:59", 3, false, 1, 1, 60, nullptr},
        TariffCase{"02:00:00", 3, false, 1, 2, 120, nullptr},
        TariffCase{"04:59:30", 3, false, 1, 2, 120, nullptr},
        TariffCase{"05:00:00", 3, false, 1, 3, 45, nullptr},
        TariffCase{"17:59:59", 3, false, 1, 5, 30, nullptr},
        TariffCase{"18:00:00", 3, false, 1, 3, 45, nullptr},
        TariffCase{"23:59:59", 3, false, 1, 1, 60, nullptr},
        // Weekend and holiday.
        TariffCase{"03:00:00", 6, false, 1, 1, 60, nullptr},
        TariffCase{"03:00:00", 7, false, 1, 1, 60, nullptr},
        TariffCase{"10:00:00", 6, false, 0, 3, 150, nullptr},
        TariffCase{"22:00:00", 6, false, 0, 1, 240, nullptr},
        TariffCase{"10:00:00", 3, true, 0, 3, 150, nullptr},
        // Cheap-rate window.
        TariffCase{"07:59:59", 3, false, 4, 3, 9, nullptr},
        TariffCase{"08:00:00", 3, false, 4, 3, 7.2, nullptr},
        TariffCase{"18:00:00", 7, false, 4, 3, 7.2, nullptr},
        TariffCase{"18:00:01", 3, true, 4, 3, 9, nullptr},
        TariffCase{"07:59:59", 3, false, 6, 3, 5.46, nullptr},
        TariffCase{"12:00:00", 3, false, 6, 5, 5, nullptr},
        TariffCase{"18:00:01", 6, false, 6, 3, 5.46, nullptr},
        TariffCase{"03:00:00", 7, false, 5, 1, 5.63, nullptr},
        TariffCase{"12:00:00", 3, false, 7, 5, 3, nullptr},
        TariffCase{"23:00:00", 3, false, 9, 1, 2.31, nullptr},
        // The cheap-rate window looks at whole seconds: all of 18:00:00 is standard rate.
        TariffCase{"18:00:00.001", 3, false, 4, 3, 7.2, "18:00 Uhr, Standart,  7,2  Sek./Einh."},
        TariffCase{"18:00:00.999", 3, false, 6, 3, 5, nullptr},
        TariffCase{"07:59:59.999", 3, false, 4, 3, 9, nullptr},
        TariffCase{"08:00:00.500", 3, false, 6, 3, 5, nullptr},
        // The lines exactly as shown.
        TariffCase{"14:05:10", 3, false, 0, 5, 90, "14:05 Uhr, Nachmittag,   90  Sek./Einh."},
        TariffCase{"10:30:00", 6, false, 2, 3, 21.5, "10:30 Uhr, Freizeit, 21,5  Sek./Einh."},
        TariffCase{"03:10:00", 3, false, 3, 2, 120, "03:10 Uhr, Nacht,  120  Sek./Einh."},
        TariffCase{"20:15:00", 3, false, 4, 3, 9, "20:15 Uhr, Spartarif,    9  Sek./Einh."},
        TariffCase{"10:00:00", 3, false, 8, 4, 2.6, "10:00 Uhr, Standart,  2,6  Sek./Einh."}),
    tariffRowName);

// With region -1 the 13.5 passed in comes back as the unit length, while the line still takes its
// time and band name from the clock.
TEST(Tariff, NoRegionKeepsPreviousLength) {
    const auto e =
        tariff::evaluate(QTime(10, 0), 3, false, -1, 13.5, platform::RegionalSettings::german());
    EXPECT_DOUBLE_EQ(e.unitSeconds, 13.5);
    EXPECT_EQ(e.line, QStringLiteral("10:00 Uhr, Vormittag, 13,5  Sek./Einh."));
}

TEST(Meter, UnitsFollowTheRatedSeconds) {
    // 1 + floor((s + 0.5) / U). At 5.63 and 2.31 a few seconds fall exactly on a half unit
    // of an even count, which rounds to the even neighbour; they are left out here.
    for (double u :
         {240.0, 150.0, 90.0, 60.0, 45.0, 26.0, 21.5, 13.5, 12.5, 11.5, 9.0, 7.2, 5.46, 3.0, 2.6}) {
        // Starting at half a unit makes rounding to the nearest count equal 1 + floor. For U = 60,
        // s = 59 gives 89.5 / 60 = 1.49, so 1 unit, and s = 60 gives 90.5 / 60 = 1.51, so 2. For U
        // = 13.5, s = 13 is an exact 1.5, and its even neighbour 2 is also the expected count.
        double rated = u / 2 + 0.5;
        for (int s = 0; s < 2000; ++s, rated += 1)
            ASSERT_EQ(meter::unitsFor(rated, u, 1), 1 + qint32((s + 0.5) / u))
                << "U=" << u << " s=" << s;
    }
    EXPECT_EQ(meter::unitsFor(100, 0, 7), 7); // no unit length yet
}

// At 1200 a unit and 10000 to the mark, 9 units cost 10800, 17 cost 20400 and 25 exactly 30000, so
// reaching the mark is enough. The budget is then 0, and the fourth mark, passed at 34 units, must
// not report another fall.
TEST(Meter, DmBudgetFallsAtWholeMarks) {
    qint32 mark = 1;
    qint16 budget = 3;
    QList<int> fellAt;
    bool fired = false;
    for (int units = 1; units <= 40; ++units) {
        bool changed = false;
        // dmStep stands left of the || so that it still runs after fired is true; the other way
        // round, mark and budget would stop moving.
        fired = meter::dmStep(units, 1200, mark, budget, &changed) || fired;
        if (changed)
            fellAt << units;
    }
    EXPECT_EQ(fellAt, (QList<int>{9, 17, 25}));
    EXPECT_TRUE(fired);
    EXPECT_EQ(budget, 0);
}

TEST(Meter, BudgetsStayWithinRange) {
    EXPECT_EQ(meter::budgetUp(32767), 32767);
    EXPECT_EQ(meter::budgetDown(0), 0);
    EXPECT_EQ(meter::budgetUp(4), 5);
    // The mark has to count past the 16-bit range that limits the budget. The cost here is worth
    // over 125000 marks, yet one call moves the mark by just one.
    qint32 mark = 32767;
    qint16 budget = 1;
    bool changed = false;
    EXPECT_TRUE(meter::dmStep(1 << 20, 1200, mark, budget, &changed));
    EXPECT_EQ(mark, 32768);
}

} // namespace
