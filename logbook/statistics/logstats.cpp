#include "logbook/statistics/logstats.h"

#include "platform/cp1252.h"

#include <QByteArray>
#include <QDate>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace logstats {

// ---------------------------------------------------------------------------------------
// Dates

int32_t dayNumber(int y, int m, int d) {
    // The year is taken to begin in March, so that the leap day is its last day and needs no
    // special case; January and February belong to the year before.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March: the fraction 153/5 follows the pattern of 31 and 30 day months. For 1
    // January the month counts as 10 and the result is 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 days lie between 1 March of year 0 and 1 January
    // 1970, which is therefore day 0: 4 * 146097 + 135080 - 719468.
    return era * 146097 + static_cast<int>(doe) - 719468;
}

void civilDate(int32_t z, int* year, int* month, int* day) {
    // The inverse of dayNumber(): day 0 becomes 719468, which is era 4, day 135080 of the era,
    // year 369 of it, day 306, and so 1 January 1970.
    z += 719468;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int y = static_cast<int>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = y + (*month <= 2);
}

namespace {

bool validDate(int y, int m, int d) {
    // February is listed with 29 days, and the 29th is then checked against the leap year rule:
    // 2000 has it, 1900 does not. A field that no pattern has filled is still -1 and fails the
    // range test.
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1])
        return false;
    if (m == 2 && d == 29)
        return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return true;
}

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Month names a hand-written line may carry, German and English, any letter case.
struct MonthName {
    std::string_view text;
    int month;
};
constexpr MonthName kMonths[] = {
    {"januar", 1},    {"january", 1},   {"februar", 2},  {"february", 2}, {"märz", 3},
    {"m\xe4rz", 3},   {"march", 3},     {"maerz", 3},    {"april", 4},    {"mai", 5},
    {"may", 5},       {"juni", 6},      {"june", 6},     {"juli", 7},     {"july", 7},
    {"august", 8},    {"september", 9}, {"oktober", 10}, {"october", 10}, {"november", 11},
    {"dezember", 12}, {"december", 12}, {"jan", 1},      {"feb", 2},      {"mär", 3},
    {"m\xe4r", 3},    {"mrz", 3},       {"mar", 3},      {"apr", 4},      {"jun", 6},
    {"jul", 7},       {"aug", 8},       {"sep", 9},      {"sept", 9},     {"okt", 10},
    {"oct", 10},      {"nov", 11},      {"dez", 12},     {"dec", 12},
};

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// The longest month name at s; its length, 0 for none. "Ä" in either encoding lowers too.
size_t monthName(std::string_view s, int* month) {
    // The table holds short and long forms, so the search goes on after a hit and keeps the
    // longest: in "Dezember" both "dez" with 3 and "dezember" with 8 fit, and 8 wins. The table's
    // order therefore does not matter.
    size_t best = 0;
    if (s.empty())
        return 0;
    // Every name starts with one of these; most lines are gone here.
    const char first = lower(s[0]);
    if (first != 'j' && first != 'f' && first != 'm' && first != 'a' && first != 's' &&
        first != 'o' && first != 'n' && first != 'd')
        return 0;
    for (const MonthName& mn : kMonths) {
        const size_t n = mn.text.size();
        if (mn.text[0] != first)
            continue;
        if (n <= best || n > s.size())
            continue;
        bool eq = true;
        for (size_t i = 0; i < n && eq; ++i) {
            char c = s[i];
            if (c == '\xc4') // Windows-1252 "Ä"
                c = '\xe4';
            else if (c == '\xc3' && i + 1 < s.size() && s[i + 1] == '\x84' &&
                     mn.text[i + 1] == '\xa4')
                c = '\xc3';
            eq = lower(c) == mn.text[i];
        }
        if (eq) {
            best = n;
            *month = mn.month;
        }
    }
    if (best > 0 && best < s.size() && s[best] == '.')
        ++best; // "Dez." as some write it
    return best;
}

} // namespace

// A short-date pattern compiled to fields and literal texts.
struct LineParser::DatePattern {
    enum Kind { Day, Month, MonthText, Year2, Year4, Literal };
    struct Field {
        Kind kind;
        std::vector<std::string> alternatives; // for Literal: as Windows-1252, UTF-8 and "?"
    };
    std::vector<Field> fields;
    // The bytes a matching line can begin with (empty: any).
    std::string firstBytes;

    // Lets date() skip a pattern by the line's first byte alone; it has to run after compile(),
    // once the fields are final.
    void setFirstBytes() {
        firstBytes.clear();
        if (fields.empty())
            return;
        const Field& f = fields.front();
        switch (f.kind) {
        case Day:
        case Month:
            // The blank is in the set because match() accepts one as padding before a one-digit
            // day or month.
            firstBytes = "0123456789 ";
            break;
        case Year2:
        case Year4:
            firstBytes = "0123456789";
            break;
        case MonthText:
            break;
        case Literal:
            for (const std::string& a : f.alternatives)
                if (!a.empty())
                    firstBytes += a[0];
            break;
        }
    }

