// The dial pad, the dial command and the Modem menu on the real main window, against a
// fake Hayes modem linked as the port in the working directory.
#include "support/appfixture.h"
#include "support/dialogs.h"
#include "support/fakemodem.h"
#include "support/inilines.h"

#include "phonebook/widgets/comboboxes.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <unistd.h>

namespace {} // namespace

// Each test runs one dial from end to end: link() puts the modem behind a port name, startWith()
// writes dorsval.ini and opens the window, and a click on B_Dial does the rest. The boxes are
// modal, so their answers must be queued in order before the click, which returns only when the
// dial is over. The tests then compare the box texts, the exact bytes the modem received, and the
// state of the meter.
class DialCommandTest : public AppFixture {
protected:
    void link(const char* port) {
        // A failed ASSERT leaves only this helper, so the calling test would run on without its
        // port. symlink() also fails if the name already exists, so a port can be linked once per
        // directory.
        ASSERT_EQ(::symlink(modem.slavePath().toLocal8Bit().constData(), port), 0);
    }
    TF_Gebuhr* startWith(const char* modemInit) {
        writeFile("dorsval.ini", IniLines{}.modemInit(modemInit).editor("ed").bytes());
        return start();
    }
    FakeModem modem;
};

TEST_F(DialCommandTest, ConfirmedDialStartsTheMeter) {
    link("COM2");
    TF_Gebuhr* w = startWith("");
    w->E_Nummer->setText(QStringLiteral("089-12 AB"));
    boxes.expectQuestion(true);
    QString label;
    boxes.expectDialog([&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Wähle 089-12 AB"));
        // The dial line is already out while the dialog is open; the ATH checked below follows
        // once it closes.
        EXPECT_TRUE(modem.waitForTail("ATDP089-12 AB\r\n", 2000));
        return takeOverByOk(d, &label);
    });
    // This second question decides about the meter: Yes starts it, No leaves it idle.
    boxes.expectQuestion(true);
    click("B_Dial");
    EXPECT_EQ(boxes.texts(),
              (QStringList{QStringLiteral("Nummer 089-12 AB. wählen?"), QStringLiteral("DialerDlg"),
                           QStringLiteral("Teilnehmer 089-12 AB erreicht?")}));
    EXPECT_EQ(label, QStringLiteral("Bitte Gespräch übernehmen!"));
    EXPECT_TRUE(modem.waitForTail("ATH\r\n", 2000));
    // Comparing everything received also shows that an empty init string sends no line of its own.
    EXPECT_EQ(modem.received(), QByteArray("ATDP089-12 AB\r\nATH\r\n"));
    EXPECT_EQ(w->B_Start->text(), QStringLiteral("&Stop!"));
    // The number is padded on the left to 14 characters: 5 blanks and the 9 of "089-12 AB".
    EXPECT_EQ(w->state().CallNumberText, QStringLiteral("     089-12 AB"));
    EXPECT_FALSE(w->B_Dial->isEnabled());
}

TEST_F(DialCommandTest, NoToTheDialQuestionSendsTheInitLineOnly) {
    link("COM2");
    TF_Gebuhr* w = startWith("ATZ");
    w->E_Nummer->setText(QStringLiteral("0301234"));
    // A marker text, so that a dial that wrongly stored its number would show.
    w->state().CallNumberText = QStringLiteral("before");
    boxes.expectQuestion(false);
    click("B_Dial");
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Nummer 0301234. wählen?")});
    EXPECT_TRUE(modem.waitForTail("ATZ\r\n", 2000));
    // Silence cannot be waited for, so a stray dial line gets 100 ms to arrive.
    usleep(100 * 1000); // nothing follows the init line
    EXPECT_EQ(modem.received(), QByteArray("ATZ\r\n"));
    EXPECT_EQ(w->state().CallNumberText, QStringLiteral("before"));
    EXPECT_EQ(w->B_Start->text(), QStringLiteral("&Start!"));
}

TEST_F(DialCommandTest, PartyNotReachedKeepsTheMeterIdle) {
    link("COM2");
    TF_Gebuhr* w = startWith("");
    w->E_Nummer->setText(QStringLiteral("12345678901234567890")); // longer than typing allows
    boxes.expectQuestion(true);
    boxes.expectDialog([&](QDialog* d) { return takeOverByOk(d); });
    boxes.expectQuestion(false);
    click("B_Dial");
    EXPECT_TRUE(modem.waitForTail("ATH\r\n", 2000));
    EXPECT_TRUE(modem.received().startsWith("ATDP12345678901234567890\r\n"));
    // The number is stored although the party was not reached. Its 20 characters exceed the padded
    // width of 14, and it is neither padded nor cut.
    EXPECT_EQ(w->state().CallNumberText, QStringLiteral("12345678901234567890"));
    EXPECT_EQ(w->B_Start->text(), QStringLiteral("&Start!"));
}

