/*
 * Reads the tariff text file into a FileTable and answers rate and region questions from it.
 * parseTariffFile() feeds the lines to a Builder, which takes "key: value" lines in header() and
 * the rest in rule(); a new region or the end of the file closes the region before it. The first
 * fault throws an Error that parseTariffFile() turns into a message, so a table is handed out
 * after complete checks or not at all. The lookups rely on those checks: a region's day classes
 * are covered from 00:00 to 24:00 without gap or overlap.
 */
#include "metering/tarifffile.h"

#include "platform/format.h"
#include "platform/watchedfile.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QStringBuilder>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>

namespace tariff {

namespace {

constexpr int kDay = 86400;
constexpr int kMaxRegionName = 30; // the region box's own check comes on top
constexpr int kMaxBand = 40;       // likewise the tariff line's
constexpr int kMaxTariffName = 60;
constexpr int kMaxPrefixDigits = 20;
// Temporary class of the rules written for Monday to Friday; resolved into the five days.
constexpr int kWeekdaysClass = 8;

// Indexed by day class: 0 to 6 are Monday to Sunday, 7 the holiday, 8 the temporary Monday to
// Friday. kTokens in rule() must keep the same order.
const char* const kClassNames[9] = {"Montag",     "Dienstag", "Mittwoch",
                                    "Donnerstag", "Freitag",  "Samstag",
                                    "Sonntag",    "Feiertag", "Montag bis Freitag"};

QString className(int c) {
    return QString::fromUtf8(kClassNames[c]);
}

QString quoted(const QString& s) {
    // Texts from the file go through excerpt() before they are put into a message.
    return QStringLiteral("\u201E") + platform::excerpt(s) + QStringLiteral("\u201C");
}

// Thrown by fail() and caught in parseTariffFile(); it does not leave this code.
struct Error {
    int line; // 0: the file as a whole
    QString text;
};

// Does not return, so the code after a failed check may rely on what was checked.
[[noreturn]] void fail(int line, const QString& text) {
    throw Error{line, text};
}

// Two ASCII digits at s[i], or -1.
int twoDigits(QStringView s, qsizetype i) {
    // The caller sees to it that s[i + 1] exists; parseClock() does so by its length test.
    const char16_t a = s[i].unicode(), b = s[i + 1].unicode();
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return -1;
    return (a - '0') * 10 + (b - '0');
}

// "hh:mm" or "hh:mm:ss"; 24:00 only where allowed. -1 when unreadable, -2 when out of range.
int parseClock(QStringView s, bool allow24) {
    // The exact lengths make the fixed positions below valid, and force leading zeros: "8:00" is
    // unreadable, "08:00" is not.
    if (s.size() != 5 && s.size() != 8)
        return -1;
    if (s[2] != QLatin1Char(':') || (s.size() == 8 && s[5] != QLatin1Char(':')))
        return -1;
    const int h = twoDigits(s, 0), m = twoDigits(s, 3), sec = s.size() == 8 ? twoDigits(s, 6) : 0;
    if (h < 0 || m < 0 || sec < 0)
        return -1;
    if (m > 59 || sec > 59)
        return -2;
    // Tested before the hour limit, which would reject 24. As the end of a range 24:00 becomes
    // 86400, one past the last second of the day; "24:00:01" falls through to -2.
    if (h == 24 && m == 0 && sec == 0)
        return allow24 ? kDay : -2;
    if (h > 23)
        return -2;
    return h * 3600 + m * 60 + sec;
}

bool asciiDigits(QStringView s) {
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    return true;
}

// Digits with an optional ',' or '.' and decimals.
bool splitDecimal(QStringView s, QStringView* whole, QStringView* frac) {
    // The comma is looked for first, so in "1.234,5" the point stays in the whole part and fails
    // the digit test: there are no thousands separators.
    qsizetype sep = s.indexOf(QLatin1Char(','));
    if (sep < 0)
        sep = s.indexOf(QLatin1Char('.'));
    *whole = sep < 0 ? s : s.left(sep);
    *frac = sep < 0 ? QStringView() : s.mid(sep + 1);
    // Digits are needed on both sides of a separator, so ",5" and "5," are refused.
    return asciiDigits(*whole) && (sep < 0 || asciiDigits(*frac));
}

// Digits from the first to the last non-zero one: what "%4.3g" must show.
int sigDigits(QStringView whole, QStringView frac) {
    // Both parts are treated as one row of digits. "21,5" has 3, "0,10" has 1 and "120" has 2; a
    // row of zeros gives 0, as first runs up to last.
    const qsizetype n = whole.size() + frac.size();
    auto at = [&](qsizetype i) { return i < whole.size() ? whole[i] : frac[i - whole.size()]; };
    qsizetype first = 0, last = n;
    while (first < last && at(first) == QLatin1Char('0'))
        ++first;
    while (last > first && at(last - 1) == QLatin1Char('0'))
        --last;
    return int(last - first);
}

// what names the number in the messages: "Einheitenlänge", or a step of "60/1".
double parseUnit(QStringView s, int line, const QString& what = QStringLiteral("Einheitenlänge")) {
    QStringView whole, frac;
    // Fifteen digits at most keep both the number and its power of ten below 2^53, where a double
    // holds integers exactly.
    if (!splitDecimal(s, &whole, &frac) || whole.size() + frac.size() > 15)
        fail(line, QStringLiteral("%1 %2 ist keine Zahl (z. B. 60 oder 21,5)")
                       .arg(what, quoted(s.toString())));
    // digits / 10^decimals, both exact in a double: the nearest double to the decimal.
    qint64 digits = 0, scale = 1;
    for (QChar c : whole)
        digits = digits * 10 + (c.unicode() - '0');
    for (QChar c : frac) {
        digits = digits * 10 + (c.unicode() - '0');
        scale *= 10;
    }
    const double v = double(digits) / double(scale);
    // The lower limit also keeps zero out, which leaves 0 free to mean "no second step length" in
    // stepText() and keeps divisions by a unit length defined.
    if (!(v >= 0.1 && v <= 999))
        fail(line, QStringLiteral("%1 %2 liegt nicht zwischen 0,1 und 999 Sekunden").arg(what, s));
    // The tariff line shows three significant digits: a longer length would show wrong.
    if (sigDigits(whole, frac) > 3)
        fail(line, QStringLiteral("%1 %2 hat mehr als drei gültige Ziffern").arg(what, s));
    return v;
}

// what: "Preis", "Verbindungsentgelt", "Mindestbetrag".
qint32 parsePrice(QStringView s, int line, const QString& what = QStringLiteral("Preis")) {
    // A minus gets its own message; splitDecimal() would merely call it no amount.
    if (s.startsWith(QLatin1Char('-')))
        fail(line, QStringLiteral("%1 %2 liegt unter null").arg(what, quoted(s.toString())));
    QStringView whole, frac;
    // Four digits on either side bound the result at 99999999, well inside qint32.
    if (!splitDecimal(s, &whole, &frac) || whole.size() > 4 || frac.size() > 4)
        fail(line, QStringLiteral("%1 %2 ist kein Betrag (z. B. 0,12 oder 0,0139; höchstens "
                                  "vier Nachkommastellen)")
                       .arg(what, quoted(s.toString())));
    qint32 p = 0;
    for (QChar c : whole)
        p = p * 10 + (c.unicode() - '0');
    // Missing decimals are filled with zeros, so the result is in ten-thousandths whatever was
    // written: "0,12" gives 1200 and "0,0139" gives 139.
    for (int i = 0; i < 4; ++i)
        p = p * 10 + (i < frac.size() ? frac[i].unicode() - '0' : 0);
    return p;
}

// A rule's time range within one day class, from inclusive and to exclusive, in seconds of the
// day. rule is the index into the region's rules, line is kept for messages.
struct TempRange {
    int from;
    int to;
    int rule;
    int line;
};

// A name shows in the window as it is written: a control character (the tab, a blank
// there, aside) would show as a gap or end it.
void noControls(QStringView name, const char* what, int line);

// Collects the table while the lines come in and checks what can be checked so far; finish() does
// the rest. It holds references to the settings and the fit checks, which must outlive it. The
// ...Line fields double as "already seen" flags: lines count from 1, so 0 means not yet.
struct Builder {
    Builder(const platform::RegionalSettings& r, const FitChecks& f) : rs(r), fits(f) {}