    // Collects plain text in lit and turns it into a Literal field as soon as a directive is
    // reached, so the fields keep the pattern's order. "%d. %b %Y" becomes Day, ". ", MonthText, "
    // ", Year4.
    static DatePattern compile(const QString& pattern) {
        DatePattern p;
        auto literal = [&p](const QString& text) {
            if (text.isEmpty())
                return;
            Field f{Literal, {}};
            // The same text may stand in the file in three spellings; for plain ASCII they are
            // equal and one remains, while "é" gives one byte, two bytes or "?".
            f.alternatives.push_back(platform::encode1252(text).toStdString());
            const std::string utf8 = text.toUtf8().toStdString();
            if (utf8 != f.alternatives[0])
                f.alternatives.push_back(utf8);
            std::string question;
            for (QChar c : text)
                question += c.unicode() < 128 ? static_cast<char>(c.unicode()) : '?';
            if (question != f.alternatives[0])
                f.alternatives.push_back(question);
            if (!p.fields.empty() && p.fields.back().kind == Literal &&
                p.fields.back().alternatives.size() == 1 && f.alternatives.size() == 1)
                p.fields.back().alternatives[0] += f.alternatives[0];
            else
                p.fields.push_back(std::move(f));
        };
        QString lit;
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            if (pattern[i] != QLatin1Char('%') || i + 1 >= pattern.size()) {
                lit += pattern[i];
                continue;
            }
            qsizetype j = i + 1;
            // Flags and widths are skipped, since match() takes one or two digits anyhow: "%-d"
            // and "%d" give the same field.
            while (j < pattern.size() && QStringLiteral("-_0^#EO").contains(pattern[j]))
                ++j;
            while (j < pattern.size() && pattern[j].isDigit())
                ++j;
            if (j >= pattern.size()) {
                lit += pattern.mid(i);
                break;
            }
            Kind kind = Literal;
            QString expanded;
            switch (pattern[j].unicode()) {
            case 'd':
            case 'e':
                kind = Day;
                break;
            case 'm':
                kind = Month;
                break;
            case 'b':
            case 'B':
            case 'h':
                kind = MonthText;
                break;
            case 'y':
                kind = Year2;
                break;
            case 'Y':
                kind = Year4;
                break;
            case 'D':
                expanded = QStringLiteral("%m/%d/%y");
                break;
            case 'F':
                expanded = QStringLiteral("%Y-%m-%d");
                break;
            case '%':
                lit += QLatin1Char('%');
                i = j;
                continue;
            default:
                // The writer keeps directives it does not know as they stand.
                lit += pattern.mid(i, j - i + 1);
                i = j;
                continue;
            }
            literal(lit);
            lit.clear();
            if (!expanded.isEmpty()) {
                DatePattern inner = compile(expanded);
                for (Field& f : inner.fields)
                    p.fields.push_back(std::move(f));
            } else {
                p.fields.push_back(Field{kind, {}});
            }
            i = j;
        }
        literal(lit);
        return p;
    }

    // Two-digit years: the one of the century around this year (80 back, 19 ahead).
    int thisYear = 2000;

    // Matches at the start of s; the length matched, 0 for no match. *valid tells whether
    // the fields make a real date (a damaged line still has the shape of one).
    size_t match(std::string_view s, int* y, int* m, int* d, bool* valid) const {
        size_t pos = 0;
        int year = -1, month = -1, day = -1;
        for (const Field& f : fields) {
            switch (f.kind) {
            case Literal: {
                bool found = false;
                for (const std::string& alt : f.alternatives) {
                    if (s.substr(pos, alt.size()) == alt) {
                        pos += alt.size();
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    // "%b" written as it stands, or a name where a literal blank was meant.
                    return 0;
                }
                break;
            }
            case Day:
            case Month: {
                if (pos < s.size() && s[pos] == ' ')
                    ++pos; // "%e" and "%_m" pad with a blank
                int v = 0, n = 0;
                while (n < 2 && pos < s.size() && isDigit(s[pos])) {
                    v = v * 10 + (s[pos] - '0');
                    ++pos;
                    ++n;
                }
                if (n == 0)
                    return 0;
                (f.kind == Day ? day : month) = v;
                break;
            }
            case MonthText: {
                if (s.substr(pos, 2) == "%b" || s.substr(pos, 2) == "%B" ||
                    s.substr(pos, 2) == "%h")
                    return 0; // no month to read
                const size_t n = monthName(s.substr(pos), &month);
                if (n == 0)
                    return 0;
                pos += n;
                break;
            }
            case Year2:
            case Year4: {
                int v = 0, n = 0;
                const int max = f.kind == Year2 ? 2 : 4;
                while (n < max && pos < s.size() && isDigit(s[pos])) {
                    v = v * 10 + (s[pos] - '0');
                    ++pos;
                    ++n;
                }
                if (n != max)
                    return 0;
                if (f.kind == Year2) {
                    year = thisYear - thisYear % 100 + v;
                    if (year > thisYear + 19)
                        year -= 100;
                    else if (year <= thisYear - 81)
                        year += 100;
                } else {
                    year = v;
                }
                break;
            }
            }
        }
        *valid = validDate(year, month, day);
        *y = year;
        *m = month;
        *d = day;
        return pos;
    }
};

// ---------------------------------------------------------------------------------------
// Lines

std::string partyKey(std::string_view number) {
    // One number written in several ways must land on one key: "030/12 34-5" becomes "03012345".
    // fold() strips the same three characters itself, so both places have to change together.
    std::string key;
    key.reserve(number.size());
    for (char c : number)
        if (c != ' ' && c != '-' && c != '/')
            key += c;
    return key;
}

