// The router's call monitor on the real main window: its events press Start and Stop, fill
// the number and the region, log a second call of its own, reach the window while a modal
// dialog is open, survive the router going away and garbage; off, nothing connects.
#include "app/application.h"
#include "support/appfixture.h"
#include "support/testdata.h"

#include "dialing/widgets/anrufmonitordlg.h"
#include "logbook/widgets/memodlg.h"
#include "phonebook/widgets/comboboxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>

using State = platform::CallMonitor::State;

namespace {

const QByteArray kBook = "Werkstatt\r\n0711 / 12 34\r\n0\r\nOma\r\n030-555\r\n3\r\n";

class CallMonitorTest : public AppFixture {
protected:
    // Metering from the router on, a phone book, Wednesday 10:00 (City: 90 s a unit,
    // Region Fern: 11.5 s), the router connected.
    TF_Gebuhr* startOn(const QByteArray& conf = "anrufmonitor.aktiv=true\n") {
        writeFile("dorsval.conf", conf);
        writeFile("adressen.adr", kBook);
        TF_Gebuhr* w = startAt(wednesdayAt(10, 0, 0));
        callMonitor.connectNow();
        return w;
    }
    void router(const QByteArray& event) {
        callMonitor.send("16.12.26 10:00:00;" + event + "\r\n");
    }
    QByteArray records() const { return readFile("logbuch.txt").mid(kLogbookHeader.size()); }
    QString caption() const { return window()->B_Start->text(); }
};

TEST_F(CallMonitorTest, AnsweredCallIsMeteredWithTheRoutersSeconds) {
    struct Case {
        const char* name;
        qint64 metered; // the meter's own count when the DISCONNECT comes
        qint64 routerSeconds;
        const char* record;
    };
    for (const Case& c :
         {Case{"trimmed", 143, 141,
               "16.12.2026 10:00:08  10:02:31  00:02:21     2    0,24    0711 / 12 34\r\n"},
          Case{"caught up", 100, 101,
               "16.12.2026 10:00:08  10:01:48  00:01:41     2    0,24    0711 / 12 34\r\n"}}) {
        SCOPED_TRACE(c.name);
        TF_Gebuhr* w = startOn();
        EXPECT_EQ(callMonitor.host, "fritz.box");
        EXPECT_EQ(callMonitor.port, 1012);
        w->C_Region->setCurrentIndex(3);
        router("CALL;0;10;0891234567;07111234;SIP1;");
        // The phone book's entry for that number, with its name and region, rated at once.
        EXPECT_EQ(w->E_Nummer->text(), "0711 / 12 34");
        EXPECT_EQ(w->C_Adressen->text(), "Werkstatt");
        EXPECT_EQ(w->C_Region->currentIndex(), 0);
        EXPECT_EQ(w->state().UnitSeconds, 90);
        advance(8000);
        EXPECT_EQ(caption(), "&Start!");
        router("CONNECT;0;10;07111234;");
        EXPECT_EQ(caption(), "&Stop!");
        EXPECT_EQ(w->state().CallStart, wednesdayAt(10, 0, 8));
        advance(c.metered * 1000);
        router("DISCONNECT;0;" + QByteArray::number(c.routerSeconds) + ";");
        EXPECT_EQ(caption(), "&Start!");
        EXPECT_EQ(records(), c.record);
        EXPECT_EQ(text("L_GesamtDM"), "   0,24");
        EXPECT_EQ(text("L_Zeit"), QString::fromLatin1(c.record).mid(31, 8));
        // Its DISCONNECT again, or late: nothing more.
        router("DISCONNECT;0;" + QByteArray::number(c.routerSeconds) + ";");
        EXPECT_EQ(records(), c.record);
        stop();
        QFile::remove(path("logbuch.txt"));
        QFile::remove(path("dorsval.ini"));
    }
}

TEST_F(CallMonitorTest, UnansweredAndIncomingCallsAreNotMetered) {
    TF_Gebuhr* w = startOn();
    w->C_Region->setCurrentIndex(2);
    router("CALL;0;10;0891234567;0301234567;SIP1;");
    // A number the phone book does not have: as the router gives it, the region shown.
    EXPECT_EQ(w->E_Nummer->text(), "0301234567");
    EXPECT_EQ(w->C_Adressen->text(), "");
    EXPECT_EQ(w->C_Region->currentIndex(), 2);
    advance(20000);
    router("DISCONNECT;0;0;");
    router("RING;1;0301234567;0891234567;SIP1;");
    router("CONNECT;1;10;0301234567;");
    EXPECT_EQ(caption(), "&Start!");
    advance(30000);
    router("DISCONNECT;1;30;");
    EXPECT_EQ(caption(), "&Start!");
    EXPECT_EQ(records(), "");
    EXPECT_EQ(text("L_GesamtDM"), "   0,00");
}

TEST_F(CallMonitorTest, SecondCallIsLoggedAtItsEndWithItsOwnTariff) {
    TF_Gebuhr* w = startOn();
    router("CALL;0;10;089;07111234;SIP1;");
    router("CONNECT;0;10;07111234;");
    advance(10000);
    router("CALL;1;11;089;030555;SIP2;");
    // The running call keeps the number field and the region.
    EXPECT_EQ(w->E_Nummer->text(), "0711 / 12 34");
    EXPECT_EQ(w->C_Region->currentIndex(), 0);
    advance(2000);
    router("CONNECT;1;11;030555;");
    advance(30000);
    router("DISCONNECT;1;30;");
    // Region Fern, 11.5 s: 3 units; the running call goes on.
    EXPECT_EQ(records(),
              "16.12.2026 10:00:12  10:00:42  00:00:30     3    0,36         030-555\r\n");
    EXPECT_EQ(caption(), "&Stop!");
    EXPECT_EQ(text("L_GesamtDM"), "   0,48");
    advance(18000);
    router("DISCONNECT;0;60;");
    EXPECT_EQ(records(),
              "16.12.2026 10:00:12  10:00:42  00:00:30     3    0,36         030-555\r\n"
              "16.12.2026 10:00:00  10:01:00  00:01:00     1    0,12    0711 / 12 34\r\n");
    EXPECT_EQ(text("L_GesamtDM"), "   0,48");
    EXPECT_DOUBLE_EQ(w->state().TotalDM, 0.48);
}

// With tarife.txt's prefixes: a dialled number the phone book does not have selects the
// region of its prefix; the phone book's entry still wins. The router's seconds trim the
// steps charged under "Takt", and a second call gets its region's steps and fees.
TEST_F(CallMonitorTest, TariffFilePrefixesStepsAndFees) {
    QFile example(QStringLiteral(DORSVAL_SOURCE_DIR "/examples/tarife-beispiel.txt"));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    writeFile("tarife.txt", example.readAll());
    TF_Gebuhr* w = startOn();
    w->C_Region->setCurrentIndex(2);
    router("CALL;0;10;089;030555;SIP1;");
    EXPECT_EQ(w->C_Adressen->text(), "Oma");
    EXPECT_EQ(w->C_Region->currentIndex(), 3); // the entry's, though 030 is Festnetz
    router("DISCONNECT;0;0;");

    router("CALL;1;10;089;01711234567;SIP1;");
    EXPECT_EQ(w->E_Nummer->text(), "01711234567");
    EXPECT_EQ(w->C_Region->currentIndex(), 1); // Mobilfunk by 017, rated at once
    EXPECT_EQ(text("L_Tarif"), "10:00 Uhr, Tag, 30/6  Sek./Einh.");
    router("CONNECT;1;10;01711234567;");
    advance(20000);

    // Ausland EU by 0033 while the first call keeps the display: 60/60 at 0,0890 a minute
    // and the file's 0,0290 a call: 0,118, rounded 0,12.
    router("CALL;2;11;089;00331234;SIP2;");
    EXPECT_EQ(w->C_Region->currentIndex(), 1);
    router("CONNECT;2;11;00331234;");
    advance(30000);
    router("DISCONNECT;2;30;");
    EXPECT_EQ(records(),
              "16.12.2026 10:00:20  10:00:50  00:00:30     1    0,12        00331234\r\n");

    // 100 s metered, 95 by the router: the first 30 s and 11 steps of 6 (up to 96 s) at
    // 0,0990 a minute: 0,1584, rounded 0,16; the step begun at 96 s is not charged.
    advance(50000);
    EXPECT_EQ(text("L_Einheiten"), "13");
    router("DISCONNECT;1;95;");
    EXPECT_EQ(records().mid(71),
              "16.12.2026 10:00:00  10:01:40  00:01:35    12    0,16     01711234567\r\n");
    EXPECT_EQ(text("L_GesamtDM"), "   0,28");
    EXPECT_DOUBLE_EQ(w->state().TotalDM, 0.28);
}

TEST_F(CallMonitorTest, EventsReachTheWindowWhileTheMemoIsOpen) {
    TF_Gebuhr* w = startOn();
    trigger("M_Memo");
    router("CALL;0;10;089;07111234;SIP1;");
    router("CONNECT;0;10;07111234;");
    advance(20000);
    boxes.expectDialog([&](QDialog* d) {
        EXPECT_NE(qobject_cast<TMemoDlg*>(d), nullptr);
        // The next call, dialled and answered while the memo of the last one is open.
        router("CALL;1;10;089;030555;SIP1;");
        EXPECT_EQ(w->E_Nummer->text(), "030-555");
        EXPECT_EQ(w->C_Region->currentIndex(), 3);
        advance(3000);
        router("CONNECT;1;10;030555;");
        advance(4000);
        d->reject();
        return int(QDialog::Rejected);
    });
    router("DISCONNECT;0;20;");
    EXPECT_TRUE(boxes.allAnswered());
    // The first call as metered, its charge at its own rate although the region changed.
    EXPECT_EQ(records(),
              "16.12.2026 10:00:00  10:00:27  00:00:20     1    0,12    0711 / 12 34\r\n");
    // The second runs from the second its CONNECT came.
    EXPECT_EQ(caption(), "&Stop!");
    EXPECT_EQ(w->state().CallStart, wednesdayAt(10, 0, 23));
    advance(1000);
    EXPECT_EQ(text("L_Zeit"), "00:00:05");
    advance(11000);
    boxes.expectDialog([](QDialog* d) {
        d->reject();
        return int(QDialog::Rejected);
    });
    router("DISCONNECT;1;16;");
    EXPECT_TRUE(records().endsWith(
        "16.12.2026 10:00:23  10:00:39  00:00:16     2    0,24         030-555\r\n"))
        << records().toStdString();
    EXPECT_EQ(text("L_GesamtDM"), "   0,36");
}

TEST_F(CallMonitorTest, EventsReachTheWindowWhileAnOptionsDialogIsOpen) {
    startOn();
    boxes.expectDialog([&](QDialog* d) {
        router("CALL;0;10;089;07111234;SIP1;");
        router("CONNECT;0;10;07111234;");
        EXPECT_EQ(caption(), "&Stop!");
        d->reject();
        return int(QDialog::Rejected);
    });
    trigger("Editor1");
    EXPECT_TRUE(boxes.allAnswered());
    EXPECT_EQ(caption(), "&Stop!");
}

TEST_F(CallMonitorTest, HandAndRouterAgree) {
    startOn();
    // Start by hand before the router's CONNECT: one call, the router's seconds.
    router("CALL;0;10;089;07111234;SIP1;");
    click("B_Start");
    advance(5000);
    router("CONNECT;0;10;07111234;");
    EXPECT_EQ(caption(), "&Stop!");
    advance(60000);
    router("DISCONNECT;0;60;");
    EXPECT_EQ(caption(), "&Start!");
    EXPECT_EQ(records(),
              "16.12.2026 10:00:00  10:01:05  00:01:00     1    0,12    0711 / 12 34\r\n");
    // Stop by hand: the call's later DISCONNECT is no news.
    router("CALL;0;10;089;07111234;SIP1;");
    router("CONNECT;0;10;07111234;");
    advance(40000);
    click("B_Start");
    advance(10000);
    router("DISCONNECT;0;50;");
    EXPECT_EQ(caption(), "&Start!");
    EXPECT_EQ(records(),
              "16.12.2026 10:00:00  10:01:05  00:01:00     1    0,12    0711 / 12 34\r\n"
              "16.12.2026 10:01:05  10:01:45  00:00:40     1    0,12    0711 / 12 34\r\n");
    EXPECT_EQ(text("L_GesamtDM"), "   0,24");
}

TEST_F(CallMonitorTest, RouterLostMidCallAndBack) {
    TF_Gebuhr* w = startOn();
    router("CALL;0;10;089;07111234;SIP1;");
    router("CONNECT;0;10;07111234;");
    advance(10000);
    // Said once, after the event loop has come back.
    boxes.expectStandardError();
    callMonitor.fail(QStringLiteral("Verbindung vom Router beendet"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.allAnswered());
    EXPECT_EQ(boxes.texts().value(0),
              "Anrufmonitor nicht erreichbar: Verbindung vom Router beendet; das laufende "
              "Gespräch wird bis Stop weiter gemessen.");
    EXPECT_EQ(caption(), "&Stop!");
    // The tray icon's tooltip says so under the title.
    EXPECT_TRUE(Application::instance()->trayTip().endsWith(
        "\nAnrufmonitor: nicht erreichbar: Verbindung vom Router beendet; das laufende "
        "Gespräch wird bis Stop weiter gemessen"))
        << Application::instance()->trayTip().toStdString();
    // Further tries fail quietly.
    callMonitor.open(callMonitor.host, callMonitor.port);
    callMonitor.fail(QStringLiteral("Verbindung abgelehnt"), true);
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(w->callMonitorText(),
              "nicht erreichbar: Verbindung abgelehnt – Anrufmonitor am Telefon mit #96*5* "
              "einschalten; das laufende Gespräch wird bis Stop weiter gemessen");
    advance(5000);
    callMonitor.connectNow();
    EXPECT_EQ(w->callMonitorText(), "verbunden seit 10:00");
    advance(15000);
    router("DISCONNECT;0;30;");
    EXPECT_EQ(caption(), "&Start!");
    EXPECT_EQ(records(),
              "16.12.2026 10:00:00  10:00:30  00:00:30     1    0,12    0711 / 12 34\r\n");
    // That connection held: its end is said. One the router takes and drops at once is not.
    boxes.expectStandardError();
    callMonitor.fail(QStringLiteral("Verbindung vom Router beendet"));
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.shown().size(), 2);
    callMonitor.open(callMonitor.host, callMonitor.port);
    callMonitor.connectNow();
    advance(2000);
    callMonitor.fail(QStringLiteral("Verbindung vom Router beendet"));
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.shown().size(), 2);
    EXPECT_TRUE(boxes.allAnswered());
    EXPECT_EQ(w->callMonitorText(), "nicht erreichbar: Verbindung vom Router beendet");
}

