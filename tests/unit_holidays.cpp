/*
 * Checks the computation of German public holidays, from the Easter date through nationwide and
 * state rules to the state codes, and the parsing of a user's own dates. Small helpers turn dates
 * and results into plain strings, so most tests are tables of a day and the name expected on it,
 * with an empty string for an ordinary day. One test runs a Python script and compares its list
 * with the computed one, after removing from both sides the days on which they differ by design.
 * The tests share no state and can run in any order.
 */
#include "metering/holidays.h"

#include <QProcess>
#include <gtest/gtest.h>

using holidays::OwnDate;
using holidays::State;

namespace {

// Passes no own dates, so only computed holidays show. A holiday reported twice would come out as
// "X, X" and fail the comparison, which is how the tables check that a day is named once.
QString on(const QDate& d, State s = State::None) {
    return holidays::namesOn(d, s, {}).join(QStringLiteral(", "));
}

// The pattern wants two-digit days and months. A table entry written "1.5.2025" would give an
// invalid date, with no failure reported here, so keep the leading zeros.
QDate date(const char* ddmmyyyy) {
    return QDate::fromString(QLatin1String(ddmmyyyy), QStringLiteral("dd.MM.yyyy"));
}

// Keeps the order in which holidaysOf returns the days, so comparing with a literal list checks
// the sequence as well as the content.
QStringList listOf(int year, State s) {
    QStringList out;
    for (const holidays::Holiday& h : holidays::holidaysOf(year, s))
        out << h.date.toString(QStringLiteral("dd.MM. ")) + h.name;
    return out;
}

} // namespace

TEST(Holidays, EasterByTheGregorianComputus) {
    // 1954 is an exception of the Gregorian rule: the plain formula gives 25 April, which is moved
    // a week back to the 18th. 25 April, as in 2038, is the latest date Easter can have. 1950 and
    // 2199 are the ends of the supported range.
    const struct {
        int year;
        const char* easter;
    } cases[] = {{1954, "18.04.1954"}, {1996, "07.04.1996"}, {2000, "23.04.2000"},
                 {2008, "23.03.2008"}, {2011, "24.04.2011"}, {2038, "25.04.2038"},
                 {2100, "28.03.2100"}, {1950, "09.04.1950"}, {2199, "14.04.2199"}};
    for (const auto& c : cases)
        EXPECT_EQ(holidays::easterSunday(c.year), date(c.easter)) << c.year;
}