namespace {

bool validUtf8Beyond(std::string_view s) {
    bool beyond = false;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The number of bytes that must follow the lead byte; 0 marks a byte that cannot start a
        // sequence, such as a lone Windows-1252 "ü" (0xFC).
        const size_t n = (c & 0xE0) == 0xC0   ? 1
                         : (c & 0xF0) == 0xE0 ? 2
                         : (c & 0xF8) == 0xF0 ? 3
                                              : 0;
        // 0xC0 and 0xC1 occur in no valid UTF-8, and a sequence cut off by the end of the line is
        // refused before its bytes are read.
        if (n == 0 || c == 0xC0 || c == 0xC1 || i + n >= s.size())
            return false;
        for (size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n + 1;
        beyond = true;
    }
    return beyond;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Digits, a separator, two digits, and optionally once more: a clock time or a duration.
// The separator is any one character that is no digit and no blank. *parts: 2 or 3; hours
// above 23 and minutes or seconds above 59 are no time.
bool clock(std::string_view s, size_t* pos, int32_t* seconds, int* parts = nullptr) {
    size_t p = *pos;
    int v[3] = {0, 0, 0};
    int n = 0;
    int len = 0;
    while (p < s.size() && isDigit(s[p]) && len < 2) {
        v[0] = v[0] * 10 + (s[p] - '0');
        ++p;
        ++len;
    }
    if (len == 0)
        return false;
    n = 1;
    while (n < 3 && p + 2 < s.size() + 0 && !isDigit(s[p]) && s[p] != ' ' && isDigit(s[p + 1]) &&
           isDigit(s[p + 2])) {
        v[n] = (s[p + 1] - '0') * 10 + (s[p + 2] - '0');
        p += 3;
        ++n;
    }
    if (n < 2 || v[0] > 23 || v[1] > 59 || v[2] > 59)
        return false;
    *pos = p;
    if (seconds)
        *seconds = v[0] * 3600 + v[1] * 60 + v[2];
    if (parts)
        *parts = n;
    return true;
}

// What begins like a clock time, whatever its values.
bool clockShape(std::string_view s, size_t p) {
    size_t q = p;
    while (q < s.size() && q - p < 2 && isDigit(s[q]))
        ++q;
    return q > p && q + 1 < s.size() && !isDigit(s[q]) && s[q] != ' ' && isDigit(s[q + 1]);
}

// A long time: the clock, with a 12-hour clock's suffix after one blank or before it.
bool longTime(std::string_view s, size_t* pos, int* parts) {
    size_t p = *pos;
    if (p < s.size() && !isDigit(s[p]) && s[p] != ' ') { // suffix first
        while (p < s.size() && s[p] != ' ')
            ++p;
        if (p >= s.size())
            return false;
        ++p;
    }
    if (!clock(s, &p, nullptr, parts))
        return false;
    while (p < s.size() && s[p] != ' ' && !isDigit(s[p]))
        ++p; // a unit sign after the seconds, or "?" for one the code page lacks
    if (p + 1 < s.size() && s[p] == ' ' && s[p + 1] != ' ' && !isDigit(s[p + 1])) {
        ++p;
        while (p < s.size() && s[p] != ' ')
            ++p;
    }
    *pos = p;
    return true;
}

size_t skipBlanks(std::string_view s, size_t p) {
    while (p < s.size() && s[p] == ' ')
        ++p;
    return p;
}

} // namespace

QString decodeLine(std::string_view bytes) {
    if (validUtf8Beyond(bytes))
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return platform::decode1252(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

namespace {

// The current short date with the other year length: en_GB writes 24/12/96, and a line
// written under fr_FR reads 24/12/1996, both day first.
QString otherYearLength(QString format) {
    format.replace(QLatin1String("%D"), QLatin1String("%m/%d/%y"));
    format.replace(QLatin1String("%F"), QLatin1String("%Y-%m-%d"));
    if (format.contains(QLatin1String("%y")))
        return format.replace(QLatin1String("%y"), QLatin1String("%Y"));
    if (format.contains(QLatin1String("%Y")))
        return format.replace(QLatin1String("%Y"), QLatin1String("%y"));
    return {};
}

} // namespace

LineParser::LineParser(const platform::RegionalSettings& current, int thisYear)
    : currency_(current.currencySymbol) {
    // The current order first, with either year length, so that 03/04/2024 reads as it says;
    // then German and en_US, then what else the program may have written under other
    // settings, or a hand wrote.
    const QString patterns[] = {current.dateFormat,          otherYearLength(current.dateFormat),
                                QStringLiteral("%d.%m.%Y"),  QStringLiteral("%m/%d/%Y"),
                                QStringLiteral("%Y-%m-%d"),  QStringLiteral("%d/%m/%y"),
                                QStringLiteral("%d/%m/%Y"),  QStringLiteral("%m/%d/%y"),
                                QStringLiteral("%d.%m.%y"),  QStringLiteral("%d-%m-%Y"),
                                QStringLiteral("%d-%m-%y"),  QStringLiteral("%Y/%m/%d"),
                                QStringLiteral("%d. %b %Y"), QStringLiteral("%d %b %Y"),
                                QStringLiteral("%d-%b-%Y"),  QStringLiteral("%d-%b-%y"),
                                QStringLiteral("%b %d %Y"),  QStringLiteral("%b %d, %Y"),
                                QStringLiteral("%Y.%m.%d"),  QStringLiteral("%d.%m.%Y.")};
    for (const QString& p : patterns) {
        if (p.isEmpty())
            continue;
        DatePattern dp = DatePattern::compile(p);
        dp.setFirstBytes();
        dp.thisYear = thisYear > 0 ? thisYear : QDate::currentDate().year();
        if (!dp.fields.empty())
            dates_.push_back(std::move(dp));
    }
}

LineParser::~LineParser() = default;
LineParser::LineParser(const LineParser&) = default;

bool LineParser::date(std::string_view line, size_t* pos, int* y, int* m, int* d,
                      bool* shape) const {
    const char c = line[0];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    for (const DatePattern& p : dates_) {
        if (p.firstBytes.empty() ? !letter : p.firstBytes.find(c) == std::string::npos)
            continue;
        bool valid = false;
        const size_t n = p.match(line, y, m, d, &valid);
        if (n > 0 && n < line.size() && line[n] == ' ') {
            if (valid) {
                *pos = n;
                return true;
            }
            if (clockShape(line, skipBlanks(line, n)))
                *shape = true;
        }
    }
    return false;
}

namespace {

// Digits up to max of them, no sign; false for none or too many.
bool digits(std::string_view s, size_t* pos, size_t max, int64_t* value) {
    size_t p = *pos;
    int64_t v = 0;
    while (p < s.size() && isDigit(s[p])) {
        if (p - *pos == max)
            return false;
        v = v * 10 + (s[p] - '0');
        ++p;
    }
    if (p == *pos)
        return false;
    *value = v;
    *pos = p;
    return true;
}

// No unit of any tariff costs more than this (the tariff file's prices stop below it).
constexpr int64_t kMaxCentsPerUnit = 1000000;

} // namespace

bool LineParser::record(std::string_view line, Record* out, bool* damaged) const {
    bool shape = false;
    const bool ok = recordFields(line, out, &shape);
    if (damaged)
        *damaged = !ok && shape;
    return ok;
}

bool LineParser::recordFields(std::string_view line, Record* out, bool* shape) const {
    if (line.size() < 16)
        return false;
    const char c = line[0];
    if (!isDigit(c) && !(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z') && c != ' ')
        return false;
    int y, m, d;
    size_t p = 0;
    if (!date(line, &p, &y, &m, &d, shape))
        return false;
    // From here on the line is a record, whole or damaged.
    *shape = true;
    p = skipBlanks(line, p);
    int startParts = 0, endParts = 0;
    if (!longTime(line, &p, &startParts))
        return false;
    size_t q = skipBlanks(line, p);
    if (q == p)
        return false;
    p = q;
    // Both times are written in one format.
    if (!longTime(line, &p, &endParts) || endParts != startParts)
        return false;
    q = skipBlanks(line, p);
    if (q == p && q < line.size())
        return false;
    Record r;
    r.day = dayNumber(y, m, d);
    r.month = monthKey(y, m);
    // Duration, units and charge, or none of the three (a call stopped before the first tick
    // after start-up): then their separators, six blanks, and the number.
    size_t t = q;
    int32_t secs = 0;
    int parts = 0;
    if (clock(line, &t, &secs, &parts) && parts == 3 && t < line.size() && line[t] == ' ') {
        r.seconds = secs;
        p = skipBlanks(line, t);
        int64_t units = 0;
        if (!digits(line, &p, 12, &units) || p >= line.size() || line[p] != ' ')
            return false;
        r.units = units;
        p = skipBlanks(line, p);
        int64_t whole = 0;
        if (!digits(line, &p, 15, &whole) || p >= line.size() || (line[p] != ',' && line[p] != '.'))
            return false;
        ++p;
        int64_t frac = 0;
        const size_t from = p;
        if (!digits(line, &p, 2, &frac))
            return false;
        if (p - from == 1)
            frac *= 10;
        r.cents = whole * 100 + frac;
        if (p < line.size() && line[p] != ' ')
            return false;
        if (r.cents > r.units * kMaxCentsPerUnit)
            return false; // no tariff charges that much for so few units
    } else if (q - p < 6) {
        return false; // cut after the end time
    } else {
        p = q;
    }
    r.number = trimmed(line.substr(std::min(p, line.size())));
    *out = r;
    return true;
}

bool LineParser::memoShape(std::string_view line) {
    // The name padded to 19 characters (or longer, whole), two blanks and the text; a line
    // edited by hand may have lost a blank of the padding, never both.
    return line.find("  ") != std::string_view::npos;
}

namespace {

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0xA0) ||
           c == QChar(0x202F);
}

QStringView trimmedBlanks(QStringView s) {
    while (!s.isEmpty() && isBlank(s.front()))
        s = s.mid(1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
}

// Characters that stand between the digits of an amount: the decimal separator and any
// thousands separator of a regional setting (the narrow no-break space written as a
// no-break space or, by earlier versions, as "?"; de_CH's apostrophe in either form).
bool amountSeparator(QChar c) {
    switch (c.unicode()) {
    case '.':
    case ',':
    case '\'':
    case ' ':
    case '?':
    case 0xA0:
    case 0x2019:
    case 0x202F:
        return true;
    default:
        return false;
    }
}

} // namespace

bool LineParser::amount(QStringView s, int64_t* cents) const {
    s = trimmedBlanks(s);
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isDigit() && s[i].unicode() < 128) {
            first = i;
            break;
        }
    }
    if (first < 0)
        return false;
    for (qsizetype i = first; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.unicode() < 128 && c.isDigit())
            last = i;
        else if (!amountSeparator(c))
            break;
    }
    QStringView before = s.left(first);
    QStringView after = s.mid(last + 1);
    for (QChar c : after)
        if (c.isDigit())
            return false; // "1e300", or a second number
    // The sign: a minus on either side, or parentheses around all.
    bool negative = false;
    if (before.startsWith(QLatin1Char('(')) && after.endsWith(QLatin1Char(')'))) {
        negative = true;
        before = before.mid(1);
        after.chop(1);
    }
    QString b = before.toString(), a = after.toString();
    for (QString* side : {&b, &a}) {
        for (qsizetype i = 0; i < side->size(); ++i) {
            if (side->at(i) == QLatin1Char('-') || side->at(i) == QChar(0x2212)) {
                if (negative)
                    return false;
                negative = true;
                side->remove(i, 1);
                break;
            }
        }
        if (side->contains(QLatin1Char('-')) || side->contains(QChar(0x2212)) ||
            side->contains(QLatin1Char('(')) || side->contains(QLatin1Char(')')))
            return false;
    }
    // The currency: DM, the regional symbol or a tariff file's text of up to four
    // characters, on one side only.
    const QStringView sb = trimmedBlanks(b), sa = trimmedBlanks(a);
    if (!sb.isEmpty() && !sa.isEmpty())
        return false;
    const QStringView cur = sb.isEmpty() ? sa : sb;
    if (!cur.isEmpty()) {
        for (QChar c : cur)
            if (isBlank(c))
                return false;
        if (cur.toString().toUcs4().size() > 4 && cur != currency_)
            return false;
    }
    // The digits in groups; the last separator before one or two digits is the decimal one.
    const QStringView core = s.mid(first, last - first + 1);
    QList<QStringView> groups;
    QList<QChar> seps;
    qsizetype start = 0;
    for (qsizetype i = 0; i < core.size(); ++i) {
        if (core[i].unicode() < 128 && core[i].isDigit())
            continue;
        if (i == start)
            return false; // two separators in a row
        groups.append(core.mid(start, i - start));
        seps.append(core[i]);
        start = i + 1;
    }
    groups.append(core.mid(start));
    int64_t fraction = 0;
    if (!seps.isEmpty() && (seps.back() == QLatin1Char(',') || seps.back() == QLatin1Char('.')) &&
        groups.back().size() <= 2) {
        fraction = groups.back().toInt() * (groups.back().size() == 1 ? 10 : 1);
        const QChar decimal = seps.back();
        groups.removeLast();
        seps.removeLast();
        for (QChar c : seps)
            if (c == decimal)
                return false; // 1.000.00: cut, or not an amount
    }
    // Thousands: one separator throughout, groups of three after the first (of two as well
    // in an Indian grouping, the last one of three).
    for (qsizetype i = 0; i < seps.size(); ++i)
        if (seps[i] != seps[0])
            return false;
    if (!seps.isEmpty()) {
        if (groups[0].size() > 3 || groups.back().size() != 3)
            return false;
        for (qsizetype i = 1; i < groups.size(); ++i)
            if (groups[i].size() != 3 && groups[i].size() != 2)
                return false;
    }
    int64_t whole = 0;
    for (QStringView g : groups) {
        for (QChar c : g) {
            if (whole > (INT64_MAX / 100 - 99) / 10)
                return false;
            whole = whole * 10 + (c.unicode() - '0');
        }
    }
    *cents = (negative ? -1 : 1) * (whole * 100 + fraction);
    return true;
}

bool LineParser::accounting(std::string_view line, int64_t* cents, bool* known) const {
    static constexpr std::string_view kHead = "Gesamtgeb";
    if (line.substr(0, kHead.size()) != kHead)
        return false;
    size_t p = kHead.size();
    // "ü" as Windows-1252, as UTF-8, as "?" or as "ue".
    if (line.substr(p, 1) == "\xfc" || line.substr(p, 1) == "?")
        p += 1;
    else if (line.substr(p, 2) == "\xc3\xbc" || line.substr(p, 2) == "ue")
        p += 2;
    else
        return false;
    if (line.substr(p, 6) != "hren: " && line.substr(p, 5) != "hren:")
        return false;
    p += 5;
    *cents = 0;
    *known = amount(decodeLine(line.substr(p)), cents);
    if (!*known)
        *cents = 0;
    return true;
}

bool LineParser::header(std::string_view line) {
    if (line.substr(0, 6) == "Datum " && line.find("Telefonnummer") != std::string_view::npos)
        return true;
    const std::string_view t = trimmed(line);
    return t.size() >= 10 && t.find_first_not_of('-') == std::string_view::npos;
}

bool LineParser::blank(std::string_view line) {
    return trimmed(line).empty();
}

void LineParser::memo(std::string_view line, std::string_view* name, std::string_view* text) {
    // The name padded to 19 characters, two blanks, the memo; a longer name stands whole,
    // and a line edited by hand may have lost a blank of the padding.
    size_t split = std::string_view::npos;
    // The fixed column is tried first, so that two blanks inside the name or further on in the
    // memo do not move the split.
    if (line.size() >= 21 && line[19] == ' ' && line[20] == ' ')
        split = 19;
    else
        split = line.find("  ");
    if (split == std::string_view::npos) {
        *name = trimmed(line);
        *text = {};
        return;
    }
    *name = trimmed(line.substr(0, split));
    *text = trimmed(line.substr(split + 2));
}

// ---------------------------------------------------------------------------------------
// Summing up

Figures Summary::total() const {
    Figures f;
    for (const auto& [k, m] : months)
        f.add(m);
    return f;
}

// Parser and filter are kept as pointers, so both must outlive the aggregator and its copies.
// chunkStart tells it that the lines before its first one belong to another aggregator.
Aggregator::Aggregator(const LineParser& parser, const Filter& filter, bool chunkStart)
    : parser_(&parser), filter_(&filter), chunkStart_(chunkStart) {
    textLower_ = filter.text.toLower();
    unfiltered_ = filter.empty();
    const std::string key = partyKey(filter.text.toStdString());
    textKey_ = QString::fromStdString(key);
}

bool Aggregator::passes(const Record& r, std::string_view name, std::string_view memo) const {
    if (r.day < filter_->fromDay || r.day > filter_->toDay)
        return false;
    if (textLower_.isEmpty())
        return true;
    const std::string key = partyKey(r.number);
    // The stripped key is compared as well, so "030 12" finds "030/1234". An empty key is left
    // out, because a search for an empty string succeeds everywhere.
    if (decodeLine(r.number).toLower().contains(textLower_) ||
        (!textKey_.isEmpty() &&
         QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())).contains(textKey_)) ||
        decodeLine(name).toLower().contains(textLower_) ||
        decodeLine(memo).toLower().contains(textLower_))
        return true;
    // The phone book is asked only for calls without a name of their own in the log.
    if (!name.empty())
        return false;
    const auto it = filter_->phoneBook.find(key);
    return it != filter_->phoneBook.end() && it->second.toLower().contains(textLower_);
}

