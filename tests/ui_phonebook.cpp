// The phone book on the real main window: load and save, picks, typing, the three buttons
// and the file faults.
#include "support/appfixture.h"
#include "support/inilines.h"
#include "support/privilege.h"
#include "support/tempdir.h"
#include "support/testdata.h"

#include "dialing/widgets/adressendlg.h"
#include "phonebook/widgets/comboboxes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>
#include <functional>
#include <iostream>
#include <sys/stat.h>

namespace {

// This text and the next are compared whole with what the box shows, so they have to match the
// program's wording letter by letter.
const QString kNameMissing = QStringLiteral("Bitte einen Namen engeben!");
const QString kNumberMissing = QStringLiteral("Bitte einen Nummer eingeben!");

// Three entries in three regions.
const QByteArray kThree =
    crlfLines({"Anna", "089 12 34", "2", "Bob", "0711-5", "6", "Cem", "030 9", "0"});

} // namespace

// An entry is one index across three separate lists: C_Adressen, E_Nummer and C_Region1. The tests
// therefore read all three after a change, because a row added to or removed from only one list
// would shift later entries against each other. C_Region is a fourth widget: the region chosen for
// the tariff, which can differ from the text in C_Region1.
class PhoneBookTest : public AppFixture {
protected:
    // The book has to be on disk before start(), as the lists are filled during the start-up. The
    // spy is attached afterwards, so it counts signals from that point on. A second call in the
    // same test replaces the spy with one on the new window.
    TF_Gebuhr* startWith(const QByteArray& book) {
        writeFile("adressen.adr", book);
        TF_Gebuhr* w = start();
        // An ASSERT is not possible in a function that returns a value, so the null check is an
        // EXPECT and the caller gets the null pointer back.
        EXPECT_NE(w, nullptr);
        if (w)
            picks_ = std::make_unique<QSignalSpy>(w->C_Adressen, &NameBox::picked);
        return w;
    }
    // Gives -1 without a spy, so a test that has none cannot pass a check for zero picks.
    int picks() const { return picks_ ? int(picks_->count()) : -1; }

    QStringList names() const {
        QStringList out;
        for (int i = 0; i < window()->C_Adressen->count(); ++i)
            out << window()->C_Adressen->itemText(i);
        return out;
    }
    // This is the stored list, not the text in the field. Typing changes text() and leaves items()
    // alone, and many tests depend on that difference.
    QStringList numbers() const { return window()->E_Nummer->items(); }
    QStringList regions() const { return window()->C_Region1->items(); }
    QLineEdit* nameEdit() const { return window()->C_Adressen->lineEdit(); }

    // A pick as the user makes it with the mouse: open the list and click the item.
    void pickByPopup(int i) {
        NameBox* box = window()->C_Adressen;
        box->showPopup();
        QAbstractItemView* view = box->view();
        // An ASSERT in a helper leaves only the helper. The test goes on after a failed pick, and
        // its later checks fail as well.
        ASSERT_TRUE(view->isVisible());
        // visualRect() is in viewport coordinates, so the click has to go to the viewport and not
        // to the view itself.
        const QRect r = view->visualRect(view->model()->index(i, 0));
        ASSERT_TRUE(r.isValid()) << "item " << i;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
        EXPECT_FALSE(view->isVisible());
    }
    // A pick as the user makes it with the keyboard: an arrow key in the name field.
    void pickByKey(Qt::Key key) {
        // One key press moves one entry from the selected one: with entry 0 selected, Down picks
        // entry 1.
        nameEdit()->setFocus();
        QTest::keyClick(nameEdit(), key);
    }
    // The row the open name list highlights.
    int highlighted() {
        NameBox* box = window()->C_Adressen;
        box->showPopup();
        const int row = box->view()->currentIndex().row();
        // The list is closed without a click or a key, so reading the highlighted row chooses
        // nothing.
        box->hidePopup();
        return row;
    }
    // Typing into a field; replace selects the old text first, as a user would.
    static void type(QLineEdit* edit, const QString& text, bool replace = true) {
        // The text goes in key by key and so meets the typing limits, which setText() does not.
        // With an empty text and replace set, nothing is erased: the old text just stays selected
        // until the next key.
        edit->setFocus();
        if (replace)
            edit->selectAll();
        else
            edit->end(false);
        QTest::keyClicks(edit, text);
    }
    // Ende; the window closes unless a box said otherwise.
    void ende() { click("B_Ende"); }

    // Set by startWith() only. A test that calls start() itself has no spy on that window.
    std::unique_ptr<QSignalSpy> picks_;
};

// ---- Load and save ----------------------------------------------------------------------

struct RoundTripCase {
    // Also the suffix of the generated test name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    // The raw bytes in the program's 8-bit encoding, while the expected texts below are UTF-8: the
    // byte 0xFC in the file is shown as "ü".
    QByteArray file;
    // An entry takes three lines, and a started one counts. "Anna, 089, 7" followed by a blank
    // line gives 2, the second with an empty name.
    int count;
    const char* nameText; // what the boxes show after the start-up
    const char* numberText;
    const char* regionText; // C_Region1's text
    // The value is -1 when the region text is a number outside the list, such as 12.
    int region;             // C_Region's selection
    QByteArray saved;       // after Ende; empty: the file as it was
};

class RoundTripTable : public PhoneBookTest, public ::testing::WithParamInterface<RoundTripCase> {};

// Runs the whole cycle: load, check what the boxes show, save with Ende, compare the bytes, then
// load and save once more. Nothing is edited, so a difference in the file comes from loading or
// saving alone.
TEST_P(RoundTripTable, StartUpShowsTheFirstEntryAndEndeWritesTheBytes) {
    const RoundTripCase& c = GetParam();
    TF_Gebuhr* w = startWith(c.file);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_EQ(w->C_Adressen->count(), c.count);
    EXPECT_EQ(numbers().size(), c.count);
    EXPECT_EQ(regions().size(), c.count);
    EXPECT_EQ(w->C_Adressen->text(), QString::fromUtf8(c.nameText));
    EXPECT_EQ(w->C_Adressen->itemIndex(), c.count > 0 ? 0 : -1);
    EXPECT_EQ(w->E_Nummer->text(), QString::fromUtf8(c.numberText));
    EXPECT_EQ(w->C_Region1->text(), QString::fromUtf8(c.regionText));
    EXPECT_EQ(w->C_Region->currentIndex(), c.region);
    EXPECT_EQ(picks(), 0);
    ende();
    EXPECT_FALSE(w->isVisible());
    // Incomplete entries are filled up on saving: "Anna" alone has one line of three and comes
    // back as "Anna" plus two empty lines. Only such cases carry their own saved bytes.
    EXPECT_EQ(readFile("adressen.adr"), c.saved.isEmpty() ? c.file : c.saved);
    // A second run leaves the saved file as it is.
    const QByteArray first = readFile("adressen.adr");
    // The first window has to be gone before the second start. The second run reads what the first
    // one wrote, so a file that was filled up once must not grow again.
    stop();
    ASSERT_NE(start(), nullptr);
    ende();
    EXPECT_EQ(readFile("adressen.adr"), first);
}