    const platform::RegionalSettings& rs;
    const FitChecks& fits;
    FileTable table;
    int nameLine = 0, currencyLine = 0, defaultLine = 0;
    int changeLine = 0, roundingLine = 0, ownAreaLine = 0, feeLine = 0, minimumLine = 0;
    int regionFeeLine = 0, regionMinimumLine = 0; // of the region being read
    qint32 regionFee = -1, regionMinimum = -1;    // -1: the file's
    std::vector<int> prefixLines;                 // per prefix added, its line
    // Kept as a name until finish(), because the region it names may come later in the file.
    QString defaultName;
    bool inRegion = false;
    QHash<QString, int> regionLines; // case-folded name: its line
    // The ranges of the region being read, by day class; finishRegion() checks them, moves them
    // into the region and empties them for the next.
    std::array<std::vector<TempRange>, 9> classes;

    QString rangeText(int from, int to) const { return clockText(from) + "-" + clockText(to); }

    void header(const QString& key, const QString& value, int line) {
        const QString k = key.toLower();
        // Refuses a key given twice or without a value, and notes its line for the message about a
        // repetition.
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
            noControls(value, "Tarifname", line);
            if (value.size() > kMaxTariffName)
                fail(line,
                     QStringLiteral("Tarifname ist länger als %1 Zeichen").arg(kMaxTariffName));
            table.name = value;
        } else if (k == QStringLiteral("währung") || k == QLatin1String("waehrung")) {
            once(currencyLine, "Währung:");
            // Counted in code points, as a character outside the basic plane takes two QChars.
            if (value.toUcs4().size() > kMaxCurrencyChars)
                fail(line, QStringLiteral("Währung %1 ist länger als %2 Zeichen")
                               .arg(quoted(value), QString::number(kMaxCurrencyChars)));
            table.currency = value;
        } else if (k == QLatin1String("standard") || k == QLatin1String("standardregion")) {
            once(defaultLine, "Standard:");
            defaultName = value;
        } else if (k == QLatin1String("region")) {
            region(value, line);
        } else if (k == QLatin1String("verbindung")) {
            // Both slots are passed, the file's and the region's; amount() picks one by where the
            // line stands.
            amount(value, line, "Verbindung:", QStringLiteral("Verbindungsentgelt"), feeLine,
                   table.connectionFee, regionFeeLine, regionFee);
        } else if (k == QLatin1String("mindestens")) {
            amount(value, line, "Mindestens:", QStringLiteral("Mindestbetrag"), minimumLine,
                   table.minimum, regionMinimumLine, regionMinimum);
        } else if (k == QLatin1String("wechsel")) {
            // Checked ahead of once(), so a line below the first region is told about its place
            // even when it is also a repetition.
            fileWide(line, "Wechsel:");
            once(changeLine, "Wechsel:");
            const QString v = value.toLower();
            if (v == QLatin1String("neu"))
                table.plan.change = meter::ChangeRule::Recharge;
            else if (v == QLatin1String("beginn"))
                table.plan.change = meter::ChangeRule::AtStart;
            else if (v == QLatin1String("takt"))
                table.plan.change = meter::ChangeRule::PerStep;
            else
                fail(line,
                     QStringLiteral("Wechsel %1 unbekannt (bekannt sind neu, Beginn und Takt)")
                         .arg(quoted(value)));
        } else if (k == QLatin1String("rundung")) {
            fileWide(line, "Rundung:");
            once(roundingLine, "Rundung:");
            const QString v = value.toLower();
            if (v == QStringLiteral("kaufmännisch") || v == QLatin1String("kaufmaennisch"))
                table.plan.rounding = meter::Rounding::HalfUp;
            else if (v == QLatin1String("auf"))
                table.plan.rounding = meter::Rounding::Up;
            else
                fail(line,
                     QStringLiteral("Rundung %1 unbekannt (bekannt sind kaufmännisch und auf)")
                         .arg(quoted(value)));
        } else if (k == QLatin1String("ortsnetz")) {
            fileWide(line, "Ortsnetz:");
            once(ownAreaLine, "Ortsnetz:");
            // Normalised first, so "+49 89" is accepted as "089". Exactly one leading zero is
            // required because regionForNumber() puts this text in front of local numbers; "0043"
            // would be a foreign country. The length test has to come before n[1] is read.
            const QString n = normaliseNumber(value);
            if (n.size() < 2 || n[0] != QLatin1Char('0') || n[1] == QLatin1Char('0') ||
                !asciiDigits(n))
                fail(line, QStringLiteral("Ortsnetz %1 ist keine Ortsvorwahl (z. B. 089)")
                               .arg(quoted(value)));
            table.ownArea = n;
        } else if (k == QLatin1String("vorwahl")) {
            prefixes(value, line);
        } else {
            fail(line, QStringLiteral("unbekannte Angabe %1 (bekannt sind Tarif:, Währung:, "
                                      "Standard:, Verbindung:, Mindestens:, Wechsel:, Rundung:, "
                                      "Ortsnetz:, Region: und Vorwahl:)")
                           .arg(quoted(key + QLatin1Char(':'))));
        }
    }

