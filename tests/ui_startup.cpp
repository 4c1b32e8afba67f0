// Start-up, the settings file and the exit, on the real main window.
#include "support/appfixture.h"
#include "support/inilines.h"
#include "support/testdata.h"

#include "phonebook/widgets/comboboxes.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyleOptionMenuItem>

namespace {

// The name must be the object name of an existing action below the window, since the result of
// findChild is dereferenced without a null check.
bool checked(TF_Gebuhr* w, const char* name) {
    return w->findChild<QAction*>(QLatin1String(name))->isChecked();
}

} // namespace

// Adds nothing to AppFixture but a suite name. The tests share one course: write the files the
// start-up is to find, announce the boxes it will raise, call start(), work the window through
// click() and trigger(), then compare the files left behind. The order matters because start()
// already reads the settings and the phone book, so a file written later would not be seen by that
// run.
class StartupTest : public AppFixture {};

TEST_F(StartupTest, FirstRunWritesDefaultsAndOpensOnCity) {
    TF_Gebuhr* w = start();
    ASSERT_NE(w, nullptr);
    // An IniLines without further calls stands for the default file. The comparison is by bytes,
    // so line ends and blanks count too.
    EXPECT_EQ(readFile("dorsval.ini"), IniLines{}.bytes());
    EXPECT_EQ(readFile("logbuch.txt"), kLogbookHeader);
    EXPECT_EQ(readFile("adressen.adr"), QByteArray());
    EXPECT_EQ(w->C_Region->currentIndex(), 0);
    EXPECT_EQ(w->E_Nummer->text(), QString());
    // The label shows the total with a decimal comma, while the settings file holds it with a
    // point. Both pad it with blanks to seven characters.
    EXPECT_EQ(text("L_GesamtDM"), QStringLiteral("   0,00"));
    EXPECT_TRUE(checked(w, "M_Com2"));
    EXPECT_FALSE(checked(w, "M_Com1"));
    EXPECT_TRUE(checked(w, "M_Pulse"));
    EXPECT_FALSE(checked(w, "M_Tone"));
    EXPECT_TRUE(checked(w, "Rest_Ein"));
    EXPECT_FALSE(checked(w, "Rest_Aus"));
    EXPECT_TRUE(checked(w, "C_Hinweis"));
    EXPECT_FALSE(checked(w, "C_Klingeln"));
    EXPECT_FALSE(checked(w, "M_Memo"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Gebührenwart"));
    EXPECT_EQ(w->centralWidget()->size(), QSize(345, 337));
    EXPECT_EQ(w->focusWidget(), w->C_Region);
    // Ende writes the total in the saved number form.
    click("B_Ende");
    // Only the total line differs from the file the first run wrote, so Ende must bring back the
    // other settings unchanged.
    EXPECT_EQ(readFile("dorsval.ini"), IniLines{}.total("   0.00").bytes());
    EXPECT_FALSE(w->isVisible());
}

// The menu's pairs are plain check-marked items: each keeps its check mark, not a radio
// dot, and choosing the chosen item again keeps it chosen.
TEST_F(StartupTest, MenuPairsCarryCheckMarksAndKeepTheChosenOne) {
    // QMenu::initStyleOption is protected. The using-declaration makes it public here, so that the
    // test can ask how a menu would draw an action.
    struct Probe : QMenu {
        using QMenu::initStyleOption;
    };
    TF_Gebuhr* w = start();
    for (const char* name : {"M_Com1", "M_Com2", "M_Tone", "M_Pulse", "Rest_Ein", "Rest_Aus",
                             "M_UeberModem", "M_UeberRouter", "M_UeberDesktop"}) {
        SCOPED_TRACE(name);
        QAction* a = w->findChild<QAction*>(QLatin1String(name));
        Probe probe;
        // An action may sit in several menus at once, and addAction does not take ownership, so
        // the real menu keeps its item when the probe is destroyed.
        probe.addAction(a);
        QStyleOptionMenuItem option;
        probe.initStyleOption(&option, a);
        // Qt reports Exclusive for a checkable action in an exclusive QActionGroup and
        // NotCheckable for one that cannot be checked. Grouping the pairs that way would therefore
        // break this check, even though the marks would still exclude each other.
        EXPECT_EQ(option.checkType, QStyleOptionMenuItem::NonExclusive);
    }
    // The first pass moves the marks away from the defaults M_Com2 and Rest_Ein. The second
    // triggers items that are already checked: Qt toggles a plain checkable action off when
    // triggered, so the window has to set the mark again.
    for (int i = 0; i < 2; ++i) {
        trigger("M_Com1");
        trigger("Rest_Aus");
        trigger("M_UeberDesktop");
        EXPECT_TRUE(checked(w, "M_Com1"));
        EXPECT_FALSE(checked(w, "M_Com2"));
        EXPECT_TRUE(checked(w, "Rest_Aus"));
        EXPECT_FALSE(checked(w, "Rest_Ein"));
        EXPECT_TRUE(checked(w, "M_UeberDesktop"));
        EXPECT_FALSE(checked(w, "M_UeberModem"));
        EXPECT_FALSE(checked(w, "M_UeberRouter"));
    }
}

TEST_F(StartupTest, FirstRunWithSoundFileRings) {
    // There is no settings file here, so the ring setting follows from the presence of the sound
    // file alone. Four bytes are enough because the test plays nothing.
    writeFile("Klingeln.wav", "RIFF");
    TF_Gebuhr* w = start();
    EXPECT_TRUE(checked(w, "C_Klingeln"));
    EXPECT_EQ(settingsfile::text(w->state().RingOn), QStringLiteral("true"));
}

// One row of the settings table: the file before the start, what the start-up may show, and the
// file after Ende.
struct SettingsCase {
    // Becomes the last part of the test's name, so it must be unique in the table and consist of
    // letters, digits or underscores.
    const char* name;
    QByteArray file;
    const char* soundFile;  // created when set
    const char* error;      // standard error shown at start-up, or null
    // Because empty means unchanged, a row cannot express that Ende leaves an empty file.
    QByteArray writtenBack; // after Ende; empty: the file is unchanged
};

// TEST_P needs a fixture with a parameter interface, hence a class apart from StartupTest.
class SettingsTable : public AppFixture, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsTable, LoadsAndWritesBack) {
    const SettingsCase& c = GetParam();
    writeFile("dorsval.ini", c.file);
    if (c.soundFile)
        writeFile(QString::fromLatin1(c.soundFile), "RIFF");
    // The box comes up inside start(), so it has to be announced before that call.
    if (c.error)
        boxes.expectStandardError();
    TF_Gebuhr* w = start();
    ASSERT_NE(w, nullptr);
    if (c.error) {
        ASSERT_EQ(boxes.shown().size(), 1);
        EXPECT_EQ(boxes.shown()[0].text, QString::fromUtf8(c.error));
        EXPECT_EQ(boxes.shown()[0].caption, QStringLiteral("Dorsval"));
    }
    click("B_Ende");
    // The rows with an error leave writtenBack empty: after a failed load Ende must not replace
    // the damaged line, so "12,5" stays in the file as it was.
    EXPECT_EQ(readFile("dorsval.ini"), c.writtenBack.isEmpty() ? c.file : c.writtenBack);
}

// Longer than the 255 characters the program keeps of a line; LongLineCut expects the other 45 to
// be gone after Ende.
const QByteArray kLong300(300, 'x');

// The short file names the table's rows name.
IniLines shortNames() {
    return IniLines{}.editor("ed").logbook("l.txt").phoneBook("a.adr");
}
// Port, dial method and modem string all differ from what a first run has, so a line that falls
// back to its default shows up in the comparison.
IniLines toneAtz() {
    return shortNames().comPort("1").dialMethod("Tone").modemInit("ATZ");
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsTable,
    ::testing::Values(
        SettingsCase{"CommaTotal",
                     toneAtz().total("12,5").bytes(),
                     nullptr,
                     "Ungültige numerische Eingabe.",
                     {}},
        SettingsCase{"EmptyLine5",
                     toneAtz().total("").bytes(),
                     nullptr,
                     "Ungültige numerische Eingabe.",
                     {}},
        SettingsCase{"BlanksPlusExponent", toneAtz().total("   +1.25E1 rest").bytes(), nullptr,
                     nullptr, toneAtz().total("  12.50").bytes()},
        SettingsCase{"FourLines", toneAtz().bytes(4), nullptr, nullptr,
                     toneAtz()
                         .total("   0.00")
                         .logbook("")
                         .phoneBook("")
                         .notice("")
                         .ring("false")
                         .restTime("false")
                         .memo("")
                         .bytes()},
        SettingsCase{"LfOnly", "1\nTone\nATZ\n", nullptr, nullptr,
                     "1\nTone\nATZ\n\r\n\r\n\r\n\r\n   0.00\r\n\r\n\r\n\r\nfalse\r\nfalse\r\n\r\n"},
        SettingsCase{
            "LongLineCut", shortNames().comPort(kLong300).dialMethod("Tone").bytes(), nullptr,
            nullptr,
            shortNames().comPort(kLong300.left(255)).dialMethod("Tone").total("   0.00").bytes()},
        SettingsCase{
            "TrueInOtherCase",
            shortNames().total("1").notice("True").restTime("True").memo("True").bytes(), nullptr,
            nullptr,
            shortNames().total("   1.00").notice("True").restTime("false").memo("True").bytes()},
        SettingsCase{"UnknownPort", shortNames().comPort("3").dialMethod("Morse").bytes(), nullptr,
                     nullptr,
                     shortNames().comPort("3").dialMethod("Morse").total("   0.00").bytes()},
        SettingsCase{"RingWithoutSound", shortNames().ring("true").bytes(), nullptr, nullptr,
                     shortNames().total("   0.00").bytes()},
        SettingsCase{"RingWithSoundInOtherCase", shortNames().ring("true").bytes(), "KLINGELN.WAV",
                     nullptr, shortNames().total("   0.00").ring("true").bytes()}),
    [](const ::testing::TestParamInfo<SettingsCase>& i) { return std::string(i.param.name); });

// The table's UnknownPort row covers how such values are written back; this test covers what the
// menu shows for them.
TEST_F(StartupTest, UnknownPortKeepsBuiltMarks) {
    writeFile("dorsval.ini", IniLines{}
                                 .comPort("3")
                                 .dialMethod("Morse")
                                 .editor("ed")
                                 .logbook("l.txt")
                                 .phoneBook("a.adr")
                                 .notice("True")
                                 .restTime("True")
                                 .bytes());
    TF_Gebuhr* w = start();
    // Port 3 and Morse match no menu item, so the marks stay where a first run has them, on M_Com2
    // and M_Pulse.
    EXPECT_TRUE(checked(w, "M_Com2"));
    EXPECT_FALSE(checked(w, "M_Com1"));
    EXPECT_TRUE(checked(w, "M_Pulse"));
    // "True" with a capital does not count as true: the mark is off, although a first run has it
    // on.
    EXPECT_FALSE(checked(w, "C_Hinweis"));
    EXPECT_TRUE(checked(w, "Rest_Aus"));
    // The remaining-time setting also governs its label, so the label must go grey together with
    // the Rest_Aus mark.
    EXPECT_FALSE(w->L_Rest->isEnabled());
}

TEST_F(StartupTest, DamagedTotalLeavesStoredFilesAtEnde) {
    const QByteArray ini = IniLines{}
                               .comPort("1")
                               .dialMethod("Tone")
                               .editor("ed")
                               .total("1,5")
                               .logbook("l.txt")
                               .phoneBook("a.adr")
                               .bytes();
    // A phone book entry takes three lines: name, number and the region's index.
    const QByteArray book = crlfLines({"Anna", "089 1", "2"});
    writeFile("dorsval.ini", ini);
    writeFile("adressen.adr", book);
    boxes.expectStandardError();
    TF_Gebuhr* w = start();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Ungültige numerische Eingabe.")});
    // The value that could not be read leaves the total at zero rather than at a part of it such
    // as 1.
    EXPECT_EQ(w->state().TotalDM, 0);
    EXPECT_FALSE(exists("logbuch.txt")); // the start-up stopped before the logbook step
    click("B_Ende");
    // Had Ende saved after the broken start, "1,5" would now read "   0.00" and the stored total
    // would be lost.
    EXPECT_EQ(readFile("dorsval.ini"), ini);
    EXPECT_EQ(readFile("adressen.adr"), book);
}

// The free space is checked during start(), so the tests set disk.bytes before calling it.
class FreeSpaceTest : public AppFixture, public ::testing::WithParamInterface<qint64> {};

TEST_F(FreeSpaceTest, FiftyKilobytesAskNothing) {
    // The limit itself: 51200 bytes pass without a question, while the 51199 of the next test
    // raise one.
    disk.bytes = 50 * 1024;
    ASSERT_NE(start(), nullptr);
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_TRUE(exists("dorsval.ini"));
}

TEST_F(FreeSpaceTest, LowSpaceQuestionShowsKilobytes) {
    // 49 * 1024 + 1023 is one byte short of 50 KB and is shown as 49, so the figure is cut and not
    // rounded. A size of -1 is shown as 0 KB.
    for (auto [bytes, kb] : {std::pair<qint64, int>{49 * 1024 + 1023, 49}, {-1, 0}}) {
        disk.bytes = bytes;
        // Empties the record of the round before, so that the count of two and the indexes below
        // refer to this start alone.
        boxes.clear();
        boxes.expectFreeSpace(true);
        boxes.expectNotice();
        ASSERT_NE(start(), nullptr);
        ASSERT_EQ(boxes.shown().size(), 2);
        EXPECT_EQ(boxes.shown()[0].text,
                  QStringLiteral("Sie verfügen nur über %1 KB freien Speicher trotzdem "
                                 "weitermachen?")
                      .arg(kb));
        EXPECT_EQ(boxes.shown()[0].caption, QStringLiteral("Information"));
        EXPECT_EQ(boxes.shown()[1].text,
                  QStringLiteral("Eine Sicherung der Daten ist nicht möglich!"));
        // The first window has to go before the loop starts the program a second time.
        stop();
    }
}

TEST_F(FreeSpaceTest, NeinEndsBeforeAnythingIsTouched) {
    disk.bytes = 10 * 1024;
    boxes.expectFreeSpace(false);
    // Nein makes start() return null: there is no window to work with, and none must be touched
    // afterwards.
    EXPECT_EQ(start(), nullptr);
    // Neither the settings, the logbook nor the phone book may have been created, so the question
    // must come before the first file access.
    EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(FreeSpaceTest, GoingOnSavesNothingAtEnde) {
    const QByteArray ini = IniLines{}
                               .comPort("1")
                               .dialMethod("Tone")
                               .modemInit("ATZ")
                               .editor("ed")
                               .total("5")
                               .logbook("l.txt")
                               .bytes();
    const QByteArray book = crlfLines({"Anna", "089 1", "2"});
    writeFile("dorsval.ini", ini);
    writeFile("adressen.adr", book);
    disk.bytes = 0;
    boxes.expectFreeSpace(true);
    boxes.expectNotice();
    TF_Gebuhr* w = start();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->C_Region->currentIndex(), 3);
    EXPECT_EQ(w->C_Adressen->count(), 0);
    // The file holds ATZ, and the phone book holds Anna, yet neither arrives: after going on with
    // too little space the stored files are not loaded.
    EXPECT_TRUE(w->state().ModemInit.isEmpty());
    // Neither the logbook named in the settings nor the default one is created.
    EXPECT_FALSE(exists("l.txt"));
    EXPECT_FALSE(exists("logbuch.txt"));
    click("B_Ende");
    EXPECT_FALSE(w->isVisible());
    // A normal Ende would have rewritten the total "5" as "   5.00", so equal bytes prove that
    // nothing was saved.
    EXPECT_EQ(readFile("dorsval.ini"), ini);
    EXPECT_EQ(readFile("adressen.adr"), book);
}

TEST_F(StartupTest, PhoneBookSurvivesStartAndEnde) {
    // "Müller" in Windows-1252, and an unassigned byte.
    const QByteArray book =
        "Anna\r\n089 12 34\r\n2\r\nM\xfcller\r\n0711-5\r\n6\r\nBob\x81\r\n1\r\n0\r\n";
    writeFile("adressen.adr", book);
    TF_Gebuhr* w = start();
    // The first entry is selected at the start, and its number and region index fill the other two
    // fields.
    EXPECT_EQ(w->C_Adressen->text(), QStringLiteral("Anna"));
    EXPECT_EQ(w->E_Nummer->text(), QStringLiteral("089 12 34"));
    EXPECT_EQ(w->C_Region->currentIndex(), 2);
    EXPECT_EQ(w->C_Adressen->itemText(1), QStringLiteral("Müller"));
    click("B_Ende");
    // The byte 0x81 has no character in Windows-1252. A conversion that put a replacement
    // character in its place would change Bob's name on the way back.
    EXPECT_EQ(readFile("adressen.adr"), book);
}

TEST_F(StartupTest, FirstRegionNotANumberShowsConversionError) {
    // The third line of the first entry should be a region index; "zwei" cannot be converted.
    const QByteArray book = crlfLines({"Anna", "089", "zwei", "Bob", "1", "0"});
    writeFile("adressen.adr", book);
    writeFile("dorsval.ini", IniLines{}.editor("ed").memo("true").bytes());
    boxes.expectStandardError();
    TF_Gebuhr* w = start();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("'zwei' ist kein gültiger Integerwert.")});
    // The check marks of the last step were not set.
    EXPECT_FALSE(checked(w, "C_Hinweis"));
    // The file says true for this one, and C_Hinweis is on after a normal first run. Both being
    // off shows that the error ended the start-up before its last step.
    EXPECT_FALSE(checked(w, "M_Memo"));
    click("B_Ende");
    EXPECT_EQ(readFile("adressen.adr"), book);
}