void Aggregator::fold(const Record& r, std::string_view name, std::string_view memo) {
    // Counted before the filter, so records tells how many calls were read, not how many passed.
    ++sum_.records;
    if (!unfiltered_ && !passes(r, name, memo))
        return;
    Figures f;
    f.calls = 1;
    f.seconds = r.seconds;
    f.units = r.units;
    f.cents = r.cents;
    // Calls come in date order: the month of the last one is the likely one.
    if (monthOwner_ != this || r.month != lastMonth_) {
        lastMonthFigures_ = &sum_.months[r.month];
        lastMonth_ = r.month;
        // The cached pointer leads into this object's own months. In a copy of the aggregator
        // monthOwner_ still names the original, so the first call looks the month up anew instead
        // of adding to the original's figures.
        monthOwner_ = this;
    }
    lastMonthFigures_->add(f);
    // Builds the key and its hash in one pass, in a buffer that is reused from call to call.
    // join() hashes finished keys the same way; a different result there would give one number two
    // entries.
    key_.clear();
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (char c : r.number)
        if (c != ' ' && c != '-' && c != '/') {
            key_ += c;
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        }
    PartyFigures& p = party(key_, hash);
    p.add(f);
    if (!name.empty() && name != p.name)
        p.name.assign(name);
    p.firstDay = std::min(p.firstDay, r.day);
    p.lastDay = std::max(p.lastDay, r.day);
    // The last period is the open one; line() appends a new one after each total line, so the list
    // must not be empty.
    Period& per = sum_.periods.back();
    per.add(f);
    per.firstDay = std::min(per.firstDay, r.day);
    per.lastDay = std::max(per.lastDay, r.day);
    if (onRecord)
        onRecord(r, name, memo);
}

