#pragma once

#include "app/state.h"
#include "platform/errors.h"
#include "platform/widgets/boundary.h"
#include "platform/widgets/services.h"

#include <QAction>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <cerrno>
#include <deque>
#include <memory>
#include <new>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class NameBox;
class SimpleCombo;
class SpinButton;
class TAboutBox1;
class TAdressenDlg;
class TOptionsDlg;
class TAnrufmonitorDlg;
class TMemoDlg;
class TExecFile;
class RouterSession;
namespace phonebook {
class PhoneBook;
}
class StatisticsWindow;
namespace platform {
class Timer;
}

// The main window. Its handlers are spread over the subsystem folders; each reads controls,
// calls the logic and writes controls.
class TF_Gebuhr : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window and runs the start-up (FormCreate); does not show it.
    explicit TF_Gebuhr(const platform::Services& services, QWidget* parent = nullptr);
    ~TF_Gebuhr() override;

    // "&Nein" to the free-space question: the program ends before its window is shown.
    bool quitRequested() const { return quitRequested_; }
    // The dialogs created hidden after the main window.
    void createDialogs();

    GebuhrState& state() { return st_; }
    const GebuhrState& state() const { return st_; }

    // Controls, named as everywhere in the program.
    QLabel* L_Tarif;
    QGroupBox* GroupBox1;
    QComboBox* C_Region;
    QPushButton* B_Start;
    QPushButton* B_Ende;
    QPushButton* B_Memo;
    QFrame* Bevel1;
    QLabel* Bezeichnung1;
    QLabel* L_Rest;
    QLabel* L_Zeit;
    QLabel* Bezeichnung2;
    QLabel* L_Einheiten;
    QLabel* Bezeichnung4;
    QLabel* L_Gebuehr;
    QLabel* Label2;
    QLabel* L_GesamtDM;
    QCheckBox* C_Feiertag;
    QCheckBox* C_Logbuch;
    QFrame* Bevel2;
    NameBox* C_Adressen;
    SimpleCombo* E_Nummer;
    SimpleCombo* C_Region1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
    QPushButton* Button[13]; // Button[1] .. Button[12]
    QGroupBox* GroupBox2;
    QLabel* Label1;
    QLabel* Label4;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    SpinButton* SpinButton1;
    SpinButton* SpinButton2;
    QPushButton* B_Dial;
    platform::Timer* Zeit1;
    platform::Timer* Zeit2;
    TExecFile* ExecFile1;
    QMenuBar* MainMenu1;
    QMenu* M_Datei;
    QAction* M_Beenden;
    QMenu* M_Logbuch;
    QAction* M_ansehen1;
    QAction* abrechnen2;
    QAction* Lschen1;
    QAction* M_Statistik;
    QMenu* M_Moden;
    QAction* M_Com1;
    QAction* M_Com2;
    QAction* M_Tone;
    QAction* M_Pulse;
    QAction* M_Initstring;
    QAction* M_Anrufmonitor; // the router's call monitor
    QAction* M_UeberModem;
    QAction* M_UeberRouter;
    QAction* M_UeberDesktop;
    QAction* M_Router;
    QMenu* Optionen1;
    QAction* Editor1;
    QMenu* M_Wecker;
    QAction* C_Klingeln;
    QAction* C_Hinweis;
    QMenu* M_Restzeit;
    QAction* Rest_Ein;
    QAction* Rest_Aus;
    QAction* M_Memo;
    QMenu* M_Feiertage;
    QAction* C_FeiertagAuto;
    QMenu* M_Bundesland;
    QList<QAction*> M_Land; // in the order of holidays::stateList(), "keins" first
    QAction* M_Tarif;       // own tariffs: which table is in force
    QAction* M_Info1;

    TAboutBox1* AboutBox1 = nullptr;
    TAdressenDlg* AdressenDlg = nullptr;
    TOptionsDlg* OptionsDlg = nullptr;
    TMemoDlg* MemoDlg = nullptr;
    TAnrufmonitorDlg* AnrufmonitorDlg = nullptr; // made at its first opening

    // Start-up, exit and About: app/tf_gebuhr.cpp
    void FormCreate();
    void B_EndeClick();
    void M_BeendenClick();
    void M_Info1Click();
    void LoadSettings();
    void SaveSettings();

    // Tariff, meter, alarm limits: app/handlers/meter.cpp
    void Zeit2Timer();
    // Sets the region box and rates at once, as the box's own change does, so that a call
    // started next meets the unit length of the region shown. Every path that sets the
    // region goes through here (-1: no region; the unit length in force stays).
    void selectRegion(int index);
    void B_StartClick();
    void Zeit1Timer();
    void Rest_EinClick();
    void Rest_AusClick();
    void SpinButton1UpClick();
    void SpinButton1DownClick();
    void SpinButton2UpClick();
    void SpinButton2DownClick();
    void C_KlingelnClick();
    void C_HinweisClick();

    // Logbook and memo: app/handlers/logbook.cpp
    void CreateLogbook();
    void WriteCallRecord();
    void Abrechnen1Click();
    void B_LogbuchClick();
    void M_ansehen1Click();
    void M_StatistikClick();
    // Where the statistics window's library is looked for, in this order.
    QStringList statisticsDirs = defaultStatisticsDirs();
    static QStringList defaultStatisticsDirs();
    StatisticsWindow* statistics() const { return statistics_.get(); }
    void M_MemoClick();
    void B_MemoClick();

    // Phone book: app/handlers/phonebook.cpp (with applyRegionText)
    void LoadPhoneBook();
    void SavePhoneBook();
    void C_AdressenClick();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();

    // Dialling and the Modem menu: app/handlers/dial.cpp
    void KeypadClick(int n); // Button1Click .. Button11Click
    void Button12Click();
    void B_DialClick();
    void M_Com1Click();
    void M_Com2Click();
    void M_ToneClick();
    void M_PulseClick();
    void M_InitstringClick();
    // How "&Wählen" dials (modem, router, desktop) and the router's dialog
    void M_UeberModemClick();
    void M_UeberRouterClick();
    void M_UeberDesktopClick();
    void M_RouterClick();

    // The router's call monitor: app/handlers/callmonitor.cpp
    void M_AnrufmonitorClick();
    // Opens or drops the connection as the settings say.
    void applyCallMonitor();
    // The words for the connection's state, as the dialog and the tray icon show them.
    QString callMonitorText() const;

    // Launcher: app/handlers/launcher.cpp
    void Editor1Click();

    // Holidays: app/handlers/holidays.cpp; dorsval.conf: app/handlers/conf.cpp
    void C_FeiertagAutoClick();
    void M_LandClick(int index);
    void LoadConf();
    void SaveConf();
    // Own tariffs (tarife.txt): app/handlers/tariff.cpp
    void M_TarifClick();
    void loadTariffFile();
    int defaultRegion() const;
    // The number field changed: between calls, the region of its longest prefix in
    // tarife.txt is selected and rated at once.
    void E_NummerChange();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // app/tf_gebuhr.cpp
    void buildUi();
    void buildMenus();
    void wireHandlers();
    bool freeSpaceCheck(); // false: FormCreate ends here
    void startupSelection();
    void pressEnter();
    void setTitle(const QString& title);
    void showError(const QString& text);
    void showGesamt(double value);
    // Sets an action's mark without running its handler.
    static void showMark(QAction* action, bool checked);
    // Marks an item of an exclusive group and takes the mark off the others.
    static void markInGroup(QAction* item);
    // An item of an exclusive group chosen: it takes the group's mark, and the setting the
    // value it stands for.
    template <typename T>
    static void choose(QAction* item, settingsfile::Setting<T>& setting, T value) {
        markInGroup(item);
        setting.set(value);
    }
    // Runs a handler or a step through the exception boundary (platform/widgets/boundary.h):
    // a failure ends it and shows the standard error box.
    template <typename F> bool guarded(F&& f) {
        return platform::guarded(*sv_.boxes, std::forward<F>(f));
    }
    // The slot for a connection: the handler behind the boundary.
    template <typename F> auto entry(F f) {
        return [this, f] { guarded(f); };
    }
    // app/handlers/meter.cpp
    void raiseAlarm(const QString& text);
    void alarm(const QString& text);
    meter::Rate currentRate() const;
    // The rule in force at a counted second of the running call ("Wechsel: Takt").
    meter::Rate rateAtSecond(qint64 second) const;
    // The call's charge as it is shown, logged and added: rounded to the cent at Stop.
    double callAmount(qint64 charge) const;
    // The rating part of a tick on the displays: rest, units, total, money budget, charge.
    void showRating(const meter::Rating& r);
    // app/handlers/phonebook.cpp
    void applyRegionText(const QString& text);
    // app/handlers/holidays.cpp
    void buildHolidayMenu();
    // Ticks C_Feiertag on a holiday when the date differs from the last one followed;
    // rereadOwn also reads feiertage.txt again when it changed.
    void followHoliday(const QDate& today, bool rereadOwn);
    void showHolidayMarks();
    // app/handlers/tariff.cpp
    void applyTariffTable(std::shared_ptr<const tariff::FileTable> table);
    // The currency of the table in force, and the total's: its captions, what a call adds to
    // it, the accounting offered when a table of another currency takes effect.
    QString tableCurrency() const;
    void showCurrencies();
    double totalWith(double charge) const;
    void takeTotalCurrency();
    platform::RegionalSettings totalFormat() const;
    tariff::FitChecks tariffFitChecks() const;

    void statisticsLogbookChanged();

    // app/handlers/callmonitor.cpp
    struct RouterEvent {
        routercalls::Event event;
        routercalls::Stamp at; // when its line arrived
    };
    void callMonitorReceived(const QByteArray& bytes);
    void callMonitorStateChanged();
    void applyRouterAction(const routercalls::Action& a);
    void routerDialled(const QString& number);
    void routerStop(qint64 seconds);
    // Stop has finished: a call the router connected meanwhile starts now, from its moment.
    void routerStopDone();
    void logRouterCall(const GebuhrState::RouterCall& call, qint64 seconds);
    int phoneBookEntryFor(const QString& number) const;
    int regionForNumber(const QString& number) const;
    meter::Rate rateAt(const QDateTime& when, int region) const;
    routercalls::Stamp nowStamp() const;
    void showCallMonitorState();
    std::deque<RouterEvent> routerQueue_;
    bool callMonitorWired_ = false;
    // dialing/widgets/dial_handlers.cpp: the marks of the dial choice; the dials without a
    // modem, and what follows a dial that went out (the question whether the party answered).
    void showDialVia();
    void dialViaRouter(const QString& typed, const QString& number);
    void dialViaDesktop(const QString& typed, const QString& number);
    void afterDial(const QString& typed);
    QPointer<QObject> dialRun_; // a dial without a modem that has not ended yet

    platform::Services sv_;
    GebuhrState st_;
    phonebook::PhoneBook* book_ = nullptr; // a child of the window, made before the fields
    std::unique_ptr<StatisticsWindow> statistics_;
    bool quitRequested_ = false;
    bool firstShown_ = false;
    QStringList pendingAlarms_;
    bool alarmsBusy_ = false;
};