TEST_F(StartupTest, BeendenAndCloseSaveNothing) {
    ASSERT_NE(start(), nullptr);
    const QByteArray ini = readFile("dorsval.ini");
    // Makes an unsaved change first. Without it the file would stay the same even if leaving did
    // save.
    trigger("M_Com1");
    trigger("M_Beenden");
    EXPECT_FALSE(window()->isVisible());
    EXPECT_EQ(readFile("dorsval.ini"), ini);
    stop();
    ASSERT_NE(start(), nullptr);
    trigger("M_Tone");
    // The second way out, again with a pending change, is held against the file as the first run
    // wrote it.
    window()->close();
    EXPECT_EQ(readFile("dorsval.ini"), ini);
}

TEST_F(StartupTest, PhoneBookDeletedDuringRunIsNotSaved) {
    ASSERT_NE(start(), nullptr);
    trigger("M_Com1");
    // Takes the file away behind the running program; Ende must not bring it back.
    QFile::remove(path("adressen.adr"));
    click("B_Ende");
    EXPECT_FALSE(exists("adressen.adr"));
    // The missing phone book does not keep the settings from being saved: the new port stands on
    // the first line.
    EXPECT_TRUE(readFile("dorsval.ini").startsWith("1\r\n"));
}

TEST_F(StartupTest, AboutBoxShowsProductAndVersion) {
    ASSERT_NE(start(), nullptr);
    // The handler has to be in place before trigger(), because the menu item opens the dialog
    // inside that call.
    boxes.expectDialog([](QDialog* d) {
        EXPECT_EQ(d->objectName(), QStringLiteral("AboutBox1"));
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Infos"));
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("ProductName"))->text(),
                  QStringLiteral("Dorsval"));
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("Version"))->text(),
                  QStringLiteral("Version 1.1"));
        EXPECT_TRUE(d->findChild<QPushButton*>(QStringLiteral("OKButton"))->isDefault());
        // Sized and given its picture when first shown.
        d->show();
        for (const char* name : {"ProductName", "Version"}) {
            auto* l = d->findChild<QLabel*>(QLatin1String(name));
            // A label narrower than its text in its own font would cut the text off.
            EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << name;
        }
        EXPECT_FALSE(d->findChild<QLabel*>(QStringLiteral("ProgramIcon"))->pixmap().isNull());
        d->hide();
        return int(QDialog::Accepted);
    });
    trigger("M_Info1");
}

