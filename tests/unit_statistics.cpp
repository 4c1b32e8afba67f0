// Reading the logbook back: every format the program writes, memo, accounting, hand-written
// and UTF-8 lines; chunked and incremental reads against one plain read; the CSV.
#include "logbook/logbook.h"
#include "logbook/statistics/logstats.h"
#include "logbook/statistics/tables.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using logstats::LineParser;
using logstats::Record;
using platform::RegionalSettings;

namespace {

// Fixed settings rather than the host's locale, so results don't depend on the machine running the
// tests. Differs from the German style in each point a parser has to cope with: month first, a
// 12-hour clock with a suffix, a decimal dot, a comma between thousands and the currency in front
// of the amount without a blank.
RegionalSettings enUS() {
    RegionalSettings rs;
    rs.dateFormat = QStringLiteral("%m/%d/%Y");
    rs.timeFormat = QStringLiteral("%r");
    rs.amSuffix = QStringLiteral("AM");
    rs.pmSuffix = QStringLiteral("PM");
    rs.decimalSeparator = QLatin1Char('.');
    rs.thousandsSeparator = QStringLiteral(",");
    rs.currencySymbol = QStringLiteral("$");
    rs.currencyBefore = true;
    rs.currencySpace = false;
    return rs;
}

// Sets date, time, decimal separator and suffixes; the thousands separator and the currency fields
// keep whatever RegionalSettings starts with. Callers that need those set them afterwards, as
// frFR() and deCH() do. The patterns are decoded as UTF-8, which the year, month and day
// characters in writtenSettings() depend on.
RegionalSettings with(const char* date, const char* time, QChar dec = QLatin1Char(','),
                      QString am = {}, QString pm = {}) {
    RegionalSettings rs;
    rs.dateFormat = QString::fromUtf8(date);
    rs.timeFormat = QString::fromUtf8(time);
    rs.decimalSeparator = dec;
    rs.amSuffix = am;
    rs.pmSuffix = pm;
    return rs;
}

// A record line exactly as the program writes it to the file.
std::string written(const RegionalSettings& rs, QDateTime start, const char* elapsed,
                    const char* units, const char* charge, const char* number) {
    // The end time is the start plus 70 seconds whatever elapsed says. Callers pass 00:03:05 as
    // the duration, so a reader that worked it out from the two clock times would return 70
    // instead of the 185 seconds in the column.
    const QString line = logbook::recordLine(
        start, start.time().addSecs(70), QString::fromLatin1(elapsed), QString::fromLatin1(units),
        QString::fromLatin1(charge), QString::fromLatin1(number), rs);
    return logbook::fileLine(line).toStdString();
}

// Turns the parser's day number into ISO text, so that a failed comparison prints two dates
// instead of two bare numbers.
QString date(int32_t day) {
    int y, m, d;
    logstats::civilDate(day, &y, &m, &d);
    return QDate(y, m, d).toString(Qt::ISODate);
}

} // namespace

namespace {

// Regional settings the program may have written the logbook under.
struct Setting {
    // More than a label for failure messages: EveryWrittenFormatReadsUnderAnyCurrentSettings
    // searches this text for "morning", "%e" and "suffix the code page" to choose the start time
    // and the reading settings. Rewording an entry can change what is tested.
    const char* what;
    RegionalSettings rs;
};

// The two en_US entries hold equal settings and differ in their text alone, which gives the second
// one the morning call. %k pads a one-digit hour with a blank, so 9:05 puts an additional blank
// between date and time. %R writes no seconds, so start and end are then hours and minutes while
// the duration still has its own column.
std::vector<Setting> writtenSettings() {
    return {
        {"German", RegionalSettings::german()},
        {"en_US, 12-hour clock, dot", enUS()},
        {"en_US morning", enUS()},
        {"dd/mm/yy", with("%d/%m/%y", "%H:%M:%S", QLatin1Char('.'))},
        {"ISO", with("%Y-%m-%d", "%T")},
        {"%F and %e-padded", with("%F", "%k:%M:%S")},
        {"dd.mm.yy, dots in the time", with("%d.%m.%y", "%H.%M.%S")},
        {"suffix before the time", with("%Y/%m/%d", "%p %I:%M:%S", QLatin1Char('.'), "AM", "PM")},
        {"suffix the code page lacks", with("%Y年%m月%d日", "%H時%M分%S秒")},
        {"%D", with("%D", "%R")},
    };
}

// fr_FR and de_CH as glibc gives them.
RegionalSettings frFR() {
    RegionalSettings rs = with("%d/%m/%Y", "%H:%M:%S");
    // A narrow no-break space, which Windows-1252 lacks; the accounting cases below show such a
    // line with "?" in its place.
    rs.thousandsSeparator = QStringLiteral("\u202F");
    rs.currencySymbol = QStringLiteral("€");
    return rs;
}

RegionalSettings deCH() {
    RegionalSettings rs = with("%d.%m.%Y", "%H:%M:%S", QLatin1Char('.'));
    // The typographic apostrophe, byte 0x92 in Windows-1252, which is how it appears in the
    // literal accounting cases below.
    rs.thousandsSeparator = QStringLiteral("\u2019");
    rs.currencySymbol = QStringLiteral("CHF");
    rs.currencyBefore = true;
    rs.negCurrencyBefore = true;
    // Position 4 in the C locale convention puts the sign directly after the currency symbol,
    // giving amounts of the form CHF-1’234.68.
    rs.negSignPosition = 4;
    return rs;
}

} // namespace

