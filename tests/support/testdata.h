#pragma once

#include "platform/regional.h"

#include <QByteArray>
#include <QStringList>
#include <initializer_list>

// The given lines, each followed by CR LF, as the program's files hold them.
inline QByteArray crlfLines(std::initializer_list<QByteArray> lines) {
    QByteArray out;
    for (const QByteArray& l : lines)
        out += l + "\r\n";
    return out;
}

// The texts (UTF-8) as a list.
inline QStringList utf8List(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* i : items)
        out << QString::fromUtf8(i);
    return out;
}

// The two header lines a new logbook starts with.
inline const QByteArray kLogbookHeader =
    "Datum      von       bis       Zeit     Einh.    DM    Telefonnummer\r\n" +
    QByteArray(69, '-') + "\r\n";

// Regional settings of a US desktop: 12-hour clock, "." decimals, "$" in front.
inline platform::RegionalSettings usLikeSettings() {
    platform::RegionalSettings rs;
    rs.dateFormat = QStringLiteral("%m/%d/%Y");
    rs.timeFormat = QStringLiteral("%I:%M:%S %p");
    rs.amSuffix = QStringLiteral("AM");
    rs.pmSuffix = QStringLiteral("PM");
    rs.timeSeparator = QLatin1Char(':');
    rs.decimalSeparator = QLatin1Char('.');
    rs.thousandsSeparator = QStringLiteral(",");
    rs.currencySymbol = QStringLiteral("$");
    rs.currencyBefore = true;
    rs.currencySpace = false;
    rs.negCurrencyBefore = true;
    rs.negCurrencySpace = false;
    rs.negSignPosition = 1;
    return rs;
}
