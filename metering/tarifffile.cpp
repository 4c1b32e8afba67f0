#include "metering/tarifffile.h"

#include "platform/format.h"

#include <QList>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>

namespace tariff {

namespace {

constexpr int kDay = 86400;
constexpr int kMaxRegionName = 30; // the region box's own check comes on top
constexpr int kMaxBand = 40;       // likewise the tariff line's
constexpr int kMaxTariffName = 60;
// Temporary class of the rules written for Monday to Friday; resolved into the five days.
constexpr int kWeekdaysClass = 8;

const char* const kClassNames[9] = {"Montag",     "Dienstag", "Mittwoch",
                                    "Donnerstag", "Freitag",  "Samstag",
                                    "Sonntag",    "Feiertag", "Montag bis Freitag"};

QString className(int c) {
    return QString::fromUtf8(kClassNames[c]);
}

QString quoted(const QString& s) {
    return QStringLiteral("\u201E") + s + QStringLiteral("\u201C");
}

struct Error {
    int line; // 0: the file as a whole
    QString text;
};

[[noreturn]] void fail(int line, const QString& text) {
    throw Error{line, text};
}

// "hh:mm" or "hh:mm:ss"; 24:00 only where allowed. -1 when unreadable, -2 when out of range.
int parseClock(const QString& s, bool allow24) {
    const QStringList parts = s.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return -1;
    int v[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        const QString& p = parts[i];
        if (p.size() != 2 || !p[0].isDigit() || !p[1].isDigit() || p[0].unicode() > '9' ||
            p[1].unicode() > '9')
            return -1;
        v[i] = p.toInt();
    }
    if (v[1] > 59 || v[2] > 59)
        return -2;
    if (v[0] == 24 && v[1] == 0 && v[2] == 0)
        return allow24 ? kDay : -2;
    if (v[0] > 23)
        return -2;
    return v[0] * 3600 + v[1] * 60 + v[2];
}

bool asciiDigits(QStringView s) {
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    return true;
}

// Digits with an optional ',' or '.' and decimals; the parts as text.
bool splitDecimal(const QString& s, QString* whole, QString* frac) {
    qsizetype sep = s.indexOf(QLatin1Char(','));
    if (sep < 0)
        sep = s.indexOf(QLatin1Char('.'));
    *whole = sep < 0 ? s : s.left(sep);
    *frac = sep < 0 ? QString() : s.mid(sep + 1);
    return asciiDigits(*whole) && (sep < 0 || asciiDigits(*frac));
}

double parseUnit(const QString& s, int line) {
    QString whole, frac;
    if (!splitDecimal(s, &whole, &frac))
        fail(
            line,
            QStringLiteral("Einheitenlänge %1 ist keine Zahl (z. B. 60 oder 21,5)").arg(quoted(s)));
    const double v = (frac.isEmpty() ? whole : whole + QLatin1Char('.') + frac).toDouble();
    if (!(v >= 0.1 && v <= 999))
        fail(line,
             QStringLiteral("Einheitenlänge %1 liegt nicht zwischen 0,1 und 999 Sekunden").arg(s));
    // The tariff line shows three significant digits: a longer length would show wrong.
    if (platform::fmt::general3(v, 0, QLatin1Char('.')).toDouble() != v)
        fail(line, QStringLiteral("Einheitenlänge %1 hat mehr als drei gültige Ziffern").arg(s));
    return v;
}

qint64 parsePrice(const QString& s, int line) {
    QString whole, frac;
    if (!splitDecimal(s, &whole, &frac) || whole.size() > 4 || frac.size() > 4)
        fail(line, QStringLiteral("Preis %1 ist kein Betrag (z. B. 0,12 oder 0,0139; höchstens "
                                  "vier Nachkommastellen)")
                       .arg(quoted(s)));
    qint64 p = whole.toLongLong() * kPriceScale;
    if (!frac.isEmpty())
        p += frac.leftJustified(4, QLatin1Char('0')).toLongLong();
    return p;
}

struct TempRange {
    int from;
    int to;
    int rule;
    int line;
};

struct Builder {
    const platform::RegionalSettings& rs;
    const FitChecks& fits;
    FileTable table;
    int nameLine = 0, currencyLine = 0, defaultLine = 0;
    QString defaultName;
    bool inRegion = false;
    std::array<std::vector<TempRange>, 9> classes;

    QString rangeText(int from, int to) const { return clockText(from) + "-" + clockText(to); }