TEST_F(DialCommandTest, MenuChoosesPortAndMethodOfTheNextDial) {
    link("COM1");
    TF_Gebuhr* w = startWith("");
    trigger("M_Com1");
    trigger("M_Tone");
    EXPECT_TRUE(w->M_Com1->isChecked());
    EXPECT_FALSE(w->M_Com2->isChecked());
    EXPECT_TRUE(w->M_Tone->isChecked());
    EXPECT_FALSE(w->M_Pulse->isChecked());
    EXPECT_EQ(settingsfile::text(w->state().ComPortNo), QStringLiteral("1"));
    EXPECT_EQ(settingsfile::text(w->state().DialMethod), QStringLiteral("Tone"));
    w->E_Nummer->setText(QStringLiteral("0"));
    boxes.expectQuestion(true);
    boxes.expectDialog([&](QDialog* d) { return takeOverByOk(d); });
    boxes.expectQuestion(false);
    click("B_Dial");
    EXPECT_TRUE(modem.waitForTail("ATH\r\n", 2000));
    // T for tone after ATD, then the number "0"; pulse dialling would give ATDP0.
    EXPECT_EQ(modem.received(), QByteArray("ATDT0\r\nATH\r\n"));
    // Back to COM2, which has no modem here.
    trigger("M_Com2");
    // No question is queued, because the port is opened before the number is confirmed: a failed
    // open shows the error box alone.
    boxes.expectDialerError();
    click("B_Dial");
    EXPECT_EQ(boxes.shown().last().text, QStringLiteral("Unable to open COM2"));
    EXPECT_EQ(boxes.shown().last().caption, QStringLiteral("Fehler"));
}

// A port and a method the program does not know: the menu keeps its built marks (COM2,
// pulse) while the dial takes COM1 and tone dialling, and the file keeps both texts.
TEST_F(DialCommandTest, DamagedPortAndMethodDialCom1WithTone) {
    link("COM1");
    const QByteArray ini = IniLines{}.comPort("3").dialMethod("Morse").editor("ed").bytes();
    writeFile("dorsval.ini", ini);
    TF_Gebuhr* w = start();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->M_Com2->isChecked());
    EXPECT_TRUE(w->M_Pulse->isChecked());
    w->E_Nummer->setText(QStringLiteral("0"));
    boxes.expectQuestion(true);
    boxes.expectDialog([&](QDialog* d) { return takeOverByOk(d); });
    boxes.expectQuestion(false);
    click("B_Dial");
    EXPECT_TRUE(modem.waitForTail("ATH\r\n", 2000));
    EXPECT_EQ(modem.received(), QByteArray("ATDT0\r\nATH\r\n"));
    click("B_Ende");
    // Port and method are the first two lines of the file.
    EXPECT_TRUE(readFile("dorsval.ini").startsWith("3\r\nMorse\r\n"));
}

TEST_F(DialCommandTest, FailedDialLineStillAsksWhetherThePartyAnswered) {
    link("COM2");
    TF_Gebuhr* w = startWith("");
    w->E_Nummer->setText(QStringLiteral("0301234"));
    // The line is cut while the question is open. By then the port has been opened, so it is the
    // write of the dial line that fails, and the take-over dialog is skipped.
    boxes.expectQuestion(true, [&] { modem.closeMaster(); });
    boxes.expectDialerError();
    boxes.expectQuestion(true);
    click("B_Dial");
    EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("Nummer 0301234. wählen?"),
                                          QStringLiteral("Unable to dial number"),
                                          QStringLiteral("Teilnehmer 0301234 erreicht?")}));
    // The answer alone starts the meter, even after a failed dial.
    EXPECT_EQ(w->B_Start->text(), QStringLiteral("&Stop!"));
}

TEST_F(DialCommandTest, KeypadEditsTheNumber) {
    TF_Gebuhr* w = startWith("");
    w->E_Nummer->setText(QStringLiteral("0"));
    click("Button1");
    click("Button2");
    click("Button11");
    EXPECT_EQ(w->E_Nummer->text(), QStringLiteral("012-"));
    // Button10 types 0, so these twelve clicks append 345678901234 to "012-", 16 characters in
    // all.
    for (const char* b : {"Button3", "Button4", "Button5", "Button6", "Button7", "Button8",
                          "Button9", "Button10", "Button1", "Button2", "Button3", "Button4"})
        click(b);
    EXPECT_EQ(w->E_Nummer->text(), QStringLiteral("012-345678901234")); // past the typing limit
    w->C_Adressen->setText(QStringLiteral("Anna"));
    // Starts from a region other than the one Button12 selects, so that the change to index 3 is
    // visible.
    w->C_Region->setCurrentIndex(0);
    click("Button12");
    EXPECT_EQ(w->E_Nummer->text(), QString());
    EXPECT_EQ(w->C_Adressen->text(), QString());
    EXPECT_EQ(w->C_Region->currentIndex(), 3);
}
