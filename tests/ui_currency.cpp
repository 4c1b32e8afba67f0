// The total belongs to one currency, and the currency captions show whole: on the real main
// window with a fake clock, tariff files of several currencies and dorsval.conf.
#include "support/appfixture.h"
#include "support/inilines.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>

namespace {

// One region, 5 s a unit at 0,0600: 12 s are 3 units, 0,18.
QByteArray plan(const char* currency) {
    return QByteArray("Tarif: Test\nWährung: ") + currency +
           "\nRegion: Alles\n"
           "Mo-Fr           00:00-24:00    5  0,0600  Tag\n"
           "Sa,So,Feiertag  00:00-24:00    5  0,0600  Wochenende\n";
}

void activate(QWidget* w) {
    QEvent e(QEvent::WindowActivate);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

class CurrencyTest : public AppFixture {
protected:
    TF_Gebuhr* startWithTotal(const char* total) {
        writeFile("dorsval.ini", IniLines{}.editor("ed").total(total).bytes());
        return startAt(wednesdayAt(10, 0, 0));
    }
    void call12s() {
        click("B_Start");
        advance(12 * 1000);
        click("B_Start");
    }
    // The logbook's lines after its two header lines.
    QList<QByteArray> body() const {
        QList<QByteArray> lines = readFile("logbuch.txt").split('\n');
        lines = lines.mid(2);
        for (QByteArray& l : lines)
            l = l.trimmed();
        lines.removeAll(QByteArray());
        return lines;
    }
    static QString offer(const char* total, const char* from, const char* tariff, const char* to) {
        return QStringLiteral("Der Gesamtbetrag von %1 ist in %2 gesammelt, %3 rechnet in %4. "
                              "Beträge zweier Währungen werden nicht zusammengezählt.\n\n"
                              "Jetzt abrechnen? Ohne Abrechnung bleibt der Gesamtbetrag in %2 "
                              "stehen, und Gespräche in %4 kommen erst nach der nächsten "
                              "Abrechnung hinzu.")
            .arg(QString::fromUtf8(total), QString::fromUtf8(from), QString::fromUtf8(tariff),
                 QString::fromUtf8(to));
    }
};

// The built-in table counts DM; a German desktop of today has the euro as its currency.
TEST_F(CurrencyTest, TheBuiltInTotalIsAccountedInDmOnADesktopOfToday) {
    regional.currencySymbol = QStringLiteral("€");
    startWithTotal("1234.62");
    trigger("abrechnen2");
    EXPECT_EQ(body().value(0), QByteArray("Gesamtgeb\xfchren: 1.234,62 DM"));
    EXPECT_TRUE(boxes.shown().isEmpty());
    click("B_Ende");
    EXPECT_FALSE(exists("dorsval.conf"));
}

// A DM total met by a euro file at start: the accounting is offered first.
TEST_F(CurrencyTest, ATotalOfAnotherCurrencyIsOfferedForAccountingFirst) {
    writeFile("tarife.txt", plan("EUR"));
    boxes.expectQuestion(true);
    TF_Gebuhr* w = startWithTotal("1.28");
    EXPECT_EQ(boxes.texts(), QStringList{offer("1,28 DM", "DM", "der Tarif „Test“", "EUR")});
    EXPECT_EQ(body(), QList<QByteArray>{"Gesamtgeb\xfchren: 1,28 DM"});
    EXPECT_EQ(w->state().TotalDM, 0);
    EXPECT_EQ(text("Label2"), QStringLiteral("Gesamt EUR:"));
    EXPECT_EQ(text("Bezeichnung4"), QStringLiteral("Gebühr EUR:"));
    call12s();
    EXPECT_DOUBLE_EQ(w->state().TotalDM, 3 * 0.06);
    trigger("abrechnen2");
    EXPECT_EQ(body().last(), QByteArray("Gesamtgeb\xfchren: 0,18 EUR"));
    click("B_Ende");
    EXPECT_EQ(readFile("dorsval.conf"), QByteArray("gesamt.waehrung=EUR\n"));
}

// Declined: the total stays in its currency, and calls of the other are not added to it.
TEST_F(CurrencyTest, DeclinedTheTotalKeepsItsCurrencyUntilTheAccounting) {
    writeFile("tarife.txt", plan("EUR"));
    boxes.expectQuestion(false);
    TF_Gebuhr* w = startWithTotal("1.28");
    EXPECT_EQ(text("Label2"), QStringLiteral("Gesamt DM:"));
    EXPECT_EQ(text("Bezeichnung4"), QStringLiteral("Gebühr EUR:"));
    EXPECT_EQ(text("L_GesamtDM"), QStringLiteral("   1,28"));
    click("B_Start");
    advance(12 * 1000);
    EXPECT_EQ(text("L_GesamtDM"), QStringLiteral("   1,28")); // not 1,28 + 0,18
    click("B_Start");
    EXPECT_DOUBLE_EQ(w->state().TotalDM, 1.28);
    EXPECT_TRUE(body().last().contains("00:00:12     3    0,18")) << body().last().constData();
    click("B_Ende");
    EXPECT_FALSE(exists("dorsval.conf")); // the total is still in DM
    EXPECT_EQ(readFile("dorsval.ini"), IniLines{}.editor("ed").total("   1.28").bytes());

    // The next start asks again; the accounting names DM, and the next total is in euros.
    stop();
    boxes.expectQuestion(true);
    w = startWithTotal("1.28");
    EXPECT_EQ(body().last(), QByteArray("Gesamtgeb\xfchren: 1,28 DM"));
    EXPECT_EQ(text("Label2"), QStringLiteral("Gesamt EUR:"));
}

// A file changed from EUR to CHF between calls: the finished call keeps its label, and CHF
// are not added to euros.
TEST_F(CurrencyTest, AFileOfAnotherCurrencyBetweenCalls) {
    writeFile("tarife.txt", plan("EUR"));
    TF_Gebuhr* w = startWithTotal("0");
    call12s();
    EXPECT_EQ(text("Label2"), QStringLiteral("Gesamt EUR:"));
    writeFile("tarife.txt", plan("CHF") + "# geändert\n");
    boxes.expectQuestion(false);
    activate(w);
    EXPECT_EQ(boxes.texts(), QStringList{offer("0,18 EUR", "EUR", "der Tarif „Test“", "CHF")});
    // The finished call keeps its currency until the next one starts.
    EXPECT_EQ(text("Bezeichnung4"), QStringLiteral("Gebühr EUR:"));
    EXPECT_EQ(text("L_Gebuehr"), QStringLiteral("   0,18"));
    EXPECT_EQ(text("Label2"), QStringLiteral("Gesamt EUR:"));
    click("B_Start");
    EXPECT_EQ(text("Bezeichnung4"), QStringLiteral("Gebühr CHF:"));
    advance(12 * 1000);
    click("B_Start");
    EXPECT_DOUBLE_EQ(w->state().TotalDM, 0.18);
    // Accounted by hand later: the line names EUR, and the total goes on in CHF.
    trigger("abrechnen2");
    EXPECT_EQ(body().last(), QByteArray("Gesamtgeb\xfchren: 0,18 EUR"));
    EXPECT_EQ(text("Label2"), QStringLiteral("Gesamt CHF:"));
    call12s();
    EXPECT_DOUBLE_EQ(w->state().TotalDM, 0.18);
    click("B_Ende");
    EXPECT_EQ(readFile("dorsval.conf"), QByteArray("gesamt.waehrung=CHF\n"));

    // The file removed with a zero total: back to DM without a question, and the key goes.
    writeFile("dorsval.ini", IniLines{}.editor("ed").total("0").bytes());
    writeFile("dorsval.conf", "# Dorsval\ngesamt.waehrung=CHF\n");
    QFile::remove(path("tarife.txt"));
    stop();
    w = startAt(wednesdayAt(10, 0, 0));
    EXPECT_EQ(text("Label2"), QStringLiteral("Gesamt DM:"));
    click("B_Ende");
    EXPECT_EQ(readFile("dorsval.conf"), QByteArray("# Dorsval\n"));
    EXPECT_TRUE(boxes.allAnswered());
}

TEST_F(CurrencyTest, TheTotalsCurrencyIsReadFromDorsvalConf) {
    writeFile("tarife.txt", plan("EUR"));
    writeFile("dorsval.conf", "gesamt.waehrung = EUR\r\n");
    TF_Gebuhr* w = startWithTotal("0.5");
    EXPECT_TRUE(boxes.shown().isEmpty());
    call12s();
    EXPECT_DOUBLE_EQ(w->state().TotalDM, 0.5 + 0.18);
    click("B_Ende");
    EXPECT_EQ(readFile("dorsval.conf"), QByteArray("gesamt.waehrung = EUR\r\n"));

    // A value that is no currency keeps the default and is reported with its line.
    writeFile("dorsval.conf", "# x\ngesamt.waehrung=EUROS\n");
    QFile::remove(path("tarife.txt"));
    stop();
    boxes.expectStandardError();
    startWithTotal("0.5");
    EXPECT_EQ(boxes.texts(),
              QStringList{QStringLiteral(
                  "dorsval.conf: eine Zeile ist unlesbar und bleibt unbeachtet\nZeile 2: "
                  "gesamt.waehrung „EUROS“ ist keine Währung (1 bis 4 Zeichen).")});
    EXPECT_EQ(text("Label2"), QStringLiteral("Gesamt DM:"));
}

// ---- Captions -------------------------------------------------------------------------

class CaptionTable : public CurrencyTest, public ::testing::WithParamInterface<const char*> {};

// Caption and value of each row: the caption whole (its text fits its label) and left of
// the value's text, for the values a call shows.
TEST_P(CaptionTable, CaptionsShowWholeAndLeaveTheValuesAlone) {
    writeFile("tarife.txt", plan(GetParam()));
    writeFile("dorsval.conf", QByteArray("gesamt.waehrung=") + GetParam() + "\n");
    TF_Gebuhr* w = startWithTotal("999.99");
    const QString currency = QString::fromUtf8(GetParam());
    EXPECT_EQ(text("Bezeichnung4"), QStringLiteral("Gebühr %1:").arg(currency));
    EXPECT_EQ(text("Label2"), QStringLiteral("Gesamt %1:").arg(currency));
    click("B_Start");
    advance(12 * 1000);
    for (auto [caption, value] :
         {std::pair{w->Bezeichnung4, w->L_Gebuehr}, std::pair{w->Label2, w->L_GesamtDM}}) {
        SCOPED_TRACE(caption->objectName().toStdString());
        const QFontMetrics cm(caption->font());
        EXPECT_LE(cm.horizontalAdvance(caption->text()), caption->width());
        EXPECT_GE(caption->font().pixelSize(), 11);
        const QFontMetrics vm(value->font());
        const int valueTextLeft =
            value->geometry().right() + 1 - vm.horizontalAdvance(value->text());
        EXPECT_LT(caption->x() + cm.horizontalAdvance(caption->text()), valueTextLeft)
            << value->text().toStdString();
        EXPECT_LE(vm.horizontalAdvance(value->text()), value->width());
        // Both stay inside the bevel.
        EXPECT_LE(value->geometry().right(), w->Bevel1->geometry().right());
    }
    EXPECT_EQ(text("L_GesamtDM"), QStringLiteral("1000,17"));
}

INSTANTIATE_TEST_SUITE_P(Currency, CaptionTable,
                         ::testing::Values("DM", "€", "EUR", "CHF", "Euro", "WWWW"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return std::string(QByteArray(i.param).toHex().constData());
                         });
