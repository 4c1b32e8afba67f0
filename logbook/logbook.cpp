/*
 * Builds the logbook's text lines for calls, memos and totals. These functions return a QString,
 * which fileLine() turns into the bytes for the file, while headerLines() gives bytes directly.
 */
#include "logbook/logbook.h"

#include "platform/cp1252.h"
#include "platform/format.h"

namespace logbook {

QList<QByteArray> headerLines() {
    return {
        QByteArrayLiteral("Datum      von       bis       Zeit     Einh.    DM    Telefonnummer"),
        QByteArray(69, '-')};
}

QString recordLine(const QDateTime& start, const QTime& end, const QString& elapsed,
                   const QString& units, const QString& charge, const QString& number,
                   const platform::RegionalSettings& rs) {
    namespace fmt = platform::fmt;
    // Two blanks set off the end time, the duration and the number, one blank the other fields;
    // the logbook parser finds the columns by these blanks.
    return fmt::shortDate(start.date(), rs) + QLatin1Char(' ') + fmt::longTime(start.time(), rs) +
           QStringLiteral("  ") + fmt::longTime(end, rs) + QStringLiteral("  ") + elapsed +
           QLatin1Char(' ') + units + QLatin1Char(' ') + charge + QStringLiteral("  ") + number;
}

QString memoLine(const QString& name, const QString& memo) {
    return name + QStringLiteral("  ") + memo;
}

QString totalLine(double total, const platform::RegionalSettings& rs) {
    return QStringLiteral("Gesamtgebühren: ") + platform::fmt::money(total, 7, rs);
}

QByteArray fileLine(const QString& line) {
    // The cut comes before the encoding.
    return platform::encode1252(line.left(255));
}

} // namespace logbook