    // An amount for the whole file before the first region, or for the region it stands in.
    void amount(const QString& value, int line, const char* name, const QString& what,
                int& fileLine, qint32& fileValue, int& regionLine, qint32& regionValue) {
        // The flag is chosen by the same condition as the value below, so one file-wide amount and
        // one in each region can stand side by side without counting as repeated.
        int& seen = inRegion ? regionLine : fileLine;
        if (seen)
            fail(line, QStringLiteral("Angabe %1 steht schon in Zeile %2")
                           .arg(quoted(QString::fromUtf8(name)))
                           .arg(seen));
        seen = line;
        if (value.isEmpty())
            fail(line, QStringLiteral("Angabe %1 ohne Wert").arg(quoted(QString::fromUtf8(name))));
        (inRegion ? regionValue : fileValue) = parsePrice(value, line, what);
    }

    void fileWide(int line, const char* name) {
        // Asks for regions in the table rather than inRegion, since a region once added is not
        // taken out again.
        if (!table.regions.empty())
            fail(line, QStringLiteral("Angabe %1 gilt für die ganze Datei und steht vor der "
                                      "ersten Zeile „Region:“")
                           .arg(quoted(QString::fromUtf8(name))));
    }

    void prefixes(QStringView value, int line) {
        if (!inRegion)
            fail(line, QStringLiteral("Vorwahl vor der ersten Zeile „Region:“"));
        // The reference stays valid through the loop, as no region is added here.
        FileRegion& reg = table.regions.back();
        const int index = int(table.regions.size()) - 1;
        // Words are separated by any run of blanks and commas. Numbers written with blanks inside
        // therefore fall apart into several prefixes, while "089/12" stays one word and becomes
        // "08912".
        for (qsizetype at = 0; at < value.size();) {
            while (at < value.size() && (value[at].isSpace() || value[at] == QLatin1Char(',')))
                ++at;
            const qsizetype from = at;
            while (at < value.size() && !value[at].isSpace() && value[at] != QLatin1Char(','))
                ++at;
            // Just separators were left, as after a trailing comma.
            if (at == from)
                break;
            const QStringView word = value.mid(from, at - from);
            // Mostly digits as they stand: taken without the normaliser's copy.
            const QString n = asciiDigits(word) ? word.toString() : normaliseNumber(word);
            // Also catches a word that normalises to nothing, such as "-".
            if (!asciiDigits(n))
                fail(line, QStringLiteral("Vorwahl %1 enthält anderes als Ziffern")
                               .arg(quoted(word.toString())));
            if (n.size() > kMaxPrefixDigits)
                fail(line, QStringLiteral("Vorwahl %1 ist länger als %2 Ziffern")
                               .arg(quoted(word.toString()))
                               .arg(kMaxPrefixDigits));
            // n is known to be non-empty and all digits, so a refusal by add() can mean just one
            // thing, a prefix already listed, and regionOf() then gives a valid region index for
            // the message.
            if (!table.prefixes.add(n, index)) {
                const int other = table.prefixes.regionOf(n);
                fail(line, QStringLiteral("Vorwahl %1 steht schon in Zeile %2 (Region %3)")
                               .arg(quoted(n))
                               .arg(prefixLines[prefixIndex(n)])
                               .arg(quoted(table.regions[size_t(other)].name)));
            }
            // Added together with the region's own entry: prefixIndex() depends on both lists
            // growing in step.
            prefixLines.push_back(line);
            reg.prefixes << n;
        }
    }

