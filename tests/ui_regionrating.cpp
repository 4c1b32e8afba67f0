// A call meets the unit length of the region shown, whichever way the region was chosen,
// and Stop charges every second it counted: on the real main window with a fake clock.
#include "support/appfixture.h"
#include "support/dialogs.h"
#include "support/fakemodem.h"

#include "app/spinbutton.h"
#include "phonebook/widgets/comboboxes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <unistd.h>

namespace {

// Two regions of a unit a second and a unit a minute; the second is the default.
const QByteArray kPlan = "Tarif: Test\n"
                         "Währung: EUR\n"
                         "Standard: Sek\n"
                         "Region: Minute\n"
                         "Mo-Fr           00:00-24:00   60  0,0100  Tag\n"
                         "Sa,So,Feiertag  00:00-24:00   60  0,0100  Wochenende\n"
                         "Region: Sek\n"
                         "Mo-Fr           00:00-24:00    1  0,2000  Tag\n"
                         "Sa,So,Feiertag  00:00-24:00    1  0,2000  Wochenende\n";

// Weekday 10:00: "City" 90 s, "Region Fern" 11.5 s, "Welt 1 (USA)" 5 s.
const QByteArray kBook = "Ortsgespraech\r\n123\r\n0\r\nNew York\r\n001212555\r\n6\r\n";

} // namespace

class RegionRatingTest : public AppFixture {
protected:
    // The logbook's last record.
    QByteArray logLine() const {
        const QList<QByteArray> lines = readFile(QStringLiteral("logbuch.txt")).split('\n');
        return lines.size() >= 2 ? lines[lines.size() - 2].trimmed() : QByteArray();
    }
    // "New York" picked as the user picks it: Alt+Down opens the list, Down, Enter.
    void pickSecondByKeyboard() {
        TF_Gebuhr* w = window();
        QApplication::setActiveWindow(w);
        w->C_Adressen->setFocus();
        QTest::keyClick(w->C_Adressen->lineEdit(), Qt::Key_Down, Qt::AltModifier);
        QAbstractItemView* view = w->C_Adressen->view();
        ASSERT_TRUE(view->isVisible());
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Return);
        ASSERT_EQ(w->C_Adressen->text(), QStringLiteral("New York"));
    }
    void pickSecondByMouse() {
        NameBox* box = window()->C_Adressen;
        box->showPopup();
        QAbstractItemView* view = box->view();
        ASSERT_TRUE(view->isVisible());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(1, 0)).center());
        ASSERT_EQ(box->text(), QStringLiteral("New York"));
    }
};

// ---- Every way of choosing a region rates at once ------------------------------------

enum class Path { Keyboard, Mouse, DialPadC, DeleteLast, Dial };

struct ChoiceCase {
    const char* name;
    Path path;
    int seconds;        // the call's length
    const char* region; // what the region box shows at Start
    const char* logged; // duration, units and charge of the record
};

class RegionChoice : public RegionRatingTest, public ::testing::WithParamInterface<ChoiceCase> {
protected:
    FakeModem modem;
};

TEST_P(RegionChoice, StartMeetsTheUnitLengthOfTheRegionShown) {
    const ChoiceCase& c = GetParam();
    writeFile("adressen.adr",
              c.path == Path::DeleteLast ? QByteArray("Ortsgespraech\r\n123\r\n0\r\n") : kBook);
    TF_Gebuhr* w = startAt(wednesdayAt(10, 0, 0));
    w->show(); // the first evaluation, as at a real start: "City", 90 s
    ASSERT_EQ(w->state().UnitSeconds, 90);
    switch (c.path) {
    case Path::Keyboard:
        pickSecondByKeyboard();
        click("B_Start");
        break;
    case Path::Mouse:
        pickSecondByMouse();
        click("B_Start");
        break;
    case Path::DialPadC:
        click("Button12");
        click("B_Start");
        break;
    case Path::DeleteLast:
        boxes.expectQuestion(true);
        click("BitBtn3");
        click("B_Start");
        break;
    case Path::Dial:
        ASSERT_EQ(::symlink(modem.slavePath().toLocal8Bit().constData(), "COM2"), 0);
        pickSecondByKeyboard();
        boxes.expectQuestion(true);
        boxes.expectDialog([](QDialog* d) { return takeOverByOk(d); });
        boxes.expectQuestion(true); // "erreicht?"
        click("B_Dial");
        ASSERT_EQ(w->B_Start->text(), QStringLiteral("&Stop!"));
        break;
    }
    EXPECT_EQ(w->C_Region->currentText(), QString::fromUtf8(c.region));
    advance(c.seconds * 1000);
    click("B_Start");
    EXPECT_TRUE(logLine().contains(c.logged)) << logLine().constData();
}

