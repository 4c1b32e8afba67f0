#pragma once

#include "logbook/statistics/logstats.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The three views of the statistics as tables, shown in the window and exported as CSV.
namespace logstats {

struct Cell {
    enum Kind { Text, Count, Money, Duration, Date, Month, Empty };
    Kind kind = Empty;
    QString text;      // Text; for Count, a text shown in place of the number
    int64_t value = 0; // Count, Money (cents), Duration (seconds), Date (day), Month (key)
};

struct Table {
    QStringList header;
    QList<QList<Cell>> rows;
    QList<std::string> keys; // per row: the party key (party table) or empty
};

// Phone-book names by party key.
using PhoneBook = std::unordered_map<std::string, QString>;

Table monthTable(const Summary& s);
// Every month from first to last (month keys), also those without calls: the chart's.
Table monthTable(const Summary& s, int32_t first, int32_t last);
Table partyTable(const Summary& s, const PhoneBook& phoneBook);
Table periodTable(const Summary& s);

// How a cell reads in the window: amounts and durations in the regional form.
QString displayText(const Cell& c, const platform::RegionalSettings& rs);

// CSV as the user's spreadsheet reads it: UTF-8 with a byte-order mark, ';' and a decimal
// comma where the regional decimal separator is a comma, else ',' and a dot; ISO dates;
// a header row; CR LF and RFC 4180 quoting. A text cell that begins with '=', '+', '-' or
// '@' gets a leading apostrophe, so that no spreadsheet runs it as a formula.
QByteArray toCsv(const Table& t, const platform::RegionalSettings& rs);
QString csvField(const QString& text, QChar separator);

} // namespace logstats