    // Where a prefix was listed, for the message about its second listing: prefixLines
    // follows the regions' prefixes in the file's order.
    size_t prefixIndex(const QString& n) const {
        // A linear search, acceptable since it runs once, for a message that ends the reading. The
        // prefix must be listed.
        size_t i = 0;
        for (const FileRegion& r : table.regions)
            for (const QString& p : r.prefixes) {
                if (p == n)
                    return i;
                ++i;
            }
        return 0;
    }

    void region(const QString& name, int line) {
        // The region before is closed first, so that its faults are reported ahead of any in this
        // line, and its ranges do not mix with the new ones.
        finishRegion();
        if (name.isEmpty())
            fail(line, QStringLiteral("Region ohne Namen"));
        noControls(name, "Regionsname", line);
        if (int(table.regions.size()) == kMaxFileRegions)
            fail(line, QStringLiteral("mehr als %1 Regionen").arg(kMaxFileRegions));
        // Case-folded, so that "Nah" and "NAH" count as the same region; finish() relies on this
        // when it compares the default name without regard to case.
        const QString key = name.toCaseFolded();
        if (const auto seen = regionLines.constFind(key); seen != regionLines.constEnd())
            fail(line, QStringLiteral("Region %1 steht schon in Zeile %2")
                           .arg(quoted(name), QString::number(*seen)));
        regionLines.insert(key, line);
        // A check that was not supplied is skipped, and the plain length limit alone then decides.
        if (name.size() > kMaxRegionName || (fits.regionName && !fits.regionName(name)))
            fail(
                line,
                QStringLiteral("Regionsname %1 ist zu lang für das Regionsfeld").arg(quoted(name)));
        FileRegion r;
        r.name = name;
        r.line = line;
        r.rules.reserve(16);
        r.lineTails.reserve(16);
        table.regions.push_back(std::move(r));
        inRegion = true;
        // Amounts belong to one region; without the reset the next would inherit them and be told
        // that its own are repeated.
        regionFeeLine = regionMinimumLine = 0;
        regionFee = regionMinimum = -1;
    }

    // Texts met before, shared instead of allocated anew: files repeat their day lists,
    // band names and tariff line tails on line after line.
    // Only the last few are looked at, so a file of many different texts stays linear.
    static constexpr size_t kRecent = 16;
    std::vector<QString> texts;
    std::vector<std::pair<double, QString>> unitTexts;
    struct Tail {
        QString band;
        double unit;
        double next;
        QString text;
    };
    std::vector<Tail> tails;