INSTANTIATE_TEST_SUITE_P(
    Region, RegionChoice,
    ::testing::Values(
        // 5 s a unit: 1 + 12 / 5 rounded, not the one unit of "City"'s offset.
        ChoiceCase{"PickByKeyboard", Path::Keyboard, 12, "Welt 1 (USA)", "00:00:12     3    0,36"},
        ChoiceCase{"PickByKeyboardAfter40s", Path::Keyboard, 40, "Welt 1 (USA)",
                   "00:00:40     9    1,08"},
        ChoiceCase{"PickByMouse", Path::Mouse, 12, "Welt 1 (USA)", "00:00:12     3    0,36"},
        ChoiceCase{"DialPadC", Path::DialPadC, 12, "Region Fern", "00:00:12     2    0,24"},
        ChoiceCase{"DeletingTheLastEntry", Path::DeleteLast, 40, "Region Fern",
                   "00:00:40     4    0,48"},
        ChoiceCase{"PickThenDial", Path::Dial, 12, "Welt 1 (USA)", "00:00:12     3    0,36"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& i) { return std::string(i.param.name); });

// tarife.txt's "Standard:" is the region at start-up when the phone book gives none, and
// the first call is charged at its price; the built-in table starts on "City".
TEST_F(RegionRatingTest, TheFilesDefaultRegionIsTheRegionAtStartUp) {
    writeFile("tarife.txt", kPlan);
    TF_Gebuhr* w = startAt(wednesdayAt(10, 0, 0));
    w->show();
    EXPECT_EQ(w->C_Region->currentText(), QStringLiteral("Sek"));
    EXPECT_EQ(w->C_Region1->text(), QStringLiteral("1"));
    click("B_Start");
    advance(3000);
    click("B_Start");
    EXPECT_TRUE(logLine().contains("00:00:03     4    0,80")) << logLine().constData();
    EXPECT_DOUBLE_EQ(w->state().TotalDM, 4 * 0.2);
}

// ---- Stop charges every counted second ------------------------------------------------

struct StopCase {
    const char* name;
    bool plan;          // kPlan's "Sek", else the built-in "City"
    qint64 stopMs;      // Stop right after the tick that counted the last second
    const char* logged; // duration, units and charge of the record
    const char* units;  // L_Einheiten after Stop
    double total;
    const char* budget; // Edit1 after Stop, from a budget of 1
};

class StopTable : public RegionRatingTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopTable, DisplayLogTotalAndBudgetAgree) {
    const StopCase& c = GetParam();
    if (c.plan)
        writeFile("tarife.txt", kPlan);
    TF_Gebuhr* w = startAt(wednesdayAt(10, 0, 0));
    w->show();
    if (!c.plan) {
        EXPECT_EQ(w->C_Region->currentText(), QStringLiteral("City"));
    }
    w->SpinButton1->upButton()->click();
    if (QString::fromUtf8(c.budget) == QLatin1String("0"))
        boxes.expectNotice(); // "Der Maximalbetrag ist erreicht!" for the last unit
    click("B_Start");
    advance(c.stopMs);
    click("B_Start");
    QCoreApplication::processEvents();
    EXPECT_TRUE(logLine().contains(c.logged)) << logLine().constData();
    EXPECT_EQ(text("L_Einheiten"), QString::fromUtf8(c.units));
    EXPECT_DOUBLE_EQ(w->state().TotalDM, c.total);
    EXPECT_EQ(w->Edit1->text(), QString::fromUtf8(c.budget));
    EXPECT_TRUE(boxes.allAnswered());
}

INSTANTIATE_TEST_SUITE_P(
    Stop, StopTable,
    ::testing::Values(
        // 1 at connection + 4 counted seconds; the fifth unit makes the whole 1,00.
        StopCase{"UnitASecond", true, 4000, "00:00:04     5    1,00", "5", 5 * 0.2, "0"},
        StopCase{"UnitASecondLong", true, 203000, "00:03:23   204   40,80", "204", 204 * 0.2, "0"},
        // The second unit of 90 s is due with the 90th second.
        StopCase{"CityAtTheUnitBoundary", false, 90000, "00:01:30     2    0,24", "2", 0.24, "1"}),
    [](const ::testing::TestParamInfo<StopCase>& i) { return std::string(i.param.name); });
