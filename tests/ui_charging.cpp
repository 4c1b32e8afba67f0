// Tariffs billed in steps with fees, a minimum, a change rule and rounding, metered on the real
// main window with a fake clock: the live display, the rest of the step, the budgets, the
// logbook line and the total agree with the charges computed by hand in unit_charging.cpp;
// and the number field selects the region of its prefix.
#include "support/appfixture.h"

#include "app/spinbutton.h"
#include "metering/widgets/tarifdlg.h"
#include "phonebook/widgets/comboboxes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

QByteArray example(const char* name) {
    QFile f(QStringLiteral(DORSVAL_SOURCE_DIR "/examples/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// tarife-beispiel.txt's regions.
enum { Festnetz, Mobilfunk, AuslandEU, AuslandWelt };

} // namespace

class ChargingTest : public AppFixture {
protected:
    QByteArray logLine() const {
        const QList<QByteArray> lines = readFile(QStringLiteral("logbuch.txt")).split('\n');
        return lines.size() >= 2 ? lines[lines.size() - 2].trimmed() : QByteArray();
    }
    // Typed into the number field as a user types, after emptying it.
    void typeNumber(const QString& number) {
        E_Nummer()->clear();
        QTest::keyClicks(E_Nummer(), number);
    }
    QLineEdit* E_Nummer() const { return window()->E_Nummer; }
    int region() const { return window()->C_Region->currentIndex(); }
    // The region chosen in the box by hand, as its own activation does.
    void chooseRegion(int index) {
        window()->C_Region->setCurrentIndex(index);
        emit window()->C_Region->activated(index);
    }
};

// "Takt" across 18:00 with 60/1 and a connection fee: the first minute at once, then a step
// a second, each at the price in force when it begins; the rest counts down the step.
TEST_F(ChargingTest, StepsAcrossABandChangeEachAtTheirOwnPrice) {
    writeFile(QStringLiteral("tarife.txt"), example("tarife-beispiel.txt"));
    TF_Gebuhr* w = startAt(wednesdayAt(17, 58, 0));
    chooseRegion(Mobilfunk);
    EXPECT_EQ(text("L_Tarif"), QStringLiteral("17:58 Uhr, Tag, 30/6  Sek./Einh."));
    typeNumber(QStringLiteral("12345")); // no area code: the own one, 089, Festnetz
    EXPECT_EQ(region(), Festnetz);
    EXPECT_EQ(text("L_Tarif"), QStringLiteral("17:58 Uhr, Tag, 60/1  Sek./Einh."));

    click("B_Start");
    advance(200);
    EXPECT_EQ(text("L_Einheiten"), QStringLiteral("1"));
    EXPECT_EQ(text("L_Gebuehr"), QStringLiteral("   0,07")); // 0,039 + 0,029
    EXPECT_EQ(text("L_Rest"), QStringLiteral("60,0"));
    advance(200);
    EXPECT_EQ(text("L_Rest"), QStringLiteral("59,9"));
    advance(58800); // 59,2 s
    EXPECT_EQ(text("L_Einheiten"), QStringLiteral("1"));
    EXPECT_EQ(text("L_Rest"), QStringLiteral(" 1,0"));
    advance(1000); // 60,2 s: the first step of a second
    EXPECT_EQ(text("L_Einheiten"), QStringLiteral("2"));
    EXPECT_EQ(text("L_Rest"), QStringLiteral(" 1,0"));
    EXPECT_EQ(text("L_Gebuehr"), QStringLiteral("   0,07")); // 0,03965 + 0,029
    // 130,2 s: 120 s at day (0,078) and 11 at evening (0,003483), + 0,029. Re-rated at the
    // evening's price, the whole call would be 0,07.
    advance(70 * 1000);
    EXPECT_EQ(text("L_Tarif"), QStringLiteral("18:00 Uhr, Abend, 60/1  Sek./Einh."));
    EXPECT_EQ(text("L_Einheiten"), QStringLiteral("72"));
    EXPECT_EQ(text("L_Gebuehr"), QStringLiteral("   0,11"));
    advance(110 * 1000); // 240,2 s
    click("B_Start");
    EXPECT_EQ(text("L_Einheiten"), QStringLiteral("182"));
    EXPECT_EQ(text("L_Gebuehr"), QStringLiteral("   0,15"));
    EXPECT_TRUE(logLine().endsWith("00:04:00   182    0,15           12345"))
        << logLine().constData();
    EXPECT_EQ(text("L_GesamtDM"), QStringLiteral("   0,15"));
    EXPECT_DOUBLE_EQ(w->state().TotalDM, 0.15);
}

// The money budget counts the connection fee from Start and falls when the exact charge
// reaches it; the minutes budget counts minutes as ever.
TEST_F(ChargingTest, BudgetsCountTheFeeFromStart) {
    writeFile(QStringLiteral("tarife.txt"), example("tarife-beispiel.txt"));
    TF_Gebuhr* w = startAt(wednesdayAt(10, 0, 0));
    typeNumber(QStringLiteral("+12125550100"));
    EXPECT_EQ(region(), AuslandWelt); // 1/1 at 0,0035, 0,059 a call
    w->SpinButton1UpClick();          // 1 €
    for (int i = 0; i < 5; ++i)
        w->SpinButton2UpClick(); // 5 minutes
    click("B_Start");
    advance(200);
    EXPECT_EQ(text("L_Gebuehr"), QStringLiteral("   0,06")); // 0,059 + 0,0035
    EXPECT_EQ(text("L_Rest"), QStringLiteral(" 1,0"));
    // 268 steps are 0,997, shown as 1,00; the budget falls at 269 (1,0005).
    advance(267 * 1000);
    EXPECT_EQ(text("L_Einheiten"), QStringLiteral("268"));
    EXPECT_EQ(text("L_Gebuehr"), QStringLiteral("   1,00"));
    EXPECT_EQ(w->Edit1->text(), QStringLiteral("1"));
    EXPECT_EQ(w->Edit2->text(), QStringLiteral("1")); // 267 counted seconds: 4 minutes
    boxes.expectNotice();
    advance(1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(text("L_Einheiten"), QStringLiteral("269"));
    EXPECT_EQ(w->Edit1->text(), QStringLiteral("0"));
    EXPECT_EQ(boxes.texts().last(), QStringLiteral("Der Maximalbetrag ist erreicht!"));
    click("B_Start");
    EXPECT_TRUE(logLine().endsWith("00:04:28   269    1,00    +12125550100"))
        << logLine().constData();
    EXPECT_EQ(text("L_GesamtDM"), QStringLiteral("   1,00"));
}

// The call-by-call example: the price at connection holds for the whole call ("Beginn"),
// and the charge is rounded up to the cent, live and at Stop.
TEST_F(ChargingTest, CallByCallKeepsThePriceAtStartAndRoundsUp) {
    writeFile(QStringLiteral("tarife.txt"), example("tarife-callbycall.txt"));
    TF_Gebuhr* w = startAt(wednesdayAt(18, 59, 0));
    typeNumber(QStringLiteral("1234567"));
    EXPECT_EQ(text("L_Tarif"), QStringLiteral("18:59 Uhr, Tag, 60/1  Sek./Einh."));
    click("B_Start");
    advance(200);
    EXPECT_EQ(text("L_Gebuehr"), QStringLiteral("   0,02")); // 0,0149 up
    advance(60 * 1000);
    EXPECT_EQ(text("L_Tarif"), QStringLiteral("19:00 Uhr, Abend, 60/1  Sek./Einh."));
    EXPECT_EQ(text("L_Gebuehr"), QStringLiteral("   0,02")); // 61 s at 0,0149: 0,015148
    advance(60 * 1000);
    click("B_Start");
    // 121 s at the day's 0,0149 a minute: 0,030048, up to 0,04 (the evening's would be 0,02).
    EXPECT_TRUE(logLine().endsWith("00:02:00    62    0,04         1234567"))
        << logLine().constData();
    EXPECT_DOUBLE_EQ(w->state().TotalDM, 0.04);
}

// The number selects the region of its longest prefix at once, however it gets there; a
// number of no prefix, a call in progress and a region chosen by hand leave the region; a
// phone-book pick takes the entry's region.
TEST_F(ChargingTest, NumberSelectsTheRegionOfItsPrefix) {
    writeFile(QStringLiteral("tarife.txt"), example("tarife-beispiel.txt"));
    writeFile(QStringLiteral("adressen.adr"), "Anna\r\n0171 1234567\r\n3\r\n");
    TF_Gebuhr* w = startAt(wednesdayAt(10, 0, 0));
    EXPECT_EQ(region(), AuslandWelt); // the entry's region at start

    typeNumber(QStringLiteral("01"));
    EXPECT_EQ(region(), Festnetz); // "0"
    QTest::keyClicks(E_Nummer(), QStringLiteral("7"));
    EXPECT_EQ(region(), Mobilfunk); // "017", rated at once
    EXPECT_EQ(text("L_Tarif"), QStringLiteral("10:00 Uhr, Tag, 30/6  Sek./Einh."));
    typeNumber(QStringLiteral("+33 1 234"));
    EXPECT_EQ(region(), AuslandEU);
    typeNumber(QStringLiteral("+1 212"));
    EXPECT_EQ(region(), AuslandWelt);
    typeNumber(QStringLiteral("*31#"));
    EXPECT_EQ(region(), AuslandWelt); // no prefix: as it was

    // By hand the region holds until the number changes.
    chooseRegion(Festnetz);
    EXPECT_EQ(region(), Festnetz);
    QTest::keyClicks(E_Nummer(), QStringLiteral("0"));
    EXPECT_EQ(region(), Festnetz);
    typeNumber(QStringLiteral("0033"));
    EXPECT_EQ(region(), AuslandEU);

    // The dial pad: "C" brings the default region, the keys build the number.
    click("Button12");
    EXPECT_EQ(region(), Festnetz);
    click("Button10");
    click("Button1");
    click("Button5");
    EXPECT_EQ(E_Nummer()->text(), QStringLiteral("015"));
    EXPECT_EQ(region(), Festnetz); // 015 is not a mobile prefix, 0151 is
    click("Button1");
    EXPECT_EQ(region(), Mobilfunk);

    // During a call the number selects nothing.
    click("B_Start");
    typeNumber(QStringLiteral("0033 1"));
    EXPECT_EQ(region(), Mobilfunk);
    advance(1200);
    click("B_Start");

    // A pick takes the entry's region, whatever its number says.
    typeNumber(QStringLiteral("089"));
    QApplication::setActiveWindow(w);
    w->C_Adressen->showPopup();
    QAbstractItemView* view = w->C_Adressen->view();
    ASSERT_TRUE(view->isVisible());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(0, 0)).center());
    EXPECT_EQ(E_Nummer()->text(), QStringLiteral("0171 1234567"));
    EXPECT_EQ(region(), AuslandWelt);
}

// Without prefixes in the file, and with the built-in table, the number selects nothing.
TEST_F(ChargingTest, NoPrefixesNoSelection) {
    startAt(wednesdayAt(10, 0, 0));
    chooseRegion(6);
    typeNumber(QStringLiteral("0171 1234567"));
    EXPECT_EQ(region(), 6);
}

// "Optionen > Tarif…" shows the file's rules for the whole file, each rule's steps and price,
// and each region's fees and prefixes.
TEST_F(ChargingTest, TarifDialogShowsStepsFeesAndPrefixes) {
    writeFile(QStringLiteral("tarife.txt"), example("tarife-beispiel.txt"));
    startAt(wednesdayAt(10, 0, 0));
    boxes.expectDialog([](QDialog* d) {
        auto* dlg = qobject_cast<TTarifDlg*>(d);
        EXPECT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->L_Regeln->text(),
                  QStringLiteral("Wechsel: Takt (jeder Schritt zur Regel, die gilt, wenn er "
                                 "beginnt) · Rundung: kaufmännisch · Verbindung: 0,029 · "
                                 "Mindestens: 0,00 · Ortsnetz: 089"));
        QTableWidget* g = dlg->G_Regeln;
        auto cell = [g](int row, int column) { return g->item(row, column)->text(); };
        EXPECT_EQ(g->columnCount(), 10);
        EXPECT_EQ(cell(1, 4), QStringLiteral("60/1"));
        EXPECT_EQ(cell(1, 5), QStringLiteral("0,039/min"));
        EXPECT_EQ(cell(0, 7), QStringLiteral("0,029"));
        EXPECT_EQ(cell(0, 9), QStringLiteral("089 0"));
        EXPECT_EQ(cell(1, 9), QString());
        EXPECT_EQ(cell(4, 1), QStringLiteral("Mobilfunk"));
        EXPECT_EQ(cell(4, 4), QStringLiteral("30/6"));
        EXPECT_EQ(cell(4, 7), QStringLiteral("0,00"));
        EXPECT_EQ(cell(4, 8), QStringLiteral("0,05"));
        EXPECT_EQ(cell(4, 9), QStringLiteral("0151 0152 0155 0157 0159 016 017"));
        EXPECT_EQ(cell(15, 1), QStringLiteral("Ausland Welt"));
        EXPECT_EQ(cell(15, 4), QStringLiteral("1/1"));
        EXPECT_EQ(cell(15, 5), QStringLiteral("0,0035"));
        EXPECT_EQ(cell(15, 7), QStringLiteral("0,059"));
        return 1;
    });
    trigger("M_Tarif");
}