    QString shared(QStringView v) {
        // Walks back over the last 16 entries. The bound is written as a sum because size() -
        // kRecent would wrap below zero for a short list.
        for (size_t i = texts.size(); i > 0 && i + kRecent > texts.size(); --i)
            if (texts[i - 1] == v)
                return texts[i - 1];
        texts.push_back(v.toString());
        return texts.back();
    }

    const QString& unitText(double v) {
        // Comparing doubles for equality works here, as parseUnit() yields the nearest double:
        // "21,5" and "21,50" give the same value. The reference returned lasts until the next new
        // length is added.
        for (const auto& [value, text] : unitTexts)
            if (value == v)
                return text;
        unitTexts.emplace_back(v, platform::fmt::general3(v, 4, rs.decimalSeparator));
        return unitTexts.back().second;
    }

    // "  60" for a unit, "60/1" for steps: as wide as the built-in table's lengths at least.
    QString stepText(double unit, double next) {
        // 0 stands for a rule without a slash; parseUnit() cannot produce it.
        if (next == 0)
            return unitText(unit);
        return platform::fmt::padLeft(platform::fmt::general3(unit, 0, rs.decimalSeparator) +
                                          QLatin1Char('/') +
                                          platform::fmt::general3(next, 0, rs.decimalSeparator),
                                      4);
    }

    const QString& tail(const QString& band, double unit, double next, int line) {
        // The numbers are compared before the band name, which costs more. The reference returned
        // points into tails and is good until the next entry is added, so rule() copies the text
        // at once.
        for (size_t i = tails.size(); i > 0 && i + kRecent > tails.size(); --i)
            if (tails[i - 1].unit == unit && tails[i - 1].next == next && tails[i - 1].band == band)
                return tails[i - 1].text;
        const QString step = stepText(unit, next);
        QString t = QStringLiteral(" Uhr, ") % band % QStringLiteral(", ") % step %
                    QStringLiteral("  Sek./Einh.");
        // Runs for new combinations only: a tail found in the list has passed this test already,
        // as a failure throws before it is stored.
        if (band.size() > kMaxBand ||
            (fits.tariffLine &&
             !fits.tariffLine({QStringLiteral("00") % rs.timeSeparator % QStringLiteral("00 Uhr, "),
                               band,
                               QStringLiteral(", ") % step % QStringLiteral("  Sek./Einh.")})))
            fail(line,
                 QStringLiteral("Bandname %1 ist zu lang für die Tarifzeile").arg(quoted(band)));
        tails.push_back({band, unit, next, std::move(t)});
        return tails.back().text;
    }