// Crosses writer and reader: nine of the ten settings are read under German, en_US and their own
// settings, the tenth under its own alone, 28 reads in all. Each read must give back the same
// date, duration, units, charge and number.
TEST(StatisticsLines, EveryWrittenFormatReadsUnderAnyCurrentSettings) {
    // Both days lie above 12, so reading day and month the wrong way round cannot yield a valid
    // date. AmbiguousDateFollowsTheCurrentOrder covers the dates where it can.
    const QDateTime evening(QDate(2024, 3, 14), QTime(18, 3, 7));
    // The one-digit hour brings out blank padding and the AM suffix, which the evening call cannot
    // do.
    const QDateTime morning(QDate(1999, 12, 31), QTime(9, 5, 0));
    struct Case {
        const char* what;
        RegionalSettings rs;
        QDateTime start;
    };
    std::vector<Case> cases;
    for (const Setting& s : writtenSettings())
        cases.push_back({s.what, s.rs,
                         QByteArray(s.what).contains("morning") || QByteArray(s.what).contains("%e")
                             ? morning
                             : evening});
    for (const Case& c : cases) {
        // The charge is passed in as finished text, so its decimal separator has to be matched to
        // the settings by hand. Both forms are seven characters wide.
        const char* charge = c.rs.decimalSeparator == QLatin1Char('.') ? "   2.64" : "   2,64";
        const std::string line =
            written(c.rs, c.start, "00:03:05", "   22", charge, "089 12-34/56");
        // Lines in a format of their own read under their own settings; the rest under any.
        const bool own = QByteArray(c.what).startsWith("suffix the code page");
        std::vector<RegionalSettings> currents{c.rs};
        if (!own)
            currents = {RegionalSettings::german(), enUS(), c.rs};
        for (const RegionalSettings& current : currents) {
            Record r;
            ASSERT_TRUE(LineParser(current).record(line, &r)) << c.what << ": " << line;
            EXPECT_EQ(date(r.day), c.start.date().toString(Qt::ISODate)) << c.what << ": " << line;
            EXPECT_EQ(r.month, logstats::monthKey(c.start.date().year(), c.start.date().month()));
            // 00:03:05 is 3 * 60 + 5 = 185 seconds, taken from the duration column and not from
            // the 70 seconds between start and end.
            EXPECT_EQ(r.seconds, 185) << c.what;
            EXPECT_EQ(r.units, 22) << c.what;
            EXPECT_EQ(r.cents, 264) << c.what;
            EXPECT_EQ(r.number, "089 12-34/56") << c.what;
            // The record keeps the number as written; the key drops the blank, the dash and the
            // slash, so different spellings of one number fall together.
            EXPECT_EQ(logstats::partyKey(r.number), "089123456");
        }
    }
}

TEST(StatisticsLines, AmbiguousDateFollowsTheCurrentOrder) {
    // Both 03 and 04 can be a month, so the line itself doesn't settle the order and the result
    // depends on the settings given to the parser.
    const std::string line = "03/04/2024 10:00:00  10:01:00  00:01:00     1    0,12         12345";
    Record r;
    ASSERT_TRUE(LineParser(enUS()).record(line, &r));
    EXPECT_EQ(date(r.day), "2024-03-04");
    ASSERT_TRUE(LineParser(with("%d/%m/%Y", "%H:%M:%S")).record(line, &r));
    EXPECT_EQ(date(r.day), "2024-04-03");
    // German current settings: the en_US order comes next.
    ASSERT_TRUE(LineParser(RegionalSettings::german()).record(line, &r));
    EXPECT_EQ(date(r.day), "2024-03-04");
}

// Writes each of six amounts under 12 settings and 8 currencies, then reads each line under all 12
// settings, 6912 reads in all. A second table adds literal lines that the current writer need not
// produce.
TEST(StatisticsLines, EveryAccountingLineReadsBackToItsAmount) {
    // The accounting line under each setting the program may have written it in, with the
    // built-in table's DM or a tariff file's currency text before or after the amount.
    std::vector<Setting> settings = writtenSettings();
    settings.push_back({"fr_FR", frFR()});
    settings.push_back({"de_CH", deCH()});
    for (Setting& s : settings)
        if (s.rs.decimalSeparator == QLatin1Char('.') && s.rs.thousandsSeparator == ".")
            s.rs.thousandsSeparator = QStringLiteral(","); // as every locale with a decimal dot
    struct Currency {
        // Null keeps the symbol and position of the setting itself; any other value replaces both.
        const char* text;
        bool before;
    };
    const Currency currencies[] = {{nullptr, false}, {"DM", false}, {"€", false}, {"EUR", true},
                                   {"Euro", false},  {"CHF", true}, {"£", true},  {"₹", false}};
    // Chosen for their shape: one group separator, zero, a fraction below one, a negative amount,
    // two group separators, and 999.999, which rounds up to 1000.00 and so gains a group separator
    // through rounding.
    const double amounts[] = {1234.56, 0, 0.05, -12.5, 1234567.89, 999.999};
    for (const Setting& w : settings) {
        for (const Currency& c : currencies) {
            RegionalSettings rs = w.rs;
            if (c.text) {
                rs.currencySymbol = QString::fromUtf8(c.text);
                // Both flags are set so that negative amounts have the currency on the same side
                // as positive ones. The sign position stays that of the setting, so under de_CH
                // -12.5 still follows its own sign rule.
                rs.currencyBefore = rs.negCurrencyBefore = c.before;
            }
            for (double a : amounts) {
                const std::string line = logbook::fileLine(logbook::totalLine(a, rs)).toStdString();
                // Rounded, not cut off: a decimal fraction times 100 need not be whole in binary
                // floating point, and a plain cast could lose a cent. 999.999 becomes 99999.9 and
                // then 100000 cents.
                const int64_t want = static_cast<int64_t>(std::llround(a * 100));
                for (const Setting& current : settings) {
                    // No amount in the table comes to -1 cent, so a call that leaves the output
                    // untouched fails the comparison.
                    int64_t cents = -1;
                    bool known = false;
                    // The return value and known answer different questions: the first says that
                    // this is an accounting line, the second that its amount could be read.
                    // "Gesamtgebühren: kaputt" gives true and false.
                    ASSERT_TRUE(LineParser(current.rs).accounting(line, &cents, &known)) << line;
                    EXPECT_TRUE(known) << w.what << " read under " << current.what << ": " << line;
                    EXPECT_EQ(cents, want)
                        << w.what << " read under " << current.what << ": " << line;
                }
            }
        }
    }
    // Lines earlier versions wrote, and lines that hold no amount to read.
    struct Case {
        const char* line;
        bool known;
        int64_t cents;
    };
    // Some literals are split because a hex escape swallows every hex digit after it: \x92
    // directly followed by 234 would be one oversized escape. Keep the split when adding amounts
    // after such a byte. The unknown amounts fail for different reasons, among them uneven groups
    // (1,23,4), a currency on both sides, a doubled sign and trailing text.
    const Case cases[] = {
        {"Gesamtgeb\xfchren: 1?234,68 \x80", true, 123468}, // U+202F as "?"
        {"Gesamtgeb\xfchren: CHF 1\x92"
         "234.68",
         true, 123468},
        {"Gesamtgeb\xfchren: 1.234,62 \x80", true, 123462},
        {"Gesamtgeb\xfchren: CHF-1\x92"
         "234.68",
         true, -123468},
        {"Gesamtgeb\xfchren: (1,234.56 DM)", true, -123456},
        {"Gesamtgeb\xfchren: 12,5 DM", true, 1250},
        {"Gesamtgeb\xc3\xbchren: 1\xe2\x80\xaf"
         "234,56 \xe2\x82\xac",
         true, 123456}, // saved again in UTF-8 by an editor
        {"Gesamtgeb\xfchren: 1e300 DM", false, 0},
        {"Gesamtgeb\xfchren: kaputt", false, 0},
        {"Gesamtgeb\xfchren: ", false, 0},
        {"Gesamtgeb\xfchren: 99999999999999999999,00 DM", false, 0},
        {"Gesamtgeb\xfchren: 1.000.000.00", false, 0}, // cut at 255 characters
        {"Gesamtgeb\xfchren: 1,23,4 DM", false, 0},
        {"Gesamtgeb\xfchren: 12 Gulden", false, 0},
        {"Gesamtgeb\xfchren: DM 12,00 DM", false, 0},
        {"Gesamtgeb\xfchren: --12,00 DM", false, 0},
        {"Gesamtgeb\xfchren: 12,00 DM 2024", false, 0},
    };
    const LineParser p(RegionalSettings::german());
    for (const Case& c : cases) {
        int64_t cents = -1;
        // Starts as the opposite of the expected value, so the parser has to set it in both
        // directions for the check to pass.
        bool known = !c.known;
        ASSERT_TRUE(p.accounting(c.line, &cents, &known)) << c.line;
        EXPECT_EQ(known, c.known) << c.line;
        // With an unknown amount the test asks nothing of cents, so callers should look at known
        // first.
        if (c.known) {
            EXPECT_EQ(cents, c.cents) << c.line;
        }
    }
}