PartyFigures& Aggregator::party(const std::string& key, uint64_t hash) {
    if (slots_.empty())
        slots_.resize(1024);
    size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& s = slots_[i];
        // Entries are not removed, so the first free slot proves that the key is new.
        if (s.index < 0) {
            // With 1024 slots the 513th number triggers the growth: (512 + 1) * 2 is 1026. Free
            // slots therefore remain, and the probe loop ends.
            if ((partyList_.size() + 1) * 2 > slots_.size()) { // grow at half full
                // After the swap slots_ is the empty table of double size and old the former one;
                // entries move by their stored hash, and partyList_ stays as it is.
                std::vector<Slot> old(slots_.size() * 2);
                old.swap(slots_);
                mask = slots_.size() - 1;
                for (const Slot& o : old) {
                    if (o.index < 0)
                        continue;
                    size_t j = o.hash & mask;
                    while (slots_[j].index >= 0)
                        j = (j + 1) & mask;
                    slots_[j] = o;
                }
                return party(key, hash);
            }
            s.hash = hash;
            s.index = static_cast<int32_t>(partyList_.size());
            partyList_.emplace_back(key, PartyFigures{});
            return partyList_.back().second;
        }
        if (s.hash == hash && partyList_[s.index].first == key)
            return partyList_[s.index].second;
    }
}