    void rule(QStringView text, int line) {
        if (!inRegion)
            fail(line, QStringLiteral("Regel vor der ersten Zeile „Region:“"));
        // Four words, then the band name with its inner blanks.
        QStringView tok[4];
        qsizetype at = 0;
        // A line with fewer words leaves the remaining tokens empty and at on the end of the text;
        // the band is then empty too, so the one test below covers every missing field.
        for (QStringView& t : tok) {
            while (at < text.size() && text[at].isSpace())
                ++at;
            const qsizetype from = at;
            while (at < text.size() && !text[at].isSpace())
                ++at;
            t = text.mid(from, at - from);
        }
        const QStringView band = text.mid(at).trimmed();
        if (band.isEmpty())
            fail(line, QStringLiteral("Regel unvollständig: erwartet Tage, Zeitbereich, "
                                      "Sekunden je Einheit, Preis je Einheit und Bandname"));
        noControls(band, "Bandname", line);
        FileRule r;
        r.line = line;
        r.days = shared(tok[0]);
        std::array<bool, 9> set{};
        // Runs up to and including the length, so that a trailing comma yields an empty word and
        // is refused: "Mo," gives "Mo", then "" from position 3.
        for (qsizetype from = 0; from <= tok[0].size();) {
            qsizetype comma = tok[0].indexOf(QLatin1Char(','), from);
            if (comma < 0)
                comma = tok[0].size();
            const QStringView d = tok[0].mid(from, comma - from);
            from = comma + 1;
            static const QLatin1String kTokens[9] = {
                QLatin1String("mo"), QLatin1String("di"),       QLatin1String("mi"),
                QLatin1String("do"), QLatin1String("fr"),       QLatin1String("sa"),
                QLatin1String("so"), QLatin1String("feiertag"), QLatin1String("mo-fr")};
            int c = -1;
            // Case folding keeps the length: only tokens of the same length can match.
            for (int i = 0; i < 9 && c < 0; ++i)
                if (d.size() == kTokens[i].size() &&
                    d.compare(kTokens[i], Qt::CaseInsensitive) == 0)
                    c = i;
            if (c < 0)
                fail(line, QStringLiteral("Tage %1 unbekannt (bekannt sind Mo-Fr, Mo, Di, Mi, Do, "
                                          "Fr, Sa, So und Feiertag, mit Komma verbunden)")
                               .arg(quoted(d.toString())));
            // A flag rather than a list: "Mo,Mo" sets it once, so the rule does not overlap with
            // itself.
            set[c] = true;
        }

        const qsizetype dash = tok[1].indexOf(QLatin1Char('-'));
        // 24:00 is allowed as an end but not as a start, where 00:00 is meant.
        r.from = dash < 0 ? -1 : parseClock(tok[1].left(dash), false);
        r.to = dash < 0 ? -1 : parseClock(tok[1].mid(dash + 1), true);
        // -1 is tested before -2 on both ends, so an unreadable half takes precedence over an
        // impossible time in the other.
        if (r.from == -1 || r.to == -1)
            fail(line, QStringLiteral("Zeitbereich %1 unlesbar (hh:mm-hh:mm, auch mit Sekunden)")
                           .arg(quoted(tok[1].toString())));
        if (r.from == -2 || r.to == -2)
            fail(
                line,
                QStringLiteral("Zeitbereich %1 nennt eine Uhrzeit, die es nicht gibt").arg(tok[1]));
        // Ranges do not run past midnight: 22:00-06:00 has to be written as 22:00-24:00 and
        // 00:00-06:00.
        if (r.to < r.from)
            fail(line, QStringLiteral("Zeitbereich %1 endet vor seinem Anfang")
                           .arg(rangeText(r.from, r.to)));
        if (r.to == r.from)
            fail(line, QStringLiteral("Zeitbereich %1 ist leer").arg(rangeText(r.from, r.to)));

        // "60/1" means a first step of 60 seconds and further ones of 1. Both halves pass the same
        // limits as a plain length, and the prefix in what tells the reader which half is at
        // fault.
        if (const qsizetype slash = tok[2].indexOf(QLatin1Char('/')); slash >= 0) {
            const QString what = QStringLiteral("Takt %1:").arg(quoted(tok[2].toString()));
            r.unitSeconds =
                parseUnit(tok[2].left(slash), line, what + QStringLiteral(" erster Schritt"));
            r.nextSeconds =
                parseUnit(tok[2].mid(slash + 1), line, what + QStringLiteral(" nächster Schritt"));
        } else {
            r.unitSeconds = parseUnit(tok[2], line);
        }
        QStringView price = tok[3];
        if (const qsizetype slash = price.indexOf(QLatin1Char('/')); slash >= 0) {
            // After a slash nothing but "min", in either case, is accepted; the part before it is
            // then parsed as an ordinary price.
            if (price.mid(slash + 1).compare(QLatin1String("min"), Qt::CaseInsensitive) != 0)
                fail(line,
                     QStringLiteral("Preis %1: nach „/“ steht „min“ für einen Preis je Minute")
                         .arg(quoted(price.toString())));
            r.perMinute = true;
            price = price.left(slash);
        }
        r.price = parsePrice(price, line);
        r.band = shared(band);
        // Refers into tails; no further call of tail() comes before the copy below.
        const QString& lineTail = tail(r.band, r.unitSeconds, r.nextSeconds, line);
        FileRegion& reg = table.regions.back();
        // Taken before the push, so it is the new rule's own position. rules and lineTails must
        // grow together, as evaluate() reads both with this index.
        const int index = int(reg.rules.size());
        reg.rules.push_back(std::move(r));
        reg.lineTails.push_back(lineTail);
        // One rule may serve several classes; they share the index, not a copy of the rule.
        for (int c = 0; c < 9; ++c)
            if (set[c])
                classes[c].push_back({reg.rules.back().from, reg.rules.back().to, index, line});
    }

