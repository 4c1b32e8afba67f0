// Own tariffs from tarife.txt: the reader, its messages, and the evaluation.
#include "metering/tariff.h"
#include "metering/tarifffile.h"
#include "support/sanitizers.h"

#include <QFile>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// The expected texts write decimals with a comma, as in "21,5". The parser and the evaluators
// therefore get these fixed settings, and the results do not depend on the machine that runs the
// tests.
const platform::RegionalSettings kGerman = platform::RegionalSettings::german();

// A file that does not open is recorded as a failure with its name, but the function goes on:
// gtest's ASSERT macros return without a value and cannot be used where a QByteArray is returned.
// The caller then gets an empty array, which the parser refuses in its turn.
QByteArray example(const char* name) {
    QFile f(QStringLiteral(DORSVAL_SOURCE_DIR "/examples/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// The example plan as it was before billing steps: its plain units meter as they did.
QByteArray oldExample() {
    QFile f(QStringLiteral(DORSVAL_SOURCE_DIR "/tests/tariffs/beispiel-2026.txt"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Unwraps a file that is expected to be valid. If it is refused, the parser's message goes into
// the test log and an empty table comes back, so the optional is not dereferenced while empty.
// Callers that index regions must allow for that empty table, for instance with an ASSERT on the
// size.
tariff::FileTable parsed(const QByteArray& bytes) {
    tariff::ParseResult r = tariff::parseTariffFile(bytes, kGerman);
    EXPECT_TRUE(r.table.has_value()) << r.error.toStdString();
    return r.table ? *r.table : tariff::FileTable{};
}

// The band name of a tariff line: between " Uhr, " and the next ", ".
QString bandOf(const QString& line) {
    // The 6 is the length of " Uhr, ", blanks included. In "06:59 Uhr, Nacht,   60  Sek./Einh."
    // the marker stands at 5, so the name starts at 11 and ends before the comma at 16. A band
    // name that itself held ", " would be cut there.
    const qsizetype from = line.indexOf(QLatin1String(" Uhr, ")) + 6;
    return line.mid(from, line.indexOf(QLatin1String(", "), from) - from);
}

// One day of one region: the first second at which the file rates otherwise than the
// built-in table, or an empty text.
std::string firstDifference(const tariff::FileTable& table, int region, int day, bool holiday) {
    // Holds the result of the second before, as a running program would pass it on. It starts out
    // empty, and the evaluation falls back on it when the region is not in the table.
    tariff::FileEvaluation previous;
    for (int s = 0; s < 86400; ++s) {
        // Sampled under the sanitizers: the seconds around each minute's turn, where rules
        // change, and every 61st one between.
        if (kSanitized && s % 60 > 1 && s % 60 < 59 && s % 61 != 0)
            continue;
        // Splits the second of the day into its parts: s = 3661 gives 1 hour, 61 % 60 = 1 minute
        // and 1 second, so 01:01:01.
        const QTime t(s / 3600, s / 60 % 60, s % 60);
        // Both evaluations get the same time, day, holiday flag and region, which makes any
        // difference one between the two tables. The built-in result is asked for no band of its
        // own here, so its band is cut out of its tariff line for the comparison.
        const tariff::Evaluation b = tariff::evaluate(t, day, holiday, region, 0, kGerman);
        const tariff::FileEvaluation f = table.evaluate(t, day, holiday, region, previous, kGerman);
        // The unit lengths are compared exactly, without a tolerance, so the file must give the
        // same double as the built-in table. The price has to be the built-in one at each sampled
        // second. The returned text shows the built-in line first and the file's line after the
        // slash.
        if (b.unitSeconds != f.unitSeconds || b.line != f.line || bandOf(b.line) != f.band ||
            f.price != tariff::kBuiltInPrice)
            return "region " + std::to_string(region) + " day " + std::to_string(day) +
                   (holiday ? " holiday " : " ") + t.toString().toStdString() + ": " +
                   b.line.toStdString() + " / " + f.line.toStdString();
        previous = f;
    }
    // The caller takes empty text as "no difference" and uses it to decide whether to go on
    // searching, so a difference must not come back as an empty string.
    return {};
}

// The built-in table written as a file rates every second of a week, with the holiday box
// on and off, in every region, as the program does: unit length, band name and tariff line.
TEST(TariffFile, BuiltInExampleEqualsTheBuiltInTable) {
    const tariff::FileTable table = parsed(example("tarife-eingebaut.txt"));
    // The regions are compared by index below, so the names must agree in number and order first.
    // With a different order the loop would set unrelated regions against each other, hence
    // ASSERT.
    ASSERT_EQ(table.regionNames(), tariff::regionNames());
    EXPECT_EQ(table.defaultRegion, 3);
    EXPECT_EQ(table.currency, QStringLiteral("DM"));
    // A day per thread: 12 million evaluations.
    std::vector<std::string> found(7);
    // The threads share the table for reading, and each writes to its own element of a vector that
    // already has its full size, so no lock is needed. The expectations wait until the threads are
    // done and run on the main thread.
    std::vector<std::thread> days;
    // The day is captured by value because the loop variable changes while the threads run; by
    // reference, several threads could work on the same day and write to the same element.
    for (int day = 1; day <= 7; ++day)
        days.emplace_back([&, day] {
            // The search for a day ends at its first difference. The loop condition stops further
            // regions, and the inner test keeps the run with the holiday box on from overwriting
            // what the run without it found.
            for (int region = 0; region < tariff::kRegionCount && found[day - 1].empty(); ++region)
                for (bool holiday : {false, true})
                    if (found[day - 1].empty())
                        found[day - 1] = firstDifference(table, region, day, holiday);
        });
    // Joining comes before the results are read, as the threads may still be writing them. A
    // std::thread destroyed while still joinable would also end the whole program.
    for (std::thread& t : days)
        t.join();
    for (const std::string& f : found)
        EXPECT_EQ(f, "");
}

// Pins the two turns of the day to the second. The standard rate begins at 08:00:00 exactly, yet
// it still holds at 18:00:00 and gives way one second later. A rule for it that ended at 18:00
// would lose that second, since a range does not include its end.
TEST(TariffFile, BuiltInExampleKeepsTheCheapRateEdges) {
    const tariff::FileTable table = parsed(example("tarife-eingebaut.txt"));
    struct Edge {
        QTime t;
        const char* band;
        double seconds;
    };
    for (const Edge& e :
         {Edge{QTime(7, 59, 59), "Spartarif", 9}, Edge{QTime(8, 0, 0), "Standart", 7.2},
          Edge{QTime(18, 0, 0), "Standart", 7.2}, Edge{QTime(18, 0, 1), "Spartarif", 9}}) {
        // Day 7 is a Sunday, and the holiday flag must change nothing about it: both passes expect
        // the same band and the same unit length.
        for (bool holiday : {false, true}) {
            const auto f = table.evaluate(e.t, 7, holiday, 4, {}, kGerman);
            EXPECT_EQ(f.band, QLatin1String(e.band)) << e.t.toString().toStdString();
            EXPECT_EQ(f.unitSeconds, e.seconds);
        }
    }
    // Milliseconds into 18:00:00 still belong to the standard rate.
    EXPECT_EQ(table.evaluate(QTime(18, 0, 0, 999), 3, false, 6, {}, kGerman).unitSeconds, 5);
}

// Picks times at the edges of the rules and cases where two kinds of day compete. A set holiday
// flag overrides the weekday, so region 0 on a Wednesday at 10:00 gets the weekend band for 150,
// while the day rule would have given 390.
TEST(TariffFile, ModernExampleReadsItsRules) {
    const tariff::FileTable table = parsed(oldExample());
    EXPECT_EQ(table.currency, QStringLiteral("€"));
    EXPECT_EQ(table.regions.size(), 6u);
    EXPECT_EQ(table.defaultRegion, 0);
    // Days count from 1 for Monday to 7 for Sunday. Prices are whole ten-thousandths of the
    // currency unit, so 390 means 0,0390 per unit. A null line means that the text is not compared
    // in that case.
    struct Case {
        int region;
        int day;
        bool holiday;
        QTime t;
        const char* band;
        double seconds;
        qint64 price;
        const char* line;
    };
    // The lines show hours and minutes only, so 06:59:59 reads "06:59" although the evaluation
    // uses the second. The unit length is set right-aligned in four places after the comma and a
    // blank: 60 gets two blanks in front and 1 gets three.
    const Case cases[] = {
        {0, 3, false, QTime(6, 59, 59), "Nacht", 60, 150, "06:59 Uhr, Nacht,   60  Sek./Einh."},
        {0, 3, false, QTime(7, 0), "Tag", 60, 390, nullptr},
        {0, 3, true, QTime(10, 0), "Wochenende", 60, 150, nullptr}, // the holiday wins
        {1, 3, false, QTime(10, 0), "Tag", 1, 7, "10:00 Uhr, Tag,    1  Sek./Einh."},
        {2, 4, false, QTime(17, 0), "Tag", 60, 990, nullptr},
        {2, 5, false, QTime(17, 0), "Abend", 60, 590, nullptr}, // Friday's own rules
        {2, 5, true, QTime(17, 0), "Wochenende", 60, 490, nullptr},
        {5, 6, false, QTime(23, 59, 59), "Wochenende", 1, 35, nullptr},
    };
    for (const Case& c : cases) {
        const auto f = table.evaluate(c.t, c.day, c.holiday, c.region, {}, kGerman);
        // The rows share one loop, so a failed expectation would not tell which row it came from;
        // the trace adds the band name to the message.
        SCOPED_TRACE(c.band);
        EXPECT_EQ(f.band, QString::fromUtf8(c.band));
        EXPECT_EQ(f.unitSeconds, c.seconds);
        EXPECT_EQ(f.price, c.price);
        if (c.line) {
            EXPECT_EQ(f.line, QString::fromUtf8(c.line));
        }
    }
}

// The table has regions 0 to 5, so -1, 6 and 99 lie below, just past and far past it. Unit length,
// price and band are then taken from the result handed in, but the line is written anew with the
// current time: 10:05, not the 10:00 of the earlier call.
TEST(TariffFile, RegionOutsideTheTableKeepsWhatWasInForce) {
    const tariff::FileTable table = parsed(oldExample());
    const auto before = table.evaluate(QTime(10, 0), 3, false, 2, {}, kGerman);
    for (int region : {-1, 6, 99}) {
        const auto f = table.evaluate(QTime(10, 5), 3, false, region, before, kGerman);
        EXPECT_EQ(f.unitSeconds, 60);
        EXPECT_EQ(f.price, 990);
        EXPECT_EQ(f.line, QStringLiteral("10:05 Uhr, Tag,   60  Sek./Einh."));
    }
}

TEST(TariffFile, AcceptsCrLfBomCommentsAndEitherDecimalPoint) {
    // Keys and day names are matched without regard to case, and "WAEHRUNG" counts as "Währung". A
    // "#" starts a comment after a value too, and the empty line is passed over. The band name is
    // all that follows the price, so it may contain blanks. The two rules meet at 12:00 and
    // together cover the day.
    const QByteArray bytes = "\xEF\xBB\xBFtarif: Klein # Kommentar\r\n"
                             "WAEHRUNG: EUR\r\n"
                             "\r\n"
                             "region: Überall Süd\r\n"
                             "mo-fr,SA,so,feiertag 00:00:00-12:00 12.5 1.5 früh am Tag\r\n"
                             "Mo-Fr,Sa,So,Feiertag 12:00-24:00:00 7,2 0,0139 spät\r\n";
    const tariff::FileTable table = parsed(bytes);
    // An ASSERT, because regions[0] is read below and would be out of range in an empty table.
    ASSERT_EQ(table.regions.size(), 1u);
    EXPECT_EQ(table.name, QStringLiteral("Klein"));
    EXPECT_EQ(table.currency, QStringLiteral("EUR"));
    EXPECT_EQ(table.regions[0].name, QStringLiteral("Überall Süd"));
    // The last second before the turn still belongs to the first rule. Its price "1.5" becomes
    // 15000 ten-thousandths, and its unit of 12.5 seconds is read with a point although the
    // settings are German.
    const auto a = table.evaluate(QTime(11, 59, 59), 6, false, 0, {}, kGerman);
    EXPECT_EQ(a.band, QStringLiteral("früh am Tag"));
    EXPECT_EQ(a.unitSeconds, 12.5);
    EXPECT_EQ(a.price, 15000);
    // Noon belongs to the second rule, as a range includes its start but not its end. Its price of
    // 0,0139 is stored as 139.
    const auto b = table.evaluate(QTime(12, 0), 1, true, 0, {}, kGerman);
    EXPECT_EQ(b.price, 139);
    // Text for a price has at least two decimals and up to four where they are needed: 139 gives
    // "0,0139", while 15000 gives "1,50" and not "1,5000".
    EXPECT_EQ(tariff::priceText(b.price, QLatin1Char(',')), QStringLiteral("0,0139"));
    EXPECT_EQ(tariff::priceText(15000, QLatin1Char(',')), QStringLiteral("1,50"));
}

// A small valid file with one line replaced or added, to show each fault where it is.
QByteArray withRegion(const char* rules) {
    return QByteArray("Tarif: T\nWährung: €\nRegion: A\n") + rules;
}
// One rule that covers all seven days, the holidays and the full 24 hours, which is all a region
// needs to be complete. The line end is included so that further lines can be appended directly.
const char* const kWholeWeek = "Mo-Fr,Sa,So,Feiertag 00:00-24:00 60 0,01 Tag\n";

// The name becomes part of the gtest name, so it has to be unique and made of letters and digits.
// The bytes are a QByteArray because some cases contain NULs or invalid UTF-8. The message is
// compared as a whole, line number and quotes included.
struct BadFile {
    const char* name;
    QByteArray bytes;
    const char* message;
};

// The fixture holds no state; it exists to hand one BadFile to each run of the test.
class BadTariffFile : public ::testing::TestWithParam<BadFile> {};

// A refused file must give no table at all, not a partly filled one, along with a message that a
// user can act on.
TEST_P(BadTariffFile, IsRefusedWithLineAndReason) {
    const tariff::ParseResult r = tariff::parseTariffFile(GetParam().bytes, kGerman);
    EXPECT_FALSE(r.table.has_value());
    EXPECT_EQ(r.error, QString::fromUtf8(GetParam().message));
}

QByteArray hundredRegions() {
    QByteArray b = "Tarif: T\nWährung: €\n";
    for (int i = 1; i <= 100; ++i)
        b += "Region: R" + QByteArray::number(i) + "\n" + kWholeWeek;
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Tariff, BadTariffFile,
    ::testing::Values(
        BadFile{"EndBeforeStart",
                withRegion("Mo-Fr,Sa,So,Feiertag 00:00-18:00 60 0,01 Tag\n"
                           "Mo-Fr,Sa,So,Feiertag 18:00-17:00 60 0,01 Abend\n"),
                "tarife.txt, Zeile 5: Zeitbereich 18:00-17:00 endet vor seinem Anfang"},
        BadFile{"EmptyRange", withRegion("Mo 08:00-08:00 60 0,01 Tag\n"),
                "tarife.txt, Zeile 4: Zeitbereich 08:00-08:00 ist leer"},
        BadFile{"HourBeyondTheDay", withRegion("Mo 00:00-25:00 60 0,01 Tag\n"),
                "tarife.txt, Zeile 4: Zeitbereich 00:00-25:00 nennt eine Uhrzeit, die es nicht "
                "gibt"},
        BadFile{"StartAt24", withRegion("Mo 24:00-24:00 60 0,01 Tag\n"),
                "tarife.txt, Zeile 4: Zeitbereich 24:00-24:00 nennt eine Uhrzeit, die es nicht "
                "gibt"},
        BadFile{"UnreadableRange", withRegion("Mo 8-9 60 0,01 Tag\n"),
                "tarife.txt, Zeile 4: Zeitbereich „8-9“ unlesbar (hh:mm-hh:mm, auch mit "
                "Sekunden)"},
        BadFile{"Overlap",
                withRegion("Mo-Fr,Sa,So,Feiertag 00:00-10:00 60 0,01 Tag\n"
                           "Mo-Fr,Sa,So,Feiertag 10:00-24:00 60 0,01 Abend\n"
                           "Sa 09:00-12:00 30 0,01 Extra\n"),
                "tarife.txt, Zeile 6: Zeitbereich 09:00-12:00 überschneidet sich am Samstag mit "
                "00:00-10:00 aus Zeile 4"},
        BadFile{"GapInTheDay",
                withRegion("Mo-Fr,Sa,So,Feiertag 00:00-17:00 60 0,01 Tag\n"
                           "Mo-Fr,Sa,So,Feiertag 18:00-24:00 60 0,01 Abend\n"),
                "tarife.txt, Zeile 5: Lücke am Montag bis Freitag von 17:00 bis 18:00"},
        BadFile{"GapAtMidnight", withRegion("Mo-Fr,Sa,So,Feiertag 00:00-23:59:59 60 0,01 Tag\n"),
                "tarife.txt, Zeile 4: Lücke am Montag bis Freitag von 23:59:59 bis 24:00"},
        BadFile{"GapAtTheStart", withRegion("Mo-Fr,Sa,So 01:00-24:00 60 0,01 Tag\n"),
                "tarife.txt, Zeile 4: Lücke am Montag bis Freitag von 00:00 bis 01:00"},
        BadFile{"NoSaturday", withRegion("Mo-Fr,So,Feiertag 00:00-24:00 60 0,01 Tag\n"),
                "tarife.txt, Zeile 3: Region „A“ hat keine Regeln für Samstag"},
        BadFile{"NoHoliday", withRegion("Mo-Fr,Sa,So 00:00-24:00 60 0,01 Tag\n"),
                "tarife.txt, Zeile 3: Region „A“ hat keine Regeln für Feiertage"},
        BadFile{"NoFriday", withRegion("Mo,Di,Mi,Do,Sa,So,Feiertag 00:00-24:00 60 0,01 Tag\n"),
                "tarife.txt, Zeile 3: Region „A“ hat keine Regeln für Freitag"},
        BadFile{"UnknownDays", withRegion("Mo-So 00:00-24:00 60 0,01 Tag\n"),
                "tarife.txt, Zeile 4: Tage „Mo-So“ unbekannt (bekannt sind Mo-Fr, Mo, Di, Mi, "
                "Do, Fr, Sa, So und Feiertag, mit Komma verbunden)"},
        BadFile{"RuleBeforeRegion", QByteArray("Tarif: T\nWährung: €\n") + kWholeWeek,
                "tarife.txt, Zeile 3: Regel vor der ersten Zeile „Region:“"},
        BadFile{"NoBand", withRegion("Mo-Fr 00:00-24:00 60 0,01\n"),
                "tarife.txt, Zeile 4: Regel unvollständig: erwartet Tage, Zeitbereich, Sekunden "
                "je Einheit, Preis je Einheit und Bandname"},
        BadFile{"UnitNotANumber", withRegion("Mo-Fr 00:00-24:00 eine 0,01 Tag\n"),
                "tarife.txt, Zeile 4: Einheitenlänge „eine“ ist keine Zahl (z. B. 60 oder "
                "21,5)"},
        BadFile{"UnitZero", withRegion("Mo-Fr 00:00-24:00 0 0,01 Tag\n"),
                "tarife.txt, Zeile 4: Einheitenlänge 0 liegt nicht zwischen 0,1 und 999 "
                "Sekunden"},
        BadFile{"UnitFourDigits", withRegion("Mo-Fr 00:00-24:00 12,25 0,01 Tag\n"),
                "tarife.txt, Zeile 4: Einheitenlänge 12,25 hat mehr als drei gültige Ziffern"},
        BadFile{"PriceFiveDecimals", withRegion("Mo-Fr 00:00-24:00 60 0,00001 Tag\n"),
                "tarife.txt, Zeile 4: Preis „0,00001“ ist kein Betrag (z. B. 0,12 oder 0,0139; "
                "höchstens vier Nachkommastellen)"},
        BadFile{"PriceNegative", withRegion("Mo-Fr 00:00-24:00 60 -1 Tag\n"),
                "tarife.txt, Zeile 4: Preis „-1“ liegt unter null"},
        BadFile{"RegionTwice", withRegion(kWholeWeek) + "Region: a\n" + kWholeWeek,
                "tarife.txt, Zeile 5: Region „a“ steht schon in Zeile 3"},
        BadFile{"HundredRegions", hundredRegions(), "tarife.txt, Zeile 201: mehr als 99 Regionen"},
        BadFile{"CurrencyTooLong", "Tarif: T\nWährung: Euro1\n",
                "tarife.txt, Zeile 2: Währung „Euro1“ ist länger als 4 Zeichen"},
        BadFile{"KeyTwice", "Tarif: T\nTarif: U\n",
                "tarife.txt, Zeile 2: Angabe „Tarif:“ steht schon in "
                "Zeile 1"},
        BadFile{"KeyWithoutValue", "Tarif:\n", "tarife.txt, Zeile 1: Angabe „Tarif:“ ohne Wert"},
        BadFile{"UnknownKey", "Tarif: T\nPreis: 3\n",
                "tarife.txt, Zeile 2: unbekannte Angabe „Preis:“ (bekannt sind Tarif:, "
                "Währung:, Standard:, Verbindung:, Mindestens:, Wechsel:, Rundung:, Ortsnetz:, "
                "Region: und Vorwahl:)"},
        // Billing steps, fees, the rules of the whole file and the prefixes.
        BadFile{"StepOfZero", withRegion("Mo-Fr,Sa,So,Feiertag 00:00-24:00 60/0 0,01 Tag\n"),
                "tarife.txt, Zeile 4: Takt „60/0“: nächster Schritt 0 liegt nicht zwischen 0,1 "
                "und 999 Sekunden"},
        BadFile{"StepUnreadable", withRegion("Mo-Fr,Sa,So,Feiertag 00:00-24:00 /6 0,01 Tag\n"),
                "tarife.txt, Zeile 4: Takt „/6“: erster Schritt „“ ist keine Zahl (z. B. 60 oder "
                "21,5)"},
        BadFile{"PricePerHour", withRegion("Mo-Fr,Sa,So,Feiertag 00:00-24:00 60 0,01/h Tag\n"),
                "tarife.txt, Zeile 4: Preis „0,01/h“: nach „/“ steht „min“ für einen Preis je "
                "Minute"},
        BadFile{"MinimumBelowZero", withRegion("Mindestens: -0,05\n"),
                "tarife.txt, Zeile 4: Mindestbetrag „-0,05“ liegt unter null"},
        BadFile{"FeeTwiceInARegion", withRegion("Verbindung: 0,01\nVerbindung: 0,02\n"),
                "tarife.txt, Zeile 5: Angabe „Verbindung:“ steht schon in Zeile 4"},
        BadFile{"FeeNoAmount", QByteArray("Tarif: T\nWährung: €\nVerbindung: 3 Cent\n"),
                "tarife.txt, Zeile 3: Verbindungsentgelt „3 Cent“ ist kein Betrag (z. B. 0,12 "
                "oder 0,0139; höchstens vier Nachkommastellen)"},
        BadFile{"ChangeUnknown", QByteArray("Tarif: T\nWährung: €\nWechsel: sofort\n"),
                "tarife.txt, Zeile 3: Wechsel „sofort“ unbekannt (bekannt sind neu, Beginn und "
                "Takt)"},
        BadFile{"RoundingUnknown", QByteArray("Tarif: T\nWährung: €\nRundung: ab\n"),
                "tarife.txt, Zeile 3: Rundung „ab“ unbekannt (bekannt sind kaufmännisch und auf)"},
        BadFile{"ChangeInARegion", withRegion(kWholeWeek) + "Wechsel: Takt\n",
                "tarife.txt, Zeile 5: Angabe „Wechsel:“ gilt für die ganze Datei und steht vor "
                "der ersten Zeile „Region:“"},
        BadFile{"PrefixWithALetter", withRegion("Vorwahl: 0151 01S2\n") + kWholeWeek,
                "tarife.txt, Zeile 4: Vorwahl „01S2“ enthält anderes als Ziffern"},
        BadFile{"PrefixInTwoRegions",
                withRegion("Vorwahl: 0151 0152\n") + kWholeWeek + "Region: B\nVorwahl: 017 0152\n" +
                    kWholeWeek,
                "tarife.txt, Zeile 7: Vorwahl „0152“ steht schon in Zeile 4 (Region „A“)"},
        BadFile{"PrefixBeforeRegion", QByteArray("Tarif: T\nWährung: €\nVorwahl: 0151\n"),
                "tarife.txt, Zeile 3: Vorwahl vor der ersten Zeile „Region:“"},
        BadFile{"OwnAreaNotAnAreaCode", QByteArray("Tarif: T\nWährung: €\nOrtsnetz: 89\n"),
                "tarife.txt, Zeile 3: Ortsnetz „89“ ist keine Ortsvorwahl (z. B. 089)"},
        BadFile{"OwnAreaInNoRegion",
                QByteArray("Tarif: T\nWährung: €\nOrtsnetz: 089\nRegion: A\nVorwahl: 0151\n") +
                    kWholeWeek,
                "tarife.txt, Zeile 3: Ortsnetz 089 steht bei keiner Region unter „Vorwahl:“"},
        BadFile{"DefaultRegionUnknown",
                QByteArray("Tarif: T\nWährung: €\nStandard: B\nRegion: A\n") + kWholeWeek,
                "tarife.txt, Zeile 3: Standardregion „B“ steht nicht in der Datei"},
        BadFile{"NoTariffName", QByteArray("Währung: €\nRegion: A\n") + kWholeWeek,
                "tarife.txt: die Angabe „Tarif:“ fehlt"},
        BadFile{"NoCurrency", QByteArray("Tarif: T\nRegion: A\n") + kWholeWeek,
                "tarife.txt: die Angabe „Währung:“ fehlt"},
        BadFile{"NoRegion", "Tarif: T\nWährung: €\n", "tarife.txt: keine Region"},
        BadFile{"EmptyFile", "", "tarife.txt: die Angabe „Tarif:“ fehlt"},
        // A control character in a name would show as a gap in the window; the tab is a
        // blank there.
        BadFile{"NulInTheBand",
                QByteArray("Tarif: T\nWährung: €\nRegion: A\n"
                           "Mo-Fr,Sa,So,Feiertag 00:00-24:00 60 0,01 Haupt") +
                    '\0' + "zeit\n",
                "tarife.txt, Zeile 4: Bandname enthält ein Steuerzeichen (Code 0)"},
        BadFile{"EscapeInTheRegion", "Tarif: T\nWährung: €\nRegion: Nah\x1b[2J\n",
                "tarife.txt, Zeile 3: Regionsname enthält ein Steuerzeichen (Code 27)"},
        BadFile{"BellInTheTariffName", "Tarif: Mein\x07Tarif\n",
                "tarife.txt, Zeile 1: Tarifname enthält ein Steuerzeichen (Code 7)"},
        BadFile{"CarriageReturnInTheBand",
                withRegion("Mo-Fr,Sa,So,Feiertag 00:00-24:00 60 0,01 Tag\rund Nacht\n"),
                "tarife.txt, Zeile 4: Bandname enthält ein Steuerzeichen (Code 13)"},
        // A line of a megabyte: the message quotes its start.
        BadFile{"HugeDaysToken",
                QByteArray("Tarif: T\nWährung: €\nRegion: A\n") + QByteArray(1 << 20, 'M') +
                    " 00:00-24:00 60 0,01 T\n",
                "tarife.txt, Zeile 4: Tage „MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM…“ unbekannt "
                "(bekannt sind Mo-Fr, Mo, Di, Mi, Do, Fr, Sa, So und Feiertag, mit Komma "
                "verbunden)"},
        BadFile{"NotUtf8",
                withRegion(kWholeWeek) + "# Gr\xFC\xDF"
                                         "e\n",
                "tarife.txt, Zeile 5: kein gültiges UTF-8"}),
    [](const ::testing::TestParamInfo<BadFile>& i) { return std::string(i.param.name); });

TEST(TariffFile, TabsInNamesAreBlanks) {
    // A tab is a control character too, so this guards the exception to the rule that refuses
    // them. It is stored as it came, not replaced by a blank, in all three kinds of name.
    const tariff::FileTable t = parsed("Tarif: Mein\tTarif\nWährung: €\nRegion: New\tYork\n"
                                       "Mo-Fr,Sa,So,Feiertag 00:00-24:00 60 0,01 Haupt\tzeit\n");
    EXPECT_EQ(t.name, QStringLiteral("Mein\tTarif"));
    EXPECT_EQ(t.regionNames(), QStringList{QStringLiteral("New\tYork")});
    EXPECT_EQ(t.regions[0].rules[0].band, QStringLiteral("Haupt\tzeit"));
}

// The parser cannot know how wide the window's fields are, so the caller supplies the checks. Here
// they simply count characters, which gives the test fixed limits without any window or font.
TEST(TariffFile, NamesThatDoNotFitTheirControlsAreRefused) {
    tariff::FitChecks fits;
    // Eight characters let "Festnetz" just pass, while "Festnetz 2" has ten.
    fits.regionName = [](const QString& s) { return s.size() <= 8; };
    // The tariff line arrives in parts, which are joined to measure the whole. The limit of 40
    // admits the line with "Wochenende" and refuses the one whose band name is seven characters
    // longer.
    fits.tariffLine = [](const QStringList& parts) { return parts.join(QString()).size() <= 40; };
    const QByteArray ok = "Tarif: T\nWährung: €\nRegion: Festnetz\n"
                          "Mo-Fr,Sa,So,Feiertag 00:00-24:00 21,5 0,01 Wochenende\n";
    // The unchanged file must pass both checks first. Otherwise the refusals below would not show
    // that the lengthened name caused them.
    EXPECT_TRUE(tariff::parseTariffFile(ok, kGerman, fits).table.has_value());

    // Each variant starts from its own copy of the valid file, so it has one overlong name and the
    // message must point at that line: 3 for the region, 4 for the rule.
    QByteArray wide = ok;
    wide.replace("Region: Festnetz", "Region: Festnetz 2");
    EXPECT_EQ(tariff::parseTariffFile(wide, kGerman, fits).error,
              QStringLiteral("tarife.txt, Zeile 3: Regionsname „Festnetz 2“ ist zu lang für das "
                             "Regionsfeld"));
    // "00:00 Uhr, Wochenende am Tag, 21,5  Sek./Einh." is 47 characters.
    QByteArray band = ok;
    band.replace("Wochenende", "Wochenende am Tag");
    EXPECT_EQ(tariff::parseTariffFile(band, kGerman, fits).error,
              QStringLiteral("tarife.txt, Zeile 4: Bandname „Wochenende am Tag“ ist zu lang für "
                             "die Tarifzeile"));
}

} // namespace
