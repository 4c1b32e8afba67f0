/*
 * Builds the statistics tables from a Summary and turns their cells into text. The builders store
 * plain numbers with a kind (hundredths, seconds, day numbers, month keys), and the formatting
 * waits until displayText() writes for the window or toCsv() for a file. So a grid can sort by
 * value, and each output picks its own separators. Each row appended gets one entry in keys at the
 * same index, which callers rely on to get from a row to its party.
 */
#include "logbook/statistics/tables.h"

#include <algorithm>

namespace logstats {

namespace {

Cell text(const QString& t) {
    return Cell{Cell::Text, t, 0};
}
Cell count(int64_t v) {
    return Cell{Cell::Count, {}, v};
}
Cell money(int64_t cents) {
    return Cell{Cell::Money, {}, cents};
}
Cell duration(int64_t secs) {
    return Cell{Cell::Duration, {}, secs};
}
// INT32_MAX and INT32_MIN are the starting values of firstDay and lastDay, still there when no
// call was counted; they give an empty cell instead of a meaningless date.
Cell date(int32_t day) {
    return day == INT32_MAX || day == INT32_MIN ? Cell{} : Cell{Cell::Date, {}, day};
}

// The order must match the headers "Anrufe", "Dauer", "Einheiten", "Gebühr", which stand side by
// side in all three tables.
QList<Cell> figures(const Figures& f) {
    return {count(f.calls), duration(f.seconds), count(f.units), money(f.cents)};
}

QString amount(int64_t cents, QChar decimal) {
    const bool neg = cents < 0;
    // Negated as unsigned, because the smallest int64_t has no positive counterpart. The sign is
    // written apart from the digits, or it would be lost below one unit: -5 gives a = 5 and
    // "-0,05".
    const uint64_t a = neg ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
    return (neg ? QStringLiteral("-") : QString()) + QString::number(a / 100) + decimal +
           QStringLiteral("%1").arg(a % 100, 2, 10, QLatin1Char('0'));
}

// Hours run on past 24 instead of turning into days: 90061 seconds read 25:01:01.
QString hms(int64_t secs, QChar sep) {
    const bool neg = secs < 0;
    const uint64_t s = neg ? 0 - static_cast<uint64_t>(secs) : static_cast<uint64_t>(secs);
    return (neg ? QStringLiteral("-") : QString()) + QString::number(s / 3600) + sep +
           QStringLiteral("%1").arg(s / 60 % 60, 2, 10, QLatin1Char('0')) + sep +
           QStringLiteral("%1").arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString isoDate(int32_t day) {
    int y, m, d;
    civilDate(day, &y, &m, &d);
    return QStringLiteral("%1-%2-%3")
        .arg(y, 4, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(d, 2, 10, QLatin1Char('0'));
}

// Undoes monthKey(): 1999 * 12 + 11 = 23999 gives year 1999 and, with the 1 added back, month 12.
QString isoMonth(int32_t key) {
    return QStringLiteral("%1-%2")
        .arg(key / 12, 4, 10, QLatin1Char('0'))
        .arg(key % 12 + 1, 2, 10, QLatin1Char('0'));
}

} // namespace

Table monthTable(const Summary& s) {
    Table t;
    t.header = {QStringLiteral("Monat"), QStringLiteral("Anrufe"), QStringLiteral("Dauer"),
                QStringLiteral("Einheiten"), QStringLiteral("Gebühr")};
    // The map is ordered by key, so the rows come out oldest month first; a month without an entry
    // has no row here.
    for (const auto& [key, f] : s.months) {
        t.rows.append(QList<Cell>{Cell{Cell::Month, {}, key}} + figures(f));
        t.keys.append(std::string());
    }
    return t;
}

Table monthTable(const Summary& s, int32_t first, int32_t last) {
    // An empty Summary yields the header alone, so both month tables share their columns. When
    // first is after last, the header is all that is returned.
    Table t = monthTable(Summary());
    for (int32_t key = first; key <= last; ++key) {
        const auto it = s.months.find(key);
        t.rows.append(QList<Cell>{Cell{Cell::Month, {}, key}} +
                      figures(it == s.months.end() ? Figures() : it->second));
        t.keys.append(std::string());
    }
    return t;
}

Table partyTable(const Summary& s, const PhoneBook& phoneBook) {
    Table t;
    t.header = {QStringLiteral("Partei"),       QStringLiteral("Nummer"),
                QStringLiteral("Anrufe"),       QStringLiteral("Dauer"),
                QStringLiteral("Einheiten"),    QStringLiteral("Gebühr"),
                QStringLiteral("Erster Anruf"), QStringLiteral("Letzter Anruf")};
    // Pointers into the map spare copying the figures for sorting; they hold because s is not
    // changed here.
    std::vector<const std::pair<const std::string, PartyFigures>*> order;
    for (const auto& p : s.parties)
        order.push_back(&p);
    // Dearest first; the key keeps the order stable between runs.
    std::sort(order.begin(), order.end(), [](auto* a, auto* b) {
        return a->second.cents != b->second.cents ? a->second.cents > b->second.cents
                                                  : a->first < b->first;
    });
    for (const auto* p : order) {
        const QString number = QString::fromStdString(p->first);
        QString name = decodeLine(p->second.name);
        // The name from the memo lines wins, then a non-empty phone-book entry, and the number
        // itself when there is neither, so the first column is filled for any party with a number.
        if (name.isEmpty()) {
            const auto it = phoneBook.find(p->first);
            name = it != phoneBook.end() && !it->second.isEmpty() ? it->second : number;
        }
        t.rows.append(QList<Cell>{text(name), text(number)} + figures(p->second) +
                      QList<Cell>{date(p->second.firstDay), date(p->second.lastDay)});
        t.keys.append(p->first);
    }
    return t;
}

Table periodTable(const Summary& s) {
    Table t;
    t.header = {QStringLiteral("Abrechnung"),    QStringLiteral("Erster Anruf"),
                QStringLiteral("Letzter Anruf"), QStringLiteral("Anrufe"),
                QStringLiteral("Dauer"),         QStringLiteral("Einheiten"),
                QStringLiteral("Gebühr"),        QStringLiteral("Abgerechnet"),
                QStringLiteral("Differenz")};
    int n = 0;
    for (const Period& p : s.periods) {
        // Counted before the skip below, so a period's number is its place in s.periods.
        ++n;
        // The open period at the end only when it has calls.
        if (!p.closed && p.calls == 0)
            continue;
        // Sorted by its number; the open one reads "offen".
        QList<Cell> row{Cell{Cell::Count, p.closed ? QString() : QStringLiteral("offen"), n},
                        date(p.firstDay), date(p.lastDay)};
        row += figures(p);
        // The difference is the accounted amount minus the sum of the records: 1250 accounted
        // against 1200 counted gives 0,50. Without a readable amount, two empty cells keep the row
        // at nine columns.
        if (p.closed && p.accountedKnown)
            row += QList<Cell>{money(p.accountedCents), money(p.accountedCents - p.cents)};
        else
            row += QList<Cell>{Cell{}, Cell{}};
        t.rows.append(row);
        t.keys.append(std::string());
    }
    return t;
}

QString displayText(const Cell& c, const platform::RegionalSettings& rs) {
    switch (c.kind) {
    case Cell::Text:
        return c.text;
    case Cell::Count:
        // A Count cell may carry a word instead of its number, as the open period does with
        // "offen"; its value still serves for sorting.
        return c.text.isEmpty() ? QString::number(c.value) : c.text;
    case Cell::Money:
        return amount(c.value, rs.decimalSeparator);
    case Cell::Duration:
        return hms(c.value, rs.timeSeparator);
    case Cell::Date: {
        int y, m, d;
        civilDate(static_cast<int32_t>(c.value), &y, &m, &d);
        return QStringLiteral("%1.%2.%3")
            .arg(d, 2, 10, QLatin1Char('0'))
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(y, 4, 10, QLatin1Char('0'));
    }
    case Cell::Month:
        return QStringLiteral("%1/%2")
            .arg(c.value % 12 + 1, 2, 10, QLatin1Char('0'))
            .arg(c.value / 12, 4, 10, QLatin1Char('0'));
    case Cell::Empty:
        break;
    }
    return {};
}

QString csvField(const QString& text, QChar separator) {
    QString t = text;
    // The apostrophe comes before the quoting, so that it ends up inside the quotes: with ';' as
    // separator, =a;b becomes '=a;b and then "'=a;b".
    if (!t.isEmpty() && (t[0] == QLatin1Char('=') || t[0] == QLatin1Char('+') ||
                         t[0] == QLatin1Char('-') || t[0] == QLatin1Char('@')))
        t.prepend(QLatin1Char('\''));
    if (t.contains(separator) || t.contains(QLatin1Char('"')) || t.contains(QLatin1Char('\r')) ||
        t.contains(QLatin1Char('\n')) || t.startsWith(QLatin1Char(' ')) ||
        t.endsWith(QLatin1Char(' '))) {
        // Inner quotes are doubled before the outer pair is added, which would otherwise be
        // doubled too.
        t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        t = QLatin1Char('"') + t + QLatin1Char('"');
    }
    return t;
}

QByteArray toCsv(const Table& t, const platform::RegionalSettings& rs) {
    // The field separator must differ from the decimal sign, or 12,50 would fall into two fields.
    // A decimal sign other than a comma is written as a dot.
    const bool comma = rs.decimalSeparator == QLatin1Char(',');
    const QChar sep = comma ? QLatin1Char(';') : QLatin1Char(',');
    const QChar dec = comma ? QLatin1Char(',') : QLatin1Char('.');
    QString out;
    auto row = [&](const QStringList& cells) {
        out += cells.join(sep);
        out += QStringLiteral("\r\n");
    };
    QStringList head;
    for (const QString& h : t.header)
        head << csvField(h, sep);
    row(head);
    for (const QList<Cell>& r : t.rows) {
        QStringList cells;
        for (const Cell& c : r) {
            switch (c.kind) {
            case Cell::Text:
                cells << csvField(c.text, sep);
                break;
            case Cell::Count:
                cells << (c.text.isEmpty() ? QString::number(c.value) : csvField(c.text, sep));
                break;
            case Cell::Money:
                // Not passed through csvField(), whose apostrophe would turn a negative amount
                // into text. Digits, a minus and the decimal sign never need quoting, as dec and
                // sep differ.
                cells << amount(c.value, dec);
                break;
            case Cell::Duration:
                cells << hms(c.value, QLatin1Char(':'));
                break;
            case Cell::Date:
                cells << isoDate(static_cast<int32_t>(c.value));
                break;
            case Cell::Month:
                cells << isoMonth(static_cast<int32_t>(c.value));
                break;
            case Cell::Empty:
                cells << QString();
                break;
            }
        }
        row(cells);
    }
    return QByteArray("\xef\xbb\xbf") + out.toUtf8();
}

} // namespace logstats