TEST_F(CallMonitorTest, GarbageIsSkipped) {
    TF_Gebuhr* w = startOn();
    QByteArray junk(1 << 20, Qt::Uninitialized);
    QRandomGenerator rng(29);
    for (char& c : junk)
        c = char(rng.bounded(256));
    callMonitor.send(junk);
    callMonitor.send("\n" + QByteArray(5000, 'x') + "16.12.26 10:00:00;CALL;0;10;089;0711;SIP1;\n");
    for (int i = 0; i < 2000; ++i)
        router("CONNECT;" + QByteArray::number(i % 50) + ";10;0711;");
    router("DISCONNECT;3;99999;");
    callMonitor.send("99.99.99 10:00:00;CALL;0;10;089;0711;SIP1;\r\n");
    const char nul[] = "16.12.26 10:00:00;CALL;0;10;089;07\x00"
                       "11;SIP1;\r\n";
    callMonitor.send(QByteArray(nul, sizeof nul - 1));
    EXPECT_EQ(caption(), "&Start!");
    EXPECT_EQ(records(), "");
    EXPECT_EQ(w->E_Nummer->text(), "0711 / 12 34");
    // Still listening: the next good line counts.
    router("CALL;0;10;089;030555;SIP1;");
    EXPECT_EQ(w->E_Nummer->text(), "030-555");
}

