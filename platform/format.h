#pragma once

#include "platform/regional.h"

#include <QDate>
#include <QString>
#include <QTime>

// The format directives the program uses. Amounts are rounded half up on their
// 18-significant-digit decimal expansion (0.125 gives 0,13).
namespace platform::fmt {

QString fixed(double value, int width, int decimals, QChar decimalSep); // "%7.2f" "%4.1f" "%0.2f"
QString general3(double value, int width, QChar decimalSep);            // "%4.3g"
QString integer(qint64 value, int width);                               // "%5d"
QString padLeft(const QString& text, int width);  // "%14s" (longer stays whole)
QString padRight(const QString& text, int width); // "%-19s"
// "%7.2m": two decimals, thousands separator, currency symbol placed as the settings say,
// padded on the left to width.
QString money(double value, int width, const RegionalSettings& rs);
// Line 5 of the settings file: "%7.2f" with '.' whatever the regional settings; a total too
// large for the 64 characters read back is written in exponent form instead.
QString settingsNumber(double value);

QString hhnn(const QTime& t, const RegionalSettings& rs); // "hh:nn" 24-hour
QString hhnnss(qint64 msecs, const RegionalSettings& rs); // "hh:nn:ss" of msecs modulo 24 h
QString shortDate(const QDate& d, const RegionalSettings& rs);
QString longTime(const QTime& t, const RegionalSettings& rs);

} // namespace platform::fmt
