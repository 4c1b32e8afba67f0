// Tariffs that bill as contracts do: billing steps, prices a minute, connection fees, minimum
// charges, the rule at a change of rule, rounding, and the region found from the number.
// Calls are driven second by second through the meter as the window drives it: each second
// rated, then counted, and Stop rating the counted seconds once more.
#include "metering/callmeter.h"
#include "metering/numbers.h"
#include "metering/tarifffile.h"

#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>
#include <string>

namespace {

const platform::RegionalSettings kGerman = platform::RegionalSettings::german();

tariff::FileTable parsed(const QByteArray& bytes) {
    tariff::ParseResult r = tariff::parseTariffFile(bytes, kGerman);
    EXPECT_TRUE(r.table.has_value()) << r.error.toStdString();
    return r.table ? std::move(*r.table) : tariff::FileTable{};
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

struct Charged {
    qint32 units = 0;
    qint64 cents = 0;
};

// A call of `seconds` counted seconds (the logbook shows them as its time) from `start`. The
// rule in force at each second is the file's at that moment; the holiday box stays as given.
Charged call(const tariff::FileTable& table, const QDateTime& start, int seconds, int region,
             bool holiday = false) {
    const meter::CallMeter::RateAt rateAt = [&](qint64 s) {
        const QDateTime at = start.addSecs(s);
        return table.rateAt(at.time(), at.date().dayOfWeek(), holiday, region);
    };
    meter::MeterState state;
    meter::CallMeter meter(state);
    meter.start(rateAt(0), table.plan);
    for (int s = 0; s < seconds; ++s) {
        for (int tick = 0; tick < 4; ++tick) {
            meter.rate(rateAt(s), rateAt);
            meter.noSecond();
        }
        meter.rate(rateAt(s), rateAt);
        meter.count(1);
    }
    const meter::Rating last = meter.rate(rateAt(seconds), rateAt);
    return {last.units, meter::roundedCents(last.charge, table.plan.rounding)};
}

// Wednesday 6 January 2027, Friday the 8th, Saturday the 9th.
QDateTime at(int day, int h, int m, int s = 0) {
    return QDateTime(QDate(2027, 1, day), QTime(h, m, s));
}
constexpr int kWed = 6, kFri = 8, kSat = 9;

// The plan the table rates. "Wechsel:" and "Rundung:" are put in per case.
const char* const kPlan = R"(Tarif: Prüfplan
Währung: €
Verbindung: 0,0290
Ortsnetz: 089

Region: Ort
Vorwahl: 089 0
Mo-Fr           00:00-18:00  60/1   0,0390/min  Tag
Mo-Fr           18:00-24:00  60/1   0,0190/min  Abend
Sa,So,Feiertag  00:00-24:00  60/60  0,0100/min  Wochenende

Region: Mobil
Vorwahl: 015 016 017
Verbindung: 0
Mindestens: 0,0500
Mo-Fr,Sa,So,Feiertag 00:00-24:00 30/6 0,0990/min Mobil

Region: Paket
Mo-Fr,Sa,So,Feiertag 00:00-24:00 180/60 0,0200/min Paket

Region: Sekunde
Vorwahl: 00
Verbindung: 0
Mo-Fr,Sa,So,Feiertag 00:00-24:00 1/1 0,0001 Sekunde

Region: Sekunde alt
Verbindung: 0
Mo-Fr,Sa,So,Feiertag 00:00-24:00 1 0,0001 Sekunde
)";
enum Region { Ort, Mobil, Paket, Sekunde, SekundeAlt };

tariff::FileTable plan(const char* extra) {
    return parsed(QByteArray(extra) + "\n" + kPlan);
}

struct Case {
    const char* name;
    const char* rules; // "Wechsel:" and "Rundung:" lines
    QDateTime start;
    int seconds;
    int region;
    qint32 units;
    qint64 cents;
};

class ChargeTable : public ::testing::TestWithParam<Case> {};

TEST_P(ChargeTable, ChargesAsComputedByHand) {
    const Case& c = GetParam();
    const tariff::FileTable table = plan(c.rules);
    const Charged got = call(table, c.start, c.seconds, c.region);
    EXPECT_EQ(got.units, c.units);
    EXPECT_EQ(got.cents, c.cents);
}

// A call of d counted seconds has used d + 1 started seconds: 60/1 bills 60 of them at once,
// then one a step, so d >= 60 is d - 58 steps over d + 1 seconds.
INSTANTIATE_TEST_SUITE_P(
    Tariff, ChargeTable,
    ::testing::Values(
        // 1 step of 60 s at 0,039 a minute + 0,029 connection = 0,068.
        Case{"FeeAndFirstStepOnly", "", at(kWed, 10, 0), 0, Ort, 1, 7},
        Case{"SixtyByOneWithinTheFirstMinute", "", at(kWed, 10, 0), 45, Ort, 1, 7},
        // 61 steps, 120 s = 0,078 + 0,029 = 0,107.
        Case{"SixtyByOneBySeconds", "", at(kWed, 10, 0), 119, Ort, 61, 11},
        // 60/60 on Saturday at 0,01 a minute: the second minute begins at 60 s; 0,02 + 0,029.
        Case{"SixtyBySixty", "", at(kSat, 10, 0), 61, Ort, 2, 5},
        // 30/6 at 0,099 a minute: 30 s are 0,0495, below the minimum of 0,05.
        Case{"MinimumCharge", "", at(kWed, 10, 0), 10, Mobil, 1, 5},
        // 40 counted seconds: 30 + 6 + 6 = 42 s, 0,0693.
        Case{"ThirtyBySix", "", at(kWed, 10, 0), 40, Mobil, 3, 7},
        // 180/60 at 0,02 a minute: 200 s use 180 + 60 = 4 minutes, 0,08 + 0,029.
        Case{"OneEightyBySixty", "", at(kWed, 10, 0), 200, Paket, 2, 11},
        // Half a cent: 50 steps of 0,0001 are 0,0050, up to 0,01; 49 are 0,0049.
        Case{"HalfACentRoundsUp", "", at(kWed, 10, 0), 49, Sekunde, 50, 1},
        Case{"BelowHalfACentRoundsDown", "", at(kWed, 10, 0), 48, Sekunde, 49, 0},
        // "auf": every started cent: 0,0001 is 0,01, 0,0100 stays, 0,0101 is 0,02.
        Case{"RoundingUpFirstStep", "Rundung: auf", at(kWed, 10, 0), 0, Sekunde, 1, 1},
        Case{"RoundingUpWholeCent", "Rundung: auf", at(kWed, 10, 0), 99, Sekunde, 100, 1},
        Case{"RoundingUpAboveACent", "Rundung: auf", at(kWed, 10, 0), 100, Sekunde, 101, 2},
        // 10 hours at 0,0001 a second: 36,000 steps, 3,60 exactly, in both ways of writing it.
        Case{"TenHoursBySeconds", "", at(kWed, 8, 0), 35999, Sekunde, 36000, 360},
        Case{"TenHoursByPlainSeconds", "", at(kWed, 8, 0), 35999, SekundeAlt, 36000, 360},
        // 17:55 for 600 counted seconds across 18:00, 601 s charged, 542 steps:
        // neu: all at the evening's 0,019: 601/60 x 0,019 = 0,190317 + 0,029 = 0,2193.
        Case{"AcrossSixNew", "Wechsel: neu", at(kWed, 17, 55), 600, Ort, 542, 22},
        // Beginn: all at the day's 0,039: 601/60 x 0,039 = 0,39065 + 0,029 = 0,41965.
        Case{"AcrossSixStart", "Wechsel: Beginn", at(kWed, 17, 55), 600, Ort, 542, 42},
        // Takt: the first minute and the steps from 17:56:00 to 17:59:59 at day (300 s,
        // 0,195), those from 18:00:00 at evening (301 s, 0,095317): 0,290317 + 0,029.
        Case{"AcrossSixPerStep", "Wechsel: Takt", at(kWed, 17, 55), 600, Ort, 542, 32},
        // Friday 23:58 for 240 counted seconds into Saturday (60/60 at 0,01):
        // neu: the Saturday rule for all: 5 minutes begun, 0,05 + 0,029 = 0,079.
        Case{"AcrossMidnightNew", "Wechsel: neu", at(kFri, 23, 58), 240, Ort, 5, 8},
        // Beginn: Friday evening's 60/1 for all: 182 steps over 241 s, 0,076317 + 0,029.
        Case{"AcrossMidnightStart", "Wechsel: Beginn", at(kFri, 23, 58), 240, Ort, 182, 11},
        // Takt: 120 s of Friday evening (61 steps, 0,038), then minutes of Saturday begun at
        // 00:00, 00:01 and 00:02 (3 steps, 0,03): 0,068 + 0,029 = 0,097.
        Case{"AcrossMidnightPerStep", "Wechsel: Takt", at(kFri, 23, 58), 240, Ort, 64, 10}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The units and charge at every second of a call under the change rules, seen by the meter's
// tick as the window shows them: the rest counts down the step in progress.
TEST(Charging, RestCountsDownTheStepInProgress) {
    const tariff::FileTable table = plan("");
    meter::MeterState state;
    meter::CallMeter meter(state);
    const meter::Rate r = table.rateAt(QTime(10, 0), 3, false, Mobil); // 30/6
    meter.start(r, table.plan);
    EXPECT_DOUBLE_EQ(meter.rate(r).rest, 30);
    meter.noSecond();
    EXPECT_NEAR(meter.rate(r).rest, 29.9, 1e-9);
    meter.count(29);
    EXPECT_NEAR(meter.rate(r).rest, 1, 1e-9);
    meter.count(1); // 30 s: the second step, 6 s
    const meter::Rating second = meter.rate(r);
    EXPECT_EQ(second.units, 2);
    EXPECT_NEAR(second.rest, 6, 1e-9);
    meter.count(5);
    EXPECT_NEAR(meter.rate(r).rest, 1, 1e-9);
    meter.count(1);
    EXPECT_EQ(meter.rate(r).units, 3);
}

// The money budget counts the fee and the minimum from Start, and the exact charge.
TEST(Charging, BudgetCountsFeeAndMinimumFromStart) {
    meter::MeterState state;
    state.DMBudget = 2;
    meter::CallMeter meter(state);
    meter::Rate r{60, 100, 1, false, 10000, 0}; // 1,00 at connection, 0,01 a step
    meter.start(r);
    const meter::Rating first = meter.rate(r);
    EXPECT_TRUE(first.dmChanged);
    EXPECT_EQ(state.DMBudget, 1);
    EXPECT_EQ(first.charge, meter::kChargeScale + 100 * 60000);
    // 1,01 + 99 steps of 0,01 = 2,00 at 158 counted seconds (first step, then 1 s each).
    meter.count(157);
    EXPECT_FALSE(meter.rate(r).dmChanged);
    meter.count(1);
    const meter::Rating two = meter.rate(r);
    EXPECT_TRUE(two.dmRanOut);
    EXPECT_EQ(two.charge, 2 * meter::kChargeScale);
}

TEST(Charging, RoundingToTheCent) {
    using meter::Rounding;
    struct Row {
        qint64 tenThousandths;
        qint64 halfUp;
        qint64 up;
    };
    for (const Row& r : {Row{0, 0, 0}, Row{1, 0, 1}, Row{49, 0, 1}, Row{50, 1, 1}, Row{100, 1, 1},
                         Row{149, 1, 2}, Row{150, 2, 2}, Row{12345678, 123457, 123457}}) {
        const qint64 charge = r.tenThousandths * 60000;
        EXPECT_EQ(meter::roundedCents(charge, Rounding::HalfUp), r.halfUp) << r.tenThousandths;
        EXPECT_EQ(meter::roundedCents(charge, Rounding::Up), r.up) << r.tenThousandths;
    }
    // A third of a ten-thousandth still rounds up under "auf".
    EXPECT_EQ(meter::roundedCents(20000, Rounding::Up), 1);
    EXPECT_EQ(meter::roundedCents(meter::kCent / 2 - 1, Rounding::HalfUp), 0);
}

TEST(Numbers, AreNormalisedAsDialled) {
    struct Row {
        const char* in;
        const char* out;
    };
    for (const Row& r : {Row{"089 / 123-45 6", "089123456"}, Row{"+49 151 1234567", "01511234567"},
                         Row{"0049 30 123", "030123"}, Row{"+33 1 2345", "003312345"},
                         Row{"0033 1 2345", "003312345"}, Row{"123 45", "12345"}, Row{"", ""},
                         Row{"+", "00"}, Row{"0151 123#", "0151123#"}})
        EXPECT_EQ(tariff::normaliseNumber(QString::fromUtf8(r.in)), QString::fromUtf8(r.out))
            << r.in;
}

TEST(Numbers, LongestPrefixWins) {
    tariff::PrefixTable t;
    EXPECT_TRUE(t.empty());
    EXPECT_TRUE(t.add(u"0", 1));
    EXPECT_TRUE(t.add(u"00", 2));
    EXPECT_TRUE(t.add(u"0033", 3));
    EXPECT_TRUE(t.add(u"0151", 4));
    EXPECT_FALSE(t.add(u"0151", 5));
    EXPECT_FALSE(t.add(u"", 5));
    EXPECT_EQ(t.size(), 4);
    EXPECT_EQ(t.lookup(u"0151999"), 4);
    EXPECT_EQ(t.lookup(u"0152999"), 1);
    EXPECT_EQ(t.lookup(u"0033123"), 3);
    EXPECT_EQ(t.lookup(u"0034123"), 2);
    EXPECT_EQ(t.lookup(u"003"), 2);
    EXPECT_EQ(t.lookup(u"12345"), -1);
    EXPECT_EQ(t.lookup(u""), -1);
    EXPECT_EQ(t.lookup(u"0x151"), 1);
    EXPECT_EQ(t.regionOf(u"0151"), 4);
    EXPECT_EQ(t.regionOf(u"015"), -1);
}

// The region from the number: the longest prefix, the own area for a number without one,
// and none where nothing matches.
TEST(Numbers, SelectTheRegionOfTheFile) {
    QByteArray bytes = kPlan;
    bytes.replace("Vorwahl: 089 0\n", "Vorwahl: 089\n");
    bytes.replace("Region: Paket\n", "Region: Paket\nVorwahl: 0033 0034 +41\n");
    const tariff::FileTable t = parsed(bytes);
    struct Row {
        const char* number;
        int region;
    };
    for (const Row& r :
         {Row{"+49 151 1234567", Mobil}, Row{"0171/123456", Mobil}, Row{"089 12345", Ort},
          Row{"+49 89 12345", Ort}, Row{"12345", Ort}, Row{"0033 1 2345", Paket},
          Row{"+33 1 2345", Paket}, Row{"+41 44 123", Paket}, Row{"+1 212 555", Sekunde},
          Row{"030 12345", -1}, Row{"", -1}, Row{"*31#0151", -1}})
        EXPECT_EQ(t.regionForNumber(QString::fromUtf8(r.number)), r.region) << r.number;
    EXPECT_EQ(t.regions[Paket].prefixes, (QStringList{"0033", "0034", "0041"}));
    // Without prefixes, no number selects a region.
    const tariff::FileTable none =
        parsed("Tarif: T\nWährung: €\nRegion: A\nMo-Fr,Sa,So,Feiertag 00:00-24:00 60 0,01 T\n");
    EXPECT_EQ(none.regionForNumber(u"0151 123"), -1);
}

// What the file says is what the table holds: fees of the file and of a region, the rules of
// the whole file, steps and prices a minute.
TEST(Charging, FileStatementsAreRead) {
    const tariff::FileTable t = plan("Wechsel: Takt\nRundung: auf");
    EXPECT_EQ(t.plan.change, meter::ChangeRule::PerStep);
    EXPECT_EQ(t.plan.rounding, meter::Rounding::Up);
    EXPECT_EQ(t.connectionFee, 290);
    EXPECT_EQ(t.ownArea, QStringLiteral("089"));
    EXPECT_EQ(t.regions[Ort].connectionFee, 290);
    EXPECT_EQ(t.regions[Mobil].connectionFee, 0);
    EXPECT_EQ(t.regions[Mobil].minimum, 500);
    EXPECT_EQ(t.regions[Ort].minimum, 0);
    const tariff::FileRule& r = t.regions[Mobil].rules[0];
    EXPECT_EQ(r.unitSeconds, 30);
    EXPECT_EQ(r.nextSeconds, 6);
    EXPECT_TRUE(r.perMinute);
    EXPECT_EQ(r.price, 990);
    const tariff::FileEvaluation e = t.evaluate(QTime(10, 0), 3, false, Mobil, {}, kGerman);
    EXPECT_EQ(e.line, QStringLiteral("10:00 Uhr, Mobil, 30/6  Sek./Einh."));
    EXPECT_EQ(e.minimum, 500);
    EXPECT_EQ(t.evaluate(QTime(10, 0), 3, false, Paket, {}, kGerman).line,
              QStringLiteral("10:00 Uhr, Paket, 180/60  Sek./Einh."));
    EXPECT_EQ(t.evaluate(QTime(10, 0), 3, false, SekundeAlt, {}, kGerman).line,
              QStringLiteral("10:00 Uhr, Sekunde,    1  Sek./Einh."));
    // The defaults: "neu", "kaufmännisch", no fees.
    const tariff::FileTable plain =
        parsed("Tarif: T\nWährung: €\nRegion: A\nMo-Fr,Sa,So,Feiertag 00:00-24:00 60 0,01 T\n");
    EXPECT_EQ(plain.plan.change, meter::ChangeRule::Recharge);
    EXPECT_EQ(plain.plan.rounding, meter::Rounding::HalfUp);
    EXPECT_EQ(plain.regions[0].connectionFee, 0);
    EXPECT_TRUE(plain.ownArea.isEmpty());
    // Either spelling of the rounding, any letter case of the words.
    EXPECT_EQ(plan("RUNDUNG: Kaufmaennisch\nwechsel: BEGINN").plan.change,
              meter::ChangeRule::AtStart);
}

// The files written before billing steps existed meter as they did: a plain unit under "neu"
// is the built-in table's arithmetic, re-rating from the start's half-unit offset.
TEST(Charging, OldFilesMeterAsBefore) {
    const tariff::FileTable old =
        parsed(fileBytes(QStringLiteral(DORSVAL_SOURCE_DIR "/tests/tariffs/beispiel-2026.txt")));
    enum { Festnetz, FestnetzSek, Mobilfunk, MobilfunkSek, Ausland1, Ausland2 };
    struct Row {
        QDateTime start;
        int seconds;
        int region;
        qint32 units;
        qint64 cents;
    };
    for (const Row& r : {
             Row{at(kWed, 10, 0), 5, Festnetz, 1, 4},           // 0,039
             Row{at(kWed, 10, 0), 119, Festnetz, 2, 8},         // 2 x 0,039 = 0,078
             Row{at(kWed, 10, 0), 59, FestnetzSek, 60, 4},      // 60 x 0,0007 = 0,042
             Row{at(kFri, 16, 0), 60, Mobilfunk, 2, 12},        // Friday evening: 2 x 0,059
             Row{at(kWed, 10, 0), 587, MobilfunkSek, 588, 100}, // 588 x 0,0017 = 0,9996
             Row{at(kSat, 3, 0), 30, Ausland2, 31, 11},         // 31 x 0,0035 = 0,1085
             // 17:58 for 180 s: re-rated at 18:00 with the evening's price, 4 x 0,019.
             Row{at(kWed, 17, 58), 180, Festnetz, 4, 8},
         }) {
        const Charged got = call(old, r.start, r.seconds, r.region);
        EXPECT_EQ(got.units, r.units) << r.start.toString().toStdString() << " " << r.region;
        EXPECT_EQ(got.cents, r.cents) << r.start.toString().toStdString() << " " << r.region;
    }
    // The built-in table as a file: City at 10:00 is 90 s a unit, 0,12 each.
    const tariff::FileTable builtIn =
        parsed(fileBytes(QStringLiteral(DORSVAL_SOURCE_DIR "/examples/tarife-eingebaut.txt")));
    EXPECT_EQ(call(builtIn, at(kWed, 10, 0), 89, 0).cents, 12);
    EXPECT_EQ(call(builtIn, at(kWed, 10, 0), 90, 0).cents, 24);
    EXPECT_EQ(call(builtIn, at(kWed, 12, 0), 40, 2).units, 4); // 13,5 s: 13, 27, 40
}

// The two examples, as the README shows them: the region from the number, then the call.
TEST(Charging, ExamplesChargeAsDocumented) {
    struct Row {
        const char* file;
        QDateTime start;
        const char* number;
        int seconds;
        qint32 units;
        qint64 cents;
    };
    for (const Row& r : {
             // Takt, 0,029 a call. 151 s at 0,039 a minute: 0,09815 + 0,029.
             Row{"tarife-beispiel.txt", at(kWed, 10, 0), "089 12345", 150, 92, 13},
             // Mobile, 30/6: 30 s are 0,0495, the minimum 0,05; 96 s are 0,1584.
             Row{"tarife-beispiel.txt", at(kWed, 10, 0), "0171 1234567", 10, 1, 5},
             Row{"tarife-beispiel.txt", at(kWed, 10, 0), "+49 171 1234567", 95, 12, 16},
             // Across 18:00: 120 s at day (0,078), 121 s at evening (0,038317), + 0,029.
             Row{"tarife-beispiel.txt", at(kWed, 17, 58), "12345", 240, 182, 15},
             // 60/60: two minutes begun at 0,059, + 0,029.
             Row{"tarife-beispiel.txt", at(kSat, 11, 0), "0033 1 23 45 67 89", 61, 2, 15},
             // By the second at 0,0035 with its own 0,059 a call: 60 x 0,0035 + 0,059.
             Row{"tarife-beispiel.txt", at(kWed, 10, 0), "+1 212 555 0100", 59, 60, 27},
             // Beginn and rounding up: the day price of 18:59 for all 121 s, 0,030048.
             Row{"tarife-callbycall.txt", at(kWed, 18, 59), "1234567", 120, 62, 4},
             // 60 s at 0,069, and a 5 s weekend call at 0,0089 rounded up to a cent.
             Row{"tarife-callbycall.txt", at(kWed, 10, 0), "0151 1234567", 30, 1, 7},
             Row{"tarife-callbycall.txt", at(kSat, 10, 0), "030 1234567", 5, 1, 1},
         }) {
        const tariff::FileTable t = parsed(
            fileBytes(QStringLiteral(DORSVAL_SOURCE_DIR "/examples/") + QLatin1String(r.file)));
        const int region = t.regionForNumber(QString::fromUtf8(r.number));
        ASSERT_GE(region, 0) << r.number;
        const Charged got = call(t, r.start, r.seconds, region);
        EXPECT_EQ(got.units, r.units) << r.file << " " << r.number;
        EXPECT_EQ(got.cents, r.cents) << r.file << " " << r.number;
    }
}

// A region change during a call under "neu" with plain units re-rates from the offset of the
// length at Start, as the built-in table does.
TEST(Charging, PlainUnitsKeepTheStartOffsetWhenReRated) {
    meter::MeterState state;
    meter::CallMeter meter(state);
    meter::Rate city{90, 1200};
    meter.start(city);
    meter.count(100);
    EXPECT_EQ(meter.rate(city).units, 2);
    meter::Rate fern{11.5, 1200};
    const meter::Rating r = meter.rate(fern);
    EXPECT_EQ(r.units, 13); // 145,5 / 11,5
    EXPECT_EQ(meter::roundedCents(r.charge, meter::Rounding::HalfUp), 156);
}

} // namespace