    void header(const QString& key, const QString& value, int line) {
        const QString k = key.toLower();
        auto once = [&](int& seen, const char* name) {
            if (seen)
                fail(line, QStringLiteral("Angabe %1 steht schon in Zeile %2")
                               .arg(quoted(QString::fromUtf8(name)))
                               .arg(seen));
            seen = line;
            if (value.isEmpty())
                fail(line,
                     QStringLiteral("Angabe %1 ohne Wert").arg(quoted(QString::fromUtf8(name))));
        };
        if (k == QLatin1String("tarif")) {
            once(nameLine, "Tarif:");
            if (value.size() > kMaxTariffName)
                fail(line,
                     QStringLiteral("Tarifname ist länger als %1 Zeichen").arg(kMaxTariffName));
            table.name = value;
        } else if (k == QStringLiteral("währung") || k == QLatin1String("waehrung")) {
            once(currencyLine, "Währung:");
            if (value.toUcs4().size() > kMaxCurrencyChars)
                fail(line, QStringLiteral("Währung %1 ist länger als %2 Zeichen")
                               .arg(quoted(value), QString::number(kMaxCurrencyChars)));
            table.currency = value;
        } else if (k == QLatin1String("standard") || k == QLatin1String("standardregion")) {
            once(defaultLine, "Standard:");
            defaultName = value;
        } else if (k == QLatin1String("region")) {
            region(value, line);
        } else {
            fail(line, QStringLiteral("unbekannte Angabe %1 (bekannt sind Tarif:, Währung:, "
                                      "Standard: und Region:)")
                           .arg(quoted(key + QLatin1Char(':'))));
        }
    }

    void region(const QString& name, int line) {
        finishRegion();
        if (name.isEmpty())
            fail(line, QStringLiteral("Region ohne Namen"));
        if (int(table.regions.size()) == kMaxFileRegions)
            fail(line, QStringLiteral("mehr als %1 Regionen").arg(kMaxFileRegions));
        for (const FileRegion& r : table.regions)
            if (r.name.compare(name, Qt::CaseInsensitive) == 0)
                fail(line, QStringLiteral("Region %1 steht schon in Zeile %2")
                               .arg(quoted(name), QString::number(r.line)));
        if (name.size() > kMaxRegionName || (fits.regionName && !fits.regionName(name)))
            fail(
                line,
                QStringLiteral("Regionsname %1 ist zu lang für das Regionsfeld").arg(quoted(name)));
        FileRegion r;
        r.name = name;
        r.line = line;
        table.regions.push_back(std::move(r));
        inRegion = true;
    }

    void rule(const QString& text, int line) {
        if (!inRegion)
            fail(line, QStringLiteral("Regel vor der ersten Zeile „Region:“"));
        static const QRegularExpression ws(QStringLiteral("\\s+"));
        const QStringList tok = text.split(ws);
        if (tok.size() < 5)
            fail(line, QStringLiteral("Regel unvollständig: erwartet Tage, Zeitbereich, "
                                      "Sekunden je Einheit, Preis je Einheit und Bandname"));
        FileRule r;
        r.line = line;
        r.days = tok[0];
        std::array<bool, 9> set{};
        for (const QString& d : tok[0].split(QLatin1Char(','))) {
            static const char* const kTokens[9] = {"mo", "di", "mi",       "do",   "fr",
                                                   "sa", "so", "feiertag", "mo-fr"};
            int c = -1;
            for (int i = 0; i < 9; ++i)
                if (d.compare(QLatin1String(kTokens[i]), Qt::CaseInsensitive) == 0)
                    c = i;
            if (c < 0)
                fail(line, QStringLiteral("Tage %1 unbekannt (bekannt sind Mo-Fr, Mo, Di, Mi, Do, "
                                          "Fr, Sa, So und Feiertag, mit Komma verbunden)")
                               .arg(quoted(d)));
            set[c] = true;
        }

        const QStringList range = tok[1].split(QLatin1Char('-'));
        if (range.size() != 2)
            fail(line, QStringLiteral("Zeitbereich %1 unlesbar (hh:mm-hh:mm, auch mit Sekunden)")
                           .arg(quoted(tok[1])));
        r.from = parseClock(range[0], false);
        r.to = parseClock(range[1], true);
        if (r.from == -1 || r.to == -1)
            fail(line, QStringLiteral("Zeitbereich %1 unlesbar (hh:mm-hh:mm, auch mit Sekunden)")
                           .arg(quoted(tok[1])));
        if (r.from == -2 || r.to == -2)
            fail(
                line,
                QStringLiteral("Zeitbereich %1 nennt eine Uhrzeit, die es nicht gibt").arg(tok[1]));
        if (r.to < r.from)
            fail(line, QStringLiteral("Zeitbereich %1 endet vor seinem Anfang")
                           .arg(rangeText(r.from, r.to)));
        if (r.to == r.from)
            fail(line, QStringLiteral("Zeitbereich %1 ist leer").arg(rangeText(r.from, r.to)));

        r.unitSeconds = parseUnit(tok[2], line);
        r.price = parsePrice(tok[3], line);
        // The band is the rest of the line, blanks inside kept.
        qsizetype at = 0;
        for (int i = 0; i < 4; ++i) {
            at = text.indexOf(tok[i], at) + tok[i].size();
        }
        r.band = text.mid(at).trimmed();
        const QString tail = QStringLiteral(" Uhr, ") + r.band + QStringLiteral(", ") +
                             platform::fmt::general3(r.unitSeconds, 4, rs.decimalSeparator) +
                             QStringLiteral("  Sek./Einh.");
        const QString widest = QStringLiteral("00") + rs.timeSeparator + QStringLiteral("00");
        if (r.band.size() > kMaxBand || (fits.tariffLine && !fits.tariffLine(widest + tail)))
            fail(line,
                 QStringLiteral("Bandname %1 ist zu lang für die Tarifzeile").arg(quoted(r.band)));

        FileRegion& reg = table.regions.back();
        const int index = int(reg.rules.size());
        reg.rules.push_back(r);
        reg.lineTails.push_back(tail);
        for (int c = 0; c < 9; ++c)
            if (set[c])
                classes[c].push_back({r.from, r.to, index, line});
    }