// The client area and its buttons are silver; the menu bar keeps the desktop's colour.
TEST_F(StartupTest, ClientAreaAndItsButtonsAreSilver) {
    const QColor silver(192, 192, 192);
    ASSERT_NE(start(), nullptr);
    EXPECT_EQ(find<QWidget>("client")->palette().color(QPalette::Window), silver);
    // Holds only while the desktop's own window colour is not this same silver.
    EXPECT_NE(window()->menuBar()->palette().color(QPalette::Window), silver);
    for (const char* name :
         {"Button1", "Button2", "Button3", "Button4", "Button5", "Button6", "Button7", "Button8",
          "Button9", "Button10", "Button11", "Button12", "BitBtn1", "BitBtn2", "BitBtn3", "B_Start",
          "B_Ende", "B_Memo", "B_Dial"}) {
        auto* b = find<QPushButton>(name);
        EXPECT_EQ(b->palette().color(QPalette::Window), silver) << name;
    }
    // A second window finds the colour registered and looks the same.
    stop();
    ASSERT_NE(start(), nullptr);
    EXPECT_EQ(find<QPushButton>("B_Start")->palette().color(QPalette::Window), silver);

    // A new desktop palette: the client area keeps its colours.
    const QPalette desktop = QApplication::palette();
    QPalette changed = desktop;
    changed.setColor(QPalette::ButtonText, QColor(0, 128, 0));
    QApplication::setPalette(changed);
    // Delivers the posted events at once, so that the widgets have reacted to the new palette
    // before they are checked.
    QCoreApplication::sendPostedEvents();
    auto* keypad = find<QPushButton>("Button1");
    EXPECT_EQ(keypad->palette().color(QPalette::ButtonText), QColor(Qt::black));
    EXPECT_EQ(keypad->palette().color(QPalette::Window), silver);
    EXPECT_EQ(find<QPushButton>("B_Dial")->palette().color(QPalette::ButtonText),
              QColor(Qt::black));
    // The menu bar does turn green, which shows that the change reached the window and that the
    // black text of the buttons is not just a missed update.
    EXPECT_EQ(window()->menuBar()->palette().color(QPalette::ButtonText), QColor(0, 128, 0));
    QApplication::setPalette(desktop);
    QCoreApplication::sendPostedEvents();
}