Summary Aggregator::summary() const {
    Summary s = sum_;
    s.parties.reserve(partyList_.size());
    for (const auto& [key, figures] : partyList_)
        s.parties.emplace(key, figures);
    return s;
}

// An empty memoLine means that the call has no memo. The call is counted here and not when its
// line is read, as name and memo take part in the filter.
void Aggregator::flushPending(std::string_view memoLine) {
    if (!hasPending_)
        return;
    hasPending_ = false;
    pending_.number = pendingNumber_;
    std::string_view name, text;
    if (!memoLine.empty())
        LineParser::memo(memoLine, &name, &text);
    fold(pending_, name, text);
}

void Aggregator::line(std::string_view text) {
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    // A byte-order mark an editor put in front; only the file's first line has one.
    if (sum_.lines == 0 && (!chunkStart_ || fileStart_) && text.substr(0, 3) == "\xef\xbb\xbf")
        text.remove_prefix(3);
    ++sum_.lines;
    Record r;
    int64_t cents;
    bool known;
    bool damaged = false;
    if (parser_->record(text, &r, &damaged)) {
        flushPending({});
        pending_ = r;
        pendingNumber_.assign(r.number);
        hasPending_ = true;
        return;
    }
    if (!damaged && parser_->accounting(text, &cents, &known)) {
        flushPending({});
        if (!known) {
            // An amount that cannot be read ends no period: its calls would seem unaccounted.
            unrecognised();
            return;
        }
        Period& per = sum_.periods.back();
        per.closed = true;
        per.accountedKnown = true;
        per.accountedCents = cents;
        per.accountingLine = sum_.lines;
        sum_.periods.emplace_back();
        return;
    }
    if (!damaged && (LineParser::blank(text) || LineParser::header(text))) {
        flushPending({});
        return;
    }
    if (!damaged && LineParser::memoShape(text)) {
        if (hasPending_) {
            flushPending(text);
            return;
        }
        if (chunkStart_ && sum_.lines == 1) {
            // Whose memo this is, the chunk before knows.
            firstLine_.assign(text);
            leadMemo_ = true;
            return;
        }
    }
    flushPending({});
    unrecognised();
}

void Aggregator::unrecognised() {
    ++sum_.unrecognised;
    if (onUnrecognised)
        onUnrecognised(sum_.lines);
}

void Aggregator::finish() {
    // For the end of the data alone: called earlier, it would count the call without the memo that
    // may follow.
    flushPending({});
}