TEST_F(CallMonitorTest, OffOpensNothingAndWritesNothing) {
    writeFile("adressen.adr", kBook);
    startAt(wednesdayAt(10, 0, 0));
    EXPECT_EQ(callMonitor.opens, 0);
    callMonitor.send("16.12.26 10:00:00;CALL;0;10;089;030555;SIP1;\r\n");
    click("B_Ende");
    EXPECT_FALSE(exists("dorsval.conf"));
}

TEST_F(CallMonitorTest, DialogSwitchesItOnAndEndeKeepsIt) {
    TF_Gebuhr* w = startAt(wednesdayAt(10, 0, 0));
    EXPECT_EQ(w->M_Anrufmonitor->text(), "&Anrufmonitor…");
    boxes.expectDialog([&](QDialog* d) {
        auto* dlg = qobject_cast<TAnrufmonitorDlg*>(d);
        EXPECT_NE(dlg, nullptr);
        if (!dlg)
            return int(QDialog::Rejected);
        EXPECT_EQ(dlg->E_Host->text(), "fritz.box");
        EXPECT_EQ(dlg->E_Port->text(), "1012");
        EXPECT_FALSE(dlg->C_Aktiv->isChecked());
        EXPECT_EQ(dlg->C_Aktiv->text(), "Anrufe automatisch &messen");
        EXPECT_EQ(dlg->L_Zustand->text(), "aus");
        dlg->E_Host->setText(QStringLiteral("127.0.0.1"));
        dlg->E_Port->setText(QStringLiteral("70000"));
        dlg->C_Aktiv->setChecked(true);
        boxes.expectStandardError();
        dlg->OKBtn->click();
        EXPECT_TRUE(boxes.texts().contains("„70000“ ist kein Port (1 bis 65535)."))
            << boxes.texts().join('|').toStdString();
        EXPECT_EQ(dlg->result(), int(QDialog::Rejected));
        dlg->E_Port->setText(QStringLiteral("1012"));
        dlg->OKBtn->click();
        return dlg->result();
    });
    trigger("M_Anrufmonitor");
    EXPECT_TRUE(boxes.allAnswered());
    EXPECT_EQ(callMonitor.opens, 1);
    EXPECT_EQ(callMonitor.host, "127.0.0.1");
    // The dialog follows the state while it is open.
    callMonitor.fail(QStringLiteral("Verbindung abgelehnt"), true);
    boxes.expectDialog([&](QDialog* d) {
        auto* dlg = qobject_cast<TAnrufmonitorDlg*>(d);
        EXPECT_EQ(dlg->L_Zustand->text(), "nicht erreichbar: Verbindung abgelehnt – "
                                          "Anrufmonitor am Telefon mit #96*5* einschalten");
        callMonitor.connectNow();
        EXPECT_EQ(dlg->L_Zustand->text(), "verbunden seit 10:00");
        // Off: the connection goes.
        dlg->C_Aktiv->setChecked(false);
        dlg->OKBtn->click();
        return dlg->result();
    });
    trigger("M_Anrufmonitor");
    EXPECT_EQ(callMonitor.state(), State::Off);
    EXPECT_EQ(Application::instance()->trayTip(), Application::instance()->title());
    boxes.expectDialog([&](QDialog* d) {
        auto* dlg = qobject_cast<TAnrufmonitorDlg*>(d);
        dlg->C_Aktiv->setChecked(true);
        dlg->OKBtn->click();
        return dlg->result();
    });
    trigger("M_Anrufmonitor");
    click("B_Ende");
    EXPECT_EQ(readFile("dorsval.conf"), "anrufmonitor.aktiv=true\nrouter.host=127.0.0.1\n");
}

TEST_F(CallMonitorTest, SettingsFromTheFile) {
    TF_Gebuhr* w = startOn("# Router\nanrufmonitor.aktiv=true\nrouter.host=127.0.0.1\n"
                           "anrufmonitor.port=2012\n");
    EXPECT_EQ(callMonitor.host, "127.0.0.1");
    EXPECT_EQ(callMonitor.port, 2012);
    EXPECT_EQ(w->callMonitorText(), "verbunden seit 10:00");
    stop();
    boxes.expectStandardError();
    writeFile("dorsval.conf", "anrufmonitor.aktiv=ja\nrouter.host=a b\nanrufmonitor.port=0\n");
    startAt(wednesdayAt(10, 0, 0));
    EXPECT_EQ(callMonitor.opens, 1);
    EXPECT_TRUE(boxes.texts().value(0).contains("Zeile 1: anrufmonitor.aktiv „ja“"))
        << boxes.texts().value(0).toStdString();
    EXPECT_TRUE(boxes.texts().value(0).contains("Zeile 3: anrufmonitor.port „0“"));
}

} // namespace