// Two rules work together here: the current settings decide the order of day and month for slashed
// dates, and the year given to the parser decides the century of two-digit years.
TEST(StatisticsLines, DatesInTheCurrentOrderAndTwoDigitYears) {
    const RegionalSettings enGB = with("%d/%m/%y", "%H:%M:%S", QLatin1Char('.'));
    const RegionalSettings nlNL = with("%d-%m-%y", "%H:%M:%S");
    struct Case {
        const char* what;
        RegionalSettings current;
        // Passed to the parser in place of today's year, so that the expected centuries don't
        // shift as time goes by.
        int thisYear;
        const char* date; // as written
        const char* day;  // as read
    };
    // A four-digit year is accepted although the current format has two digits, and the order
    // still follows the settings. 10-05-27 could also be 27 May 2010 or 5 October, yet must be 10
    // May 2027 under all four settings tried. For the century, seen from 2090, 09 becomes 2109, 19
    // years ahead, while 11 becomes 2011, since 2111 would lie 21 years ahead.
    const Case cases[] = {
        {"fr_FR's date under en_GB", enGB, 2027, "10/02/2027", "2027-02-10"},
        {"en_GB's own", enGB, 2027, "10/02/27", "2027-02-10"},
        {"en_US's date under en_US", enUS(), 2027, "10/02/2027", "2027-10-02"},
        {"en_US's date under German", RegionalSettings::german(), 2027, "10/02/2027", "2027-10-02"},
        {"nl_NL's own", nlNL, 2027, "10-05-27", "2027-05-10"},
        {"nl_NL's under German", RegionalSettings::german(), 2027, "10-05-27", "2027-05-10"},
        {"nl_NL's under en_US", enUS(), 2027, "10-05-27", "2027-05-10"},
        {"nl_NL's under en_GB", enGB, 2027, "10-05-27", "2027-05-10"},
        {"German two-digit, last century", RegionalSettings::german(), 2027, "24.12.96",
         "1996-12-24"},
        {"two digits late in the century", RegionalSettings::german(), 2090, "01.01.05",
         "2105-01-01"},
        {"two digits early in the next", RegionalSettings::german(), 2090, "01.01.09",
         "2109-01-01"},
        {"and 80 years back", RegionalSettings::german(), 2090, "01.01.11", "2011-01-01"},
    };
    for (const Case& c : cases) {
        // Everything after the date is the same in each case, so a failure points at the date.
        const std::string line =
            std::string(c.date) + " 10:00:00  10:01:00  00:01:00     1    0,12         12345";
        Record r;
        ASSERT_TRUE(LineParser(c.current, c.thisYear).record(line, &r)) << c.what;
        EXPECT_EQ(date(r.day).toStdString(), c.day) << c.what;
    }
}