// The cases cover the encoding, entries cut short at each possible line, and region texts that are
// empty or outside the list. Bytes without a character of their own, such as 0x81, show as the
// control character of the same value and must be written back as the same byte.
INSTANTIATE_TEST_SUITE_P(
    PhoneBook, RoundTripTable,
    ::testing::Values(
        RoundTripCase{"Empty", "", 0, "", "", "0", 0, {}},
        RoundTripCase{"Umlauts",
                      crlfLines({"M\xfcller", "089 \xe4\xf6\xfc\xdf", "5", "\xc4rger", "1", "9"}),
                      2,
                      "Müller",
                      "089 äöüß",
                      "5",
                      5,
                      {}},
        RoundTripCase{"UnassignedBytes",
                      "Bob\x81\x8d\r\n\x8f\x90\x9d\r\n1\r\nEuro \x80\r\n2\r\n3\r\n",
                      2,
                      "Bob\u0081\u008d",
                      "\u008f\u0090\u009d",
                      "1",
                      1,
                      {}},
        RoundTripCase{"LastEntryLacksRegion", "Anna\r\n089\r\n2\r\nBob\r\n0711\r\n", 2, "Anna",
                      "089", "2", 2, "Anna\r\n089\r\n2\r\nBob\r\n0711\r\n\r\n"},
        RoundTripCase{"LastEntryLacksNumber", "Anna\r\n089\r\n2\r\nBob\r\n", 2, "Anna", "089", "2",
                      2, "Anna\r\n089\r\n2\r\nBob\r\n\r\n\r\n"},
        RoundTripCase{"OnlyEntryLacksNumber", "Anna\r\n", 1, "Anna", "", "0", 0,
                      "Anna\r\n\r\n\r\n"},
        RoundTripCase{"BlankLineAtTheEnd", "Anna\r\n089\r\n7\r\n\r\n", 2, "Anna", "089", "7", 7,
                      "Anna\r\n089\r\n7\r\n\r\n\r\n\r\n"},
        // The region text shows "0"; the stored item stays empty and is saved empty.
        RoundTripCase{"FirstRegionEmpty",
                      "Anna\r\n089\r\n\r\nBob\r\n1\r\n5\r\n",
                      2,
                      "Anna",
                      "089",
                      "0",
                      0,
                      {}},
        RoundTripCase{
            "RegionOutsideTheList", "Anna\r\n089\r\n12\r\n", 1, "Anna", "089", "12", -1, {}},
        RoundTripCase{"NumberOfTwentyCharacters",
                      "Anna\r\n01234567890123456789\r\n4\r\n",
                      1,
                      "Anna",
                      "01234567890123456789",
                      "4",
                      4,
                      {}}),
    [](const ::testing::TestParamInfo<RoundTripCase>& i) { return std::string(i.param.name); });

// No item in the list reads "0", yet itemIndex() is 0: the selection is kept although the shown
// text differs from the stored item.
TEST_F(PhoneBookTest, FirstRegionEmptyStaysEmptyInTheList) {
    TF_Gebuhr* w = startWith(crlfLines({"Anna", "089", "", "Bob", "1", "5"}));
    EXPECT_EQ(w->C_Region1->text(), QStringLiteral("0"));
    EXPECT_EQ(regions(), utf8List({"", "5"}));
    EXPECT_EQ(w->C_Region1->itemIndex(), 0);
}

// ---- Picks ------------------------------------------------------------------------------

TEST_F(PhoneBookTest, APickSetsNumberAndRegionAndTheTariffAtOnce) {
    TF_Gebuhr* w = startWith(kThree);
    EXPECT_EQ(w->C_Region->currentIndex(), 2);
    EXPECT_EQ(w->state().UnitSeconds, 12); // "Region 200" rated by the start-up
    // Kept for comparison after the pick. Going from region 2 to region 6 changes UnitSeconds from
    // 12 to 5, so the label has to show another text without any further action by the user.
    const QString tariff = w->L_Tarif->text();
    pickByPopup(1);
    EXPECT_EQ(picks(), 1);
    EXPECT_EQ(w->C_Adressen->itemIndex(), 1);
    EXPECT_EQ(w->C_Adressen->text(), QStringLiteral("Bob"));
    EXPECT_EQ(w->E_Nummer->text(), QStringLiteral("0711-5"));
    EXPECT_EQ(w->E_Nummer->itemIndex(), 1);
    EXPECT_EQ(w->C_Region1->text(), QStringLiteral("6"));
    EXPECT_EQ(w->state().PickedIndex, 1);
    EXPECT_EQ(w->C_Region->currentIndex(), 6);
    EXPECT_EQ(w->state().UnitSeconds, 5);
    EXPECT_NE(w->L_Tarif->text(), tariff);
    EXPECT_EQ(w->L_Tarif->text(), w->state().TariffText);
    EXPECT_TRUE(boxes.shown().isEmpty());
}

// The regions of the three entries are 2, 6 and 0, so each step shows in C_Region. Down, Down, Up
// makes three picks and ends on Bob: going back to an entry counts like any other pick.
TEST_F(PhoneBookTest, ArrowKeysPick) {
    TF_Gebuhr* w = startWith(kThree);
    pickByKey(Qt::Key_Down);
    EXPECT_EQ(picks(), 1);
    EXPECT_EQ(w->C_Adressen->itemIndex(), 1);
    EXPECT_EQ(w->E_Nummer->text(), QStringLiteral("0711-5"));
    EXPECT_EQ(w->C_Region->currentIndex(), 6);
    pickByKey(Qt::Key_Down);
    EXPECT_EQ(w->C_Adressen->text(), QStringLiteral("Cem"));
    EXPECT_EQ(w->C_Region->currentIndex(), 0);
    pickByKey(Qt::Key_Up);
    EXPECT_EQ(picks(), 3);
    EXPECT_EQ(w->state().PickedIndex, 1);
    EXPECT_EQ(w->E_Nummer->text(), QStringLiteral("0711-5"));
}

TEST_F(PhoneBookTest, OnlyTheUserPicks) {
    TF_Gebuhr* w = startWith(kThree);
    // The start-up, the buttons and code that selects an item run no pick.
    w->C_Adressen->setItemIndex(2);
    w->C_Adressen->setCurrentIndex(1);
    click("BitBtn1");
    click("BitBtn2");
    // The answer has to be queued before the click, because the question is asked and answered
    // while the click is being handled.
    boxes.expectQuestion(true);
    click("BitBtn3");
    EXPECT_EQ(picks(), 0);
    // Code has selected entries 2 and 1 by now, yet PickedIndex is still 0. It follows picks and
    // not the selection, which matters because "Einf." inserts at PickedIndex.
    EXPECT_EQ(w->state().PickedIndex, 0);
}

