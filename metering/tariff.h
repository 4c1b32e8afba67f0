#pragma once

#include "platform/regional.h"

#include <QString>
#include <QTime>

// The built-in tariff schedule.
namespace tariff {

inline constexpr int kRegionCount = 10;
QStringList regionNames();

struct Evaluation {
    qint16 band = 0; // 1 Mondschein, 2 Nacht, 3 Freizeit, 4 Vormittag, 5 Nachmittag
    bool cheapRate = false;
    double unitSeconds = 0;  // the previous value when no region is selected
    qint32 unitPrice = 1200; // ten-thousandths of the currency a unit: 0,12 DM
    QString line;            // the tariff line for L_Tarif
};

// dayOfWeek as QDate::dayOfWeek (1 Monday .. 7 Sunday); region outside 0..9 = none selected.
Evaluation evaluate(const QTime& t, int dayOfWeek, bool holiday, int region,
                    double previousUnitSeconds, const platform::RegionalSettings& rs);

} // namespace tariff