TEST_F(StartupTest, InitstringAndEditorDialogsKeepAbandonedText) {
    writeFile("dorsval.ini", IniLines{}.modemInit("ATZ").editor("ed").bytes());
    ASSERT_NE(start(), nullptr);
    for (const char* item : {"M_Initstring", "Editor1"}) {
        // Comparing with a std::string compares the characters; two const char pointers would only
        // be compared by address.
        const char* edit = item == std::string("Editor1") ? "E_Options" : "Edit1";
        boxes.expectDialog([edit](QDialog* d) {
            auto* e = d->findChild<QLineEdit*>(QLatin1String(edit));
            e->setText(QStringLiteral("typed"));
            // Cancel closes the dialog but does not reset its field, so the next opening finds
            // "typed" still there.
            d->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
            return d->result();
        });
        trigger(item);
        boxes.expectDialog([edit](QDialog* d) {
            auto* e = d->findChild<QLineEdit*>(QLatin1String(edit));
            EXPECT_EQ(e->text(), QStringLiteral("typed"));
            // OK takes over the text left from the cancelled opening, without anything being typed
            // again.
            d->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
            return d->result();
        });
        trigger(item);
    }
    // Started as ATZ from the file; only the second opening, closed with OK, put "typed" in its
    // place.
    EXPECT_EQ(window()->state().ModemInit, QStringLiteral("typed"));
    // A pasted text ends at its first line break.
    boxes.expectDialog([](QDialog* d) {
        auto* e = d->findChild<QLineEdit*>(QStringLiteral("Edit1"));
        e->clear();
        // The CR LF separates two modem commands, and only the part before it may reach the
        // one-line field.
        QApplication::clipboard()->setText(QStringLiteral("AT&F\r\nATZ"));
        e->paste();
        EXPECT_EQ(e->text(), QStringLiteral("AT&F"));
        return int(QDialog::Rejected);
    });
    trigger("M_Initstring");
    EXPECT_EQ(window()->state().EditorProgram, QStringLiteral("typed"));
}
