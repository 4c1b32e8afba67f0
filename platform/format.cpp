/*
 * Turns numbers, amounts, dates and times into padded text. A number is first expanded into exact
 * decimal digits, then rounded on that digit string, split into integer and fraction, and finally
 * given separators, sign and padding, so rounding needs no floating-point arithmetic. Dates and
 * times go through a strftime-style pattern expander that handles the common directives itself and
 * hands the rest to the C library under the settings' time locale. Separators, suffixes and
 * currency rules arrive in RegionalSettings with each call, and no state is kept between calls.
 */
#include "platform/format.h"

#include <QStringDecoder>

#include <charconv>
#include <clocale>
#include <cmath>
#include <ctime>
#include <langinfo.h>
#include <locale.h>
#include <string>

namespace platform::fmt {

namespace {

// Seventeen digits already tell any two doubles apart, so eighteen keep the side of a half on
// which a value lies: 1.005 is stored slightly lower, expands to 1.00499999999999989 and therefore
// rounds to 1.00 at two decimals.
constexpr int kSignificant = 18;

// A finite value as its 18 significant decimal digits: digits[0] stands at 10^exp.
struct Expansion {
    bool negative = false;
    std::string digits;
    int exp = 0;
};

// The value must be finite, since "inf" and "nan" have no exponent part to parse; the public
// functions test for that before they get here. For -0.5 the text is "-5.00000000000000000e-01",
// which gives negative = true, a 5 followed by 17 zeros, and exp = -1. Zero gives eighteen zeros
// with exp 0.
Expansion expand(double value) {
    // to_chars is exact and never looks at the process locale (printf would use LC_NUMERIC).
    char buf[64];
    // The precision counts digits after the point, hence one less than the total. The longest
    // result has 25 characters (sign, 18 digits, point, "e-" and three exponent digits), so buf
    // cannot be too small.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific,
                                   kSignificant - 1);
    const std::string text(buf, res.ptr);
    Expansion e;
    std::size_t i = 0;
    if (text[i] == '-') {
        e.negative = true;
        ++i;
    }
    const std::size_t ePos = text.find('e', i);
    for (std::size_t k = i; k < ePos; ++k) {
        if (text[k] != '.')
            e.digits.push_back(text[k]);
    }
    // stoi accepts the sign and leading zeros that to_chars writes, so "+03" becomes 3.
    e.exp = std::stoi(text.substr(ePos + 1));
    return e;
}

// Adds one to a string of decimal digits.
void increment(std::string& digits) {
    // Carries from the right: "129" becomes "130", while "999" runs through the whole loop and
    // becomes "1000". The string can thus grow by one digit, which callers with a fixed digit
    // count must handle.
    for (std::size_t k = digits.size(); k-- > 0;) {
        if (digits[k] != '9') {
            ++digits[k];
            return;
        }
        digits[k] = '0';
    }
    digits.insert(digits.begin(), '1');
}

// round_half_up(|value| * 10^decimals) as decimal digits without leading zeros ("0" at least).
std::string scaledRounded(const Expansion& e, int decimals) {
    // The number of leading digits that survive the rounding. For 0.125 at two decimals exp is -1,
    // so keep is 2: "12" stays, the next digit 5 rounds it up, and the result is "13".
    const int keep = e.exp + 1 + decimals;
    std::string out;
    // The first digit lies at least one place below the first dropped one, so the value is under a
    // tenth of the last place and cannot round up.
    if (keep < 0) {
        out = "0";
    } else if (keep == 0) {
        // No digit survives, but the first one decides the rounding: 0.006 at two decimals has
        // keep 0 and gives "1", that is 0.01.
        out = e.digits[0] >= '5' ? "1" : "0";
    } else if (keep >= kSignificant) {
        // All eighteen digits lie before the cut. Places beyond them are filled with zeros, so
        // nothing is rounded here.
        out = e.digits + std::string(keep - kSignificant, '0');
    } else {
        out = e.digits.substr(0, keep);
        if (e.digits[keep] >= '5')
            increment(out);
    }
    // Leading zeros come from a zero value, whose digits are all '0'; callers rely on the single
    // "0" to recognise a zero result.
    const std::size_t nz = out.find_first_not_of('0');
    return nz == std::string::npos ? std::string("0") : out.substr(nz);
}

QString nonFinite(double value) {
    // NaN has to be tested first: it compares false with 0 and would otherwise come out as "INF".
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Sign, integer digits and decimals of value rounded to `decimals` places. A value that rounds
// to zero loses its sign.
struct FixedParts {
    bool negative = false;
    // Holds at least one digit, "0" for values below one.
    std::string integer;
    // Holds exactly `decimals` digits, and is empty when no decimals are wanted.
    std::string fraction;
};

// Expects a finite value and decimals of zero or more; the two substr calls count back from the
// end of the digit string.
FixedParts fixedParts(double value, int decimals) {
    const Expansion e = expand(value);
    std::string n = scaledRounded(e, decimals);
    FixedParts p;
    // Decided after rounding: -0.004 at two decimals gives n == "0" and so prints without a minus.
    p.negative = e.negative && n != "0";
    // Fills up so that one integer digit remains in front of the fraction: 0.05 gives n = "5",
    // which becomes "005" and splits into "0" and "05".
    if (static_cast<int>(n.size()) <= decimals)
        n.insert(0, decimals + 1 - n.size(), '0');
    p.integer = n.substr(0, n.size() - decimals);
    p.fraction = n.substr(n.size() - decimals);
    return p;
}

QString group(const std::string& digits, const QString& separator) {
    QString out;
    const int n = static_cast<int>(digits.size());
    for (int k = 0; k < n; ++k) {
        // Groups are counted from the right: with seven digits the separator goes before k = 1 and
        // k = 4, as in 1.234.567. The test k > 0 keeps it from leading when the length is a
        // multiple of three. An empty separator leaves the digits ungrouped.
        if (k > 0 && (n - k) % 3 == 0)
            out += separator;
        out += QLatin1Char(digits[k]);
    }
    return out;
}

QString twoDigits(int v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// One strftime conversion. pad: 0 the default, '-' none, '_' blanks, '0' zeros.
QString number(int value, int defaultWidth, QChar defaultPad, QChar flag, int width) {
    QChar pad = defaultPad;
    // Returns before the width is looked at, so '-' overrides an explicit width too.
    if (flag == QLatin1Char('-'))
        return QString::number(value);
    if (flag == QLatin1Char('_'))
        pad = QLatin1Char(' ');
    else if (flag == QLatin1Char('0'))
        pad = QLatin1Char('0');
    // Zero means that the directive gave no width.
    const int w = width > 0 ? width : defaultWidth;
    QString digits = QString::number(std::abs(value));
    // The sign counts towards the width and stands before padding zeros but after padding blanks:
    // -5 in width 4 gives "-005" or "  -5".
    const int signWidth = value < 0 ? 1 : 0;
    if (pad == QLatin1Char('0')) {
        digits = digits.rightJustified(w - signWidth, QLatin1Char('0'));
        return value < 0 ? QLatin1Char('-') + digits : digits;
    }
    return (value < 0 ? QLatin1Char('-') + digits : digits).rightJustified(w, QLatin1Char(' '));
}

// One directive (with its flags, width and modifier) expanded by the C library's strftime
// under the regional settings' time locale, decoded by that locale's code set.
QString libraryDirective(const QString& directive, const QDate& d, const QTime& t,
                         const RegionalSettings& rs) {
    // A locale object of its own is used, so the process locale stays as it is. An empty name
    // selects the C locale, which is also the second try when the named one cannot be loaded.
    const QByteArray name = rs.timeLocale.isEmpty() ? QByteArray("C") : rs.timeLocale.toLocal8Bit();
    locale_t loc = ::newlocale(LC_ALL_MASK, name.constData(), locale_t(nullptr));
    if (!loc)
        loc = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    if (!loc)
        return directive;
    std::tm tm{};
    if (d.isValid()) {
        tm.tm_year = d.year() - 1900;
        tm.tm_mon = d.month() - 1;
        tm.tm_mday = d.day();
        // Qt counts Monday as 1 to Sunday as 7, whereas tm_wday wants Sunday as 0.
        tm.tm_wday = d.dayOfWeek() % 7;
        tm.tm_yday = d.dayOfYear() - 1;
    } else {
        // The zeroed structure would hold day 0, which is outside tm_mday's range.
        tm.tm_mday = 1;
    }
    if (t.isValid()) {
        tm.tm_hour = t.hour();
        tm.tm_min = t.minute();
        tm.tm_sec = t.second();
    }
    tm.tm_isdst = -1;
    const QByteArray format = directive.toLatin1();
    char buf[512];
    // A return of 0 means an empty expansion or one that does not fit; buf is then undefined, but
    // with n as length the piece is simply empty.
    const size_t n = ::strftime_l(buf, sizeof buf, format.constData(), &tm, loc);
    // Copied into a QByteArray because the C string belongs to loc and must not be used after
    // freelocale.
    const QByteArray codeset = ::nl_langinfo_l(CODESET, loc);
    ::freelocale(loc);
    // Qt may not know the code set by this name; the bytes are then read in the system's local
    // encoding.
    QStringDecoder decoder(codeset.constData());
    if (!decoder.isValid())
        return QString::fromLocal8Bit(buf, qsizetype(n));
    return decoder(QByteArray::fromRawData(buf, qsizetype(n)));
}

// Copies ordinary characters and replaces each directive in turn, parsing flags, width, modifiers
// and conversion character in that order. An invalid time counts as midnight. depth counts the
// recursion for composite directives.
QString expandPattern(const QString& pattern, const QDate& d, const QTime& t,
                      const RegionalSettings& rs, int depth = 0) {
    QString out;
    const qsizetype n = pattern.size();
    const int hour = t.isValid() ? t.hour() : 0;
    const int minute = t.isValid() ? t.minute() : 0;
    const int second = t.isValid() ? t.second() : 0;
    // Hours 0 and 12 both show as 12, and 13 as 1.
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    const QString& suffix = hour < 12 ? rs.amSuffix : rs.pmSuffix;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = pattern[i];
        // A '%' at the very end has no conversion character and is copied as it stands.
        if (c != QLatin1Char('%') || i + 1 >= n) {
            out += c;
            continue;
        }
        const qsizetype start = i;
        qsizetype j = i + 1;
        QChar flag;
        bool upper = false;
        // Of '-', '_' and '0' the last one given wins. '^' is remembered for the end, and '#'
        // matters only to directives passed to the library. A leading 0 is taken as a flag here,
        // not as part of the width.
        while (j < n && QStringLiteral("-_0^#").contains(pattern[j])) {
            if (pattern[j] == QLatin1Char('^'))
                upper = true;
            else if (pattern[j] != QLatin1Char('#'))
                flag = pattern[j];
            ++j;
        }
        int width = 0;
        // The bound stops after at most four digits, which keeps width from overflowing.
        while (j < n && pattern[j].isDigit() && width < 1000) {
            width = width * 10 + pattern[j].digitValue();
            ++j;
        }
        while (j < n && (pattern[j] == QLatin1Char('E') || pattern[j] == QLatin1Char('O')))
            ++j;
        // The pattern ended within a directive, so its text is output unchanged.
        if (j >= n) {
            out += pattern.mid(start);
            break;
        }
        // Puts the loop on the conversion character; ++i then moves past it.
        i = j;
        // The composite patterns below hold only simple directives, so depth 1 is enough; the
        // limit guarantees that the recursion ends.
        const bool nested = depth < 2;
        QString piece;
        switch (pattern[j].unicode()) {
        case 'd':
            piece = number(d.day(), 2, QLatin1Char('0'), flag, width);
            break;
        case 'e':
            piece = number(d.day(), 2, QLatin1Char(' '), flag, width);
            break;
        case 'm':
            piece = number(d.month(), 2, QLatin1Char('0'), flag, width);
            break;
        case 'y':
            // The second modulo keeps negative years in range: -5 gives 95.
            piece = number(((d.year() % 100) + 100) % 100, 2, QLatin1Char('0'), flag, width);
            break;
        case 'Y':
            piece = number(d.year(), 1, QLatin1Char('0'), flag, width);
            break;
        case 'C':
            piece = number(d.year() / 100, 2, QLatin1Char('0'), flag, width);
            break;
        case 'j':
            piece = number(d.dayOfYear(), 3, QLatin1Char('0'), flag, width);
            break;
        case 'H':
            piece = number(hour, 2, QLatin1Char('0'), flag, width);
            break;
        case 'k':
            piece = number(hour, 2, QLatin1Char(' '), flag, width);
            break;
        case 'I':
            piece = number(hour12, 2, QLatin1Char('0'), flag, width);
            break;
        case 'l':
            piece = number(hour12, 2, QLatin1Char(' '), flag, width);
            break;
        case 'M':
            piece = number(minute, 2, QLatin1Char('0'), flag, width);
            break;
        case 'S':
            piece = number(second, 2, QLatin1Char('0'), flag, width);
            break;
        case 'p':
            // Taken from the settings rather than the library; flags and width other than '^' have
            // no effect on it.
            piece = suffix;
            break;
        case 'P':
            piece = suffix.toLower();
            break;
        case 'r':
            if (nested)
                piece = expandPattern(QStringLiteral("%I:%M:%S %p"), d, t, rs, depth + 1);
            break;
        case 'T':
            if (nested)
                piece = expandPattern(QStringLiteral("%H:%M:%S"), d, t, rs, depth + 1);
            break;
        case 'R':
            if (nested)
                piece = expandPattern(QStringLiteral("%H:%M"), d, t, rs, depth + 1);
            break;
        case 'D':
            if (nested)
                piece = expandPattern(QStringLiteral("%m/%d/%y"), d, t, rs, depth + 1);
            break;
        case 'F':
            if (nested)
                piece = expandPattern(QStringLiteral("%Y-%m-%d"), d, t, rs, depth + 1);
            break;
        case 'n':
            piece = QStringLiteral("\n");
            break;
        case 't':
            piece = QStringLiteral("\t");
            break;
        case '%':
            piece = QStringLiteral("%");
            break;
        default:
            // Names of days and months, and whatever else a locale's pattern may hold.
            piece = libraryDirective(pattern.mid(start, j - start + 1), d, t, rs);
            break;
        }
        // Applied to the finished piece, so '^' also covers the suffix and composite directives.
        out += upper ? piece.toUpper() : piece;
    }
    return out;
}

} // namespace

QString fixed(double value, int width, int decimals, QChar decimalSep) {
    if (!std::isfinite(value))
        return padLeft(nonFinite(value), width);
    // Must precede fixedParts: a negative count would move its split point past the end of the
    // digits.
    decimals = qBound(0, decimals, 64);
    const FixedParts p = fixedParts(value, decimals);
    QString out;
    if (p.negative)
        out += QLatin1Char('-');
    out += QString::fromLatin1(p.integer);
    if (decimals > 0) {
        out += decimalSep;
        out += QString::fromLatin1(p.fraction);
    }
    return padLeft(out, width);
}

QString general3(double value, int width, QChar decimalSep) {
    if (!std::isfinite(value))
        return padLeft(nonFinite(value), width);
    // Leaves early so that negative zero shows no minus.
    if (value == 0)
        return padLeft(QStringLiteral("0"), width);
    const Expansion e = expand(value);
    std::string sig = e.digits.substr(0, 3);
    int exp = e.exp;
    // The fourth digit decides the rounding: 1234 keeps "123" and, with exp 3, ends as 1.23E+03.
    if (e.digits[3] >= '5') {
        increment(sig);
        if (sig.size() > 3) { // 999.5 became 1000
            sig.pop_back();
            ++exp;
        }
    }
    // Zeros at the end carry no information here, and at least one digit stays: 1500 becomes
    // 1.5E+03.
    while (sig.size() > 1 && sig.back() == '0')
        sig.pop_back();

    QString out;
    if (e.negative)
        out += QLatin1Char('-');
    // Exponents from -5 to 2 use the plain form. 0.00001 is therefore written out, where C's %g
    // would already switch to an exponent.
    if (exp >= 3 || exp < -5) {
        out += QLatin1Char(sig[0]);
        if (sig.size() > 1) {
            out += decimalSep;
            out += QString::fromLatin1(sig.substr(1));
        }
        out += exp < 0 ? QStringLiteral("E-") : QStringLiteral("E+");
        out += QStringLiteral("%1").arg(std::abs(exp), 2, 10, QLatin1Char('0'));
    } else if (exp >= 0) {
        // Puts back zeros stripped above that the integer part needs: 200 was cut to "2" and has
        // exp 2.
        if (static_cast<int>(sig.size()) < exp + 1)
            sig.append(exp + 1 - sig.size(), '0');
        out += QString::fromLatin1(sig.substr(0, exp + 1));
        if (static_cast<int>(sig.size()) > exp + 1) {
            out += decimalSep;
            out += QString::fromLatin1(sig.substr(exp + 1));
        }
    } else {
        out += QLatin1Char('0');
        out += decimalSep;
        // For 0.05 exp is -2, so one zero goes between separator and digits.
        out += QString(-exp - 1, QLatin1Char('0'));
        out += QString::fromLatin1(sig);
    }
    return padLeft(out, width);
}

QString integer(qint64 value, int width) {
    return padLeft(QString::number(value), width);
}

QString padLeft(const QString& text, int width) {
    return text.rightJustified(width, QLatin1Char(' '), false);
}

QString padRight(const QString& text, int width) {
    return text.leftJustified(width, QLatin1Char(' '), false);
}

QString money(double value, int width, const RegionalSettings& rs) {
    if (!std::isfinite(value))
        return padLeft(nonFinite(value), width);
    const FixedParts p = fixedParts(value, 2);
    const QString amount = group(p.integer, rs.thousandsSeparator) + rs.decimalSeparator +
                           QString::fromLatin1(p.fraction);
    const QString& sym = rs.currencySymbol;
    QString out;
    // The sign is the one after rounding, so -0.004 takes this branch. The blank is dropped along
    // with an empty symbol, so none is left dangling.
    if (!p.negative) {
        const QString sep = rs.currencySpace && !sym.isEmpty() ? QStringLiteral(" ") : QString();
        out = rs.currencyBefore ? sym + sep + amount : amount + sep + sym;
    } else {
        const QString sep = rs.negCurrencySpace && !sym.isEmpty() ? QStringLiteral(" ") : QString();
        const bool before = rs.negCurrencyBefore;
        const QString minus = QStringLiteral("-");
        // The numbers are those of localeconv's n_sign_posn. With the symbol EUR after the amount
        // and a blank, -1234.5 gives (1.234,50 EUR) for 0, -1.234,50 EUR for 1, 1.234,50 EUR- for
        // 2 and 4, and 1.234,50 -EUR for 3.
        switch (rs.negSignPosition) {
        case 0: // parentheses around amount and symbol
            out = QLatin1Char('(') + (before ? sym + sep + amount : amount + sep + sym) +
                  QLatin1Char(')');
            break;
        case 2: // sign after amount and symbol
            out = (before ? sym + sep + amount : amount + sep + sym) + minus;
            break;
        case 3: // sign right before the symbol
            out = before ? minus + sym + sep + amount : amount + sep + minus + sym;
            break;
        case 4: // sign right after the symbol
            out = before ? sym + minus + sep + amount : amount + sep + sym + minus;
            break;
        default: // 1: sign before amount and symbol
            out = minus + (before ? sym + sep + amount : amount + sep + sym);
            break;
        }
    }
    return padLeft(out, width);
}

QString settingsNumber(double value) {
    const QString text = fixed(value, 7, 2, QLatin1Char('.'));
    // The reader takes at most 64 characters of the number. From about 1e61 on the fixed
    // form is longer and would read back as another value (or none): such a total is written
    // in the shortest exponent form that reads back as exactly the same value.
    if (text.trimmed().size() <= 64 || !std::isfinite(value))
        return text;
    // Without a precision to_chars writes the shortest digits that read back exactly, at most 24
    // characters for a double.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    return padLeft(QString::fromLatin1(buf, r.ptr - buf), 7);
}

QString hhnn(const QTime& t, const RegionalSettings& rs) {
    const int h = t.isValid() ? t.hour() : 0;
    const int m = t.isValid() ? t.minute() : 0;
    return twoDigits(h) + rs.timeSeparator + twoDigits(m);
}

QString hhnnss(qint64 msecs, const RegionalSettings& rs) {
    constexpr qint64 kDay = 24 * 60 * 60 * 1000;
    // The second modulo lifts negative input into the day: -1000 ms becomes 86399000 and shows as
    // 23:59:59.
    const qint64 ms = ((msecs % kDay) + kDay) % kDay;
    // Fractions of a second are cut off, not rounded, so the clock does not run ahead.
    const int secs = static_cast<int>(ms / 1000);
    return twoDigits(secs / 3600) + rs.timeSeparator + twoDigits(secs / 60 % 60) +
           rs.timeSeparator + twoDigits(secs % 60);
}

QString shortDate(const QDate& d, const RegionalSettings& rs) {
    // The invalid QTime makes any time field in the date pattern read as midnight.
    return expandPattern(rs.dateFormat, d, QTime(), rs);
}

QString longTime(const QTime& t, const RegionalSettings& rs) {
    return expandPattern(rs.timeFormat, QDate(), t, rs);
}

} // namespace platform::fmt