// Runs each line through the parser's predicates and compares the first that matches. The near
// misses matter most: they differ from a valid record in one field and must not be taken for
// anything else.
TEST(StatisticsLines, KindsOfLines) {
    const LineParser p(RegionalSettings::german());
    struct Case {
        const char* line;
        const char* kind; // record, accounting, header, blank, other
        // The charge of a record or the amount of an accounting line; the other kinds leave it
        // unused.
        int64_t cents = 0;
        const char* day = "";
        // Left empty, the number is not compared, which lets cases about other columns omit it.
        const char* number = "";
    };
    // Trailing blanks carry meaning: with them, a line ending after its end time is a record whose
    // remaining columns are empty; without them, the same text counts as cut off. The number is
    // whatever follows the charge, so it may contain blanks, as in +49 (89) 123 456 789 0. Dates
    // are checked against the calendar, which is why 31.02.2024 is no record.
    const Case cases[] = {
        {"24.12.1996 18:03:07  18:04:17  00:01:10     3    0,36     0891234567", "record", 36,
         "1996-12-24", "0891234567"},
        // Duration, units and charge empty: the first call after start-up stopped at once.
        {"24.12.1996 18:03:07  18:03:07        089 1234", "record", 0, "1996-12-24", "089 1234"},
        {"24.12.1996 18:03:07  18:03:07      ", "record", 0, "1996-12-24", ""},
        // A call of more than 24 hours, a big charge, a long number written whole.
        {"01.02.2024 23:59:59  00:10:00  00:10:01 12345 1481,40  +49 (89) 123 456 789 0", "record",
         148140, "2024-02-01", "+49 (89) 123 456 789 0"},
        // By hand: one blank too many, month names, a dot where the program writes a comma.
        {"24.12.1996  18:03:07   18:04:17   00:01:10   3   0.36   0891234567", "record", 36,
         "1996-12-24"},
        {"24 Dez 1996 18:03:07  18:04:17  00:01:10     3    0,36  0891", "record", 36,
         "1996-12-24"},
        {"Mar 4, 2024 6:03:07 PM  6:04:17 PM  00:01:10     3    0.36  0891", "record", 36,
         "2024-03-04"},
        {"Gesamtgeb\xfchren:    1.234,56 DM", "accounting", 123456},
        {"Gesamtgeb\xc3\xbchren:    0,36 DM", "accounting", 36},
        {"Gesamtgeb?hren: $1,234.56", "accounting", 123456},
        {"Gesamtgeb\xfchren: -12,00 DM", "accounting", -1200},
        {"Gesamtgeb\xfchren: 12 \xe2\x82\xac", "accounting", 1200},
        {"Datum      von       bis       Zeit     Einh.    DM    Telefonnummer", "header"},
        {"---------------------------------------------------------------------", "header"},
        {"", "blank"},
        {"   \t ", "blank"},
        {"31.02.2024 18:03:07  18:04:17  00:01:10     3    0,36  0891", "other"},
        {"24.12.1996 18:03:07", "other"},
        {"24.12.1996 18:03:07  18:04:17  00:01:10     3", "other"},
        {"24.12.1996 18:03:07  18:04:17  00:01:10     x    0,36  0891", "other"},
        {"Kaffee kaufen", "other"},
        // Damaged records: cut after the end time or before the number, values out of range.
        {"24.12.1996 18:03:07  18:07", "other"},
        {"24.12.1996 18:03:07  18:03:07", "other"},
        {"24.12.1996 25:00:00  18:04:17  00:01:10     3    0,36  0891", "other"},
        {"24.12.1996 18:03:07  18:64:17  00:01:10     3    0,36  0891", "other"},
        {"24.12.1996 18:03:07  18:04:17  99:99:99     3    0,36  0891", "other"},
        {"24.12.1996 18:03:07  18:04:17  00:01     3    0,36  0891", "other"},
        {"24.12.1996 18:03:07  18:04:17  00:01:10     3   -0,12  0891", "other"},
        {"24.12.1996 18:03:07  18:04:17  00:01:10    -3    0,36  0891", "other"},
        {"24.12.1996 18:03:07  18:04:17  00:01:10     3 99999999999,99  0891", "other"},
        {"24.12.1996 18:03:07  18:04:17  00:01:10     3    0,365  0891", "other"},
        {"\xef\xbb\xbfNotiz von Hand \xc3\xa4\xc3\xb6", "other"},
    };
    for (const Case& c : cases) {
        const std::string_view line(c.line);
        Record r;
        int64_t cents = 0;
        bool known = false;
        const bool rec = p.record(line, &r);
        const bool acc = p.accounting(line, &cents, &known);
        // The first match names the line, in the order record, accounting, header, blank; a line
        // that none of them claims is "other".
        const char* kind = rec                        ? "record"
                           : acc                      ? "accounting"
                           : LineParser::header(line) ? "header"
                           : LineParser::blank(line)  ? "blank"
                                                      : "other";
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(kind, c.kind) << c.line;
        if (rec) {
            EXPECT_EQ(r.cents, c.cents) << c.line;
            EXPECT_EQ(date(r.day).toStdString(), c.day) << c.line;
            if (*c.number) {
                EXPECT_EQ(r.number, c.number) << c.line;
            }
        }
        if (acc) {
            EXPECT_TRUE(known) << c.line;
            EXPECT_EQ(cents, c.cents) << c.line;
        }
    }
}

// Cents are held in 64 signed bits, which end near 9.22 * 10^18. 9223372036854774 times 100 is
// about 9.2 * 10^17 and fits, while 123000920320202423 times 100 is about 1.2 * 10^19 and does
// not. Such a line must still return true, with known false.
TEST(StatisticsLines, AnAccountingAmountTooLargeIsUnknown) {
    // The amount times 100 once overflowed (a whole amount of 18 digits); it is an
    // accounting line whose amount is not known.
    const LineParser p(RegionalSettings::german());
    struct Case {
        const char* line;
        bool known;
        int64_t cents;
    };
    const Case cases[] = {
        {"Gesamtgeb\xfchren: 12.345.678.901.234,56 DM", true, 1234567890123456},
        {"Gesamtgeb\xfchren: 9223372036854774 DM", true, 922337203685477400},
        {"Gesamtgeb\xfchren: 123000920320202423 DM", false, 0},
        {"Gesamtgeb\xfchren: -99999999999999999999,99 DM", false, 0},
    };
    for (const Case& c : cases) {
        int64_t cents = -1;
        // Preset to the wrong answer, so a parser that doesn't write it is caught.
        bool known = !c.known;
        ASSERT_TRUE(p.accounting(c.line, &cents, &known)) << c.line;
        EXPECT_EQ(known, c.known) << c.line;
        if (c.known) {
            EXPECT_EQ(cents, c.cents) << c.line;
        }
    }
}