    void checkClass(int c) {
        std::vector<TempRange>& v = classes[c];
        // No ranges is no fault at this point: finishRegion() decides whether another class stands
        // in.
        if (v.empty())
            return;
        // Rules may come in any order in the file. Stable, so that two with the same start keep
        // the file's order.
        std::stable_sort(v.begin(), v.end(),
                         [](const TempRange& a, const TempRange& b) { return a.from < b.from; });
        const QString day = className(c);
        if (v.front().from != 0)
            fail(
                v.front().line,
                QStringLiteral("Lücke am %1 von 00:00 bis %2").arg(day, clockText(v.front().from)));
        // Once sorted, comparing neighbours is enough: if each range starts where the one before
        // it ends, nothing overlaps and nothing is missing. 00:00-08:00 followed by 08:00-24:00
        // passes, as ends are exclusive.
        for (size_t i = 1; i < v.size(); ++i) {
            const TempRange& a = v[i - 1];
            const TempRange& b = v[i];
            if (b.from < a.to) {
                // The message goes to the line further down the file, whichever range starts
                // first, and names the other one.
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
            // The weekday's own rules replace the Monday to Friday ones as a whole; the two are
            // not merged. A Friday with rules of its own must thus cover the full day, which the
            // check above has demanded.
            if (src->empty() && d < 5)
                src = &classes[kWeekdaysClass];
            if (src->empty())
                fail(reg.line,
                     QStringLiteral("Region %1 hat keine Regeln für %2")
                         .arg(quoted(reg.name),
                              d == kHolidayClass ? QStringLiteral("Feiertage") : className(d)));
            // The start alone is kept: with gaps and overlaps ruled out, a range ends where the
            // next begins.
            reg.days[d].reserve(src->size());
            for (const TempRange& t : *src)
                reg.days[d].push_back({t.from, t.rule});
        }
        // Emptied rather than left, or the next region would take these ranges for its own.
        for (auto& c : classes)
            c.clear();
        // The file's fees may come after this region: resolved in finish().
        reg.connectionFee = regionFee;
        reg.minimum = regionMinimum;
        inRegion = false;
    }

    // To be called once, after the last line. It closes the last region, looks for what is missing
    // and resolves what could not be decided earlier: inherited fees, the own area and the default
    // region.
    void finish() {
        finishRegion();
        if (!nameLine)
            fail(0, QStringLiteral("die Angabe „Tarif:“ fehlt"));
        if (!currencyLine)
            fail(0, QStringLiteral("die Angabe „Währung:“ fehlt"));
        if (table.regions.empty())
            fail(0, QStringLiteral("keine Region"));
        // Negative means the region named no amount. An explicit 0 is kept, so a region can be
        // freed from the file's fee.
        for (FileRegion& r : table.regions) {
            if (r.connectionFee < 0)
                r.connectionFee = table.connectionFee;
            if (r.minimum < 0)
                r.minimum = table.minimum;
        }
        // An exact match is asked for, not the longest prefix: with just "0" listed, "089" is
        // still refused here.
        if (ownAreaLine && table.prefixes.regionOf(table.ownArea) < 0)
            fail(ownAreaLine, QStringLiteral("Ortsnetz %1 steht bei keiner Region unter „Vorwahl:“")
                                  .arg(table.ownArea));
        // Without a "Standard:" line the first region is chosen; regions is known not to be empty
        // by now.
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

void noControls(QStringView name, const char* what, int line) {
    // Looks for codes below 0x20 and lets the tab pass; the message gives the code, as the
    // character itself would not be visible.
    const auto bad = std::find_if(name.begin(), name.end(), [](QChar c) {
        return c.unicode() < 0x20 && c != QLatin1Char('\t');
    });
    if (bad != name.end())
        fail(line, QStringLiteral("%1 enthält ein Steuerzeichen (Code %2)")
                       .arg(QString::fromUtf8(what))
                       .arg(int(bad->unicode())));
}

// The line's letters-only key before ':', or empty when the line is a rule.
bool splitKey(QStringView s, QString* key, QString* value) {
    // Tells keys from rules by what follows the first letters. In "Mo-Fr 08:00-18:00" a dash
    // follows and in "Mo 08:00-18:00" a digit, so both are rules in spite of the later colon;
    // "Region : Nah" is a key.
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
    *key = s.left(i).toString();
    *value = s.mid(j + 1).trimmed().toString();
    return true;
}

} // namespace

QString clockText(int s) {
    // Seconds are shown when they are not zero: 66600 gives "18:30", 65 gives "00:01:05" and the
    // end of the day, 86400, gives "24:00".
    QString t = QStringLiteral("%1:%2")
                    .arg(s / 3600, 2, 10, QLatin1Char('0'))
                    .arg(s / 60 % 60, 2, 10, QLatin1Char('0'));
    if (s % 60)
        t += QStringLiteral(":%1").arg(s % 60, 2, 10, QLatin1Char('0'));
    return t;
}

QString priceText(qint32 price, QChar decimalSep) {
    // Padded to four places before zeros are cut, or 139 would read as 0,139 instead of 0,0139. At
    // least two decimals stay: 1200 gives 0,12 and 30000 gives 3,00.
    QString frac = QStringLiteral("%1").arg(price % kPriceScale, 4, 10, QLatin1Char('0'));
    while (frac.size() > 2 && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    return QString::number(price / kPriceScale) + decimalSep + frac;
}

namespace {

int ruleIndex(const FileRegion& r, const QTime& t, int dayOfWeek, bool holiday) {
    // A holiday overrides the day of the week. The clamp keeps the index inside the day classes.
    const int day = holiday ? kHolidayClass : std::clamp(dayOfWeek, 1, 7) - 1;
    const auto& ranges = r.days[size_t(day)];
    const int s = t.hour() * 3600 + t.minute() * 60 + t.second();
    // Finds the first range that starts after s; the one before it contains s. With starts at 0,
    // 28800 and 64800, 08:00 is s 28800, the search stops at 64800 and the second range is taken.
    // Stepping back needs a valid time and a first range that starts at 0, which checkClass()
    // enforces.
    auto it = std::upper_bound(ranges.begin(), ranges.end(), s,
                               [](int v, const FileRegion::Range& x) { return v < x.from; });
    return (it - 1)->rule;
}

} // namespace

// In the order of the file, so a name's position is the region index that evaluate() and rateAt()
// take.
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
    // Without a valid region the values of the previous evaluation stay in force; just the line is
    // written anew, for the time in it.
    if (region < 0 || region >= int(regions.size())) {
        e = previous;
        e.line = platform::fmt::hhnn(t, rs) + QStringLiteral(" Uhr, ") + e.band +
                 QStringLiteral(", ") +
                 platform::fmt::general3(e.unitSeconds, 4, rs.decimalSeparator) +
                 QStringLiteral("  Sek./Einh.");
        return e;
    }
    const FileRegion& r = regions[size_t(region)];
    const int index = ruleIndex(r, t, dayOfWeek, holiday);
    const FileRule& rule = r.rules[size_t(index)];
    e.band = rule.band;
    e.unitSeconds = rule.unitSeconds;
    e.price = rule.price;
    // The rest of the line was built and checked while reading, so only the time is formatted
    // here.
    e.line = platform::fmt::hhnn(t, rs) + r.lineTails[size_t(index)];
    e.nextSeconds = rule.nextSeconds;
    e.perMinute = rule.perMinute;
    e.connectionFee = r.connectionFee;
    e.minimum = r.minimum;
    return e;
}

meter::Rate FileTable::rateAt(const QTime& t, int dayOfWeek, bool holiday, int region) const {
    // A unit length of 0 stands for "none known", on which meter::unitsFor() keeps the units it
    // has.
    if (region < 0 || region >= int(regions.size()))
        return {0, 0};
    const FileRegion& r = regions[size_t(region)];
    // Chosen by the same ruleIndex() as in evaluate(), so the rate and the line shown agree for
    // the same moment.
    const FileRule& rule = r.rules[size_t(ruleIndex(r, t, dayOfWeek, holiday))];
    return {rule.unitSeconds, rule.price,      rule.nextSeconds,
            rule.perMinute,   r.connectionFee, r.minimum};
}

int FileTable::regionForNumber(QStringView number) const {
    if (prefixes.empty())
        return -1;
    QString n = normaliseNumber(number);
    // A number that starts with 1 to 9 is a local one and gets the own area in front: with "089",
    // "123456" is looked up as "089123456". Numbers with a leading 0 already carry their area or
    // country.
    if (!ownArea.isEmpty() && !n.isEmpty() && n[0] >= QLatin1Char('1') && n[0] <= QLatin1Char('9'))
        n.prepend(ownArea);
    return prefixes.lookup(n);
}

ParseResult parseTariffFile(const QByteArray& bytes, const platform::RegionalSettings& rs,
                            const FitChecks& fits) {
    ParseResult result;
    // Declared outside the try block, as the table is taken from it after the last check.
    Builder b(rs, fits);
    int lineNo = 0;
    try {
        QByteArrayView data(bytes);
        if (data.startsWith("\xEF\xBB\xBF"))
            data = data.sliced(3);
        // Stateless makes a sequence cut off at the end of the data an error instead of a
        // remainder held for a next call.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString all = utf8(data);
        if (utf8.hasError()) {
            // Find the line for the message.
            qsizetype pos = 0;
            // Cutting the raw bytes at '\n' cannot split a character, as the bytes of a multi-byte
            // UTF-8 sequence are 0x80 and above.
            while (pos <= data.size()) {
                qsizetype end = data.indexOf('\n', pos);
                if (end < 0)
                    end = data.size();
                ++lineNo;
                // A fresh decoder for the line, so that errors do not carry over. The result has
                // to be turned into a QString, since the decoding is done in that conversion and
                // hasError() would report nothing before it.
                QStringDecoder one(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                (void)QString(one(data.sliced(pos, end - pos)));
                if (one.hasError())
                    fail(lineNo, QStringLiteral("kein gültiges UTF-8"));
                pos = end + 1;
            }
        }
        const QStringView view(all);
        qsizetype pos = 0;
        while (pos < view.size()) {
            qsizetype end = view.indexOf(QLatin1Char('\n'), pos);
            if (end < 0)
                end = view.size();
            QStringView text = view.mid(pos, end - pos);
            pos = end + 1;
            // Counted before blank lines and comments are skipped, so that the numbers match what
            // an editor shows.
            ++lineNo;
            // A '#' starts a comment wherever it stands, so names and values cannot contain one.
            const qsizetype hash = text.indexOf(QLatin1Char('#'));
            if (hash >= 0)
                text.truncate(hash);
            text = text.trimmed(); // also the CR of a CR LF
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
        // The text goes in last, so that a "%1" quoted from the file is not taken for a place to
        // fill.
        result.error = e.line ? QStringLiteral("tarife.txt, Zeile %1: %2").arg(e.line).arg(e.text)
                              : QStringLiteral("tarife.txt: %1").arg(e.text);
        return result;
    }
    // Reached without an error only; after one, the table in the result is left as it was
    // constructed.
    result.table = std::move(b.table);
    return result;
}

} // namespace tariff
