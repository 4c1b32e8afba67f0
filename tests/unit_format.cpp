/*
 * Checks the exact text, padding included, that the fmt functions make of numbers, money, times
 * and dates. The larger tests run a table of cases through a function and add the input to the
 * failure message. Separators and patterns reach the functions as arguments, so a test changes a
 * local copy of the regional settings and no state passes between tests. For the settings number
 * the way back counts too: its text goes through platform::parseNumberToken and must give the
 * expected double.
 */
#include "platform/format.h"
#include "platform/textreader.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <limits>

using namespace platform;

namespace {

const QChar kComma = QLatin1Char(',');

} // namespace

TEST(Format, Fixed) {
    struct Case {
        double value;
        int width;
        int decimals;
        const char* want;
    };
    const Case cases[] = {
        {0, 7, 2, "   0,00"},
        {12.5, 7, 2, "  12,50"},
        {0.36, 7, 2, "   0,36"},
        {0.12 * 37, 7, 2, "   4,44"},
        {1234.56, 7, 2, "1234,56"},
        {12345.678, 7, 2, "12345,68"},
        {-1.5, 7, 2, "  -1,50"},
        {-1234.5, 7, 2, "-1234,50"},
        {0.5, 0, 2, "0,50"},
        {3.14159, 0, 2, "3,14"},
        {2.3, 4, 1, " 2,3"},
        {21.5, 4, 1, "21,5"},
        {120, 4, 1, "120,0"},
        {0.04, 4, 1, " 0,0"},
        // Half up on the 18-digit expansion, not on the binary value.
        {0.125, 7, 2, "   0,13"},
        {-0.125, 7, 2, "  -0,13"},
        {0.005, 0, 2, "0,01"},
        {0.015, 0, 2, "0,01"}, // 1.49999999999999994e-02
        {2.675, 0, 2, "2,67"}, // 2.67499999999999982e+00
        {1.005, 0, 2, "1,00"}, // 1.00499999999999989e+00
        {0.045, 0, 1, "0,0"},  // 4.49999999999999983e-02
        {0.25, 0, 1, "0,3"},
        {9.995, 0, 2, "9,99"}, // 9.99499999999999922e+00
        {9.9951, 0, 2, "10,00"},
        {999.996, 7, 2, "1000,00"},
        // A value that rounds to zero shows no sign.
        {-0.001, 7, 2, "   0,00"},
        {-0.0, 7, 2, "   0,00"},
        {-0.04, 4, 1, " 0,0"},
        {1e20, 0, 2, "100000000000000000000,00"},
        {1e-300, 0, 2, "0,00"},
        {7, 0, 0, "7"},
        {6.5, 3, 0, "  7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fmt::fixed(c.value, c.width, c.decimals, kComma).toStdString(), c.want)
            << c.value << " %" << c.width << "." << c.decimals << "f";
    EXPECT_EQ(fmt::fixed(1.5, 5, 2, QLatin1Char('.')), QStringLiteral(" 1.50"));
}

// The width holds for these words as well: INF in width 7 gets four blanks in front. The money
// form drops the currency symbol here, so no DM follows.
TEST(Format, NonFiniteValuesStayReadable) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(fmt::fixed(inf, 7, 2, kComma), QStringLiteral("    INF"));
    EXPECT_EQ(fmt::fixed(-inf, 0, 2, kComma), QStringLiteral("-INF"));
    EXPECT_EQ(fmt::general3(std::nan(""), 4, kComma), QStringLiteral(" NAN"));
    EXPECT_EQ(fmt::money(inf, 7, RegionalSettings::german()), QStringLiteral("    INF"));
}

// Three significant digits with trailing zeros dropped, in the manner of printf's %g, but with
// halves rounded up: 12.25 gives 12,3 and 100.5 gives 101. The exponent form is chosen after
// rounding: 999.4 stays 999, while 999.5 rounds to 1000, which needs a fourth digit, and so
// becomes 1E+03.
TEST(Format, General3) {
    struct Case {
        double value;
        const char* want;
    };
    // The unit lengths of the tariff line and their neighbours.
    const Case cases[] = {
        {90, "  90"},        {21.5, "21,5"},      {120, " 120"},
        {9, "   9"},         {2.6, " 2,6"},       {2.31, "2,31"},
        {5.63, "5,63"},      {11.5, "11,5"},      {13.5, "13,5"},
        {7.2, " 7,2"},       {0, "   0"},         {60, "  60"},
        {150, " 150"},       {240, " 240"},       {8.33, "8,33"},
        {4.0, "   4"},       {12.345, "12,3"},    {12.35, "12,3"} /* 1.23499999999999996e+01 */,
        {12.25, "12,3"},     {1.995, "   2"},     {99.95, " 100"},
        {0.5, " 0,5"},       {0.0125, "0,0125"},  {-2.6, "-2,6"},
        {999.4, " 999"},     {999.5, "1E+03"},    {1234, "1,23E+03"},
        {1e6, "1E+06"},      {1.5e-7, "1,5E-07"}, {100.5, " 101"},
        {0.333333, "0,333"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fmt::general3(c.value, 4, kComma).toStdString(), c.want) << c.value;
    EXPECT_EQ(fmt::general3(2.6, 0, QLatin1Char('.')), QStringLiteral("2.6"));
}

TEST(Format, TariffLineNumberParts) {
    // ", " + "%4.3g " + " Sek./Einh." as the tariff line shows them on a German desktop.
    struct Case {
        double seconds;
        const char* want;
    };
    const Case cases[] = {
        {90, ",   90  Sek./Einh."}, {21.5, ", 21,5  Sek./Einh."}, {120, ",  120  Sek./Einh."},
        {9, ",    9  Sek./Einh."},  {2.6, ",  2,6  Sek./Einh."},
    };
    for (const Case& c : cases) {
        // The two blanks before "Sek." are the one that ends the number's format and the one that
        // starts the unit text. Since 90 is padded to "  90", three blanks follow the comma.
        const QString part = QStringLiteral(", ") + fmt::general3(c.seconds, 4, kComma) +
                             QStringLiteral("  Sek./Einh.");
        EXPECT_EQ(part, QString::fromUtf8(c.want)) << c.seconds;
    }
}

// The sign counts towards the width, and text that is too long stays whole. Padding counts
// characters and not UTF-8 bytes: "Müller" has six, so width 19 adds 13 blanks.
TEST(Format, IntegerAndPadding) {
    EXPECT_EQ(fmt::integer(1, 5), QStringLiteral("    1"));
    EXPECT_EQ(fmt::integer(32767, 5), QStringLiteral("32767"));
    EXPECT_EQ(fmt::integer(123456, 5), QStringLiteral("123456"));
    EXPECT_EQ(fmt::integer(-12, 5), QStringLiteral("  -12"));
    EXPECT_EQ(fmt::padLeft(QStringLiteral("0891234"), 14), QStringLiteral("       0891234"));
    EXPECT_EQ(fmt::padLeft(QStringLiteral("012345678901234567"), 14),
              QStringLiteral("012345678901234567"));
    EXPECT_EQ(fmt::padRight(QStringLiteral("Müller"), 19), QStringLiteral("Müller             "));
    EXPECT_EQ(fmt::padRight(QStringLiteral("Ein sehr langer Name hier"), 19),
              QStringLiteral("Ein sehr langer Name hier"));
    EXPECT_EQ(fmt::padRight(QString(), 3), QStringLiteral("   "));
}

// The settings form takes no regional settings: it has a decimal point, two decimals and a minimum
// width of 7. A carry through all the digits, as in 99999999.995, makes the text longer than that
// width.
TEST(Format, SettingsNumber) {
    struct Case {
        double value;
        const char* want;
    };
    const Case cases[] = {
        {0, "   0.00"},          {12.5, "  12.50"},  {1234.56, "1234.56"},
        {12345.678, "12345.68"}, {0.125, "   0.13"}, {-3.5, "  -3.50"},
        {-0.001, "   0.00"},     {0.36, "   0.36"},  {99999999.995, "100000000.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fmt::settingsNumber(c.value).toStdString(), c.want) << c.value;
}

// Whatever the total, the line written reads back as the value written: the two-decimal
// value, or for totals whose fixed form is longer than the 64 characters read, the value.
TEST(Format, SettingsNumberReadsBackAsWritten) {
    // The two values differ where two decimals cannot hold the input, as with 0.125. 1e60 has 61
    // digits and fills the 64 characters with its ".00"; 1e61 would need 65, so from there on
    // another form must carry the value.
    const struct {
        double value;
        double back;
    } cases[] = {
        {12.5, 12.5},
        {0.125, 0.13},
        {-3.5, -3.5},
        {1e60, 1e60},
        {1e61, 1e61},
        {1e62, 1e62},
        {-1e62, -1e62},
        {1.2345678901234567e100, 1.2345678901234567e100},
        {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()},
        {-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()},
    };
    for (const auto& c : cases) {
        const QByteArray line = fmt::settingsNumber(c.value).toLatin1();
        // The padding of a short number, as in "  12.50", is not part of the token whose length is
        // limited.
        const QByteArray token = line.trimmed();
        EXPECT_LE(token.size(), 64) << line.toStdString();
        double back = 0;
        ASSERT_TRUE(platform::parseNumberToken(token, &back)) << line.toStdString();
        // Compared without a tolerance on purpose: the long forms must carry enough digits to give
        // the same double again, up to the largest one.
        EXPECT_EQ(back, c.back) << line.toStdString();
    }
    // Up to 64 characters the fixed form stays.
    EXPECT_EQ(fmt::settingsNumber(9e60).size(), 64);
    EXPECT_FALSE(fmt::settingsNumber(9e60).contains(QLatin1Char('e')));
}

// The symbol counts towards the width: "$0.00" gets two blanks in width 7, while "0,00 DM" already
// fills it. Rounding comes before grouping, so 999.999 gains a thousands separator, and before the
// sign, so -0.001 shows none.
TEST(Format, Money) {
    const RegionalSettings de = RegionalSettings::german();
    const RegionalSettings us = usLikeSettings();
    struct Case {
        double value;
        int width;
        const char* german;
        const char* american;
    };
    const Case cases[] = {
        {1234.56, 7, "1.234,56 DM", "$1,234.56"},
        {0, 7, "0,00 DM", "  $0.00"},
        {0.125, 0, "0,13 DM", "$0.13"},
        {12.5, 12, "    12,50 DM", "      $12.50"},
        {999.999, 0, "1.000,00 DM", "$1,000.00"},
        {1234567.891, 0, "1.234.567,89 DM", "$1,234,567.89"},
        {100, 0, "100,00 DM", "$100.00"},
        {-5.5, 0, "-5,50 DM", "-$5.50"},
        {-1234.5, 0, "-1.234,50 DM", "-$1,234.50"},
        {-0.001, 0, "0,00 DM", "$0.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fmt::money(c.value, c.width, de).toStdString(), c.german) << c.value;
        EXPECT_EQ(fmt::money(c.value, c.width, us).toStdString(), c.american) << c.value;
    }
}

TEST(Format, MoneyNegativeSignPositions) {
    RegionalSettings rs = RegionalSettings::german();
    // Without a separator the digits are not grouped, which leaves just the sign and the symbol to
    // vary in the table.
    rs.thousandsSeparator.clear();
    struct Case {
        bool before;
        bool space;
        int posn;
        const char* want;
    };
    // Position 0 puts the amount in parentheses, 1 puts the sign before everything, 2 after
    // everything, 3 directly before the symbol and 4 directly after it. With the symbol in front
    // and a space, the sign stays with the symbol: "DM- 1234,50".
    const Case cases[] = {
        {false, true, 0, "(1234,50 DM)"}, {false, true, 1, "-1234,50 DM"},
        {false, true, 2, "1234,50 DM-"},  {false, true, 3, "1234,50 -DM"},
        {false, true, 4, "1234,50 DM-"},  {true, false, 0, "(DM1234,50)"},
        {true, false, 1, "-DM1234,50"},   {true, false, 2, "DM1234,50-"},
        {true, true, 3, "-DM 1234,50"},   {true, true, 4, "DM- 1234,50"},
    };
    for (const Case& c : cases) {
        rs.negCurrencyBefore = c.before;
        rs.negCurrencySpace = c.space;
        rs.negSignPosition = c.posn;
        EXPECT_EQ(fmt::money(-1234.5, 0, rs).toStdString(), c.want) << c.posn;
    }
    // Positive amounts follow the positive placement only.
    EXPECT_EQ(fmt::money(1234.5, 0, rs), QStringLiteral("1234,50 DM"));
}

TEST(Format, Times) {
    const RegionalSettings de = RegionalSettings::german();
    RegionalSettings dot = de;
    dot.timeSeparator = QLatin1Char('.');
    EXPECT_EQ(fmt::hhnn(QTime(14, 5), de), QStringLiteral("14:05"));
    EXPECT_EQ(fmt::hhnn(QTime(3, 10, 59), dot), QStringLiteral("03.10"));

    struct Case {
        qint64 msecs;
        const char* want;
    };
    const qint64 day = 24LL * 3600 * 1000;
    // Milliseconds are cut off, not rounded, and the count wraps at a day in both directions. One
    // second before zero is 23:59:59, and a day and 30 seconds before zero is 23:59:30.
    const Case cases[] = {
        {0, "00:00:00"},
        {90 * 1000, "00:01:30"},
        {90 * 1000 + 999, "00:01:30"},
        {(18 * 3600 + 3 * 60 + 7) * 1000LL, "18:03:07"},
        {day - 1, "23:59:59"},
        {day, "00:00:00"},
        {day + 61000, "00:01:01"},
        {-1000, "23:59:59"},
        {-day - 30000, "23:59:30"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fmt::hhnnss(c.msecs, de).toStdString(), c.want) << c.msecs;
    EXPECT_EQ(fmt::hhnnss(0, dot), QStringLiteral("00.00.00"));
}

TEST(Format, DatesAndLongTimes) {
    const RegionalSettings de = RegionalSettings::german();
    const RegionalSettings us = usLikeSettings();
    const QDate christmas(1996, 12, 24);
    const QDate early(2005, 3, 7);
    EXPECT_EQ(fmt::shortDate(christmas, de), QStringLiteral("24.12.1996"));
    EXPECT_EQ(fmt::shortDate(christmas, us), QStringLiteral("12/24/1996"));
    EXPECT_EQ(fmt::longTime(QTime(18, 3, 7), de), QStringLiteral("18:03:07"));
    EXPECT_EQ(fmt::longTime(QTime(18, 3, 7), us), QStringLiteral("06:03:07 PM"));
    // On the 12-hour clock both midnight and noon show 12, and just AM or PM tells them apart.
    EXPECT_EQ(fmt::longTime(QTime(0, 0, 5), us), QStringLiteral("12:00:05 AM"));
    EXPECT_EQ(fmt::longTime(QTime(12, 30, 0), us), QStringLiteral("12:30:00 PM"));

    RegionalSettings rs = us;
    struct Case {
        const char* pattern;
        const char* date;
        const char* time;
    };
    // A date is written as if its time were midnight, and a time as if day, month and year were
    // zero, so "%r" on a date gives 12:00:00 AM and "%Y" on a time gives 0. The modifiers E and O
    // have no effect, a minus drops the padding, and an unknown code or a lone percent sign at the
    // end is copied as it stands.
    const Case cases[] = {
        {"%d.%m.%y", "07.03.05", "00.00.00"},    {"%e/%m/%Y", " 7/03/2005", " 0/00/0"},
        {"%-d.%-m.%Y", "7.3.2005", "0.0.0"},     {"%D", "03/07/05", "00/00/00"},
        {"%Y-%m-%d", "2005-03-07", "0-00-00"},   {"%H:%M:%S", "00:00:00", "09:04:02"},
        {"%T", "00:00:00", "09:04:02"},          {"%R", "00:00", "09:04"},
        {"%r", "12:00:00 AM", "09:04:02 AM"},    {"%l:%M %P", "12:00 am", " 9:04 am"},
        {"%k Uhr %M", " 0 Uhr 00", " 9 Uhr 04"}, {"%Ey %OH", "05 00", "00 09"},
        {"100%% %q", "100% %q", "100% %q"},      {"trailing %", "trailing %", "trailing %"},
    };
    for (const Case& c : cases) {
        rs.dateFormat = QString::fromUtf8(c.pattern);
        rs.timeFormat = QString::fromUtf8(c.pattern);
        EXPECT_EQ(fmt::shortDate(early, rs).toStdString(), c.date) << c.pattern;
        EXPECT_EQ(fmt::longTime(QTime(9, 4, 2), rs).toStdString(), c.time) << c.pattern;
    }
}
