// The call meter, the tariff line and the alarm budgets on the real main window, driven
// tick by tick through the fake clock.
#include "support/appfixture.h"
#include "support/eventwait.h"
#include "support/inilines.h"
#include "support/scaledclock.h"

#include "app/application.h"
#include "app/program.h"
#include "app/spinbutton.h"
#include "phonebook/widgets/comboboxes.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

QString appTitle() {
    return Application::instance()->title();
}

} // namespace

class MeterTest : public AppFixture {
protected:
    TF_Gebuhr* startOn(int region, const QDateTime& at = wednesdayAt(10, 0, 0)) {
        clock.set(at);
        TF_Gebuhr* w = start();
        EXPECT_NE(w, nullptr);
        w->C_Region->setCurrentIndex(region);
        w->Zeit2Timer();
        return w;
    }
    // Advances to the tick at which the call has run ms.
    void runTo(qint64 ms) {
        const qint64 done = callStart_.msecsTo(clock.now());
        if (ms > done)
            advance(ms - done);
    }
    void pressStart() {
        click("B_Start");
        callStart_ = clock.now();
    }
    QDateTime callStart_;
};

TEST_F(MeterTest, CityCallCountsUnitsAtNinetySeconds) {
    TF_Gebuhr* w = startOn(0);
    EXPECT_EQ(w->state().UnitSeconds, 90);
    EXPECT_EQ(text("L_Tarif"), QStringLiteral("10:00 Uhr, Vormittag,   90  Sek./Einh."));
    pressStart();
    EXPECT_EQ(w->B_Start->text(), QStringLiteral("&Stop!"));
    EXPECT_TRUE(w->Zeit1->isActive());
    runTo(200);
    EXPECT_EQ(text("L_Einheiten"), QStringLiteral("1"));
    EXPECT_EQ(text("L_Gebuehr"), QStringLiteral("   0,12"));
    EXPECT_EQ(text("L_Rest"), QStringLiteral("90,0"));
    runTo(400);
    EXPECT_EQ(text("L_Rest"), QStringLiteral("89,9"));
    runTo(89 * 1000 + 800);
    EXPECT_EQ(text("L_Zeit"), QStringLiteral("00:01:29"));
    EXPECT_EQ(text("L_Einheiten"), QStringLiteral("1"));
    runTo(90 * 1000 + 200);
    EXPECT_EQ(text("L_Zeit"), QStringLiteral("00:01:30"));
    EXPECT_EQ(text("L_Einheiten"), QStringLiteral("2"));
    EXPECT_EQ(text("L_Gebuehr"), QStringLiteral("   0,24"));
    EXPECT_EQ(text("L_GesamtDM"), QStringLiteral("   0,24"));
    EXPECT_EQ(text("L_Rest"), QStringLiteral("90,0"));
    // The title follows each counted second with the charge of that tick.
    EXPECT_EQ(appTitle(), QStringLiteral("00:01:30, 0,12"));
    runTo(91 * 1000);
    EXPECT_EQ(appTitle(), QStringLiteral("00:01:31, 0,24"));
    EXPECT_EQ(w->windowIconText(), appTitle()); // what a task bar shows on X11
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Gebührenwart"));
    click("B_Start");
    EXPECT_FALSE(w->Zeit1->isActive());
    EXPECT_EQ(appTitle(), QStringLiteral("Telefon"));
    EXPECT_DOUBLE_EQ(w->state().TotalDM, 0.24);
}

TEST_F(MeterTest, ThirteenAndAHalfSecondsChangeUnitsAt13_27_40_54) {
    TF_Gebuhr* w = startOn(2, wednesdayAt(14, 0, 0));
    EXPECT_EQ(w->state().UnitSeconds, 13.5);
    pressStart();
    QList<int> changes;
    QString last = QStringLiteral("1");
    for (int tick = 1; tick <= 5 * 60; ++tick) {
        advance(200);
        if (text("L_Einheiten") != last && !text("L_Einheiten").isEmpty()) {
            last = text("L_Einheiten");
            changes << QTime::fromString(text("L_Zeit"), QStringLiteral("hh:mm:ss"))
                               .msecsSinceStartOfDay() /
                           1000;
        }
    }
    EXPECT_EQ(changes, (QList<int>{13, 27, 40, 54}));
}