// A memo line is a name, a run of blanks and the text. Single blanks belong to the name, so "Ein
// sehr langer Name der Firma" stays whole and ends at the two blanks before "Rechnung". A line
// starting with the blanks has an empty name, and one without any run of blanks is all name.
TEST(StatisticsLines, MemoNames) {
    struct Case {
        const char* line;
        const char* name;
        const char* memo;
    };
    const Case cases[] = {
        {"Alice                Angebot besprochen", "Alice", "Angebot besprochen"},
        {"Ein sehr langer Name der Firma  Rechnung", "Ein sehr langer Name der Firma", "Rechnung"},
        {"Bob                  ", "Bob", ""},
        {"Bob", "Bob", ""}, // an editor took the trailing blanks
        {"                     nur Memo", "", "nur Memo"},
        {"M\xfc"
         "ller              R\xfc"
         "ckruf",
         "M\xfc"
         "ller",
         "R\xfc"
         "ckruf"},
    };
    for (const Case& c : cases) {
        // Views own no text, so the line handed to memo() should outlive them; here it is a string
        // literal.
        std::string_view name, memo;
        LineParser::memo(c.line, &name, &memo);
        EXPECT_EQ(name, c.name) << c.line;
        EXPECT_EQ(memo, c.memo) << c.line;
    }
    // The encoding is settled line by line. A lone 0xFC or 0x80 is not valid UTF-8 and is read as
    // Windows-1252, giving ü and €, while the pair 0xC3 0xBC is valid UTF-8 for the same ü.
    EXPECT_EQ(logstats::decodeLine("M\xfc"
                                   "ller"),
              QStringLiteral("Müller"));
    EXPECT_EQ(logstats::decodeLine("M\xc3\xbcller"), QStringLiteral("Müller"));
    EXPECT_EQ(logstats::decodeLine("\x80 5"), QStringLiteral("€ 5"));
}