// A typed name is no pick: Enter presses Start (the window's default button), the name is
// neither inserted nor completed, and deleting it removes nothing.
TEST_F(PhoneBookTest, TypedNameWithEnterInsertsAndPicksNothing) {
    TF_Gebuhr* w = startWith(kThree);
    // Focus events are delivered only in the active window. Without this, leaving the name field
    // further down would not finish the edit, and the check there would prove nothing.
    QApplication::setActiveWindow(w);
    const QStringList before = names();
    // The three names differ in how close they come to an entry: "Neu" matches none, "Bo" is the
    // beginning of Bob, and "Bob" is an entry's full name. Even the full match must leave
    // itemIndex() at -1.
    for (const char* typed : {"Neu", "Bo", "Bob"}) {
        SCOPED_TRACE(typed);
        type(nameEdit(), QString::fromUtf8(typed));
        EXPECT_EQ(w->C_Adressen->itemIndex(), -1);
        EXPECT_EQ(w->C_Adressen->text(), QString::fromUtf8(typed));
        // The number is still that of the first entry, because a typed name brings no number with
        // it.
        EXPECT_EQ(w->E_Nummer->text(), QStringLiteral("089 12 34"));
        QTest::keyClick(nameEdit(), Qt::Key_Return);
        EXPECT_EQ(w->B_Start->text(), QStringLiteral("&Stop!"));
        // The second press stops the call again, so each typed name starts from the same state.
        click("B_Start");
        EXPECT_EQ(w->B_Start->text(), QStringLiteral("&Start!"));
        // Leaving the field finishes the edit: still no pick.
        w->E_Nummer->setFocus();
        EXPECT_EQ(w->C_Adressen->text(), QString::fromUtf8(typed));
        EXPECT_EQ(w->C_Adressen->itemIndex(), -1);
        EXPECT_EQ(names(), before);
        EXPECT_EQ(picks(), 0);
    }
    // The name of the last call is filled up with blanks to 19 characters: "Bob" and 16 blanks.
    EXPECT_EQ(w->state().CallNameText, QStringLiteral("Bob").leftJustified(19));
    boxes.expectQuestion(true);
    click("BitBtn3");
    // The question is built from the texts in the boxes, here a typed "Bob" beside Anna's number.
    // Although it is answered with yes and an entry named Bob exists, the lists stay whole because
    // no entry is selected.
    EXPECT_EQ(boxes.texts().last(), QStringLiteral("Bob , 089 12 34 löschen?"));
    EXPECT_EQ(names(), before);
    EXPECT_EQ(numbers(), utf8List({"089 12 34", "0711-5", "030 9"}));
    EXPECT_EQ(regions(), utf8List({"2", "6", "0"}));
    ende();
    EXPECT_EQ(readFile("adressen.adr"), kThree);
}

// ---- Typing limits ----------------------------------------------------------------------

TEST_F(PhoneBookTest, ALongNumberFromTheFileIsKeptAndOnlyTypingIsLimited) {
    const QString twenty = QStringLiteral("01234567890123456789");
    TF_Gebuhr* w = startWith(crlfLines({"Anna", "01234567890123456789", "4", "Bob", "1", "0"}));
    SimpleCombo* number = w->E_Nummer;
    EXPECT_EQ(number->text(), twenty);
    // The field holds 20 characters, more than the 14 that can be typed. The key is refused, but
    // the text is not cut back to the limit.
    type(number, QStringLiteral("9"), false);
    EXPECT_EQ(number->text(), twenty);
    QTest::keyClick(number, Qt::Key_Backspace);
    EXPECT_EQ(number->text(), twenty.left(19));
    type(number, QStringLiteral("9"), false);
    EXPECT_EQ(number->text(), twenty.left(19));
    number->setCursorPosition(0);
    QTest::keyClick(number, Qt::Key_Delete);
    // Backspace took the last of the 20 digits and Delete takes the first, which leaves the 18
    // from index 1 on. Text over the limit can be shortened one character at a time.
    EXPECT_EQ(number->text(), twenty.mid(1, 18));
    // The list keeps the whole number; a pick shows it whole again.
    EXPECT_EQ(numbers()[0], twenty);
    pickByKey(Qt::Key_Down);
    pickByKey(Qt::Key_Up);
    EXPECT_EQ(number->text(), twenty);
    // Saving writes the lists, so shortening the text in the field has not changed the entry.
    ende();
    EXPECT_EQ(readFile("adressen.adr"),
              crlfLines({"Anna", "01234567890123456789", "4", "Bob", "1", "0"}));
}

