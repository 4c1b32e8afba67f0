/*
 * Works out the built-in tariff for one moment. The clock time gives a band of the day, weekends
 * and holidays move it to band 1 or 3, and region and band then give the seconds a unit lasts.
 * Regions 0 to 3 read them from a table by band, 4 and 6 switch between two lengths by the clock,
 * and the others have one fixed length. Nothing is kept between calls: the caller passes in the
 * previous unit length.
 */
#include "metering/tariff.h"

#include "platform/format.h"

#include <QStringList>

namespace tariff {

namespace {

// Unit lengths of the domestic regions by band 1..5.
constexpr double kDomestic[4][5] = {
    {240, 240, 150, 90, 90},
    {60, 120, 45, 26, 30},
    {30, 120, 21.5, 12, 13.5},
    {25, 120, 20, 11.5, 12.5},
};

const char* const kBandNames[5] = {"Mondschein", "Nacht", "Freizeit", "Vormittag", "Nachmittag"};

// The first test that holds wins, so 02:00 is already band 2, and 21:00 falls through to band 1
// again.
qint16 weekdayBand(const QTime& t) {
    const int h = t.hour();
    if (h < 2)
        return 1;
    if (h < 5)
        return 2;
    if (h < 9)
        return 3;
    if (h < 12)
        return 4;
    if (h < 18)
        return 5;
    if (h < 21)
        return 3;
    return 1;
}

} // namespace

QStringList regionNames() {
    return {QStringLiteral("City"),          QStringLiteral("Region 50"),
            QStringLiteral("Region 200"),    QStringLiteral("Region Fern"),
            QStringLiteral("Region Euro 1"), QStringLiteral("Region Euro 2"),
            QStringLiteral("Welt 1 (USA)"),  QStringLiteral("Welt 2"),
            QStringLiteral("Welt 3"),        QStringLiteral("Welt 4")};
}

Evaluation evaluate(const QTime& t, int dayOfWeek, bool holiday, int region,
                    double previousUnitSeconds, const platform::RegionalSettings& rs) {
    Evaluation e;
    e.band = weekdayBand(t);
    // Before 08:00:00 or after 18:00:00, in whole seconds: all of the seconds 08:00:00 and
    // 18:00:00 belong to the standard rate.
    const QTime second(t.hour(), t.minute(), t.second());
    const QTime eight(8, 0, 0), six(18, 0, 0);
    // Set from the clock alone: noon on a holiday is still at the standard rate.
    e.cheapRate = second < eight || second > six;
    if (dayOfWeek == 6 || dayOfWeek == 7 || holiday) {
        // Leaves only bands 1 and 3: 03:00 goes from 2 to 1, 10:00 from 4 to 3.
        if (e.band == 2)
            e.band = 1;
        else if (e.band == 4 || e.band == 5)
            e.band = 3;
    }
    QString name = QString::fromLatin1(kBandNames[e.band - 1]);
    if (region >= 4)
        name = QStringLiteral("Standart");
    e.unitSeconds = previousUnitSeconds;
    switch (region) {
    case 0:
    case 1:
    case 2:
    case 3:
        e.unitSeconds = kDomestic[region][e.band - 1];
        break;
    case 4:
        e.unitSeconds = 7.2;
        if (e.cheapRate) {
            e.unitSeconds = 9;
            name = QStringLiteral("Spartarif");
        }
        break;
    case 5:
        e.unitSeconds = 5.63;
        break;
    case 6:
        e.unitSeconds = 5;
        if (e.cheapRate) {
            e.unitSeconds = 5.46;
            name = QStringLiteral("Spartarif");
        }
        break;
    case 7:
        e.unitSeconds = 3;
        break;
    case 8:
        e.unitSeconds = 2.6;
        break;
    case 9:
        e.unitSeconds = 2.31;
        break;
    default:
        break;
    }
    e.line = platform::fmt::hhnn(t, rs) + QStringLiteral(" Uhr, ") + name + QStringLiteral(", ") +
             platform::fmt::general3(e.unitSeconds, 4, rs.decimalSeparator) +
             QStringLiteral("  Sek./Einh.");
    return e;
}

} // namespace tariff