    void checkClass(int c) {
        std::vector<TempRange>& v = classes[c];
        if (v.empty())
            return;
        std::stable_sort(v.begin(), v.end(),
                         [](const TempRange& a, const TempRange& b) { return a.from < b.from; });
        const QString day = className(c);
        if (v.front().from != 0)
            fail(
                v.front().line,
                QStringLiteral("Lücke am %1 von 00:00 bis %2").arg(day, clockText(v.front().from)));
        for (size_t i = 1; i < v.size(); ++i) {
            const TempRange& a = v[i - 1];
            const TempRange& b = v[i];
            if (b.from < a.to) {
                const TempRange& later = a.line > b.line ? a : b;
                const TempRange& earlier = a.line > b.line ? b : a;
                fail(later.line, QStringLiteral("Zeitbereich %1 überschneidet sich am %2 mit %3 "
                                                "aus Zeile %4")
                                     .arg(rangeText(later.from, later.to), day,
                                          rangeText(earlier.from, earlier.to))
                                     .arg(earlier.line));
            }
            if (b.from > a.to)
                fail(b.line, QStringLiteral("Lücke am %1 von %2 bis %3")
                                 .arg(day, clockText(a.to), clockText(b.from)));
        }
        if (v.back().to != kDay)
            fail(v.back().line,
                 QStringLiteral("Lücke am %1 von %2 bis 24:00").arg(day, clockText(v.back().to)));
    }

    void finishRegion() {
        if (!inRegion)
            return;
        FileRegion& reg = table.regions.back();
        // Monday to Friday first, as files are mostly written.
        checkClass(kWeekdaysClass);
        for (int c = 0; c < kDayClasses; ++c)
            checkClass(c);
        for (int d = 0; d < kDayClasses; ++d) {
            // A single weekday wins over Monday to Friday.
            const std::vector<TempRange>* src = &classes[d];
            if (src->empty() && d < 5)
                src = &classes[kWeekdaysClass];
            if (src->empty())
                fail(reg.line,
                     QStringLiteral("Region %1 hat keine Regeln für %2")
                         .arg(quoted(reg.name),
                              d == kHolidayClass ? QStringLiteral("Feiertage") : className(d)));
            for (const TempRange& t : *src)
                reg.days[d].push_back({t.from, t.rule});
        }
        for (auto& c : classes)
            c.clear();
        inRegion = false;
    }