TEST_F(PhoneBookTest, TypingAndPastingAreCutToTheLimits) {
    TF_Gebuhr* w = startWith("");
    struct Case {
        QLineEdit* edit;
        // Counted in characters: 19 for the name field, 14 for the number field.
        int limit;
    } cases[] = {{nameEdit(), 19}, {w->E_Nummer, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit->parentWidget()->objectName().toStdString() +
                     c.edit->objectName().toStdString());
        type(c.edit, QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
        EXPECT_EQ(c.edit->text(), QStringLiteral("abcdefghijklmnopqrstuvwxyz").left(c.limit));
        c.edit->clear();
        QGuiApplication::clipboard()->setText(QStringLiteral("089 12\r\n34 56"));
        c.edit->paste();
        // A paste ends at the first line break, so "34 56" is dropped although there is room for
        // it.
        EXPECT_EQ(c.edit->text(), QStringLiteral("089 12"));
        QGuiApplication::clipboard()->setText(QStringLiteral("1234567890123456789012345"));
        c.edit->paste();
        // The second paste continues after the six characters "089 12". The name field takes 13
        // more and the number field 8, which gives "089 1212345678" there.
        EXPECT_EQ(c.edit->text(), QStringLiteral("089 121234567890123456789012345").left(c.limit));
        // In the middle, with the rest kept.
        c.edit->setText(QStringLiteral("ab"));
        c.edit->setCursorPosition(1);
        QGuiApplication::clipboard()->setText(QStringLiteral("XYZ\nW"));
        c.edit->paste();
        EXPECT_EQ(c.edit->text(), QStringLiteral("aXYZb"));
        // The cursor stands behind the inserted part: position 1 plus the three characters "XYZ".
        // The "W" after the line break is not counted.
        EXPECT_EQ(c.edit->cursorPosition(), 4);
    }
}

// An insertion that is cut to fit lands where it was made, whichever way it came in, even
// when it repeats the text around it: "0800 " at position 5 of "0800 0800 08" keeps "08".
TEST_F(PhoneBookTest, ACutInsertionLandsWhereItWasMade) {
    TF_Gebuhr* w = startWith("");
    QLineEdit* number = w->E_Nummer;
    // Five characters for a field that has room for two: the text holds 12 and the limit is 14.
    // Put in at 0, 5 or 10, this text would give the same uncut result, so the place cannot be
    // found by comparing the text before and after.
    const QString insert = QStringLiteral("0800 ");
    // Run before each case, so that all paths start from the same text and cursor.
    const auto atPosition5 = [&] {
        number->setFocus();
        number->setText(QStringLiteral("0800 0800 08"));
        number->setCursorPosition(5);
    };
    // Finds the point by putting the cursor at 5 and asking for its rectangle, so it works with
    // any font. The text has to be in the field already.
    const auto pointOf5 = [&] {
        number->setCursorPosition(5);
        const QPoint p = number->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        number->end(false); // the cursor elsewhere: the point must decide
        return p;
    };
    struct Case {
        const char* path;
        std::function<void()> insert;
    };
    const Case cases[] = {
        {"typing", [&] { QTest::keyClicks(number, insert); }},
        {"Ctrl+V", [&] { QTest::keyClick(number, Qt::Key_V, Qt::ControlModifier); }},
        {"Shift+Insert", [&] { QTest::keyClick(number, Qt::Key_Insert, Qt::ShiftModifier); }},
        {"context menu",
         [&] {
             // The caller owns the menu that createStandardContextMenu() returns.
             std::unique_ptr<QMenu> menu(number->createStandardContextMenu());
             QAction* paste = nullptr;
             // The action is found by its translated label, so the search also works with a Qt
             // translation loaded. Only the beginning is compared, because the label can carry the
             // shortcut after it.
             for (QAction* a : menu->actions())
                 if (a->text().startsWith(QCoreApplication::translate("QLineEdit", "&Paste")))
                     paste = a;
             ASSERT_NE(paste, nullptr);
             paste->trigger();
         }},
        {"drop at the point",
         [&] {
             const QPoint p = pointOf5();
             QMimeData mime;
             mime.setText(insert);
             // A drop comes after a drag has entered the widget, so both events are sent in that
             // order and with the same point and data.
             QDragEnterEvent enter(p, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(number, &enter);
             QDropEvent drop(QPointF(p), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(number, &drop);
         }},
        {"input method commit",
         [&] {
             QInputMethodEvent commit;
             commit.setCommitString(insert);
             QCoreApplication::sendEvent(number, &commit);
         }},
        // Only where the platform has a selection clipboard (X11, not offscreen).
        {"middle click at the point",
         [&] {
             QGuiApplication::clipboard()->setText(insert, QClipboard::Selection);
             QTest::mouseClick(number, Qt::MiddleButton, {}, pointOf5());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The case is recognised by the start of its path text, so renaming it would also switch
        // off this check for a selection clipboard.
        if (QByteArray(c.path).startsWith("middle") &&
            !QGuiApplication::clipboard()->supportsSelection())
            continue;
        QGuiApplication::clipboard()->setText(insert);
        atPosition5();
        c.insert();
        // "0800 " before the cursor, the two characters that fit, then the old rest "0800 08": 14
        // in all. The cursor ends at 5 + 2 = 7.
        EXPECT_EQ(number->text(), QStringLiteral("0800 080800 08"));
        EXPECT_EQ(number->cursorPosition(), 7);
    }
    // Add saves what the box shows.
    nameEdit()->setText(QStringLiteral("Hotline"));
    click("BitBtn1");
    EXPECT_EQ(numbers(), QStringList{QStringLiteral("0800 080800 08")});

    // The name box, and the line-break cut of the Initstring dialog, take it from the same
    // place: "Anna " into "Anna Anna Anna A" at 5, "AT\nfoo" at the start of "ATZ".
    nameEdit()->setText(QStringLiteral("Anna Anna Anna A"));
    nameEdit()->setCursorPosition(5);
    QGuiApplication::clipboard()->setText(QStringLiteral("Anna "));
    nameEdit()->paste();
    // The old text has 16 characters and the limit is 19, so "Ann" goes in at position 5 and the
    // rest moves up behind it.
    EXPECT_EQ(nameEdit()->text(), QStringLiteral("Anna AnnAnna Anna A"));
    // The dialog has to exist before its edit field can be looked up.
    w->createDialogs();
    auto* init = w->AdressenDlg->findChild<QLineEdit*>(QStringLiteral("Edit1"));
    ASSERT_NE(init, nullptr);
    init->setText(QStringLiteral("ATZ"));
    init->setCursorPosition(0);
    QGuiApplication::clipboard()->setText(QStringLiteral("AT\nfoo"));
    init->paste();
    EXPECT_EQ(init->text(), QStringLiteral("ATATZ"));
}

// The limits count characters, not UTF-16 units, and never cut one in half: an emoji is
// one character; a letter with its combining accent, or a flag, stays whole or stays out.
TEST_F(PhoneBookTest, LimitsCountCharactersAndCutBetweenThem) {
    TF_Gebuhr* w = startWith("");
    // One character below the name limit of 19. The 13 digits below stand in the same way one
    // below the number limit of 14, so there is room for exactly one character.
    const QString letters18 = QStringLiteral("abcdefghijklmnopqr");
    const QString digits13 = QStringLiteral("0123456789012");
    // One character, but two UTF-16 units: a limit that used QString::size() would count it as
    // two.
    const QString grin = QStringLiteral("\U0001F600");
    // Two characters that are shown as one sign. With room for one, neither goes in, since half a
    // flag would be another sign.
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    const QString eAcute = QStringLiteral("e\u0301");
    struct Case {
        const char* name;
        QLineEdit* edit;
        QString before;
        QString pasted;
        QString after;
    };
    // The cut ends at the first piece that does not fit, and nothing behind it is taken: with room
    // for one, "é" and the "x" after it both stay out. From 17 letters, "x" fits as the 18th, and
    // the accented letter, which needs two, is left out.
    const Case cases[] = {
        {"name: an emoji as the 19th", nameEdit(), letters18, grin, letters18 + grin},
        {"name: one of two emoji", nameEdit(), letters18, grin + grin, letters18 + grin},
        {"name: a flag does not fit in one", nameEdit(), letters18, flag, letters18},
        {"name: an accented letter does not fit in one", nameEdit(), letters18, eAcute + "x",
         letters18},
        {"name: cut before the accented letter", nameEdit(), letters18.left(17),
         QStringLiteral("x") + eAcute, letters18.left(17) + "x"},
        {"number: an emoji as the 14th", w->E_Nummer, digits13, grin + "9", digits13 + grin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.edit->setFocus();
        c.edit->setText(c.before);
        c.edit->end(false);
        QGuiApplication::clipboard()->setText(c.pasted);
        QTest::keyClick(c.edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(c.edit->text(), c.after);
    }
    // Typed: an emoji as one key.
    nameEdit()->setText(letters18);
    nameEdit()->end(false);
    // keyClicks() would send one event for each UTF-16 unit and so split the emoji in two. Here
    // both units arrive in one key event.
    QTest::sendKeyEvent(QTest::Click, nameEdit(), Qt::Key_unknown, grin, Qt::NoModifier);
    EXPECT_EQ(nameEdit()->text(), letters18 + grin);
}

// ---- Add, Einf., delete -----------------------------------------------------------------

TEST_F(PhoneBookTest, AddNeedsNameThenNumber) {
    TF_Gebuhr* w = startWith(kThree);
    // The second case has both fields empty and expects the name message alone, which fixes the
    // order: the name is checked before the number.
    const struct {
        const char* name;
        const char* number;
        QString message;
    } cases[] = {
        {"Neu", "", kNumberMissing},
        {"", "", kNameMissing},
        {"", "123", kNameMissing},
    };
    for (const char* button : {"BitBtn1", "BitBtn2"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(button) + " name '" + c.name + "' number '" + c.number + "'");
            w->C_Adressen->setText(QString::fromUtf8(c.name));
            w->E_Nummer->setText(QString::fromUtf8(c.number));
            // The record of shown boxes grows from case to case, so it is cleared to let the
            // comparison below see exactly one text.
            boxes.clear();
            boxes.expectNotice();
            click(button);
            EXPECT_EQ(boxes.texts(), QStringList{c.message});
            EXPECT_EQ(names(), utf8List({"Anna", "Bob", "Cem"}));
            EXPECT_EQ(numbers().size(), 3);
            EXPECT_EQ(regions().size(), 3);
        }
    }
    ende();
    EXPECT_EQ(readFile("adressen.adr"), kThree);
}

TEST_F(PhoneBookTest, AddAppendsTheBoxesAndTheRegionChosen) {
    TF_Gebuhr* w = startWith(kThree);
    pickByPopup(1);
    type(nameEdit(), QStringLiteral("Dora"));
    type(w->E_Nummer, QStringLiteral("040 77"));
    // Chosen after the pick, so C_Region holds 9 while C_Region1 still reads "6". The new entry
    // must get the 9.
    w->C_Region->setCurrentIndex(9);
    click("BitBtn1");
    EXPECT_EQ(names(), utf8List({"Anna", "Bob", "Cem", "Dora"}));
    EXPECT_EQ(numbers(), utf8List({"089 12 34", "0711-5", "030 9", "040 77"}));
    EXPECT_EQ(regions(), utf8List({"2", "6", "0", "9"}));
    // Selection and box texts stay.
    EXPECT_EQ(w->C_Adressen->text(), QStringLiteral("Dora"));
    EXPECT_EQ(w->C_Adressen->itemIndex(), -1);
    EXPECT_EQ(w->E_Nummer->text(), QStringLiteral("040 77"));
    EXPECT_EQ(w->C_Region1->text(), QStringLiteral("6"));
    EXPECT_EQ(w->state().PickedIndex, 1);
    ende();
    EXPECT_EQ(readFile("adressen.adr"), kThree + crlfLines({"Dora", "040 77", "9"}));
}

// PickedIndex is 0 from the start-up and an insertion does not move it, so both entries go in at
// position 0 and the later one ends up first. Both get region 2, which C_Region still holds from
// Anna.
TEST_F(PhoneBookTest, EinfWithoutAPickInsertsAtTheTopEachInFrontOfThePrevious) {
    TF_Gebuhr* w = startWith(kThree);
    for (const char* n : {"Erst", "Zweit"}) {
        type(nameEdit(), QString::fromUtf8(n));
        type(w->E_Nummer, QStringLiteral("1") + QString::fromUtf8(n));
        click("BitBtn2");
    }
    EXPECT_EQ(names(), utf8List({"Zweit", "Erst", "Anna", "Bob", "Cem"}));
    EXPECT_EQ(numbers(), utf8List({"1Zweit", "1Erst", "089 12 34", "0711-5", "030 9"}));
    EXPECT_EQ(regions(), utf8List({"2", "2", "2", "6", "0"}));
    EXPECT_EQ(w->state().PickedIndex, 0);
    ende();
    EXPECT_EQ(readFile("adressen.adr"),
              crlfLines({"Zweit", "1Zweit", "2", "Erst", "1Erst", "2"}) + kThree);
}

TEST_F(PhoneBookTest, EinfInsertsInFrontOfThePick) {
    TF_Gebuhr* w = startWith(kThree);
    pickByPopup(2);
    type(nameEdit(), QStringLiteral("Neu"));
    type(w->E_Nummer, QStringLiteral("5"));
    click("BitBtn2");
    EXPECT_EQ(names(), utf8List({"Anna", "Bob", "Neu", "Cem"}));
    // The first "0" belongs to the new entry. It comes from C_Region, which the pick of Cem had
    // set to 0.
    EXPECT_EQ(regions(), utf8List({"2", "6", "0", "0"}));
    EXPECT_EQ(numbers(), utf8List({"089 12 34", "0711-5", "5", "030 9"}));
    // The open list highlights the new entry the box shows, at the pick position, not the
    // old one moved down; the typed name stays as typed.
    EXPECT_EQ(highlighted(), 2);
    EXPECT_EQ(nameEdit()->text(), QStringLiteral("Neu"));
    EXPECT_EQ(w->state().PickedIndex, 2);
    // Before any pick the same holds at the top.
    stop();
    // The book is written anew, so the entry inserted above plays no part here.
    w = startWith(kThree);
    type(nameEdit(), QStringLiteral("Erst"));
    type(w->E_Nummer, QStringLiteral("1"));
    click("BitBtn2");
    EXPECT_EQ(names(), utf8List({"Erst", "Anna", "Bob", "Cem"}));
    EXPECT_EQ(highlighted(), 0);
    EXPECT_EQ(nameEdit()->text(), QStringLiteral("Erst"));
}

TEST_F(PhoneBookTest, EinfBeyondTheEndChangesNothing) {
    TF_Gebuhr* w = startWith(kThree);
    pickByPopup(2);
    // Two deletions: the pick position stays 2 while one entry is left.
    for (int i = 0; i < 2; ++i) {
        // The first round removes Cem, the picked entry. The boxes then show the first entry, so
        // the second round removes Anna and Bob is left.
        boxes.expectQuestion(true);
        click("BitBtn3");
    }
    EXPECT_EQ(names(), utf8List({"Bob"}));
    // The pick position is not adjusted to the shorter list: it is 2, while the only valid places
    // to insert into a list of one are 0 and 1.
    EXPECT_EQ(w->state().PickedIndex, 2);
    type(nameEdit(), QStringLiteral("Neu"));
    type(w->E_Nummer, QStringLiteral("5"));
    boxes.clear();
    boxes.expectStandardError();
    click("BitBtn2");
    // An ASSERT, because the checks below read element 0.
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].kind, FakeBoxes::StandardError);
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("Kann Zeile nicht einfügen."));
    EXPECT_EQ(boxes.shown()[0].caption, QStringLiteral("Dorsval"));
    EXPECT_EQ(names(), utf8List({"Bob"}));
    EXPECT_EQ(numbers(), utf8List({"0711-5"}));
    EXPECT_EQ(regions(), utf8List({"6"}));
    // One entry more and "Einf." appends at position 2.
    click("BitBtn1");
    // Adding has brought the list to two entries. Position 2 is now just behind the last one,
    // which is a valid place to insert.
    click("BitBtn2");
    EXPECT_EQ(names(), utf8List({"Bob", "Neu", "Neu"}));
    ende();
    // The deletions left C_Region on the picked entry's region.
    EXPECT_EQ(readFile("adressen.adr"),
              crlfLines({"Bob", "0711-5", "6", "Neu", "5", "0", "Neu", "5", "0"}));
}

TEST_F(PhoneBookTest, DeleteAsksAndRemovesThePickedEntry) {
    TF_Gebuhr* w = startWith(kThree);
    pickByPopup(1);
    EXPECT_EQ(w->C_Region->currentIndex(), 6);
    boxes.expectQuestion(false);
    click("BitBtn3");
    // The question consists of the name, " , " and the number as the boxes show them.
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Bob , 0711-5 löschen?")});
    EXPECT_EQ(boxes.shown()[0].caption, QStringLiteral("Bestätigen"));
    EXPECT_EQ(names(), utf8List({"Anna", "Bob", "Cem"}));
    boxes.expectQuestion(true);
    click("BitBtn3");
    EXPECT_EQ(names(), utf8List({"Anna", "Cem"}));
    EXPECT_EQ(numbers(), utf8List({"089 12 34", "030 9"}));
    EXPECT_EQ(regions(), utf8List({"2", "0"}));
    // The first entry is shown; the region chosen before stays.
    EXPECT_EQ(w->C_Adressen->text(), QStringLiteral("Anna"));
    EXPECT_EQ(w->C_Adressen->itemIndex(), 0);
    EXPECT_EQ(w->E_Nummer->text(), QStringLiteral("089 12 34"));
    EXPECT_EQ(w->C_Region1->text(), QStringLiteral("2"));
    // C_Region1 has gone to Anna's "2", but C_Region stays at 6: showing the first entry after a
    // deletion is not a pick and does not choose a region.
    EXPECT_EQ(w->C_Region->currentIndex(), 6);
    EXPECT_EQ(w->state().PickedIndex, 1);
    ende();
    EXPECT_EQ(readFile("adressen.adr"), crlfLines({"Anna", "089 12 34", "2", "Cem", "030 9", "0"}));
}

TEST_F(PhoneBookTest, DeleteAfterTypingANewNumberRemovesTheWholeEntry) {
    TF_Gebuhr* w = startWith(kThree);
    pickByPopup(2);
    type(w->E_Nummer, QStringLiteral("555"));
    // A typed number belongs to no list item, so the number field cannot say which row to remove.
    // The row comes from the name box, which still has entry 2 selected.
    EXPECT_EQ(w->E_Nummer->itemIndex(), -1);
    boxes.expectQuestion(true);
    click("BitBtn3");
    // The typed 555 appears in the question, while the row that is removed holds "030 9".
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Cem , 555 löschen?")});
    EXPECT_EQ(names(), utf8List({"Anna", "Bob"}));
    EXPECT_EQ(numbers(), utf8List({"089 12 34", "0711-5"}));
    EXPECT_EQ(regions(), utf8List({"2", "6"}));
}

TEST_F(PhoneBookTest, DeleteWithAnEmptyNameBoxDoesNothing) {
    TF_Gebuhr* w = startWith(kThree);
    type(nameEdit(), QString());
    // type() with an empty text has only selected the name. This key is what erases it.
    QTest::keyClick(nameEdit(), Qt::Key_Backspace);
    EXPECT_EQ(w->C_Adressen->text(), QString());
    click("BitBtn3");
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_EQ(names(), utf8List({"Anna", "Bob", "Cem"}));
}

TEST_F(PhoneBookTest, DeletingTheLastEntryLeavesEmptyBoxesAndRegionFern) {
    TF_Gebuhr* w = startWith(crlfLines({"Anna", "089", "6"}));
    EXPECT_EQ(w->C_Region->currentIndex(), 6);
    // Puts the focus somewhere else first, so the check below can show that the deletion moved it
    // to the name box.
    w->B_Dial->setFocus();
    boxes.expectQuestion(true);
    click("BitBtn3");
    EXPECT_EQ(w->C_Adressen->count(), 0);
    EXPECT_TRUE(numbers().isEmpty());
    EXPECT_TRUE(regions().isEmpty());
    EXPECT_EQ(w->C_Adressen->text(), QString());
    EXPECT_EQ(w->C_Adressen->itemIndex(), -1);
    EXPECT_EQ(w->E_Nummer->text(), QString());
    // With no entry left there is no region to take over, so both region widgets go to 3.
    EXPECT_EQ(w->C_Region1->text(), QStringLiteral("3"));
    EXPECT_EQ(w->C_Region->currentIndex(), 3);
    EXPECT_EQ(w->C_Region->currentText(), QStringLiteral("Region Fern"));
    EXPECT_EQ(w->focusWidget(), w->C_Adressen);
    // A second delete finds an empty name box.
    click("BitBtn3");
    ende();
    EXPECT_EQ(readFile("adressen.adr"), QByteArray());
}

TEST_F(PhoneBookTest, DeleteLeavingAFirstEntryWithoutRegion) {
    TF_Gebuhr* w = startWith(crlfLines({"Anna", "089", "6", "Bob", "1", ""}));
    boxes.expectQuestion(true);
    click("BitBtn3");
    EXPECT_EQ(names(), utf8List({"Bob"}));
    // An empty region is treated in three ways. As the first entry at start-up it shows "0", after
    // a deletion it shows "3", and on a pick it is an error. Here the stored item stays empty and
    // is saved empty.
    EXPECT_EQ(w->C_Region1->text(), QStringLiteral("3"));
    EXPECT_EQ(regions(), utf8List({""}));
    EXPECT_EQ(w->C_Region->currentIndex(), 3);
    ende();
    EXPECT_EQ(readFile("adressen.adr"), crlfLines({"Bob", "1", ""}));
}

// ---- Region texts -----------------------------------------------------------------------

struct RegionCase {
    const char* name;
    const char* text;
    int region;        // C_Region afterwards; -2: kept as it was
    const char* error; // standard error, or null
};

class RegionTable : public PhoneBookTest, public ::testing::WithParamInterface<RegionCase> {};

// Takes the same region text through both ways in, the start-up and a pick. They differ when the
// text is no number: the start-up leaves region 3, while the pick leaves the region of the entry
// before.
TEST_P(RegionTable, OnAPickAndAtStartUp) {
    const RegionCase& c = GetParam();
    // Bob's region is 5, a value that none of the cases expects for Anna, so a region that was
    // merely left standing can be told from one that was set.
    const QByteArray book = "Anna\r\n1\r\n" + QByteArray(c.text) + "\r\nBob\r\n2\r\n5\r\n";
    const int pickedFrom = 5;
    // At start-up: a failure leaves the region the start-up set first.
    if (c.error)
        boxes.expectStandardError();
    // The error box comes up during the start-up, so its expectation has to be queued before this
    // call.
    TF_Gebuhr* w = startWith(book);
    EXPECT_EQ(boxes.texts(), c.error ? QStringList{QString::fromUtf8(c.error)} : QStringList{});
    EXPECT_EQ(w->C_Region->currentIndex(), c.region == -2 ? 3 : c.region);
    EXPECT_EQ(w->C_Region1->text(), QString::fromUtf8(c.text));
    // On a pick: from Bob's region 5 back to the first entry.
    boxes.clear();
    pickByKey(Qt::Key_Down);
    EXPECT_EQ(w->C_Region->currentIndex(), pickedFrom);
    if (c.error)
        boxes.expectStandardError();
    pickByKey(Qt::Key_Up);
    EXPECT_EQ(boxes.texts(), c.error ? QStringList{QString::fromUtf8(c.error)} : QStringList{});
    // A region that cannot be read does not undo the pick: the entry is selected and its number
    // shown, only C_Region keeps its value.
    EXPECT_EQ(w->C_Adressen->itemIndex(), 0);
    EXPECT_EQ(w->E_Nummer->text(), QStringLiteral("1"));
    EXPECT_EQ(w->C_Region->currentIndex(), c.region == -2 ? pickedFrom : c.region);
    ende();
    // The region text is saved as it was read, even when it is no number or was written as "+9" or
    // "$8".
    EXPECT_EQ(readFile("adressen.adr"), book);
}

// A blank in front is accepted and one behind is not. A number that can be read but lies outside
// the list, such as 10, is no error and leaves C_Region without a selection. One too large for an
// integer is reported like a text with letters.
INSTANTIATE_TEST_SUITE_P(
    PhoneBook, RegionTable,
    ::testing::Values(
        RegionCase{"Letter", "x", -2, "'x' ist kein gültiger Integerwert."},
        RegionCase{"DecimalPoint", "2.5", -2, "'2.5' ist kein gültiger Integerwert."},
        RegionCase{"TrailingBlank", "7 ", -2, "'7 ' ist kein gültiger Integerwert."},
        RegionCase{"LeadingBlank", " 7", 7, nullptr}, RegionCase{"PlusSign", "+9", 9, nullptr},
        RegionCase{"HexPrefix", "$8", 8, nullptr}, RegionCase{"First", "0", 0, nullptr},
        RegionCase{"PastTheList", "10", -1, nullptr}, RegionCase{"MinusOne", "-1", -1, nullptr},
        RegionCase{"Overflow", "99999999999", -2, "'99999999999' ist kein gültiger Integerwert."}),
    [](const ::testing::TestParamInfo<RegionCase>& i) { return std::string(i.param.name); });

TEST_F(PhoneBookTest, AnEmptyRegionOnAPickIsNoNumber) {
    TF_Gebuhr* w = startWith(crlfLines({"Anna", "1", "4", "Bob", "2", ""}));
    boxes.expectStandardError();
    pickByKey(Qt::Key_Down);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("'' ist kein gültiger Integerwert.")});
    EXPECT_EQ(w->C_Region->currentIndex(), 4);
    EXPECT_EQ(w->E_Nummer->text(), QStringLiteral("2"));
    EXPECT_EQ(w->C_Region1->text(), QString());
}

// ---- File faults ------------------------------------------------------------------------

TEST_F(PhoneBookTest, DeletedDuringTheRunNothingIsSavedButTheSettings) {
    TF_Gebuhr* w = startWith(kThree);
    type(nameEdit(), QStringLiteral("Neu"));
    // The lists now differ from what was on disk, and still Ende must not create the file again.
    click("BitBtn1");
    trigger("M_Com1");
    ASSERT_TRUE(QFile::remove(path("adressen.adr")));
    ende();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(exists("adressen.adr"));
    // The names searched for begin with a dot, so they are listed only with QDir::Hidden. No
    // partly written phone book may stay behind.
    EXPECT_TRUE(QDir(dir_.path())
                    .entryList({QStringLiteral(".adressen*")}, QDir::Hidden | QDir::Files)
                    .isEmpty());
    // The first line is the setting that M_Com1 changed, which shows that the settings were saved
    // although the phone book was not.
    EXPECT_TRUE(readFile("dorsval.ini").startsWith("1\r\n"));
}

namespace {

// A phone book of n entries with long names and numbers, about 515 bytes an entry.
QByteArray bigBook(int n) {
    QByteArray out;
    for (int i = 0; i < n; ++i) {
        // The number makes each name different, and the filling brings it to 255 characters: entry
        // 12 is "12" and 253 times "n".
        const QByteArray tag = QByteArray::number(i);
        out += tag + QByteArray(255 - tag.size(), 'n') + "\r\n" + QByteArray(255, '1') + "\r\n" +
               QByteArray::number(i % 10) + "\r\n";
    }
    return out;
}

// Checks made in a forked child: prints what went wrong and counts it.
struct ChildChecks {
    // The child returns this as its exit code. Failures that an EXPECT records in a forked child
    // stay in that process, so the parent learns of them only this way.
    int failures = 0;
    void expect(bool ok, const std::string& what) {
        if (!ok) {
            std::printf("check failed: %s\n", what.c_str());
            ++failures;
        }
    }
};

} // namespace

// A real full file system under the working directory: a tmpfs where it can be mounted,
// else the file-size limit. The parameter false forces the file-size limit.
class PhoneBookFullDisk : public PhoneBookTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PhoneBookFullDisk, EndeKeepsTheOldFileAndTheWindow) {
    // The old book fits, the new one does not. An entry takes 517 bytes with its line ends, so 400
    // make 206,800, and the 150 added below bring it to 284,350, above the 262,144 allowed here.
    constexpr qint64 kSize = 256 * 1024;
    TempDir t;
    t.mkdir(QStringLiteral("fs"));
    SmallFileSystem fs(t.file(QStringLiteral("fs")), kSize, GetParam());
    // The program opens its files in the current directory, so this has to come before start().
    QDir::setCurrent(fs.path());
    const QByteArray book = bigBook(400); // about 200 KiB
    const QByteArray ini = IniLines{}.editor("ed").bytes();
    t.write(QStringLiteral("fs/adressen.adr"), book);
    t.write(QStringLiteral("fs/dorsval.ini"), ini);
    t.write(QStringLiteral("fs/logbuch.txt"), "");
    TF_Gebuhr* w = start();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->C_Adressen->count(), 400);
    // Enough new entries that the new file is larger than the file system.
    w->C_Adressen->setText(QString(255, QLatin1Char('a')));
    // setText() is not bound by the typing limit, so the field takes 255 characters.
    w->E_Nummer->setText(QString(255, QLatin1Char('9')));
    for (int i = 0; i < 150; ++i)
        click("BitBtn1");
    // Changes a setting, so that dorsval.ini would look different if it were written after all.
    trigger("M_Com1");
    if (fs.kind() == SmallFileSystem::Tmpfs) {
        QFile filler(fs.path() + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        // Writes until the file system takes no more. The flush is needed because QFile buffers:
        // write() alone can succeed with the disk already full.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    // The click runs in a child process, so what it does to the window and the recorded boxes is
    // lost here. The parent checks only the exit code and the files.
    const ChildResult r = fs.run([&] {
        ChildChecks c;
        boxes.expectStandardError();
        w->B_Ende->click();
        c.expect(boxes.texts() ==
                     QStringList{QStringLiteral("Kapazität des Datenträgers erschöpft.")},
                 "boxes: " + boxes.texts().join(QStringLiteral(" / ")).toStdString());
        c.expect(w->isVisible(), "the window closed");
        return c.failures;
    });
    EXPECT_TRUE(r.ok()) << fs.kindName() << ": " << r.describe();
    // Compared inside EXPECT_TRUE, so a failure does not print two books of about 200 KiB.
    EXPECT_TRUE(t.read(QStringLiteral("fs/adressen.adr")) == book)
        << "the old phone book is damaged";
    // The settings come after the phone book: not written either.
    EXPECT_EQ(t.read(QStringLiteral("fs/dorsval.ini")), ini);
    QStringList left = t.entries(QStringLiteral("fs"));
    left.removeAll(QStringLiteral("filler"));
    // Only the three files from the beginning may be left, so a temporary file from the failed
    // save would show up here.
    EXPECT_EQ(left.join(QLatin1Char('|')), QStringLiteral("adressen.adr|dorsval.ini|logbuch.txt"));
    stop();
    // Leaves the small file system, which goes away with the local objects at the end of the test.
    QDir::setCurrent(dir_.path());
}

INSTANTIATE_TEST_SUITE_P(PhoneBook, PhoneBookFullDisk, ::testing::Values(true, false),
                         [](const auto& info) {
                             return std::string(info.param ? "TmpfsWhereMountable"
                                                           : "FileSizeLimit");
                         });

// A phone book the user may not read: the start-up reports it and Ende must not replace it
// with the empty lists, although the directory would let it.
TEST_F(PhoneBookTest, UnreadableFileIsReportedAndNeverOverwritten) {
    std::cout << "[ privilege ] "
              << (runningAsRoot() ? "root: the run is a child as nobody:nogroup"
                                  : "not root: the child keeps this user; mode 000 denies it")
              << std::endl;
    TempDir t;
    const UnprivilegedUser nobody = unprivilegedUser();
    const QString book = t.file(QStringLiteral("adressen.adr"));
    // Mode 000 denies reading even to the owner. Root is not held back by it, which is why the run
    // below needs a user without privileges.
    t.write(QStringLiteral("adressen.adr"), kThree, 0000);
    t.write(QStringLiteral("dorsval.ini"), IniLines{}.editor("ed").bytes());
    t.write(QStringLiteral("logbuch.txt"), "");
    if (runningAsRoot()) {
        // As root, the directory and the other two files are handed to the child's user, so it can
        // save its settings. The phone book stays with root.
        setOwner(t.path(), nobody.uid, nobody.gid);
        setOwner(t.file(QStringLiteral("dorsval.ini")), nobody.uid, nobody.gid);
        setOwner(t.file(QStringLiteral("logbuch.txt")), nobody.uid, nobody.gid);
    }
    const ChildResult r = runUnprivileged([&] {
        ChildChecks c;
        QDir::setCurrent(t.path());
        boxes.expectStandardError();
        TF_Gebuhr* w = start();
        // Without a window the remaining checks cannot run. The value is far above the possible
        // number of failed checks and so stands out in the report.
        if (!w)
            return 99;
        c.expect(boxes.texts() == QStringList{QStringLiteral("Dateizugriff verweigert.")},
                 "boxes: " + boxes.texts().join(QStringLiteral(" / ")).toStdString());
        c.expect(w->C_Adressen->count() == 0, "entries were loaded");
        trigger("M_Com1");
        w->B_Ende->click();
        c.expect(!w->isVisible(), "the window stayed open");
        return c.failures;
    });
    EXPECT_TRUE(r.ok()) << r.describe();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(book).constData(), &st), 0);
    // Mode and owner show whether this is still the same file: one newly written by the child
    // would hardly have mode 000 and, in a run as root, would belong to another user.
    EXPECT_EQ(st.st_mode & 07777, 0000u);
    EXPECT_EQ(st.st_uid, ::getuid());
    // Opened up only after the checks above, so that the content can be read back.
    setMode(book, 0644);
    EXPECT_EQ(t.read(QStringLiteral("adressen.adr")), kThree);
    // The settings were loaded whole and are saved.
    EXPECT_TRUE(t.read(QStringLiteral("dorsval.ini")).startsWith("1\r\n"));
    EXPECT_EQ(t.entries().join(QLatin1Char('|')),
              QStringLiteral("adressen.adr|dorsval.ini|logbuch.txt"));
}

// The counterpart to Enter in the name field, which presses Start. With the list open, the key
// must pick the highlighted entry, close the list and go no further, so neither the button text
// nor Zeit1 may show a started call.
TEST_F(PhoneBookTest, EnterInTheOpenListPicksAndStartsNothing) {
    writeFile("adressen.adr", "Anna\r\n089 1\r\n2\r\nBob\r\n0711 2\r\n6\r\n");
    TF_Gebuhr* w = start();
    QApplication::setActiveWindow(w);
    w->C_Adressen->setFocus();
    w->C_Adressen->showPopup();
    QAbstractItemView* view = w->C_Adressen->view();
    ASSERT_TRUE(view->isVisible());
    // Moves the highlight from entry 0 to entry 1. The key goes to the view, because the open list
    // takes the keyboard and not the name field.
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(w->C_Adressen->itemIndex(), 1);
    EXPECT_EQ(w->E_Nummer->text(), QStringLiteral("0711 2"));
    EXPECT_EQ(w->B_Start->text(), QStringLiteral("&Start!"));
    EXPECT_FALSE(w->Zeit1->isActive());
}
