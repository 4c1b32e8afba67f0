#pragma once

#include "dialing/dialconf.h"
#include "metering/callmeter.h"
#include "metering/holidays.h"
#include "metering/routercalls.h"
#include "metering/tarifffile.h"
#include "platform/watchedfile.h"
#include "settings/conffile.h"
#include "settings/settingsfile.h"

#include <QDateTime>
#include <QString>
#include <map>
#include <memory>
#include <optional>

// The program's state for the whole run, with the names and start values the program's
// handlers share. One object, owned by the main window. Its bases are the record of
// dorsval.ini and the meter's state, so the handlers use their names directly.
struct GebuhrState : settingsfile::Record, meter::MeterState {
    // Settings file
    QString SettingsFileName;

    // Tariff
    double UnitSeconds = 0;
    qint32 unitPrice = 1200; // ten-thousandths a unit (0,12 DM), from the tariff evaluation
    QString TariffText;
    // Own tariffs from tarife.txt; none: the built-in table. A change found while a call
    // runs waits for the first evaluation after Stop.
    std::shared_ptr<const tariff::FileTable> TariffTable;
    tariff::FileEvaluation FileRate; // the file table's last evaluation
    platform::WatchedFile TariffFile{QStringLiteral("tarife.txt")};
    bool TariffCheckDue = true;
    // The currency the total was collected in: "DM" for the built-in table, the file's own
    // otherwise (dorsval.conf's gesamt.waehrung). Amounts of two currencies are never added.
    QString TotalCurrency = QStringLiteral("DM");
    QString TotalCurrencyLoaded = QStringLiteral("DM");
    // The currency of the charge on display: the table's when its call started, so a table
    // of another currency does not relabel a finished call.
    QString ChargeCurrency = QStringLiteral("DM");

    // Call meter
    QDateTime CallStart;
    qint64 callStartBoot = 0; // the clock seam's time since boot at Start
    // CallUnits, RatedSeconds, SecondsInUnit, TickFraction: meter::MeterState
    QString ElapsedText;
    QString UnitsText;
    QString ChargeText;
    QString ChargeTitleText;
    QString CallNumberText;
    QString CallNameText;
    bool LogThisCall = false;

    // Alarm limits: DMBudget, MinutesBudget, NextDMMark, MinuteSeconds in meter::MeterState

    // Memo: how the memo dialog was last closed (None before its first showing).
    enum class Answer { None, Yes, No };
    Answer MemoAnswer = Answer::None;
    QString MemoText;

    // Phone book
    qint32 PickedIndex = 0; // 32 bits: phone books may hold more than 32767 entries

    // dorsval.conf: the file as read (its unknown lines are written back as they were) and
    // whether it was read whole; the exit writes it only then.
    conffile::Document Conf;
    bool ConfLoaded = false;

    // Holidays: the box follows the date while HolidaysAuto is on. The "Loaded" values are
    // those of dorsval.conf, so that only a changed setting is written back.
    bool HolidaysAuto = true;
    holidays::State HolidayState = holidays::State::None;
    bool HolidaysAutoLoaded = true;
    holidays::State HolidayStateLoaded = holidays::State::None;
    platform::WatchedFile OwnHolidaysFile{QStringLiteral("feiertage.txt")};
    QList<holidays::OwnDate> OwnHolidays;
    QDate HolidayDay; // the date the box last followed; invalid: follow at the next evaluation
    QStringList HolidayNames; // what that date was then

    // The router's call monitor (dorsval.conf). The "Loaded" values are those of the file.
    bool CallMonitorOn = false;
    QString RouterHost = QStringLiteral("fritz.box");
    int CallMonitorPort = 1012;
    bool CallMonitorOnLoaded = false;
    QString RouterHostLoaded = QStringLiteral("fritz.box");
    int CallMonitorPortLoaded = 1012;
    routercalls::LineSplitter RouterLines;
    routercalls::Matcher RouterCalls;
    routercalls::LinkStatus RouterLink;
    // A connection held for a while since the last failure that was said: the next
    // failure is worth a box. One the router takes and drops at once is not.
    bool RouterWasConnected = false;
    qint64 RouterConnectedBootMs = 0;
    // A call the router reported connected that the meter's display does not show: a
    // second call while the meter measures another, logged at its end; or one connected
    // while Stop was still running (its memo open), which the meter starts from that moment
    // when Stop is done.
    struct RouterCall {
        int id = -1;
        routercalls::Stamp start;
        meter::Rate rate;
        bool log = false;
        QString number;
    };
    std::map<int, RouterCall> SideCalls;
    std::optional<RouterCall> RouterStartPending;
    bool Stopping = false; // Stop is running (its memo dialog may be open)

    // Dialling without a modem (dorsval.conf): how "&Wählen" dials and through which
    // router; DialLoaded is what the file held, so that only a change is written back.
    dialing::DialConf Dial;
    dialing::DialConf DialLoaded;

    // What the start-up loaded whole; the exit writes only those files.
    bool SettingsLoaded = false;
    bool PhoneBookLoaded = false;
    // The start-up stopped at the free-space check: nothing is saved in this run.
    bool NoBackup = false;

    // Every use of a file name goes through these: an empty name means the default.
    QString logbookFile() const {
        return LogbookFileName.isEmpty() ? QStringLiteral("logbuch.txt") : LogbookFileName;
    }
    QString phoneBookFile() const {
        return PhoneBookFileName.isEmpty() ? QStringLiteral("adressen.adr") : PhoneBookFileName;
    }
};