// next has to hold the lines that follow directly on this aggregator's, and it is used up.
void Aggregator::join(Aggregator&& next) {
    if (next.leadMemo_) {
        if (hasPending_)
            flushPending(next.firstLine_);
        else
            ++sum_.unrecognised;
    } else {
        flushPending({});
    }
    Summary& s = sum_;
    Summary& n = next.sum_;
    for (auto& [k, f] : n.months)
        s.months[k].add(f);
    for (auto& [k, f] : next.partyList_) {
        uint64_t hash = 14695981039346656037ull;
        for (char c : k)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        PartyFigures& p = party(k, hash);
        p.add(f);
        if (!f.name.empty())
            p.name = std::move(f.name);
        p.firstDay = std::min(p.firstDay, f.firstDay);
        p.lastDay = std::max(p.lastDay, f.lastDay);
    }
    for (size_t i = 0; i < n.periods.size(); ++i) {
        Period per = n.periods[i];
        if (per.closed)
            per.accountingLine += s.lines;
        // The chunk's first period continues the one still open here, so the two are merged and
        // the closing data are taken over; later periods are appended whole.
        if (i == 0) {
            Period& open = s.periods.back();
            open.add(per);
            open.firstDay = std::min(open.firstDay, per.firstDay);
            open.lastDay = std::max(open.lastDay, per.lastDay);
            open.closed = per.closed;
            open.accountedKnown = per.accountedKnown;
            open.accountedCents = per.accountedCents;
            open.accountingLine = per.accountingLine;
        } else {
            s.periods.push_back(per);
        }
    }
    s.records += n.records;
    s.unrecognised += n.unrecognised;
    s.lines += n.lines;
    // The chunk's last call may have its memo in the next chunk or in lines not yet written, so it
    // stays pending.
    if (next.hasPending_) {
        pending_ = next.pending_;
        pendingNumber_ = std::move(next.pendingNumber_);
        hasPending_ = true;
    }
}

// ---------------------------------------------------------------------------------------
// The file