TEST_F(MeterTest, RegionChangeReRatesTheWholeCall) {
    TF_Gebuhr* w = startOn(0);
    pressStart();
    runTo(100 * 1000 + 200);
    EXPECT_EQ(text("L_Einheiten"), QStringLiteral("2"));
    w->C_Region->setCurrentIndex(3);
    emit w->C_Region->activated(3); // the user's pick runs the evaluation
    EXPECT_EQ(w->state().UnitSeconds, 11.5);
    advance(200);
    EXPECT_EQ(text("L_Einheiten"), QStringLiteral("13"));
    w->C_Region->setCurrentIndex(0);
    emit w->C_Region->activated(0);
    advance(200);
    EXPECT_EQ(text("L_Einheiten"), QStringLiteral("2"));
}

// Every second of a call is charged, however long the ticks were held up; a changed wall
// clock changes nothing.
TEST_F(MeterTest, HeldUpTicksAreCaughtUp) {
    TF_Gebuhr* w = startOn(0); // 90 s a unit
    pressStart();
    runTo(2000);
    clock.jump(100 * 1000); // a busy or suspended machine: no ticks for 100 s
    advance(200);
    EXPECT_EQ(text("L_Zeit"), QStringLiteral("00:01:42"));
    EXPECT_EQ(text("L_Einheiten"), QStringLiteral("2"));
    EXPECT_EQ(text("L_Gebuehr"), QStringLiteral("   0,24"));
    // The rest restarted at 90 s, as the missed ticks would have restarted it (the overdue
    // tick at 102 s, then this one).
    EXPECT_EQ(text("L_Rest"), QStringLiteral("78,0"));
    EXPECT_EQ(appTitle(), QStringLiteral("00:01:42, 0,24"));
    EXPECT_DOUBLE_EQ(w->state().RatedSeconds, 45.5 + 102);

    // The wall clock set back an hour: the call goes on second by second.
    clock.set(clock.now().addSecs(-3600));
    advance(1000);
    EXPECT_EQ(text("L_Zeit"), QStringLiteral("00:01:43"));
    EXPECT_DOUBLE_EQ(w->state().RatedSeconds, 45.5 + 103);
    click("B_Start");
    EXPECT_EQ(w->state().UnitsText, QStringLiteral("    2"));
}

TEST_F(MeterTest, CallAcrossMidnightWrapsAfterADay) {
    TF_Gebuhr* w = startOn(0, wednesdayAt(23, 59, 58));
    pressStart();
    runTo(3000);
    EXPECT_EQ(text("L_Zeit"), QStringLiteral("00:00:03"));
    clock.jump(24 * 3600 * 1000LL);
    advance(200);
    EXPECT_EQ(text("L_Zeit"), QStringLiteral("00:00:03"));
    EXPECT_TRUE(w->Zeit1->isActive());
}

TEST_F(MeterTest, StartAndStopSwitchControls) {
    TF_Gebuhr* w = startOn(0);
    EXPECT_FALSE(w->B_Memo->isEnabled());
    pressStart();
    for (QWidget* c :
         {static_cast<QWidget*>(w->B_Ende), static_cast<QWidget*>(w->B_Dial),
          static_cast<QWidget*>(w->SpinButton1), static_cast<QWidget*>(w->SpinButton2)})
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    EXPECT_FALSE(w->M_Datei->menuAction()->isEnabled());
    EXPECT_TRUE(w->B_Memo->isEnabled()); // memo prompting is off
    click("B_Start");
    for (QWidget* c :
         {static_cast<QWidget*>(w->B_Ende), static_cast<QWidget*>(w->B_Dial),
          static_cast<QWidget*>(w->SpinButton1), static_cast<QWidget*>(w->SpinButton2)})
        EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
    EXPECT_TRUE(w->M_Datei->menuAction()->isEnabled());
    EXPECT_FALSE(w->B_Memo->isEnabled());
}

TEST_F(MeterTest, EnterInTheRegionBoxStartsACall) {
    TF_Gebuhr* w = startOn(0);
    QApplication::setActiveWindow(w);
    w->C_Region->setFocus();
    QTest::keyClick(w->C_Region, Qt::Key_Return);
    EXPECT_EQ(w->B_Start->text(), QStringLiteral("&Stop!"));
    // A focused push button takes Enter itself.
    w->Button[5]->setFocus();
    QTest::keyClick(w->Button[5], Qt::Key_Return);
    EXPECT_EQ(w->B_Start->text(), QStringLiteral("&Stop!"));
    EXPECT_TRUE(w->E_Nummer->text().endsWith(QLatin1Char('5')));
}

