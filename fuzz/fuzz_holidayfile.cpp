// SPDX-License-Identifier: GPL-3.0-or-later
// feiertage.txt on any bytes: every line that is not blank or a comment gives one date or
// one error naming its line, in file order; each date is a real day that the date itself
// falls on, with a name trimmed and free of the comment; the error text names the file.
#include "metering/holidays.h"

#include <QDate>
#include <QStringDecoder>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "holidayfile: %s\n", what);
    std::abort();
}

// The lines that must give a date or an error: not blank, not only a comment (a line
// that is no UTF-8 is one of them).
QList<int> meaningfulLines(const QByteArray& bytes) {
    QList<int> out;
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArray raw = lines[n];
        if (raw.endsWith('\r'))
            raw.chop(1);
        if (n == 0 && raw.startsWith("\xEF\xBB\xBF"))
            raw.remove(0, 3);
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString text = utf8(raw);
        if (!utf8.hasError()) {
            text = text.left(text.indexOf(QLatin1Char('#'))).trimmed();
            if (text.isEmpty())
                continue;
        }
        out.append(int(n + 1));
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const holidays::OwnDates own = holidays::parseOwnDates(bytes);
    const QList<int> lines = meaningfulLines(bytes);
    if (own.dates.size() + own.errors.count != lines.size())
        fail("a line neither read nor reported");
    int previous = 0;
    if (own.errors.first.size() != std::min(own.errors.count, platform::LineErrors::kKept))
        fail("errors kept beyond the first few, or lost among them");
    for (const platform::LineError& e : own.errors.first) {
        if (e.line <= previous || !lines.contains(e.line) || e.message.isEmpty())
            fail("an error without its line, or out of order");
        previous = e.line;
    }
    if (!own.errors.isEmpty() &&
        !platform::lineErrorText(QStringLiteral("feiertage.txt"), own.errors)
             .startsWith(QLatin1String("feiertage.txt")))
        fail("a report that does not name the file");
    for (const holidays::OwnDate& d : own.dates) {
        if (d.name.isEmpty() || d.name != d.name.trimmed() || d.name.contains(QLatin1Char('#')))
            fail("a name not trimmed, empty or with its comment");
        QDate day;
        switch (d.kind) {
        case holidays::OwnDate::EveryYear:
            day = QDate(2024, d.month, d.day); // 29.02. too
            break;
        case holidays::OwnDate::OneYear:
            day = QDate(d.year, d.month, d.day);
            break;
        case holidays::OwnDate::EasterOffset:
            day = holidays::easterSunday(2024).addDays(d.offset);
            break;
        }
        if (!day.isValid() || !d.fallsOn(day))
            fail("a date that is no day or does not fall on itself");
        if (day.year() >= 1950 && day.year() <= 2199 &&
            !holidays::namesOn(day, holidays::State::None, own.dates).contains(d.name))
            fail("a date whose name the day does not carry");
    }
    return 0;
}