namespace {

struct Mapping {
    const char* data = nullptr;
    size_t size = 0;
    int fd = -1;
    LogbookReader::Stamp stamp;
    ~Mapping() {
        if (data && size)
            munmap(const_cast<char*>(data), size);
        if (fd >= 0)
            close(fd);
    }
};

// Maps the file read-only; reading never locks or writes it, so an append goes on as ever.
// Only a regular file is opened: a FIFO or a device could block the open or the reads, and
// a modem's terminal must not see its lines raised.
bool mapFile(const QString& path, Mapping* m, QString* error) {
    const QByteArray name = path.toUtf8();
    struct stat st {};
    if (stat(name.constData(), &st) != 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = QStringLiteral("keine Datei");
        return false;
    }
    do {
        m->fd = open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (m->fd < 0 && errno == EINTR);
    if (m->fd < 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    // Swapped for something else between the look and the open.
    if (fstat(m->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = QStringLiteral("keine Datei");
        return false;
    }
    m->size = static_cast<size_t>(st.st_size);
    m->stamp = {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    if (m->size == 0)
        return true;
    void* p = mmap(nullptr, m->size, PROT_READ, MAP_PRIVATE, m->fd, 0);
    if (p == MAP_FAILED) {
        *error = QString::fromLocal8Bit(strerror(errno));
        m->size = 0;
        return false;
    }
    madvise(p, m->size, MADV_SEQUENTIAL);
    m->data = static_cast<const char*>(p);
    return true;
}

// What was read before is checked in blocks of this size against their hashes.
constexpr int64_t kBlock = 1 << 20;

uint64_t blockHash(const char* p, size_t n) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ (w * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B185EBCA87ull;
        h ^= h >> 29;
    }
    for (; i < n; ++i)
        h = (h ^ static_cast<unsigned char>(p[i])) * 0x100000001B3ull;
    return h;
}

// The hashes of the blocks of [0, end), each thread taking a share.
std::vector<uint64_t> blockHashes(const char* data, int64_t end, int threads) {
    const int64_t blocks = (end + kBlock - 1) / kBlock;
    std::vector<uint64_t> out(static_cast<size_t>(blocks));
    auto work = [&](int64_t from, int64_t to) {
        for (int64_t b = from; b < to; ++b)
            out[b] = blockHash(data + b * kBlock,
                               static_cast<size_t>(std::min(kBlock, end - b * kBlock)));
    };
    const int n = static_cast<int>(std::min<int64_t>(threads, blocks / 8 + 1));
    std::vector<std::thread> pool;
    for (int i = 1; i < n; ++i)
        pool.emplace_back(work, blocks * i / n, blocks * (i + 1) / n);
    work(0, blocks / n);
    for (std::thread& t : pool)
        t.join();
    return out;
}

// The second, filtered passes: every line of the mapped file through the aggregator, until
// the end or a cancel.
void feedLines(const Mapping& m, Aggregator& a, LogbookReader::Progress* progress) {
    const char* p = m.data;
    const char* e = m.data + m.size;
    if (progress)
        progress->total = e - p;
    while (p < e) {
        if (progress && progress->cancel.load(std::memory_order_relaxed))
            break;
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', e - p));
        if (!nl)
            nl = e;
        a.line(std::string_view(p, nl - p));
        p = nl + 1;
    }
    a.finish();
}

} // namespace

LogbookReader::LogbookReader(const platform::RegionalSettings& current, int thisYear)
    : parser_(current, thisYear) {
    reset();
}

void LogbookReader::reset() {
    agg_ = std::make_unique<Aggregator>(parser_, filter_, false);
    offset_ = 0;
    hashes_.clear();
    stamp_ = {};
    tail_.clear();
}

// The sums were made under the old filter, so they are thrown away and the next update() starts at
// the file's beginning.
void LogbookReader::setFilter(Filter f) {
    filter_ = std::move(f);
    reset();
}

LogbookReader::Result LogbookReader::update(const QString& path, Progress* progress, int threads) {
    error_.clear();
    Mapping m;
    if (!mapFile(path, &m, &error_))
        return Result::Failed;
    const int64_t size = static_cast<int64_t>(m.size);
    if (threads <= 0)
        threads =
            static_cast<int>(std::min(16u, std::max(1u, std::thread::hardware_concurrency())));
    // Not touched since the last read: nothing to do.
    if (offset_ > 0 && m.stamp == stamp_)
        return Result::Read;
    // Shorter, or the bytes read before changed (an edit in place, same length or longer):
    // read it all again.
    if (size < offset_ || (offset_ > 0 && blockHashes(m.data, offset_, threads) != hashes_))
        reset();
    // Complete lines only; a line being written is read next time.
    const char* begin = m.data + offset_;
    const char* end = m.data + size;
    while (end > begin && end[-1] != '\n')
        --end;
    // A file an editor saved without a last line end: that line counts in the snapshot.
    tail_.assign(end, std::min<size_t>(m.data + size - end, 4096));
    if (progress) {
        progress->total = end - begin;
        progress->done = 0;
    }
    if (end <= begin) {
        remember(m.data, end - m.data, m.stamp, threads);
        return Result::Read;
    }

    const int64_t length = end - begin;
    const int n = length < parallelFrom_ ? 1 : threads;
    // Split at line ends.
    std::vector<const char*> cuts{begin};
    for (int i = 1; i < n; ++i) {
        const char* c = begin + length * i / n;
        if (c <= cuts.back())
            continue;
        const char* nl = static_cast<const char*>(std::memchr(c, '\n', end - c));
        if (!nl || nl + 1 >= end)
            break;
        cuts.push_back(nl + 1);
    }
    cuts.push_back(end);

    const int parts = static_cast<int>(cuts.size()) - 1;
    std::vector<std::unique_ptr<Aggregator>> aggs;
    for (int i = 0; i < parts; ++i)
        aggs.push_back(std::make_unique<Aggregator>(parser_, filter_, true));
    if (offset_ == 0)
        aggs.front()->atFileStart();
    std::atomic<bool> ok{true};
    auto work = [&](int i) {
        Aggregator& a = *aggs[i];
        const char* b = cuts[i];
        const char* e = cuts[i + 1];
        constexpr int64_t kStep = 4 << 20;
        while (b < e) {
            if (progress && progress->cancel.load(std::memory_order_relaxed)) {
                ok = false;
                return;
            }
            const char* stop = e - b > kStep ? b + kStep : e;
            if (stop < e) {
                const char* nl = static_cast<const char*>(std::memchr(stop, '\n', e - stop));
                stop = nl ? nl + 1 : e;
            }
            for (const char* p = b; p < stop;) {
                const char* nl = static_cast<const char*>(std::memchr(p, '\n', stop - p));
                if (!nl)
                    nl = stop;
                a.line(std::string_view(p, nl - p));
                p = nl + 1;
            }
            if (progress)
                progress->done.fetch_add(stop - b, std::memory_order_relaxed);
            b = stop;
        }
    };
    if (parts == 1) {
        work(0);
    } else {
        std::vector<std::thread> pool;
        for (int i = 0; i < parts; ++i)
            pool.emplace_back(work, i);
        for (std::thread& t : pool)
            t.join();
    }
    if (!ok)
        return Result::Cancelled; // the summary so far stays as it was
    for (auto& a : aggs)
        agg_->join(std::move(*a));
    remember(m.data, end - m.data, m.stamp, threads);
    return Result::Read;
}

void LogbookReader::remember(const char* data, int64_t end, const Stamp& stamp, int threads) {
    // Only the blocks from the last partial one on are new.
    const size_t keep = static_cast<size_t>(offset_ / kBlock);
    hashes_.resize(keep);
    const int64_t from = static_cast<int64_t>(keep) * kBlock;
    if (end > from) {
        const std::vector<uint64_t> fresh = blockHashes(data + from, end - from, threads);
        hashes_.insert(hashes_.end(), fresh.begin(), fresh.end());
    }
    offset_ = end;
    stamp_ = stamp;
}

Summary LogbookReader::snapshot() const {
    // The copy lets the held call be counted now, while agg_ goes on waiting for its memo. The
    // same goes for tail_, which is thus not counted twice when its line is completed later.
    Aggregator copy = *agg_;
    if (!tail_.empty())
        copy.line(tail_);
    copy.finish();
    return copy.summary();
}

std::vector<LogbookReader::Memo> LogbookReader::memos(const QString& path, const std::string& party,
                                                      size_t limit, int64_t* total,
                                                      Progress* progress) const {
    std::vector<Memo> out;
    *total = 0;
    Mapping m;
    QString error;
    if (!mapFile(path, &m, &error))
        return out;
    Aggregator a(parser_, filter_, false);
    // Runs for calls that passed the filter; party must be in the form that partyKey() gives.
    a.onRecord = [&](const Record& r, std::string_view name, std::string_view memo) {
        if (name.empty() && memo.empty())
            return;
        if (partyKey(r.number) != party)
            return;
        // Counted past the limit as well, so the caller can say how many there are in all.
        ++*total;
        if (out.size() < limit)
            out.push_back(Memo{r.day, decodeLine(name), decodeLine(memo)});
    };
    feedLines(m, a, progress);
    return out;
}

std::vector<int64_t> LogbookReader::unrecognisedLines(const QString& path, size_t limit,
                                                      Progress* progress) const {
    std::vector<int64_t> out;
    Mapping m;
    QString error;
    if (!mapFile(path, &m, &error))
        return out;
    // Not set up as a chunk, so a stray first line is reported at once instead of waiting for
    // join().
    Aggregator a(parser_, filter_, false);
    a.onUnrecognised = [&](int64_t line) {
        if (out.size() < limit)
            out.push_back(line);
    };
    feedLines(m, a, progress);
    return out;
}

} // namespace logstats