TEST_F(MeterTest, StopBeforeTheFirstTickChargesTheConnectionUnit) {
    TF_Gebuhr* w = startOn(0);
    pressStart();
    click("B_Start");
    EXPECT_DOUBLE_EQ(w->state().TotalDM, 0.12);
    EXPECT_EQ(w->state().ElapsedText, QStringLiteral("00:00:00"));
    EXPECT_EQ(w->state().UnitsText, QStringLiteral("    1"));
    EXPECT_EQ(w->state().ChargeText, QStringLiteral("   0,12"));
    EXPECT_EQ(text("L_GesamtDM"), QStringLiteral("   0,12"));
    // The display says what the logbook says, in the regional format.
    EXPECT_EQ(text("L_Einheiten"), QStringLiteral("1"));
    EXPECT_EQ(text("L_Gebuehr"), QStringLiteral("   0,12"));
}

TEST_F(MeterTest, NoUnitLengthKeepsTheConnectionUnit) {
    TF_Gebuhr* w = startOn(0);
    w->state().UnitSeconds = 0;
    w->C_Region->setCurrentIndex(-1);
    pressStart();
    runTo(5000);
    EXPECT_EQ(text("L_Einheiten"), QStringLiteral("1"));
    EXPECT_EQ(text("L_Rest"), QStringLiteral(" 0,0"));
}

TEST_F(MeterTest, RestTimeOffGreysTheCountdown) {
    TF_Gebuhr* w = startOn(0);
    trigger("Rest_Aus");
    EXPECT_FALSE(w->L_Rest->isEnabled());
    EXPECT_EQ(settingsfile::text(w->state().RestTimeOn), QStringLiteral("false"));
    EXPECT_TRUE(w->Rest_Aus->isChecked());
    EXPECT_FALSE(w->Rest_Ein->isChecked());
    pressStart();
    runTo(400);
    EXPECT_EQ(text("L_Rest"), QStringLiteral("89,9"));
    trigger("Rest_Ein");
    EXPECT_TRUE(w->L_Rest->isEnabled());
    EXPECT_TRUE(w->Rest_Ein->isChecked());
}

TEST_F(MeterTest, HolidayBoxAndActivationEvaluate) {
    TF_Gebuhr* w = startOn(0);
    w->C_Feiertag->click();
    EXPECT_EQ(w->state().UnitSeconds, 150);
    w->C_Feiertag->click();
    EXPECT_EQ(w->state().UnitSeconds, 90);
    // A region set by code takes effect at the next evaluation.
    w->C_Region->setCurrentIndex(9);
    EXPECT_EQ(w->state().UnitSeconds, 90);
    advance(30000);
    EXPECT_EQ(w->state().UnitSeconds, 2.31);
    w->C_Region->setCurrentIndex(0);
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(w, &activate);
    EXPECT_EQ(w->state().UnitSeconds, 90);
}

// ---- Alarm budgets ---------------------------------------------------------------------

class BudgetTest : public MeterTest {
protected:
    void spin(SpinButton* s, bool up, int times) {
        for (int i = 0; i < times; ++i)
            (up ? s->upButton() : s->downButton())->click();
    }
};

TEST_F(BudgetTest, MoneyBudgetFallsAtWholeMarksThenRings) {
    writeFile("klingeln.wav", "RIFF");
    TF_Gebuhr* w = startOn(0);
    // The first run found the sound file: ringing and the notice are both on.
    spin(w->SpinButton1, true, 3);
    EXPECT_EQ(w->Edit1->text(), QStringLiteral("3"));
    pressStart();
    QList<int> fellAt;
    QString last = w->Edit1->text();
    bool noticed = false;
    boxes.expectNotice([&] {
        // The sound has played by now, and ticks go on while the notice is open.
        EXPECT_EQ(sound.played, QStringList{QStringLiteral("klingeln.wav")});
        const QString before = text("L_Zeit");
        advance(2000);
        EXPECT_NE(text("L_Zeit"), before);
        noticed = true;
    });
    for (int i = 0; i < 5 * 60 * 40 && !noticed; ++i) {
        advance(200);
        if (w->Edit1->text() != last) {
            last = w->Edit1->text();
            fellAt << text("L_Einheiten").toInt();
        }
    }
    EXPECT_EQ(fellAt, (QList<int>{9, 17, 25}));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Der Maximalbetrag ist erreicht!")});
    click("B_Start");
}

