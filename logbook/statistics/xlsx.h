#pragma once

#include "logbook/statistics/tables.h"

#include <QList>
#include <QString>

// The views as a spreadsheet workbook (.xlsx), one sheet each, with the cells' types:
// names and numbers as text, dates as dates, durations as times, counts as integers and
// charges as amounts with two decimals and the currency in their number format.
namespace logstats {

struct Sheet {
    QString name; // at most 31 characters
    Table table;
};

// Writes the workbook to file; false with *error on failure.
bool writeXlsx(const QString& file, const QList<Sheet>& sheets, const QString& currency,
               QString* error);

} // namespace logstats