    void finish() {
        finishRegion();
        if (!nameLine)
            fail(0, QStringLiteral("die Angabe „Tarif:“ fehlt"));
        if (!currencyLine)
            fail(0, QStringLiteral("die Angabe „Währung:“ fehlt"));
        if (table.regions.empty())
            fail(0, QStringLiteral("keine Region"));
        table.defaultRegion = 0;
        if (defaultLine) {
            int found = -1;
            for (size_t i = 0; i < table.regions.size(); ++i)
                if (table.regions[i].name.compare(defaultName, Qt::CaseInsensitive) == 0)
                    found = int(i);
            if (found < 0)
                fail(defaultLine, QStringLiteral("Standardregion %1 steht nicht in der Datei")
                                      .arg(quoted(defaultName)));
            table.defaultRegion = found;
        }
    }
};

// The line's letters-only key before ':', or empty when the line is a rule.
bool splitKey(const QString& s, QString* key, QString* value) {
    qsizetype i = 0;
    while (i < s.size() && s[i].isLetter())
        ++i;
    if (i == 0)
        return false;
    qsizetype j = i;
    while (j < s.size() && s[j].isSpace())
        ++j;
    if (j >= s.size() || s[j] != QLatin1Char(':'))
        return false;
    *key = s.left(i);
    *value = s.mid(j + 1).trimmed();
    return true;
}

} // namespace

QString clockText(int s) {
    QString t = QStringLiteral("%1:%2")
                    .arg(s / 3600, 2, 10, QLatin1Char('0'))
                    .arg(s / 60 % 60, 2, 10, QLatin1Char('0'));
    if (s % 60)
        t += QStringLiteral(":%1").arg(s % 60, 2, 10, QLatin1Char('0'));
    return t;
}

QString priceText(qint64 price, QChar decimalSep) {
    QString frac = QStringLiteral("%1").arg(price % kPriceScale, 4, 10, QLatin1Char('0'));
    while (frac.size() > 2 && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    return QString::number(price / kPriceScale) + decimalSep + frac;
}

QStringList FileTable::regionNames() const {
    QStringList names;
    names.reserve(int(regions.size()));
    for (const FileRegion& r : regions)
        names << r.name;
    return names;
}

FileEvaluation FileTable::evaluate(const QTime& t, int dayOfWeek, bool holiday, int region,
                                   const FileEvaluation& previous,
                                   const platform::RegionalSettings& rs) const {
    FileEvaluation e;
    if (region < 0 || region >= int(regions.size())) {
        e = previous;
        e.line = platform::fmt::hhnn(t, rs) + QStringLiteral(" Uhr, ") + e.band +
                 QStringLiteral(", ") +
                 platform::fmt::general3(e.unitSeconds, 4, rs.decimalSeparator) +
                 QStringLiteral("  Sek./Einh.");
        return e;
    }
    const FileRegion& r = regions[size_t(region)];
    const int day = holiday ? kHolidayClass : std::clamp(dayOfWeek, 1, 7) - 1;
    const auto& ranges = r.days[size_t(day)];
    const int s = t.hour() * 3600 + t.minute() * 60 + t.second();
    auto it = std::upper_bound(ranges.begin(), ranges.end(), s,
                               [](int v, const FileRegion::Range& x) { return v < x.from; });
    const int index = (it - 1)->rule;
    const FileRule& rule = r.rules[size_t(index)];
    e.band = rule.band;
    e.unitSeconds = rule.unitSeconds;
    e.price = rule.price;
    e.line = platform::fmt::hhnn(t, rs) + r.lineTails[size_t(index)];
    return e;
}

ParseResult parseTariffFile(const QByteArray& bytes, const platform::RegionalSettings& rs,
                            const FitChecks& fits) {
    ParseResult result;
    Builder b{rs, fits, {}, 0, 0, 0, {}, false, {}};
    int lineNo = 0;
    try {
        qsizetype pos = 0;
        while (pos < bytes.size()) {
            qsizetype end = bytes.indexOf('\n', pos);
            if (end < 0)
                end = bytes.size();
            QByteArray raw = bytes.mid(pos, end - pos);
            pos = end + 1;
            ++lineNo;
            if (raw.endsWith('\r'))
                raw.chop(1);
            if (lineNo == 1 && raw.startsWith("\xEF\xBB\xBF"))
                raw.remove(0, 3);
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString text = utf8(raw);
            if (utf8.hasError())
                fail(lineNo, QStringLiteral("kein gültiges UTF-8"));
            const qsizetype hash = text.indexOf(QLatin1Char('#'));
            if (hash >= 0)
                text.truncate(hash);
            text = text.trimmed();
            if (text.isEmpty())
                continue;
            QString key, value;
            if (splitKey(text, &key, &value))
                b.header(key, value, lineNo);
            else
                b.rule(text, lineNo);
        }
        b.finish();
    } catch (const Error& e) {
        result.error = e.line ? QStringLiteral("tarife.txt, Zeile %1: %2").arg(e.line).arg(e.text)
                              : QStringLiteral("tarife.txt: %1").arg(e.text);
        return result;
    }
    result.table = std::move(b.table);
    return result;
}

} // namespace tariff