TEST_F(BudgetTest, MinuteBudgetCarriesWholeMinutesOnly) {
    TF_Gebuhr* w = startOn(9);
    trigger("C_Hinweis"); // notice off: nothing shown
    spin(w->SpinButton2, true, 3);
    pressStart();
    runTo(110 * 1000 + 200); // 1 min 50 s
    click("B_Start");
    EXPECT_EQ(w->Edit2->text(), QStringLiteral("2"));
    pressStart();
    runTo(59 * 1000 + 200);
    EXPECT_EQ(w->Edit2->text(), QStringLiteral("2")); // the 50 s were not carried over
    runTo(120 * 1000 + 200);
    EXPECT_EQ(w->Edit2->text(), QStringLiteral("0"));
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_TRUE(sound.played.isEmpty());
    click("B_Start");
}

TEST_F(BudgetTest, MinuteBudgetNoticeAndSpinLimits) {
    TF_Gebuhr* w = startOn(0);
    spin(w->SpinButton2, false, 2);
    EXPECT_EQ(w->Edit2->text(), QStringLiteral("0"));
    spin(w->SpinButton2, true, 2);
    pressStart();
    EXPECT_FALSE(w->SpinButton2->isEnabled());
    boxes.expectNotice();
    runTo(120 * 1000 + 200);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Die Gesprächszeit ist abgelaufen!")});
    EXPECT_EQ(w->Edit2->text(), QStringLiteral("0"));
    click("B_Start");
    w->Edit1->setText(QStringLiteral("32767"));
    spin(w->SpinButton1, true, 1);
    EXPECT_EQ(w->Edit1->text(), QStringLiteral("32767"));
}

TEST_F(BudgetTest, RingingWithoutSoundFile) {
    TF_Gebuhr* w = startOn(0);
    boxes.expectNotice();
    trigger("C_Klingeln");
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Datei KLINGELN.WAV nicht gefunden!")});
    EXPECT_FALSE(w->C_Klingeln->isChecked());
    EXPECT_EQ(settingsfile::text(w->state().RingOn), QStringLiteral("false"));
    // Checked, then the file disappears: choosing the item changes nothing.
    writeFile("Klingeln.WAV", "RIFF");
    trigger("C_Klingeln");
    EXPECT_TRUE(w->C_Klingeln->isChecked());
    QFile::remove(path("Klingeln.WAV"));
    trigger("C_Klingeln");
    EXPECT_TRUE(w->C_Klingeln->isChecked());
    EXPECT_EQ(settingsfile::text(w->state().RingOn), QStringLiteral("true"));
}

TEST_F(MeterTest, LargeValuesFitTheirLabels) {
    writeFile("dorsval.ini", IniLines{}.editor("ed").total("12012.24").bytes());
    TF_Gebuhr* w = startOn(0);
    EXPECT_EQ(text("L_GesamtDM"), QStringLiteral("12012,24"));
    for (QLabel* l : {w->L_GesamtDM, w->L_Einheiten}) {
        l == w->L_Einheiten ? void(l->setText(QStringLiteral("1000"))) : void();
        EXPECT_LE(QFontMetrics(l->font()).horizontalAdvance(l->text()), l->width())
            << l->objectName().toStdString();
    }
}

// ---- Longer unit lengths and held-up ticks ---------------------------------------------

// A longer unit length re-rates the call, but a connected call keeps its first unit.
TEST_F(MeterTest, ReRatingNeverDropsBelowTheConnectionUnit) {
    struct Case {
        const char* name;
        QDateTime at;
        bool holidayAt10s; // else the tariff timer moves the call into 18:00's band
    };
    for (const Case& c : {Case{"holiday", wednesdayAt(10, 0, 0), true},
                          Case{"evening", wednesdayAt(17, 59, 45), false}}) {
        SCOPED_TRACE(c.name);
        TF_Gebuhr* w = startOn(0, c.at);
        advance(5000);
        pressStart();
        runTo(10 * 1000);
        if (c.holidayAt10s)
            w->C_Feiertag->click();
        runTo(27 * 1000);
        EXPECT_EQ(w->state().UnitSeconds, 150);
        EXPECT_EQ(text("L_Einheiten"), QStringLiteral("1"));
        EXPECT_EQ(text("L_Gebuehr"), QStringLiteral("   0,12"));
        EXPECT_EQ(text("L_GesamtDM"), QStringLiteral("   0,12"));
        click("B_Start");
        EXPECT_TRUE(readFile("logbuch.txt").contains("00:00:27     1    0,12"))
            << readFile("logbuch.txt").toStdString();
        stop();
        QFile::remove(path("dorsval.ini"));
        QFile::remove(path("logbuch.txt"));
    }
}

