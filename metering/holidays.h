#pragma once

#include "platform/watchedfile.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// German public holidays: the nationwide ones from 1950 to 2199, those of one state from
// 1990 on, and the user's own dates.
namespace holidays {

inline constexpr int kFirstYear = 1950;
inline constexpr int kLastYear = 2199;
inline constexpr int kFirstStateYear = 1990;

enum class State { None, BW, BY, BE, BB, HB, HH, HE, MV, NI, NW, RP, SL, SN, ST, SH, TH };

struct StateInfo {
    State state;
    QString code; // "BY"; "keins" for none
    QString name; // "Bayern"
};
// "keins" first, then the sixteen states in alphabetical order.
const QList<StateInfo>& stateList();
QString stateCode(State s);
// A code in any letter case; false when it names no state (and "keins" is State::None).
bool stateFromCode(const QString& code, State* s);

// Easter Sunday of the Gregorian calendar.
QDate easterSunday(int year);

struct Holiday {
    QDate date;
    QString name;
    bool operator==(const Holiday&) const = default;
};
// The nationwide holidays and those of the state in that year, by date; none outside
// 1950 to 2199.
QList<Holiday> holidaysOf(int year, State state);

// A line of feiertage.txt.
struct OwnDate {
    enum Kind { EveryYear, OneYear, EasterOffset };
    Kind kind = EveryYear;
    int day = 0, month = 0, year = 0; // year for OneYear only
    int offset = 0;                   // days after Easter Sunday, for EasterOffset
    QString name;
    bool fallsOn(const QDate& d) const;
};
struct OwnDates {
    QList<OwnDate> dates;
    platform::LineErrors errors; // the lines that could not be read
};
// UTF-8 lines: "dd.mm." (every year), "dd.mm.yyyy" (one year) or "Ostern+n" / "Ostern-n",
// each optionally followed by a name; "#" starts a comment; blank lines are allowed.
OwnDates parseOwnDates(const QByteArray& bytes);

// The names of what d is: the computed holidays first, then the own dates; empty on an
// ordinary day.
QStringList namesOn(const QDate& d, State state, const QList<OwnDate>& own);

} // namespace holidays
