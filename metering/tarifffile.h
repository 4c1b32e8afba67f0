#pragma once

#include "metering/callmeter.h"
#include "metering/meter.h"
#include "metering/numbers.h"
#include "platform/regional.h"

#include <QByteArray>
#include <QString>
#include <QTime>
#include <array>
#include <functional>
#include <optional>
#include <vector>

// Own tariffs from the optional file tarife.txt: up to 99 regions, each with rules by day
// class and time range giving a band name, a unit length (or billing steps first/next) and a
// price per unit or per minute; connection fees, minimum charges, the rule at a change of
// rule during a call, the rounding, and number prefixes that select a region.
namespace tariff {

inline constexpr int kMaxFileRegions = 99;
inline constexpr int kMaxCurrencyChars = 4;
// Prices are kept exactly, in ten-thousandths of the currency, as the meter takes them.
inline constexpr qint32 kPriceScale = meter::kPriceScale;
// The built-in table's 0,12 a unit.
inline constexpr qint32 kBuiltInPrice = 1200;

// Day classes: Monday .. Sunday, then the holiday.
inline constexpr int kHolidayClass = 7;
inline constexpr int kDayClasses = 8;

// One rule line as written, for showing the table.
struct FileRule {
    QString days;           // as written, e.g. "Sa,So,Feiertag"
    int from = 0;           // seconds of the day, inclusive
    int to = 0;             // seconds of the day, exclusive; 86400 is 24:00
    double unitSeconds = 0; // the unit, or the first step
    double nextSeconds = 0; // each later step; 0: a plain unit ("60", not "60/60")
    qint32 price = 0;       // ten-thousandths
    bool perMinute = false; // "0,0390/min"
    QString band;
    int line = 0;
};

struct FileRegion {
    QString name;
    int line = 0;
    std::vector<FileRule> rules;
    // Per day class, the ranges in force, sorted by start and covering the whole day: the
    // start second and the rule's index.
    struct Range {
        int from;
        int rule;
    };
    std::array<std::vector<Range>, kDayClasses> days;
    // Per rule, the tail of its tariff line: ", <band>, <seconds>  Sek./Einh.".
    std::vector<QString> lineTails;
    // Ten-thousandths: the region's own "Verbindung:" and "Mindestens:", else the file's.
    qint32 connectionFee = 0;
    qint32 minimum = 0;
    QStringList prefixes; // "Vorwahl:", normalised, in the file's order
};

struct FileEvaluation {
    QString band;
    double unitSeconds = 0; // the previous value when no region is selected
    qint32 price = 0;       // ten-thousandths; the previous value when none is selected
    QString line;           // the tariff line for L_Tarif
    double nextSeconds = 0; // as the rule's; likewise the rest
    bool perMinute = false;
    qint32 connectionFee = 0;
    qint32 minimum = 0;

    meter::Rate rate() const {
        return {unitSeconds, price, nextSeconds, perMinute, connectionFee, minimum};
    }
};

class FileTable {
public:
    QString name;
    QString currency;
    int defaultRegion = 0;
    std::vector<FileRegion> regions;
    meter::Plan plan;         // "Wechsel:" and "Rundung:"
    qint32 connectionFee = 0; // the file's "Verbindung:" (regions may have their own)
    qint32 minimum = 0;       // the file's "Mindestens:"
    QString ownArea;          // "Ortsnetz:", normalised; empty when not given
    PrefixTable prefixes;     // every region's "Vorwahl:"

    QStringList regionNames() const;
    // The region a telephone number is for: the longest "Vorwahl:" it starts with, after
    // normalising (tariff::normaliseNumber); a number without an area code is in the own one
    // ("Ortsnetz:"). -1 when no prefix matches or the file lists none.
    int regionForNumber(QStringView number) const;
    // The rule in force, without the tariff line; a region outside the table gives no rate
    // (unitSeconds 0).
    meter::Rate rateAt(const QTime& t, int dayOfWeek, bool holiday, int region) const;
    // dayOfWeek as QDate::dayOfWeek (1 Monday .. 7 Sunday); holiday picks the holiday class;
    // a region outside the table keeps the previous unit length, price and band name.
    // Compares whole seconds.
    FileEvaluation evaluate(const QTime& t, int dayOfWeek, bool holiday, int region,
                            const FileEvaluation& previous,
                            const platform::RegionalSettings& rs) const;
};

// What the widgets can tell that the core cannot: whether a text fits its control.
struct FitChecks {
    std::function<bool(const QString& regionName)> regionName;
    // The widest tariff line of a rule, in parts: "00:00 Uhr, ", the band, ", 21,5  Sek./Einh.".
    // Files repeat their parts, so a check can measure each part once.
    std::function<bool(const QStringList& tariffLineParts)> tariffLine;
};

struct ParseResult {
    std::optional<FileTable> table;
    QString error; // "tarife.txt, Zeile 12: ..." when there is no table
};

// Reads the file's bytes (UTF-8, LF or CR LF, '#' starts a comment). The decimal separator
// goes into the precomputed tariff lines.
ParseResult parseTariffFile(const QByteArray& bytes, const platform::RegionalSettings& rs,
                            const FitChecks& fits = {});

// "08:00", or "18:00:01" when the seconds are not zero; 86400 is "24:00".
QString clockText(int secondsOfDay);
// A price in ten-thousandths with at least two decimals: "0,12", "0,0139".
QString priceText(qint32 price, QChar decimalSep);

} // namespace tariff