TEST(Holidays, NationwideThroughTheYears) {
    // In 1990 two days carry the same name, 17 June for the last time and 3 October for the first,
    // so both must be listed. Easter was 15 April: 39 days on is 24 May, 50 days on is 4 June.
    EXPECT_EQ(listOf(1990, State::None),
              (QStringList{"01.01. Neujahr", "13.04. Karfreitag", "16.04. Ostermontag",
                           "01.05. Tag der Arbeit", "24.05. Christi Himmelfahrt",
                           "04.06. Pfingstmontag", "17.06. Tag der Deutschen Einheit",
                           "03.10. Tag der Deutschen Einheit", "21.11. Buß- und Bettag",
                           "25.12. 1. Weihnachtstag", "26.12. 2. Weihnachtstag"}));
    // By 2017 both 17 June and the Buß- und Bettag have left the nationwide list, while
    // Reformationstag is in it for this one year.
    EXPECT_EQ(
        listOf(2017, State::None),
        (QStringList{"01.01. Neujahr", "14.04. Karfreitag", "17.04. Ostermontag",
                     "01.05. Tag der Arbeit", "25.05. Christi Himmelfahrt", "05.06. Pfingstmontag",
                     "03.10. Tag der Deutschen Einheit", "31.10. Reformationstag",
                     "25.12. 1. Weihnachtstag", "26.12. 2. Weihnachtstag"}));

    // Most rules are tested on both sides of the year in which they begin or end, so a limit wrong
    // by one year fails a row.
    const struct {
        const char* day;
        const char* name; // "" for an ordinary day
    } cases[] = {
        {"17.06.1953", ""}, // the 17 June from 1954 to 1990
        {"17.06.1954", "Tag der Deutschen Einheit"},
        {"17.06.1991", ""},
        {"03.10.1989", ""},
        {"18.11.1953", "Buß- und Bettag"},
        {"16.11.1994", "Buß- und Bettag"}, // up to 1994
        {"22.11.1995", ""},
        {"31.10.2016", ""}, // 2017 only
        {"31.10.2018", ""},
        {"06.04.2012", "Karfreitag"},
        {"25.03.2016", "Karfreitag"},
        {"09.05.2024", "Christi Himmelfahrt"},
        {"20.05.2024", "Pfingstmontag"},
        {"31.03.2024", ""}, // Easter Sunday is a Sunday anyway
        {"01.01.1949", ""}, // outside 1950 to 2199
        {"01.01.1950", "Neujahr"},
        {"26.12.2199", "2. Weihnachtstag"},
        {"01.01.2200", ""},
        {"24.12.2025", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(on(date(c.day)), QString::fromUtf8(c.name)) << c.day;
}

TEST(Holidays, StatesFrom1990) {
    using enum State;
    // The rows for None show that a state holiday stays out when no state is chosen. Fronleichnam
    // moves with Easter: 12 April 2020 plus 60 days is 11 June.
    const struct {
        State state;
        const char* day;
        const char* name;
    } cases[] = {
        {BY, "06.01.1990", "Heilige Drei Könige"},
        {BY, "06.01.1989", ""}, // state holidays from 1990
        {ST, "06.01.2023", "Heilige Drei Könige"},
        {BE, "06.01.2023", ""},
        {None, "06.01.2023", ""},
        {BE, "08.03.2018", ""},
        {BE, "08.03.2019", "Internationaler Frauentag"},
        {MV, "08.03.2022", ""},
        {MV, "08.03.2023", "Internationaler Frauentag"},
        {BB, "08.03.2023", ""},
        {BE, "08.05.2019", ""},
        {BE, "08.05.2020", "Tag der Befreiung"},
        {BE, "08.05.2021", ""},
        {BE, "08.05.2025", "Tag der Befreiung"},
        {BE, "08.05.2026", ""},
        {HE, "19.06.2025", "Fronleichnam"}, // Easter + 60
        {SL, "11.06.2020", "Fronleichnam"},
        {SN, "19.06.2025", ""}, // only in part of the state
        {SL, "15.08.2019", "Mariä Himmelfahrt"},
        {BY, "15.08.2019", ""}, // only in part of the state
        {TH, "20.09.2018", ""},
        {TH, "20.09.2019", "Weltkindertag"},
        {BB, "31.10.1990", "Reformationstag"},
        {TH, "31.10.2016", "Reformationstag"},
        {HH, "31.10.2016", ""},
        {HH, "31.10.2017", "Reformationstag"}, // nationwide that year, named once
        {SN, "31.10.2017", "Reformationstag"},
        {NI, "31.10.2018", "Reformationstag"},
        {SH, "31.10.2025", "Reformationstag"},
        {NW, "31.10.2018", ""},
        {BW, "01.11.2025", "Allerheiligen"},
        {HE, "01.11.2025", ""},
        {SN, "16.11.1994", "Buß- und Bettag"}, // still nationwide, named once
        {SN, "22.11.1995", "Buß- und Bettag"},
        {BY, "22.11.1995", ""},
        {SN, "16.11.2022", "Buß- und Bettag"}, // 23 November a Wednesday: the week before
        {SN, "23.11.2022", ""},
        {SN, "20.11.2199", "Buß- und Bettag"},
        {BY, "06.01.2200", ""},
    };
    // The state is printed with the day because the same day appears for several states with
    // different results.
    for (const auto& c : cases)
        EXPECT_EQ(on(date(c.day), c.state), QString::fromUtf8(c.name))
            << holidays::stateCode(c.state).toStdString() << " " << c.day;
}

TEST(Holidays, StateCodes) {
    // The sixteen states and the entry for no state, whose code is "keins".
    EXPECT_EQ(holidays::stateList().size(), 17);
    // Starts as something other than None, so that the next check proves the call really wrote
    // None.
    State s = State::BY;
    EXPECT_TRUE(holidays::stateFromCode(QStringLiteral("keins"), &s));
    EXPECT_EQ(s, State::None);
    EXPECT_TRUE(holidays::stateFromCode(QStringLiteral("th"), &s));
    EXPECT_EQ(s, State::TH);
    EXPECT_FALSE(holidays::stateFromCode(QStringLiteral("XX"), &s));
    EXPECT_FALSE(holidays::stateFromCode(QString(), &s));
    // Two entries sharing a code would fail here, since one lookup cannot return both states.
    for (const holidays::StateInfo& i : holidays::stateList()) {
        EXPECT_TRUE(holidays::stateFromCode(holidays::stateCode(i.state), &s));
        EXPECT_EQ(s, i.state);
    }
}

// The table against an independent list, for the years and holidays that list has.
TEST(Holidays, AgreeWithPythonHolidays) {
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral(DORSVAL_TESTS_DIR "/holidays_reference.py"), QStringLiteral("1990"),
              QStringLiteral("2100")});
    // The limit is in milliseconds, two minutes. A process that cannot be started also returns
    // false, and the test ends before an exit code is read.
    ASSERT_TRUE(py.waitForFinished(120000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString()
                                << " (python3-holidays is installed by scripts/setup.sh)";
    const QStringList lines =
        QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Seventeen state choices times the 111 years from 1990 to 2100, both included. The loop only
    // compares lines that are there, so without this check a shortened list would pass.
    ASSERT_EQ(lines.size(), 17 * 111);
    for (const QString& line : lines) {
        // A line holds the state code, the year and then the dates as "dd.MM.". The code and the
        // year must be taken off in this order, so that only dates remain in the list.
        QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        State s;
        ASSERT_TRUE(holidays::stateFromCode(words.takeFirst(), &s)) << line.toStdString();
        const int year = words.takeFirst().toInt();
        QStringList ours;
        // Builds our side as dates without names. A day with two holidays is entered once: in 2008
        // Christi Himmelfahrt fell on 1 May.
        for (const holidays::Holiday& h : holidays::holidaysOf(year, s)) {
            const QString d = h.date.toString(QStringLiteral("dd.MM."));
            // Where the lists differ by design: that list has 1990 from 3 October on, no
            // 17 June, neither the Frauentag of 2023 on in MV nor the Tag der Befreiung of
            // 2025 in BE; it counts Mariä Himmelfahrt for all of BY, which holds only in
            // part of it.
            if (year == 1990 && h.date < QDate(1990, 10, 3))
                continue;
            if ((s == State::MV && d == QLatin1String("08.03.")) ||
                (s == State::BE && year == 2025 && d == QLatin1String("08.05.")))
                continue;
            // Sundays (Easter and Whit Sunday in BB) are cheap days anyway.
            if (h.date.dayOfWeek() != 7 && !ours.contains(d))
                ours << d;
        }
        // Here the other list has the extra day, so it is removed from that side instead of being
        // skipped on ours.
        if (s == State::BY)
            words.removeAll(QStringLiteral("15.08."));
        // Sundays were left out of our side, so they must go here too. The words carry no year, so
        // it is appended before parsing: "31.03." becomes "31.03.2024", a Sunday.
        words.removeIf([year](const QString& w) {
            return QDate::fromString(w + QString::number(year), QStringLiteral("dd.MM.yyyy"))
                       .dayOfWeek() == 7;
        });
        // Compared as joined text, so both sides must be in the same order.
        EXPECT_EQ(ours.join(QLatin1Char(' ')).toStdString(),
                  words.join(QLatin1Char(' ')).toStdString())
            << holidays::stateCode(s).toStdString() << " " << year;
    }
}

TEST(Holidays, OwnDates) {
    // Fifteen lines: a comment, a blank one, six dates and seven errors. The comment and the blank
    // line still count in the numbering, and the last line is read although it has no line end.
    const QByteArray file = "\xEF\xBB\xBF# Eigene Feiertage\r\n"
                            "08.08. Augsburger Friedensfest\r\n"
                            "\r\n"
                            "   24.12.2026    Heiligabend im Büro  # nur dieses Jahr\n"
                            "Ostern+60 Fronleichnam (Eichsfeld)\n"
                            "OSTERN-48\n"
                            "29.02.\n"
                            "31.02.\n"
                            "1.5.2025 Kurz\n"
                            "Ostern+\n"
                            "morgen frei\n"
                            "30.02.2024\n"
                            "\xFF\xFE kaputt\n"
                            "Ostern+400\n"
                            "24.12.26";
    const holidays::OwnDates own = holidays::parseOwnDates(file);
    QStringList errors;
    // Only the kept errors can be compared, so the bad lines above must stay few enough for all of
    // them to be kept.
    for (const platform::LineError& e : own.errors.first)
        errors << QString::number(e.line) + QLatin1Char(' ') + e.message;
    const QString hint = QStringLiteral(" ist kein Datum (TT.MM., TT.MM.JJJJ oder Ostern+Tage)");
    EXPECT_EQ(
        errors,
        (QStringList{QStringLiteral("8 „31.02.“") + hint, QStringLiteral("10 „Ostern+“") + hint,
                     QStringLiteral("11 „morgen“") + hint, QStringLiteral("12 „30.02.2024“") + hint,
                     QStringLiteral("13 kein UTF-8-Text"), QStringLiteral("14 „Ostern+400“") + hint,
                     QStringLiteral("15 „24.12.26“") + hint}));
    ASSERT_EQ(own.dates.size(), 6);

    // Easter 2025 is 20 April, so +60 is 19 June and -48 is 3 March. "29.02." is accepted as a
    // yearly date but matches only in leap years: it does not move to 1 March in 2025.
    const struct {
        const char* day;
        const char* names;
    } cases[] = {
        {"08.08.1960", "Augsburger Friedensfest"},
        {"08.08.2100", "Augsburger Friedensfest"},
        {"24.12.2026", "Heiligabend im Büro"},
        {"24.12.2027", ""},
        {"19.06.2025", "Fronleichnam (Eichsfeld)"},
        {"03.03.2025", "eigener Feiertag"}, // Easter - 48, no name given
        {"29.02.2024", "eigener Feiertag"},
        {"01.05.2025", "Tag der Arbeit, Kurz"}, // the computed name first
        {"01.03.2025", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(holidays::namesOn(date(c.day), State::None, own.dates).join(QStringLiteral(", ")),
                  QString::fromUtf8(c.names))
            << c.day;
    // One line each: what is read from its first word.
    const struct {
        const char* line;
        OwnDate::Kind kind;
        // Fields that a kind does not use are expected to be 0: the year of a yearly date, and
        // day, month and year of an Easter offset.
        int day, month, year, offset;
        const char* name;
    } lines[] = {
        {"1.5.", OwnDate::EveryYear, 1, 5, 0, 0, "eigener Feiertag"},
        {"24.12.2026\tHeiligabend", OwnDate::OneYear, 24, 12, 2026, 0, "Heiligabend"},
        {"ostern", OwnDate::EasterOffset, 0, 0, 0, 0, "eigener Feiertag"},
        {"OsTeRn-2 Karfreitag", OwnDate::EasterOffset, 0, 0, 0, -2, "Karfreitag"},
        {"Ostern+366", OwnDate::EasterOffset, 0, 0, 0, 366, "eigener Feiertag"},
    };
    for (const auto& l : lines) {
        const holidays::OwnDates one = holidays::parseOwnDates(l.line);
        ASSERT_EQ(one.dates.size(), 1) << l.line;
        const OwnDate& d = one.dates.first();
        EXPECT_EQ(d.kind, l.kind) << l.line;
        EXPECT_EQ(QList<int>({d.day, d.month, d.year, d.offset}),
                  QList<int>({l.day, l.month, l.year, l.offset}))
            << l.line;
        EXPECT_EQ(d.name, QString::fromUtf8(l.name)) << l.line;
    }
    // And words that are no date: digits only ASCII, counts of digits exact, nothing after.
    for (const char* line : {"Ostern+0366", "Ostern-", "Osterntag", "Ostern+1x", "123.4.", "1.2.3",
                             "1.2.20245", "1..", "1.2", "\xD9\xA1.5.", "24.12.2026x", "+1.5."}) {
        // Each word must give exactly one error and no date, so it is neither dropped silently nor
        // read in part.
        const holidays::OwnDates one = holidays::parseOwnDates(line);
        EXPECT_TRUE(one.dates.isEmpty() && one.errors.count == 1) << line;
    }
    // An own date that is a state holiday too is named once.
    holidays::OwnDates twice = holidays::parseOwnDates("01.11. Allerheiligen\n");
    // The own name equals the computed one, and the result must hold it once.
    EXPECT_EQ(holidays::namesOn(date("01.11.2025"), State::BY, twice.dates),
              QStringList{QStringLiteral("Allerheiligen")});
}

// A name shows in the tooltip: a control character in it is an error of its line, a tab a
// blank. Bad lines beyond the first few are counted, not kept.
TEST(Holidays, OwnDatesWithControlCharactersAndManyBadLines) {
    // The zero byte is appended as a single character, because a string literal containing it
    // would be cut off there when converted to a QByteArray.
    const holidays::OwnDates own = holidays::parseOwnDates(QByteArray("01.05. Tag\tder Arbeit\n"
                                                                      "02.05. Haupt") +
                                                           '\0' + "tag\n03.05. Klingel\x07\n");
    ASSERT_EQ(own.dates.size(), 1);
    // The parsed name still contains the tab itself.
    EXPECT_EQ(own.dates[0].name, QStringLiteral("Tag\tder Arbeit"));
    ASSERT_EQ(own.errors.count, 2);
    EXPECT_EQ(own.errors.first[0].line, 2);
    EXPECT_EQ(own.errors.first[0].message,
              QStringLiteral("der Name enthält ein Steuerzeichen (Code 0)"));
    EXPECT_EQ(own.errors.first[1].line, 3);
    EXPECT_EQ(own.errors.first[1].message,
              QStringLiteral("der Name enthält ein Steuerzeichen (Code 7)"));

    // Every line is bad, so the error at position n of the kept ones belongs to line n. The count
    // goes on to 100000 while the list stops at kKept, which bounds the memory a wrong file can
    // use for messages.
    const holidays::OwnDates many = holidays::parseOwnDates(QByteArray("xx\n").repeated(100000));
    EXPECT_EQ(many.errors.count, 100000);
    EXPECT_EQ(many.errors.first.size(), platform::LineErrors::kKept);
    EXPECT_EQ(many.errors.first.last().line, platform::LineErrors::kKept);
}
