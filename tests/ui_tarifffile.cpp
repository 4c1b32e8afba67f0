// Own tariffs on the real main window: calls metered from tarife.txt, the file read at start
// and after a change between calls, a bad file, and the "Tarif" dialog.
#include "support/appfixture.h"
#include "support/privilege.h"
#include "support/tempdir.h"

#include "metering/widgets/tarifdlg.h"
#include "phonebook/widgets/comboboxes.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <cstdio>

namespace {

QByteArray example(const char* name) {
    QFile f(QStringLiteral(DORSVAL_SOURCE_DIR "/examples/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// The example plan as it was before billing steps: its plain units meter as they did.
QByteArray oldExample() {
    QFile f(QStringLiteral(DORSVAL_SOURCE_DIR "/tests/tariffs/beispiel-2026.txt"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Remembers what the program asked to start.
class RecordingStarter : public platform::ProgramStarter {
public:
    QStringList started;
    platform::StartOutcome start(const QString& fileName, const QString& parameters, const QString&,
                                 bool) override {
        started << fileName + QLatin1Char(' ') + parameters;
        return {33, 0};
    }
    bool isRunning(qint64) override { return false; }
};

void activate(QWidget* w) {
    QEvent e(QEvent::WindowActivate);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

class TariffFileTest : public AppFixture {
protected:
    void pickRegion(int region) {
        window()->C_Region->setCurrentIndex(region);
        window()->Zeit2Timer();
    }
    QByteArray logLine() const {
        const QList<QByteArray> lines = readFile(QStringLiteral("logbuch.txt")).split('\n');
        return lines.size() >= 2 ? lines[lines.size() - 2].trimmed() : QByteArray();
    }
};

// A unit a second at 0,0007 €: the charge grows by the second in hundredths of a cent,
// the budget falls when the exact charge reaches 1,00 and the files keep their formats.
TEST_F(TariffFileTest, PerSecondRegionCountsAUnitEachSecond) {
    writeFile(QStringLiteral("TARIFE.txt"), oldExample());
    TF_Gebuhr* w = startAt(wednesdayAt(10, 0, 0));
    EXPECT_EQ(w->C_Region->count(), 6);
    EXPECT_EQ(w->C_Region->itemText(1), QStringLiteral("Festnetz Sek."));
    EXPECT_EQ(text("Bezeichnung4"), QStringLiteral("Gebühr €:"));
    EXPECT_EQ(text("Label2"), QStringLiteral("Gesamt €:"));
    EXPECT_EQ(text("Label1"), QStringLiteral("€"));
    pickRegion(3); // Mobilfunk Sek., 0,0017 a second
    EXPECT_EQ(text("L_Tarif"), QStringLiteral("10:00 Uhr, Tag,    1  Sek./Einh."));
    w->SpinButton1UpClick(); // a budget of 1 €
    EXPECT_EQ(w->Edit1->text(), QStringLiteral("1"));

    click("B_Start");
    advance(200);
    EXPECT_EQ(text("L_Einheiten"), QStringLiteral("1"));
    EXPECT_EQ(text("L_Gebuehr"), QStringLiteral("   0,00"));
    advance(10 * 1000);
    EXPECT_EQ(text("L_Zeit"), QStringLiteral("00:00:10"));
    EXPECT_EQ(text("L_Einheiten"), QStringLiteral("11"));
    EXPECT_EQ(text("L_Gebuehr"), QStringLiteral("   0,02")); // 11 x 0,0017 = 0,0187
    // 589 units are 1,0013 €, 588 only 0,9996 €.
    advance((587 - 10) * 1000);
    EXPECT_EQ(text("L_Einheiten"), QStringLiteral("588"));
    EXPECT_EQ(w->Edit1->text(), QStringLiteral("1"));
    boxes.expectNotice();
    advance(1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(text("L_Einheiten"), QStringLiteral("589"));
    EXPECT_EQ(w->Edit1->text(), QStringLiteral("0"));
    EXPECT_EQ(boxes.texts().last(), QStringLiteral("Der Maximalbetrag ist erreicht!"));

    click("B_Start");
    // The total adds the charge as shown and logged, rounded to the cent: 1,0013 is 1,00.
    EXPECT_DOUBLE_EQ(w->state().TotalDM, 1.00);
    EXPECT_EQ(text("L_GesamtDM"), QStringLiteral("   1,00"));
    EXPECT_TRUE(logLine().endsWith("00:09:48   589    1,00")) << logLine().constData();
    // The logbook's header stays as it is without the file.
    EXPECT_TRUE(
        readFile(QStringLiteral("logbuch.txt"))
            .startsWith(
                "Datum      von       bis       Zeit     Einh.    DM    Telefonnummer\r\n"));
}

// A minute unit across the 18:00 change to the evening price: the whole call is re-rated at
// the price now in force, as it is for a new unit length.
TEST_F(TariffFileTest, PerMinuteCallAcrossABandChangeTakesTheNewPrice) {
    writeFile(QStringLiteral("tarife.txt"), oldExample());
    TF_Gebuhr* w = startAt(wednesdayAt(17, 58, 0));
    pickRegion(0); // Festnetz: 0,039 a minute by day, 0,019 from 18:00
    EXPECT_EQ(text("L_Tarif"), QStringLiteral("17:58 Uhr, Tag,   60  Sek./Einh."));
    click("B_Start");
    advance(119 * 1000);
    EXPECT_EQ(text("L_Zeit"), QStringLiteral("00:01:59"));
    EXPECT_EQ(text("L_Einheiten"), QStringLiteral("2"));
    EXPECT_EQ(text("L_Gebuehr"), QStringLiteral("   0,08")); // 2 x 0,039
    advance(11 * 1000);
    EXPECT_EQ(text("L_Tarif"), QStringLiteral("18:00 Uhr, Abend,   60  Sek./Einh."));
    EXPECT_EQ(text("L_Einheiten"), QStringLiteral("3"));
    EXPECT_EQ(text("L_Gebuehr"), QStringLiteral("   0,06")); // 3 x 0,019, not 3 x 0,039
    advance(50 * 1000 + 200);
    EXPECT_EQ(text("L_Einheiten"), QStringLiteral("4"));
    click("B_Start");
    EXPECT_DOUBLE_EQ(w->state().TotalDM, 0.08); // 4 x 0,019 = 0,076, as logged
    EXPECT_EQ(text("L_GesamtDM"), QStringLiteral("   0,08"));
    EXPECT_TRUE(logLine().endsWith("00:03:00     4    0,08")) << logLine().constData();
}

// The built-in table as a file meters a call as the program does without it.
TEST_F(TariffFileTest, BuiltInExampleMetersAsWithoutTheFile) {
    writeFile(QStringLiteral("tarife.txt"), example("tarife-eingebaut.txt"));
    TF_Gebuhr* w = startAt(wednesdayAt(10, 0, 0));
    EXPECT_EQ(text("Bezeichnung4"), QStringLiteral("Gebühr DM:"));
    pickRegion(0);
    EXPECT_EQ(text("L_Tarif"), QStringLiteral("10:00 Uhr, Vormittag,   90  Sek./Einh."));
    click("B_Start");
    advance(90 * 1000 + 200);
    EXPECT_EQ(text("L_Einheiten"), QStringLiteral("2"));
    EXPECT_EQ(text("L_Gebuehr"), QStringLiteral("   0,24"));
    click("B_Start");
    EXPECT_EQ(w->state().TotalDM, 2 * 0.12);
}

// A bad file at start leaves the built-in table and is reported once; mended, it takes
// effect at the next activation; broken again, the file's table in force stays; removed,
// the built-in table is back.
TEST_F(TariffFileTest, BadFileKeepsTheTableInForceAndIsReportedOncePerChange) {
    QByteArray bad = oldExample();
    bad.replace("Mo-Fr           07:00-18:00   60  0,0390  Tag",
                "Mo-Fr           18:00-07:00   60  0,0390  Tag");
    writeFile(QStringLiteral("tarife.txt"), bad);
    boxes.expectStandardError();
    TF_Gebuhr* w = startAt(wednesdayAt(10, 0, 0));
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_EQ(boxes.texts()[0],
              QStringLiteral("tarife.txt, Zeile 20: Zeitbereich 18:00-07:00 endet vor seinem "
                             "Anfang."));
    EXPECT_EQ(w->C_Region->count(), 10);
    EXPECT_EQ(text("Bezeichnung4"), QStringLiteral("Gebühr DM:"));
    activate(w);
    advance(60 * 1000);
    EXPECT_EQ(boxes.texts().size(), 1); // the same file is not reported again

    writeFile(QStringLiteral("tarife.txt"), oldExample());
    advance(30 * 1000);
    EXPECT_EQ(w->C_Region->count(), 10); // read at activation, not by the timer
    activate(w);
    EXPECT_EQ(w->C_Region->count(), 6);
    EXPECT_EQ(text("Bezeichnung4"), QStringLiteral("Gebühr €:"));

    boxes.expectStandardError();
    writeFile(QStringLiteral("tarife.txt"), "Tarif: kaputt\n");
    activate(w);
    EXPECT_EQ(boxes.texts().last(), QStringLiteral("tarife.txt: die Angabe „Währung:“ fehlt."));
    EXPECT_EQ(w->C_Region->count(), 6);

    QFile::remove(path(QStringLiteral("tarife.txt")));
    activate(w);
    EXPECT_EQ(w->C_Region->count(), 10);
    EXPECT_EQ(w->C_Region->itemText(3), QStringLiteral("Region Fern"));
    EXPECT_EQ(text("Label1"), QStringLiteral("DM"));
    EXPECT_TRUE(boxes.allAnswered());
}

// The region box and the tariff line take a name while it fits them, measured as drawn: a
// name one letter longer is reported, whether or not its letters alone would tell.
TEST_F(TariffFileTest, NamesAreTakenExactlyWhileTheyFit) {
    TF_Gebuhr* w = startAt(wednesdayAt(10, 0, 0));
    const QFontMetrics nameFont(w->C_Region->font());
    QStyleOptionComboBox opt;
    opt.initFrom(w->C_Region);
    opt.rect = QRect(QPoint(0, 0), w->C_Region->size());
    const int nameWidth =
        w->style()
            ->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, w->C_Region)
            .width();
    const QFontMetrics lineFont(w->L_Tarif->font());
    const int lineWidth = w->L_Tarif->contentsRect().width();
    stop();
    const QString head = QStringLiteral("00:00 Uhr, "), tail = QStringLiteral(",   60  Sek./Einh.");
    const QString letters = QStringLiteral("WasserburgÜberseeMittelgebirgeNordseeküste");
    auto longest = [&letters](auto fits) {
        qsizetype n = 0;
        while (n < letters.size() && fits(letters.left(n + 1)))
            ++n;
        return n;
    };
    const qsizetype nameLength =
        longest([&](const QString& s) { return nameFont.horizontalAdvance(s) <= nameWidth; });
    const qsizetype bandLength = longest([&](const QString& s) {
        return lineFont.horizontalAdvance(head) + lineFont.horizontalAdvance(s) +
                   lineFont.horizontalAdvance(tail) <=
               lineWidth;
    });
    // Below the files' own limits of 30 and 40 characters, so the width decides.
    ASSERT_LT(nameLength, 30);
    ASSERT_LT(bandLength, 40);

    struct Case {
        qsizetype name, band;
        const char* error; // null: taken
    };
    for (const Case& c : {Case{nameLength, 3, nullptr}, Case{nameLength + 1, 3, "Regionsname"},
                          Case{4, bandLength, nullptr}, Case{4, bandLength + 1, "Bandname"}}) {
        const QString name = letters.left(c.name), band = letters.left(c.band);
        SCOPED_TRACE(name.toStdString() + " / " + band.toStdString());
        writeFile(QStringLiteral("tarife.txt"),
                  (QStringLiteral("Tarif: Breiten\nWährung: €\nRegion: ") + name +
                   QStringLiteral("\nMo-Fr,Sa,So,Feiertag 00:00-24:00 60 0,10 ") + band + "\n")
                      .toUtf8());
        if (c.error)
            boxes.expectStandardError();
        w = startAt(wednesdayAt(10, 0, 0));
        if (c.error) {
            ASSERT_EQ(boxes.texts().size(), 1);
            EXPECT_TRUE(boxes.texts()[0].contains(QLatin1String(c.error)))
                << boxes.texts()[0].toStdString();
            EXPECT_TRUE(boxes.texts()[0].contains(QStringLiteral("zu lang für")));
            EXPECT_EQ(w->C_Region->count(), 10);
        } else {
            EXPECT_TRUE(boxes.texts().isEmpty());
            ASSERT_EQ(w->C_Region->count(), 1);
            EXPECT_EQ(w->C_Region->itemText(0), name);
            EXPECT_EQ(text("L_Tarif"), QStringLiteral("10:00 Uhr, ") + band + tail);
        }
        EXPECT_TRUE(boxes.allAnswered());
        stop();
        boxes.clear();
    }
}

// A tarife.txt the user may not read at start (it is read beside the window's making): the
// read error is reported once and the built-in table is in force.
TEST_F(TariffFileTest, UnreadableFileAtStartIsReportedOnce) {
    if (!runningAsRoot()) {
        ADD_FAILURE() << "a denied access needs root to become nobody";
        return;
    }
    TempDir t;
    t.write(QStringLiteral("tarife.txt"), oldExample(), 0600);
    const UnprivilegedUser nobody = unprivilegedUser();
    setOwner(t.path(), nobody.uid, nobody.gid);
    ChildOptions options;
    options.unprivileged = true;
    const ChildResult r = runInChild(
        [&] {
            QDir::setCurrent(t.path());
            boxes.expectStandardError();
            TF_Gebuhr* w = startAt(wednesdayAt(10, 0, 0));
            if (!w)
                return 2;
            activate(w);
            const QStringList expected{QStringLiteral("tarife.txt: Dateizugriff verweigert.")};
            if (boxes.texts() != expected || w->C_Region->count() != 10) {
                std::printf("shown: %s; %d regions\n",
                            qPrintable(boxes.texts().join(QLatin1Char('|'))),
                            int(w->C_Region->count()));
                return 1;
            }
            return boxes.allAnswered() && !::testing::Test::HasFailure() ? 0 : 1;
        },
        options);
    EXPECT_TRUE(r.ok()) << r.describe();
}

// A change made during a call waits for Stop; the call is metered to its end at the prices
// it started with.
TEST_F(TariffFileTest, ChangeDuringACallTakesEffectAfterStop) {
    writeFile(QStringLiteral("tarife.txt"), oldExample());
    TF_Gebuhr* w = startAt(wednesdayAt(10, 0, 0));
    pickRegion(2); // Mobilfunk, 0,099 a minute
    click("B_Start");
    advance(30 * 1000);
    QByteArray dearer = oldExample();
    dearer.replace("Mo-Fr           07:00-19:00   60  0,0990  Tag",
                   "Mo-Fr           07:00-19:00   30  0,5000  Teuer");
    writeFile(QStringLiteral("tarife.txt"), dearer);
    activate(w);
    advance(60 * 1000);
    EXPECT_EQ(text("L_Tarif"), QStringLiteral("10:01 Uhr, Tag,   60  Sek./Einh."));
    EXPECT_EQ(text("L_Einheiten"), QStringLiteral("2"));
    EXPECT_EQ(text("L_Gebuehr"), QStringLiteral("   0,20"));
    click("B_Start");
    EXPECT_EQ(text("L_GesamtDM"), QStringLiteral("   0,20"));
    advance(30 * 1000); // the first evaluation after Stop
    EXPECT_EQ(text("L_Tarif"), QStringLiteral("10:02 Uhr, Teuer,   30  Sek./Einh."));
    EXPECT_EQ(w->state().unitPrice, 5000);
}

// Region numbers beyond the file's regions select nothing; the default region serves the
// dial pad's "C" and the phone book's last deletion.
TEST_F(TariffFileTest, PhoneBookRegionsAndTheDefaultRegion) {
    QByteArray file = oldExample();
    file.replace("Standard: Festnetz", "Standard: Mobilfunk");
    writeFile(QStringLiteral("tarife.txt"), file);
    writeFile(QStringLiteral("adressen.adr"), "Oma\r\n0301234\r\n7\r\nBuero\r\n0897654\r\n5\r\n");
    TF_Gebuhr* w = startAt(wednesdayAt(10, 0, 0));
    EXPECT_EQ(w->C_Region->currentIndex(), -1); // region 7 of six
    w->C_Adressen->setItemIndex(1);
    w->C_AdressenClick();
    EXPECT_EQ(w->C_Region->currentIndex(), 5);
    EXPECT_EQ(w->C_Region->currentText(), QStringLiteral("Ausland 2 (Welt)"));
    click("Button12"); // "C"
    EXPECT_EQ(w->C_Region->currentIndex(), 2);

    w->C_Region->setCurrentIndex(0);
    for (int i = 0; i < 2; ++i) {
        w->C_Adressen->setItemIndex(0);
        w->C_AdressenClick();
        boxes.expectQuestion(true);
        click("BitBtn3");
    }
    EXPECT_EQ(w->C_Region1->text(), QStringLiteral("2"));
    EXPECT_EQ(w->C_Region->currentIndex(), 2);
}

TEST_F(TariffFileTest, TarifDialogShowsTheTableInForceAndOpensTheFile) {
    RecordingStarter rec;
    starter = &rec;
    TF_Gebuhr* w = startAt(wednesdayAt(10, 0, 0));
    boxes.expectDialog([](QDialog* d) {
        auto* dlg = qobject_cast<TTarifDlg*>(d);
        EXPECT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->L_Name->text(), QStringLiteral("Tarif in Kraft: eingebaut"));
        EXPECT_TRUE(dlg->L_Hinweis->text().contains(QLatin1String("tarife.txt")));
        EXPECT_EQ(dlg->G_Regeln->rowCount(), 50);
        EXPECT_EQ(dlg->G_Regeln->item(0, 1)->text(), QStringLiteral("City"));
        EXPECT_FALSE(dlg->B_Bearbeiten->isEnabled());
        return 1;
    });
    trigger("M_Tarif");

    writeFile(QStringLiteral("Tarife.txt"), oldExample());
    activate(w);
    boxes.expectDialog([](QDialog* d) {
        auto* dlg = qobject_cast<TTarifDlg*>(d);
        EXPECT_EQ(dlg->L_Name->text(), QStringLiteral("Tarif in Kraft: Beispieltarif Euro "
                                                      "(erfunden) (tarife.txt), Währung €"));
        EXPECT_EQ(dlg->G_Regeln->rowCount(), 4 + 4 + 7 + 4 + 4 + 4);
        EXPECT_EQ(dlg->G_Regeln->item(4, 1)->text(), QStringLiteral("Festnetz Sek."));
        EXPECT_EQ(dlg->G_Regeln->item(5, 5)->text(), QStringLiteral("0,0007"));
        EXPECT_TRUE(dlg->B_Bearbeiten->isEnabled());
        dlg->B_Bearbeiten->click();
        return 1;
    });
    trigger("M_Tarif");
    EXPECT_EQ(rec.started, QStringList{QStringLiteral("xdg-open 'Tarife.txt'")});
}