class AlarmTimingTest : public BudgetTest {
protected:
    // Welt 4 (2,31 s a unit) on a Wednesday noon; money budget 1 DM, minutes budget 1.
    TF_Gebuhr* armed() {
        TF_Gebuhr* w = startOn(9, wednesdayAt(12, 0, 0));
        EXPECT_TRUE(w->C_Hinweis->isChecked());
        spin(w->SpinButton1, true, 1);
        spin(w->SpinButton2, true, 1);
        return w;
    }
};

// The notice opens after the tick that raised it, so ticks go on under it: a call during
// which the notice stayed open for 22 s is charged for every second.
TEST_F(AlarmTimingTest, TicksGoOnWhileTheNoticeIsOpen) {
    armed();
    pressStart();
    QStringList titles;
    boxes.expectNotice([&] {
        EXPECT_EQ(text("L_Einheiten"), QStringLiteral("9"));
        titles << appTitle();
        advance(22 * 1000);
        titles << appTitle();
    });
    boxes.expectNotice(); // the minutes, at 60 s
    runTo(110 * 1000);
    EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("Der Maximalbetrag ist erreicht!"),
                                          QStringLiteral("Die Gesprächszeit ist abgelaufen!")}));
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("00:00:18, 0,96"), QStringLiteral("00:00:40, 2,16")}));
    click("B_Start");
    EXPECT_TRUE(readFile("logbuch.txt").contains("00:01:50    48    5,76"))
        << readFile("logbuch.txt").toStdString();
}

// The alarm sound holds the program up while it plays: the seconds it took are charged.
TEST_F(AlarmTimingTest, SecondsOfTheAlarmSoundAreCharged) {
    writeFile("klingeln.wav", "RIFF");
    TF_Gebuhr* w = armed();
    trigger("C_Hinweis"); // ring only
    sound.during = [&] { clock.jump(4000); };
    pressStart();
    runTo(30 * 1000);
    EXPECT_EQ(sound.played.size(), 1);
    EXPECT_EQ(text("L_Zeit"), QStringLiteral("00:00:30"));
    EXPECT_DOUBLE_EQ(w->state().RatedSeconds, 2.31 / 2 + 0.5 + 30);
    // A catch-up past the minute raises the minutes alarm once.
    clock.jump(90 * 1000);
    advance(200);
    EXPECT_EQ(sound.played.size(), 2);
    EXPECT_EQ(w->Edit2->text(), QStringLiteral("0"));
    click("B_Start");
}

// The same through Qt's own timers and a real nested event loop in the notice: Qt holds a
// timer back while its own handler runs, so a notice opened inside the tick would stop the
// meter.
TEST_F(AlarmTimingTest, TicksGoOnUnderTheNoticeOnTheRealEventLoop) {
    ScaledClock scaled(wednesdayAt(12, 0, 0), 20); // 200 ms ticks every 10 ms
    platform::Services sv = services();
    sv.clock = &scaled;
    std::unique_ptr<TF_Gebuhr> w = startProgram(sv);
    ASSERT_NE(w, nullptr);
    w->C_Region->setCurrentIndex(9);
    w->Zeit2Timer();
    w->SpinButton1->upButton()->click();
    auto seconds = [&] {
        return QTime::fromString(w->L_Zeit->text(), QStringLiteral("hh:mm:ss"))
                   .msecsSinceStartOfDay() /
               1000;
    };
    int before = -1, after = -1;
    boxes.expectNotice([&] {
        before = seconds();
        ::spin(1000); // about 20 s of call time, as a modal box's loop runs
        after = seconds();
    });
    w->B_Start->click();
    ASSERT_TRUE(waitUntil([&] { return after >= 0 && seconds() >= after + 5; }, 10000));
    EXPECT_GE(after - before, 10);
    w->B_Start->click();
    // No second was counted twice: the count agrees with the time logged.
    EXPECT_EQ(w->state().countedSeconds,
              QTime::fromString(w->state().ElapsedText, QStringLiteral("hh:mm:ss"))
                      .msecsSinceStartOfDay() /
                  1000);
}