namespace {

// A logbook with all kinds of lines, Windows-1252 with CR LF and a few UTF-8 and LF lines.
const char kLogbook[] =
    "Datum      von       bis       Zeit     Einh.    DM    Telefonnummer\r\n"
    "---------------------------------------------------------------------\r\n"
    "24.01.2024 18:03:07  18:04:17  00:01:10     3    0,36     089 12 34\r\n"
    "Alice                Angebot\r\n"
    "25.01.2024 09:00:00  09:10:00  00:10:00    10    1,20       0897654\r\n"
    "02/01/2024 10:00:00 AM  10:02:00 AM  00:02:00     2    0.24     0301111\r\n"
    "M\xfc"
    "ller              R\xfc"
    "ckruf\r\n"
    "Gesamtgeb\xfchren:    2,00 DM\r\n"
    "\r\n"
    "Kaffee kaufen\r\n"
    "03.02.2024 23:50:00  00:20:00  00:30:00    30    3,60     089-12/34\n"
    "Alice (privat)       \xc3\x9c"
    "berstunden\n"
    "01.03.2024 12:00:00  12:01:00  00:01:00     1    0,12     0301111\r\n"
    "\r\n"
    "???\r\n";

// Uses one fixed name, so a second call with the same directory replaces the contents of the same
// path. Several tests depend on that to change a file a reader has already read.
QString writeTemp(const QTemporaryDir& dir, const QByteArray& bytes) {
    const QString path = dir.filePath(QStringLiteral("logbuch.txt"));
    // Closed by its destructor on return, so the bytes have reached the file before a reader opens
    // it.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// Equal sizes plus every key of a found in b means the key sets are the same, so one direction of
// the loop is enough. The ASSERTs leave this helper but not the calling test, and they stand
// before each at() so that a missing key is reported instead of throwing.
void expectSame(const logstats::Summary& a, const logstats::Summary& b, const char* what) {
    ASSERT_EQ(a.months.size(), b.months.size()) << what;
    for (const auto& [k, f] : a.months) {
        ASSERT_TRUE(b.months.count(k)) << what;
        EXPECT_EQ(f.calls, b.months.at(k).calls) << what;
        EXPECT_EQ(f.cents, b.months.at(k).cents) << what;
        EXPECT_EQ(f.seconds, b.months.at(k).seconds) << what;
    }
    ASSERT_EQ(a.parties.size(), b.parties.size()) << what;
    for (const auto& [k, p] : a.parties) {
        ASSERT_TRUE(b.parties.count(k)) << what << " " << k;
        EXPECT_EQ(p.cents, b.parties.at(k).cents) << what << " " << k;
        EXPECT_EQ(p.name, b.parties.at(k).name) << what << " " << k;
    }
    ASSERT_EQ(a.periods.size(), b.periods.size()) << what;
    for (size_t i = 0; i < a.periods.size(); ++i) {
        EXPECT_EQ(a.periods[i].cents, b.periods[i].cents) << what << " period " << i;
        EXPECT_EQ(a.periods[i].accountedCents, b.periods[i].accountedCents) << what;
    }
    EXPECT_EQ(a.unrecognised, b.unrecognised) << what;
    EXPECT_EQ(a.lines, b.lines) << what;
}

} // namespace

// Checks the sums against figures worked out by hand from kLogbook. Its slashed date 02/01/2024
// counts for February, since under German settings the en_US order is tried for it.
TEST(StatisticsFile, SumsPerMonthPartyAndPeriod) {
    QTemporaryDir dir;
    const QString path = writeTemp(dir, kLogbook);
    logstats::LogbookReader reader(RegionalSettings::german());
    ASSERT_EQ(reader.update(path), logstats::LogbookReader::Result::Read);
    const logstats::Summary s = reader.snapshot();

    EXPECT_EQ(s.records, 5);
    EXPECT_EQ(s.unrecognised, 2); // "Kaffee kaufen" and "???"
    ASSERT_EQ(s.months.size(), 3u);
    EXPECT_EQ(s.months.at(logstats::monthKey(2024, 1)).calls, 2);
    // 0,36 and 1,20 make 156 cents.
    EXPECT_EQ(s.months.at(logstats::monthKey(2024, 1)).cents, 156);
    EXPECT_EQ(s.months.at(logstats::monthKey(2024, 2)).cents, 24 + 360); // crossed midnight
    EXPECT_EQ(s.months.at(logstats::monthKey(2024, 2)).seconds, 120 + 1800);

    // "089 12 34" and "089-12/34" are one party; its name is the last memo's.
    ASSERT_EQ(s.parties.size(), 3u);
    EXPECT_EQ(s.parties.at("0891234").calls, 2);
    EXPECT_EQ(s.parties.at("0891234").cents, 36 + 360);
    // A call without a memo still makes a party, with an empty name.
    EXPECT_EQ(s.parties.at("0897654").name, "");
    EXPECT_EQ(logstats::decodeLine(s.parties.at("0891234").name), QStringLiteral("Alice (privat)"));
    // Summary names are the bytes of the file and need decoding before display, whereas memos()
    // returns text already decoded. The later call to 0301111 has no memo and leaves the name
    // Müller in place.
    EXPECT_EQ(logstats::decodeLine(s.parties.at("0301111").name), QStringLiteral("Müller"));

    ASSERT_EQ(s.periods.size(), 2u);
    EXPECT_TRUE(s.periods[0].closed);
    EXPECT_EQ(s.periods[0].cents, 36 + 120 + 24);
    // The amount as the accounting line states it, 2,00, kept apart from the 180 cents the calls
    // add up to; the two need not agree.
    EXPECT_EQ(s.periods[0].accountedCents, 200);
    EXPECT_FALSE(s.periods[1].closed);
    EXPECT_EQ(s.periods[1].cents, 360 + 12);

    const std::vector<int64_t> bad = reader.unrecognisedLines(path, 10);
    // Line numbers start at 1 and count headings, memos and blank lines too, so they match what an
    // editor shows.
    EXPECT_EQ(bad, (std::vector<int64_t>{10, 15}));
    int64_t total = 0;
    // Memos come in file order. The total is returned separately from the list, whose length the
    // third argument limits.
    const auto memos = reader.memos(path, "0891234", 10, &total);
    ASSERT_EQ(total, 2);
    EXPECT_EQ(memos[0].text, QStringLiteral("Angebot"));
    EXPECT_EQ(memos[1].name, QStringLiteral("Alice (privat)"));
    EXPECT_EQ(memos[1].text, QStringLiteral("Überstunden"));
}

// Filters by call, then sums. "rückruf" finds one call although its party has two, because the
// text is looked for in the memo of the call itself.
TEST(StatisticsFile, FilterByDateAndText) {
    QTemporaryDir dir;
    const QString path = writeTemp(dir, kLogbook);
    struct Case {
        const char* text;
        int32_t from, to;
        int64_t calls, cents;
    };
    // The first day is included: the 24-cent call of 1 February is part of the first case.
    // INT32_MIN and INT32_MAX leave an end open.
    const int32_t feb1 = logstats::dayNumber(2024, 2, 1);
    const Case cases[] = {
        {"", feb1, INT32_MAX, 3, 24 + 360 + 12},
        {"alice", INT32_MIN, INT32_MAX, 2, 36 + 360}, // memo names
        {"rückruf", INT32_MIN, INT32_MAX, 1, 24},     // memo text, Windows-1252
        {"089-1234", INT32_MIN, INT32_MAX, 2, 396},   // the number, written any way
        {"Werkstatt", INT32_MIN, INT32_MAX, 1, 120},  // phone book name of a call without memo
        {"alice", feb1, INT32_MAX, 1, 360},
    };
    for (const Case& c : cases) {
        logstats::LogbookReader reader(RegionalSettings::german());
        logstats::Filter f;
        f.text = QString::fromUtf8(c.text);
        f.fromDay = c.from;
        f.toDay = c.to;
        // Keyed by the digits alone, the same form partyKey() gives, not by the number as written.
        f.phoneBook["0897654"] = QStringLiteral("Werkstatt");
        // Set before the first update, on a new reader for each case, so no figures from an
        // earlier filter can carry over.
        reader.setFilter(f);
        ASSERT_EQ(reader.update(path), logstats::LogbookReader::Result::Read);
        const logstats::Figures t = reader.snapshot().total();
        EXPECT_EQ(t.calls, c.calls) << c.text;
        EXPECT_EQ(t.cents, c.cents) << c.text;
    }
}

// One single-threaded read supplies the reference; reads with several threads and reads in steps
// must then give the same summary. Whatever depends on a neighbouring line, such as a memo or the
// end of a period, has to survive a cut at that point.
TEST(StatisticsFile, ChunkedAndIncrementalReadsMatchOnePlainRead) {
    QTemporaryDir dir;
    // Many small chunks, so that memos, accountings and bad lines fall on every boundary.
    QByteArray big;
    for (int i = 0; i < 40; ++i)
        big += kLogbook;
    const QString path = writeTemp(dir, big);
    logstats::LogbookReader plain(RegionalSettings::german());
    ASSERT_EQ(plain.update(path, nullptr, 1), logstats::LogbookReader::Result::Read);
    const logstats::Summary want = plain.snapshot();
    EXPECT_EQ(want.records, 200);
    // Each of the 40 copies closes one period with its accounting line, and the calls after the
    // last one form the open 41st.
    EXPECT_EQ(want.periods.size(), 41u);

    // Different thread counts move the cuts to different places in the text.
    for (int threads : {2, 3, 7, 16}) {
        logstats::LogbookReader chunked(RegionalSettings::german());
        // Without this a file this small might be read in one piece, and the comparison would
        // prove nothing about chunks.
        chunked.setParallelFrom(0);
        ASSERT_EQ(chunked.update(path, nullptr, threads), logstats::LogbookReader::Result::Read);
        expectSame(chunked.snapshot(), want, "chunked");
    }

    // Appended line by line, a memo after its record in a later read, and a last line
    // without its line end: each step reads only what came.
    logstats::LogbookReader step(RegionalSettings::german());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.close();
    // Splitting removes the line feed, so each update sees a line that is still open, and the feed
    // arrives with the next one. The carriage return stays in the piece. The text ends in a line
    // feed, so the last piece is empty.
    for (const QByteArray& line : big.split('\n')) {
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(line);
        f.close();
        ASSERT_EQ(step.update(path), logstats::LogbookReader::Result::Read);
        // The result is dropped, but asking for figures while the last line is open must not
        // disturb the steps that follow.
        step.snapshot();
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("\n");
        f.close();
    }
    // The loop has written one line feed more than the original text holds, which would upset the
    // line count in the comparison. The file is therefore rewritten without its final line feed,
    // and the open last line has to count like a closed one.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(big.left(big.size() - 1)); // a last line without its line end counts too
    f.close();
    ASSERT_EQ(step.update(path), logstats::LogbookReader::Result::Read);
    expectSame(step.snapshot(), want, "incremental");

    // Deleted and rewritten (shorter), then rewritten at the same length: all read again.
    const QByteArray fresh = QByteArray(kLogbook).left(211);
    writeTemp(dir, fresh);
    ASSERT_EQ(step.update(path), logstats::LogbookReader::Result::Read);
    EXPECT_EQ(step.snapshot().records, 1);
    QByteArray same = fresh;
    // Both amounts have the same length, so the file size gives no hint of the change. fresh keeps
    // its contents, as the copy separates when it is modified.
    same.replace("0,36", "0,48");
    writeTemp(dir, same);
    ASSERT_EQ(step.update(path), logstats::LogbookReader::Result::Read);
    EXPECT_EQ(step.snapshot().total().cents, 48);
}

// The mark on the first line is skipped and the call there counts; the second mark makes its line
// unrecognised. No period is closed, so just the open one remains.
TEST(StatisticsFile, AByteOrderMarkCountsOnlyAtTheFilesStart) {
    // A file with a mark of its own appended (cat a.txt >> logbuch.txt): its accounting
    // line is no accounting line, however the file is cut into chunks or read in steps.
    // Chunks once skipped a mark at their own first line and counted a period more.
    QTemporaryDir dir;
    const QByteArray head = "\xef\xbb\xbf"
                            "24.01.2024 18:03:07  18:04:17  00:01:10     3    0,36     0891\r\n"
                            "\r\n";
    const QByteArray appended =
        "\xef\xbb\xbf"
        "Gesamtgeb\xfchren:    0,36 DM\r\n"
        "25.01.2024 09:00:00  09:10:00  00:10:00    10    1,20     0897\r\n";
    const QString path = writeTemp(dir, head + appended);
    logstats::LogbookReader plain(RegionalSettings::german());
    ASSERT_EQ(plain.update(path, nullptr, 1), logstats::LogbookReader::Result::Read);
    const logstats::Summary want = plain.snapshot();
    EXPECT_EQ(want.records, 2);
    EXPECT_EQ(want.unrecognised, 1);
    EXPECT_EQ(want.periods.size(), 1u);

    for (int threads : {2, 3, 4}) {
        logstats::LogbookReader chunked(RegionalSettings::german());
        chunked.setParallelFrom(0);
        ASSERT_EQ(chunked.update(path, nullptr, threads), logstats::LogbookReader::Result::Read);
        expectSame(chunked.snapshot(), want, "chunked");
    }
    logstats::LogbookReader step(RegionalSettings::german());
    step.setParallelFrom(0);
    // The shorter file is read first and the longer one then written to the same path. The second
    // mark now lies exactly where the new part begins, and the place where reading resumes must
    // not pass for the start of the file.
    writeTemp(dir, head);
    ASSERT_EQ(step.update(path), logstats::LogbookReader::Result::Read);
    EXPECT_EQ(step.snapshot().records, 1);
    writeTemp(dir, head + appended);
    ASSERT_EQ(step.update(path), logstats::LogbookReader::Result::Read);
    expectSame(step.snapshot(), want, "appended");
}

// Damaged lines stand directly beside good ones, so an error in one would show up in the name, sum
// or period of its neighbour.
TEST(StatisticsFile, DamagedLinesAreNotRecognisedAndTakenForNothingElse) {
    QTemporaryDir dir;
    const QByteArray log =
        "24.12.1996 18:03:07  18:04:17  00:01:10     3    0,36     0891234567\r\n"
        // A rejected record right after a call is no memo of it.
        "29.02.1900 10:00:00  10:01:00  00:01:00     1    0,12     0891234567\r\n"
        "24.12.1996 18:10:00  18:11:00  00:01:00     1    0,12     0891234567\r\n"
        // Cut after its end time: no call.
        "24.12.1996 18:03:07  18:07\r\n"
        "24.12.1996 19:00:00  19:01:00  00:01:00     1    0,12     0301111\r\n"
        // A text without the memo's two blanks is no memo.
        "Kaffee kaufen\r\n"
        "24.12.1996 19:00:00  19:01:00  00:01:00     1   -0,12     0301111\r\n"
        "Gesamtgeb\xfchren: kaputt\r\n"
        "24.12.1996 25:00:00  19:01:00  00:01:00     1    0,12     0301111\r\n"
        "24.12.1996 20:00:00  20:01:00  00:01:00     1    0,12     0301111\r\n"
        "Gesamtgeb\xfchren: 99999999999999999999999,00 DM\r\n"
        "Gesamtgeb\xfchren:    0,72 DM\r\n"
        "\r\n";
    const QString path = writeTemp(dir, log);
    // Three threads put cuts between the damaged lines and the calls around them, and the figures
    // must not differ from those of a single thread.
    for (int threads : {1, 3}) {
        logstats::LogbookReader reader(RegionalSettings::german());
        reader.setParallelFrom(0);
        ASSERT_EQ(reader.update(path, nullptr, threads), logstats::LogbookReader::Result::Read);
        const logstats::Summary s = reader.snapshot();
        EXPECT_EQ(s.records, 4) << threads;
        EXPECT_EQ(s.total().cents, 36 + 12 + 12 + 12) << threads;
        EXPECT_EQ(s.parties.at("0891234567").name, "") << threads;
        EXPECT_EQ(s.parties.at("0301111").calls, 2) << threads;
        EXPECT_EQ(s.unrecognised, 7) << threads;
        // The unreadable accounting lines end no period: one, accounted in full.
        ASSERT_EQ(s.periods.size(), 2u) << threads;
        EXPECT_TRUE(s.periods[0].closed);
        EXPECT_EQ(s.periods[0].calls, 4);
        EXPECT_EQ(s.periods[0].accountedCents, 72);
        EXPECT_EQ(s.periods[0].accountingLine, 12);
        EXPECT_EQ(reader.unrecognisedLines(path, 100),
                  (std::vector<int64_t>{2, 4, 6, 7, 8, 9, 11}));
    }
}

// The file grows and an earlier part changes too, so reading just the appended bytes would give a
// wrong total.
TEST(StatisticsFile, AnEditInPlaceIsSeen) {
    QTemporaryDir dir;
    // Both texts are seven characters long. The larger amount provides a leading 1 that can later
    // be overwritten by a single byte.
    const QByteArray log = QByteArray(kLogbook).replace("   1,20", " 100,36");
    const QString path = writeTemp(dir, log);
    logstats::LogbookReader reader(RegionalSettings::german());
    ASSERT_EQ(reader.update(path), logstats::LogbookReader::Result::Read);
    const int64_t before = reader.snapshot().total().cents;
    // Same inode, same length, an early byte changed; then a call appended.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 at = log.indexOf(" 100,36");
    // If the text were not found, the position would be -1 and the write below would hit the first
    // byte of the file.
    ASSERT_GT(at, 0);
    // One past the blank, on the 1 of 100,36. Writing 2 there makes it 200,36, which is 10000
    // cents more; the appended call adds 12.
    f.seek(at + 1);
    f.write("2");
    f.seek(f.size());
    f.write("01.03.2024 13:00:00  13:01:00  00:01:00     1    0,12     0301111\r\n");
    f.close();
    ASSERT_EQ(reader.update(path), logstats::LogbookReader::Result::Read);
    EXPECT_EQ(reader.snapshot().total().cents, before + 10000 + 12);
    // Unchanged since: nothing to read, the same figures.
    ASSERT_EQ(reader.update(path), logstats::LogbookReader::Result::Read);
    EXPECT_EQ(reader.snapshot().total().cents, before + 10000 + 12);
}

// Opening a FIFO for reading normally blocks until a writer appears, so a reader that didn't check
// the file type would hang here.
TEST(StatisticsFile, OnlyARegularFileIsOpened) {
    QTemporaryDir dir;
    const QByteArray fifo = dir.filePath(QStringLiteral("logbuch.txt")).toLocal8Bit();
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    logstats::LogbookReader reader(RegionalSettings::german());
    // Runs on a thread of its own so that a blocked read can be timed. The future's destructor
    // waits for that thread, so a failing test would also hang unless the open is released first.
    auto result =
        std::async(std::launch::async, [&] { return reader.update(QString::fromLocal8Bit(fifo)); });
    if (result.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
        // Let the blocked open go, so that the test ends.
        const int fd = open(fifo.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            close(fd);
        FAIL() << "the read blocked in the FIFO";
    }
    // Waits for the other thread to finish, after which the reader can be used from this one.
    EXPECT_EQ(result.get(), logstats::LogbookReader::Result::Failed);
    EXPECT_EQ(reader.error(), QStringLiteral("keine Datei"));
    // A second way to the file, called directly on this thread: it has to refuse the FIFO as well.
    EXPECT_EQ(reader.unrecognisedLines(QString::fromLocal8Bit(fifo), 10).size(), 0u);
}

// A cancelled read must leave both the figures and the reading position as they were. If the
// position had moved on, the following update would miss the appended calls and stay at 5.
TEST(StatisticsFile, CancelKeepsTheFiguresAndMissingFileFails) {
    QTemporaryDir dir;
    const QString path = writeTemp(dir, kLogbook);
    logstats::LogbookReader reader(RegionalSettings::german());
    ASSERT_EQ(reader.update(path), logstats::LogbookReader::Result::Read);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    // Starts behind the two heading lines, so the appended part brings the same five calls once
    // more.
    f.write(QByteArray(kLogbook).mid(141));
    f.close();
    logstats::LogbookReader::Progress progress;
    // Set before the update starts, so the outcome doesn't depend on timing.
    progress.cancel = true;
    EXPECT_EQ(reader.update(path, &progress), logstats::LogbookReader::Result::Cancelled);
    EXPECT_EQ(reader.snapshot().records, 5);
    ASSERT_EQ(reader.update(path), logstats::LogbookReader::Result::Read);
    EXPECT_EQ(reader.snapshot().records, 5 + 5);

    EXPECT_EQ(reader.update(dir.filePath(QStringLiteral("fehlt.txt"))),
              logstats::LogbookReader::Result::Failed);
    EXPECT_FALSE(reader.error().isEmpty());
}

// Spreadsheets take text beginning with =, +, - or @ as a formula, so such text cells are expected
// with an apostrophe in front. The money cell -12,34 has none and stays a number.
TEST(StatisticsCsv, SpreadsheetReadsIt) {
    logstats::Table t;
    t.header = {QStringLiteral("Partei"), QStringLiteral("Gebühr"), QStringLiteral("Tag")};
    using logstats::Cell;
    // 90061 seconds are 25:01:01, so hours run on past 24 instead of wrapping. -1234 cents are
    // -12,34 and 5 cents are 0,05. The default Cell{} becomes an empty field, which keeps the
    // columns in line.
    t.rows = {
        {Cell{Cell::Text, QStringLiteral("=HYPERLINK(\"x\")"), 0}, Cell{Cell::Money, {}, -1234},
         Cell{Cell::Date, {}, logstats::dayNumber(2024, 3, 4)}},
        {Cell{Cell::Text, QStringLiteral("+49 89; \"Büro\""), 0}, Cell{Cell::Money, {}, 5}, Cell{}},
        {Cell{Cell::Text, QStringLiteral("@a\r\nb"), 0}, Cell{Cell::Duration, {}, 90061},
         Cell{Cell::Month, {}, logstats::monthKey(2024, 3)}},
        {Cell{Cell::Text, QStringLiteral("-1"), 0}, Cell{Cell::Count, {}, 7},
         Cell{Cell::Text, QStringLiteral("a,b"), 0}},
    };
    // With a decimal comma the fields are separated by semicolons. A field is quoted when it holds
    // a quote, the separator or a line break, with inner quotes doubled; a,b needs no quotes here.
    // The leading byte order mark marks the text as UTF-8.
    EXPECT_EQ(logstats::toCsv(t, RegionalSettings::german()).toStdString(),
              "\xef\xbb\xbf"
              "Partei;Geb\xc3\xbchr;Tag\r\n"
              "\"'=HYPERLINK(\"\"x\"\")\";-12,34;2024-03-04\r\n"
              "\"'+49 89; \"\"B\xc3\xbcro\"\"\";0,05;\r\n"
              "\"'@a\r\nb\";25:01:01;2024-03\r\n"
              "'-1;7;a,b\r\n");
    // With a decimal dot the separator is a comma, so a,b now has to be quoted. Dates, months and
    // durations look the same under both settings.
    EXPECT_EQ(logstats::toCsv(t, enUS()).toStdString(),
              "\xef\xbb\xbf"
              "Partei,Geb\xc3\xbchr,Tag\r\n"
              "\"'=HYPERLINK(\"\"x\"\")\",-12.34,2024-03-04\r\n"
              "\"'+49 89; \"\"B\xc3\xbcro\"\"\",0.05,\r\n"
              "\"'@a\r\nb\",25:01:01,2024-03\r\n"
              "'-1,7,\"a,b\"\r\n");
}
