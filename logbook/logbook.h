#pragma once

#include "platform/regional.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// The logbook's lines. The file is only ever appended to.
namespace logbook {

QList<QByteArray> headerLines();

// start date and time, end time, duration, units, charge, number.
QString recordLine(const QDateTime& start, const QTime& end, const QString& elapsed,
                   const QString& units, const QString& charge, const QString& number,
                   const platform::RegionalSettings& rs);
QString memoLine(const QString& name, const QString& memo);
// "Gesamtgebühren: " and the total in the regional currency format.
QString totalLine(double total, const platform::RegionalSettings& rs);

// A line as written: at most 255 characters, Windows-1252.
QByteArray fileLine(const QString& line);

} // namespace logbook
