// The holiday box that follows the date, the "Feiertage" menu, feiertage.txt and
// dorsval.conf on the real main window.
#include "support/appfixture.h"
#include "support/inilines.h"
#include "support/privilege.h"
#include "support/tempdir.h"
#include "support/testdata.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>

namespace {

QDateTime at(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

} // namespace

class HolidayTest : public AppFixture {
protected:
    // Started at t; with a region, on it and with its tariff shown.
    TF_Gebuhr* startAt(const QDateTime& t, int region = -1) {
        TF_Gebuhr* w = AppFixture::startAt(t);
        if (w && region >= 0) {
            w->C_Region->setCurrentIndex(region);
            w->Zeit2Timer();
        }
        return w;
    }
    // Moves the fake clock to t, firing every timer that falls due on the way.
    void advanceTo(const QDateTime& t) { advance(clock.now().msecsTo(t)); }
    void activate() {
        QEvent e(QEvent::WindowActivate);
        QApplication::sendEvent(window(), &e);
    }
    bool ticked() const { return window()->C_Feiertag->isChecked(); }
    QString tip() const { return window()->C_Feiertag->toolTip(); }
    bool marked(const char* action) const { return find<QAction>(action)->isChecked(); }
};

// A call of two hours into and out of a holiday: the box follows at midnight, and the
// evaluation after 02:00 gives the holiday's "Mondschein" or the weekday's "Nacht"; the
// units are re-derived from the 7290 counted seconds.
TEST_F(HolidayTest, CallRunsAcrossMidnightIntoAndOutOfAHoliday) {
    const struct {
        const char* name;
        QDateTime start;
        bool tickedAtStart;
        bool tickedAfterMidnight;
        const char* tipAfterMidnight;
        const char* tariffAfterTwo;
        const char* units;
    } cases[] = {
        {"into Karfreitag", at(2026, 4, 2, 23, 59), false, true, "Feiertag: Karfreitag",
         "02:00 Uhr, Mondschein,   60  Sek./Einh.", "122"},
        {"out of Ostermontag", at(2026, 4, 6, 23, 59), true, false, "",
         "02:00 Uhr, Nacht,  120  Sek./Einh.", "61"},
        {"an ordinary night", at(2026, 4, 9, 23, 59), false, false, "",
         "02:00 Uhr, Nacht,  120  Sek./Einh.", "61"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TF_Gebuhr* w = startAt(c.start, 1); // "Region 50": 60 s at night, 120 s from 02:00
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(ticked(), c.tickedAtStart);
        if (c.tickedAtStart) {
            EXPECT_EQ(tip(), QStringLiteral("Feiertag: Ostermontag"));
        }
        click("B_Start");
        advanceTo(c.start.addSecs(90)); // 00:00:30
        EXPECT_EQ(ticked(), c.tickedAfterMidnight);
        EXPECT_EQ(tip(), QString::fromUtf8(c.tipAfterMidnight));
        EXPECT_EQ(w->state().UnitSeconds, 60);
        advanceTo(c.start.addSecs(2 * 3600 + 90)); // 02:00:30
        EXPECT_EQ(text("L_Tarif"), QString::fromUtf8(c.tariffAfterTwo));
        EXPECT_EQ(text("L_Einheiten"), QString::fromUtf8(c.units));
        click("B_Start");
        stop();
    }
}

TEST_F(HolidayTest, HandSetBoxStaysUntilTheDateChanges) {
    // An ordinary Wednesday: ticked by hand, the holiday rule holds through evaluations and
    // activations, and the next day unticks it.
    TF_Gebuhr* w = startAt(at(2026, 12, 16, 10, 0), 0);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(ticked());
    EXPECT_EQ(tip(), QString());
    click("C_Feiertag");
    EXPECT_EQ(text("L_Tarif"), QStringLiteral("10:00 Uhr, Freizeit,  150  Sek./Einh."));
    advance(61000);
    activate();
    EXPECT_TRUE(ticked());
    EXPECT_EQ(w->state().UnitSeconds, 150);
    advanceTo(at(2026, 12, 17, 0, 0, 30));
    EXPECT_FALSE(ticked());

    // Christmas: unticked by hand, the weekday rate holds until the 26th ticks it again.
    advanceTo(at(2026, 12, 25, 10, 0));
    EXPECT_TRUE(ticked());
    EXPECT_EQ(tip(), QStringLiteral("Feiertag: 1. Weihnachtstag"));
    EXPECT_EQ(w->state().UnitSeconds, 150);
    click("C_Feiertag");
    EXPECT_EQ(w->state().UnitSeconds, 90);
    advance(90000);
    activate();
    EXPECT_FALSE(ticked());
    EXPECT_EQ(w->state().UnitSeconds, 90);
    advanceTo(at(2026, 12, 26, 0, 0, 30));
    EXPECT_TRUE(ticked());
    EXPECT_EQ(tip(), QStringLiteral("Feiertag: 2. Weihnachtstag"));
}

TEST_F(HolidayTest, StateMenuAndAutomaticOff) {
    // 6 January 2027, a Wednesday: a holiday in Bayern only.
    TF_Gebuhr* w = startAt(at(2027, 1, 6, 10, 0), 0);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(marked("C_FeiertagAuto"));
    EXPECT_TRUE(marked("M_Land_keins"));
    EXPECT_EQ(w->M_Land.size(), 17);
    EXPECT_FALSE(ticked());
    trigger("M_Land_BY");
    EXPECT_TRUE(marked("M_Land_BY"));
    EXPECT_FALSE(marked("M_Land_keins"));
    EXPECT_TRUE(ticked()); // at once, with the holiday rate
    EXPECT_EQ(tip(), QStringLiteral("Feiertag: Heilige Drei Könige"));
    EXPECT_EQ(w->state().UnitSeconds, 150);
    trigger("M_Land_BE");
    EXPECT_FALSE(ticked());
    EXPECT_EQ(w->state().UnitSeconds, 90);
    trigger("M_Land_BY");
    EXPECT_TRUE(ticked());

    // Off: the box is left as it stands and is the user's alone again.
    trigger("C_FeiertagAuto");
    EXPECT_FALSE(marked("C_FeiertagAuto"));
    EXPECT_TRUE(ticked());
    EXPECT_EQ(tip(), QString());
    advanceTo(at(2027, 1, 7, 0, 0, 30));
    EXPECT_TRUE(ticked());
    click("C_Feiertag");
    EXPECT_FALSE(ticked());
    // On again: it follows today at once.
    advanceTo(at(2027, 1, 8, 10, 0));
    click("C_Feiertag");
    trigger("C_FeiertagAuto");
    EXPECT_FALSE(ticked());
    EXPECT_EQ(w->state().UnitSeconds, 90);

    // Unchecked at start: the box starts clear on a holiday, as without this feature.
    trigger("C_FeiertagAuto");
    click("B_Ende");
    EXPECT_EQ(readFile("dorsval.conf"),
              QByteArray("feiertage.automatisch=false\nfeiertage.bundesland=BY\n"));
    stop();
    startAt(at(2027, 1, 6, 10, 0), 0);
    EXPECT_FALSE(marked("C_FeiertagAuto"));
    EXPECT_TRUE(marked("M_Land_BY"));
    EXPECT_FALSE(ticked());
    EXPECT_EQ(tip(), QString());
    advanceTo(at(2027, 1, 7, 0, 0, 30));
    EXPECT_FALSE(ticked());
}

TEST_F(HolidayTest, OwnDatesAreReadAgainAfterAChangeAndBadLinesReportedOnce) {
    writeFile("Feiertage.TXT", "# eigene\n16.12. Betriebsferien\nOstern+400\n31.02.\n");
    boxes.expectStandardError();
    TF_Gebuhr* w = startAt(at(2026, 12, 16, 10, 0), 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(boxes.texts(),
              QStringList{QStringLiteral(
                  "feiertage.txt: 2 Zeilen sind unlesbar und bleiben unbeachtet\n"
                  "Zeile 3: „Ostern+400“ ist kein Datum (TT.MM., TT.MM.JJJJ oder Ostern+Tage)\n"
                  "Zeile 4: „31.02.“ ist kein Datum (TT.MM., TT.MM.JJJJ oder Ostern+Tage).")});
    EXPECT_TRUE(ticked());
    EXPECT_EQ(tip(), QStringLiteral("Feiertag: Betriebsferien"));
    // Unchanged: neither read nor reported again.
    boxes.clear();
    activate();
    advance(60000);
    activate();
    EXPECT_TRUE(boxes.shown().isEmpty());

    // Changed: read at the next activation, not at the evaluations before it.
    writeFile("Feiertage.TXT", "17.12.2026 Brückentag\n");
    advanceTo(at(2026, 12, 17, 10, 0));
    EXPECT_FALSE(ticked()); // the 17th was not in the file as last read
    activate();
    EXPECT_TRUE(ticked());
    EXPECT_EQ(tip(), QStringLiteral("Feiertag: Brückentag"));
    EXPECT_EQ(w->state().UnitSeconds, 150);
    EXPECT_TRUE(boxes.shown().isEmpty());

    // Removed: an ordinary day again.
    ASSERT_TRUE(QFile::remove(path("Feiertage.TXT")));
    activate();
    EXPECT_FALSE(ticked());
    EXPECT_TRUE(boxes.allAnswered());
}

TEST_F(HolidayTest, AutomaticOffReadsNoOwnDates) {
    writeFile("dorsval.conf", "feiertage.automatisch=false\n");
    writeFile("feiertage.txt", "kaputt\n16.12.\n");
    startAt(at(2026, 12, 25, 10, 0), 0);
    EXPECT_FALSE(ticked());
    activate();
    EXPECT_TRUE(boxes.shown().isEmpty());
    click("B_Ende");
    EXPECT_EQ(readFile("dorsval.conf"), QByteArray("feiertage.automatisch=false\n"));
}

class ConfTest : public HolidayTest {};

// dorsval.conf is written at Ende only when it exists or a setting is not its default, and
// never by the other ways out; dorsval.ini stays its eleven lines.
TEST_F(ConfTest, WrittenOnlyWhenDueAndOnlyByEnde) {
    const QByteArray ini = IniLines{}.total("   0.00").bytes();
    enum End { Ende, Beenden, CloseBox };
    const struct {
        const char* name;
        const char* conf; // nullptr: no file
        bool changeState;
        End end;
        const char* after; // nullptr: no file
    } cases[] = {
        {"defaults, no file", nullptr, false, Ende, nullptr},
        {"defaults, file kept", "# nur ein Kommentar\n", false, Ende, "# nur ein Kommentar\n"},
        {"changed, new file", nullptr, true, Ende, "feiertage.bundesland=SN\n"},
        {"changed, unknown lines kept",
         "# mine\r\nspaeter.schluessel = x y\r\nfeiertage.bundesland=BY\r\nkaputt", true, Ende,
         "# mine\r\nspaeter.schluessel = x y\r\nfeiertage.bundesland=SN\r\nkaputt"},
        {"beenden", nullptr, true, Beenden, nullptr},
        {"close box", "feiertage.bundesland=BY\n", true, CloseBox, "feiertage.bundesland=BY\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path("dorsval.conf"));
        QFile::remove(path("dorsval.ini"));
        if (c.conf)
            writeFile("dorsval.conf", c.conf);
        startAt(wednesdayAt(10, 0));
        if (c.changeState)
            trigger("M_Land_SN");
        switch (c.end) {
        case Ende:
            click("B_Ende");
            break;
        case Beenden:
            trigger("M_Beenden");
            break;
        case CloseBox:
            window()->close();
            break;
        }
        EXPECT_FALSE(window()->isVisible());
        EXPECT_EQ(readFile("dorsval.conf"), c.after ? QByteArray(c.after) : "<missing>");
        if (c.end == Ende) {
            EXPECT_EQ(readFile("dorsval.ini"), ini);
        }
        stop();
    }
}

TEST_F(ConfTest, NotWrittenAfterAFailedStartOrTheFreeSpaceJa) {
    // A damaged total stops the start-up.
    writeFile("dorsval.ini", IniLines{}.editor("ed").total("1,5").bytes(5));
    writeFile("dorsval.conf", "feiertage.bundesland=BY\n");
    boxes.expectStandardError();
    startAt(wednesdayAt(10, 0));
    trigger("M_Land_SN");
    click("B_Ende");
    EXPECT_EQ(readFile("dorsval.conf"), QByteArray("feiertage.bundesland=BY\n"));
    stop();

    QFile::remove(path("dorsval.ini"));
    disk.bytes = 0;
    boxes.expectFreeSpace(true);
    boxes.expectNotice();
    startAt(wednesdayAt(10, 0));
    EXPECT_TRUE(marked("M_Land_BY")); // read, never written in such a run
    trigger("M_Land_SN");
    click("B_Ende");
    EXPECT_EQ(readFile("dorsval.conf"), QByteArray("feiertage.bundesland=BY\n"));
    EXPECT_TRUE(boxes.allAnswered());
}

TEST_F(ConfTest, BadValuesAreReportedAndKept) {
    const QByteArray conf("feiertage.automatisch=ja\n# x\nfeiertage.bundesland=Bayern\n");
    writeFile("dorsval.conf", conf);
    boxes.expectStandardError();
    startAt(at(2026, 12, 25, 10, 0));
    EXPECT_EQ(boxes.texts(),
              QStringList{QStringLiteral(
                  "dorsval.conf: 2 Zeilen sind unlesbar und bleiben unbeachtet\n"
                  "Zeile 1: feiertage.automatisch „ja“ ist weder true noch false\n"
                  "Zeile 3: feiertage.bundesland „Bayern“ ist kein Bundesland (BW, BY, BE, BB, "
                  "HB, HH, HE, MV, NI, NW, RP, SL, SN, ST, SH, TH oder keins).")});
    EXPECT_TRUE(marked("C_FeiertagAuto")); // the defaults
    EXPECT_TRUE(marked("M_Land_keins"));
    EXPECT_TRUE(ticked());
    click("B_Ende");
    EXPECT_EQ(readFile("dorsval.conf"), conf);
}

TEST_F(ConfTest, WriteFailureShowsTheErrorAndLosesNothingElse) {
    // A directory made where the file should be while the program runs: refused at Ende,
    // naming the file.
    writeFile("adressen.adr", crlfLines({"Anna", "089 1", "2"}));
    TF_Gebuhr* w = startAt(wednesdayAt(10, 0));
    ASSERT_NE(w, nullptr);
    QDir(dir_.path()).mkdir(QStringLiteral("dorsval.conf"));
    trigger("M_Land_HE");
    w->state().TotalDM = 1.5;
    boxes.expectStandardError();
    click("B_Ende");
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("dorsval.conf: Dateizugriff verweigert.")});
    EXPECT_TRUE(w->isVisible()); // the window stays, as for the other files
    EXPECT_TRUE(readFile("dorsval.ini").contains("   1.50\r\n"));
    EXPECT_EQ(readFile("adressen.adr"), crlfLines({"Anna", "089 1", "2"}));
    EXPECT_TRUE(QFileInfo(path("dorsval.conf")).isDir());
    EXPECT_EQ(QDir(dir_.path())
                  .entryList(QDir::Hidden | QDir::Files)
                  .filter(QStringLiteral(".dorsval.conf")),
              QStringList());
}

// Real faults: the conf file over the file-size limit at Ende (the smaller dorsval.ini still
// fits), one the unprivileged user may not replace, and one it may not even read. The error
// box shows (at Ende the window stays), the other files are saved and the old conf stays
// whole.
TEST_F(ConfTest, RealFaultsKeepTheOldFile) {
    const QByteArray oldConf = "# Einstellungen, die dorsval.ini nicht kennt" +
                               QByteArray(160, '.') + "\nfeiertage.bundesland=BY\n";
    const struct {
        const char* name;
        bool denied;
        mode_t mode;
        const char* atStart; // "": no box
        const char* atEnde;
    } cases[] = {
        {"file-size limit", false, 0644, "", "dorsval.conf: Kapazität des Datenträgers erschöpft."},
        {"denied", true, 0644, "", "dorsval.conf: Dateizugriff verweigert."},
        {"unreadable", true, 0600, "dorsval.conf: Dateizugriff verweigert.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.denied && !runningAsRoot()) {
            ADD_FAILURE() << "a denied access needs root to become nobody";
            continue;
        }
        TempDir t;
        t.write(QStringLiteral("adressen.adr"), crlfLines({"Anna", "089 1", "2"}));
        t.write(QStringLiteral("dorsval.conf"), oldConf, c.mode);
        if (c.denied) {
            // Everything the user's but the conf file, which stays root's.
            const UnprivilegedUser nobody = unprivilegedUser();
            setOwner(t.path(), nobody.uid, nobody.gid);
            setOwner(t.file(QStringLiteral("adressen.adr")), nobody.uid, nobody.gid);
        }
        ChildOptions options;
        options.unprivileged = c.denied;
        options.fileSizeLimit = c.denied ? -1 : 150;
        const ChildResult r = runInChild(
            [&] {
                QDir::setCurrent(t.path());
                clock.set(wednesdayAt(10, 0));
                const bool startBox = *c.atStart != 0, endeBox = *c.atEnde != 0;
                if (startBox)
                    boxes.expectStandardError();
                TF_Gebuhr* w = start();
                if (!w)
                    return 2;
                trigger("M_Com1");
                trigger("M_Land_HE");
                if (endeBox)
                    boxes.expectStandardError();
                click("B_Ende");
                QStringList expected;
                if (startBox)
                    expected << QString::fromUtf8(c.atStart);
                if (endeBox)
                    expected << QString::fromUtf8(c.atEnde);
                if (boxes.texts() != expected) {
                    std::printf("shown: %s\n", qPrintable(boxes.texts().join(QLatin1Char('|'))));
                    return 1;
                }
                if (w->isVisible() != endeBox) {
                    std::printf("the window is %s\n", endeBox ? "closed" : "open");
                    return 1;
                }
                return boxes.allAnswered() && !::testing::Test::HasFailure() ? 0 : 1;
            },
            options);
        ASSERT_TRUE(r.ok()) << r.describe();
        EXPECT_EQ(t.read(QStringLiteral("dorsval.conf")), oldConf);
        EXPECT_TRUE(t.read(QStringLiteral("dorsval.ini")).startsWith("1\r\nPulse\r\n"));
        EXPECT_EQ(t.read(QStringLiteral("adressen.adr")), crlfLines({"Anna", "089 1", "2"}));
        EXPECT_EQ(t.entries().filter(QRegularExpression(QStringLiteral("^\\."))), QStringList());
    }
}
