// The phone-book file codec (three lines an entry, Windows-1252, CR LF) and the phone book in
// memory.
#include "phonebook/phonebook.h"
#include "phonebook/phonebookfile.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

namespace {

// Joins the parts with bars inside brackets, so a failed comparison shows where one string ends
// and the next begins. An empty list and a list of one empty string both print as "[]".
std::string show(const QStringList& l) {
    return ("[" + l.join(QStringLiteral("|")) + "]").toStdString();
}

// The three lists are parallel: index i of names, numbers and regions together is entry i, so each
// row needs lists of equal length.
struct CodecCase {
    const char* name;
    QByteArray file;
    QStringList names, numbers, regions;
    QByteArray saved; // what a save of the parsed entries writes; empty: the file itself
};

class CodecTable : public ::testing::TestWithParam<CodecCase> {};

// The UnassignedBytes row expects each of these bytes to become the code point of the same value,
// 0x81 to U+0081 for instance, and to be written back as that byte.
const QByteArray kUnassigned = "\x81\x8d\x8f\x90\x9d";

} // namespace

// Runs once per table row: parse the file, compare the three lists, serialize them, then repeat
// both steps on the saved bytes. The second round shows that one save normalizes a file
// completely, even when the first output differs from the input.
TEST_P(CodecTable, ParsesAndWritesBack) {
    const CodecCase& c = GetParam();
    const phonebookfile::Entries e = phonebookfile::parse(c.file);
    EXPECT_EQ(e.names, c.names) << show(e.names);
    EXPECT_EQ(e.numbers, c.numbers) << show(e.numbers);
    EXPECT_EQ(e.regions, c.regions) << show(e.regions);
    const QByteArray saved = phonebookfile::serialize(e.names, e.numbers, e.regions);
    // An empty saved field means that the bytes must come back unchanged. A row therefore can't
    // use it to say that a non-empty file is saved as nothing.
    const QByteArray expected = c.saved.isEmpty() ? c.file : c.saved;
    EXPECT_EQ(saved, expected);
    // What was saved reads back as the same entries and saves to the same bytes.
    const phonebookfile::Entries again = phonebookfile::parse(saved);
    EXPECT_EQ(again.names, e.names);
    EXPECT_EQ(again.numbers, e.numbers);
    EXPECT_EQ(again.regions, e.regions);
    EXPECT_EQ(phonebookfile::serialize(again.names, again.numbers, again.regions), saved);
}

// The lambda at the end turns the name field into the test's name, so GoogleTest needs it unique
// and made of letters and digits. Some literals are split in two because a hex escape takes in
// every hex digit after it: in "\x1a" "Bob" the B would otherwise join the escape. Files that end
// early are filled up on saving: the five lines of LastEntryLacksRegion come back as six, the last
// one blank. In LongLinesAreCut the 300 and 256 characters both shrink to 255, and the excess is
// dropped, not carried into the next part.
INSTANTIATE_TEST_SUITE_P(
    PhoneBook, CodecTable,
    ::testing::Values(
        CodecCase{"Empty", "", {}, {}, {}, {}},
        CodecCase{"TwoEntries",
                  "Anna\r\n089 12 34\r\n2\r\nBob\r\n0711-5\r\n6\r\n",
                  utf8List({"Anna", "Bob"}),
                  utf8List({"089 12 34", "0711-5"}),
                  utf8List({"2", "6"}),
                  {}},
        CodecCase{"Umlauts",
                  "M\xfcller\r\nStra\xdf"
                  "e\r\n0\r\n\xc4rger \x80\r\n1\r\n9\r\n",
                  utf8List({"Müller", "Ärger €"}),
                  utf8List({"Straße", "1"}),
                  utf8List({"0", "9"}),
                  {}},
        CodecCase{"UnassignedBytes",
                  "Bob" + kUnassigned + "\r\n" + kUnassigned + "\r\n" + kUnassigned + "\r\n",
                  QStringList{QStringLiteral("Bob\u0081\u008d\u008f\u0090\u009d")},
                  QStringList{QStringLiteral("\u0081\u008d\u008f\u0090\u009d")},
                  QStringList{QStringLiteral("\u0081\u008d\u008f\u0090\u009d")},
                  {}},
        CodecCase{"LastEntryLacksRegion", "Anna\r\n089\r\n2\r\nBob\r\n0711\r\n",
                  utf8List({"Anna", "Bob"}), utf8List({"089", "0711"}), utf8List({"2", ""}),
                  "Anna\r\n089\r\n2\r\nBob\r\n0711\r\n\r\n"},
        CodecCase{"LastEntryLacksNumberAndRegion", "Anna\r\n089\r\n2\r\nBob\r\n",
                  utf8List({"Anna", "Bob"}), utf8List({"089", ""}), utf8List({"2", ""}),
                  "Anna\r\n089\r\n2\r\nBob\r\n\r\n\r\n"},
        CodecCase{"NoLineEndAtTheEnd", "Anna\r\n089\r\n2", utf8List({"Anna"}), utf8List({"089"}),
                  utf8List({"2"}), "Anna\r\n089\r\n2\r\n"},
        // A blank line after the last entry starts an entry of empty parts.
        CodecCase{"BlankLineAtTheEnd", "Anna\r\n089\r\n2\r\n\r\n", utf8List({"Anna", ""}),
                  utf8List({"089", ""}), utf8List({"2", ""}), "Anna\r\n089\r\n2\r\n\r\n\r\n\r\n"},
        CodecCase{"FirstRegionEmpty",
                  "Anna\r\n089\r\n\r\nBob\r\n1\r\n5\r\n",
                  utf8List({"Anna", "Bob"}),
                  utf8List({"089", "1"}),
                  utf8List({"", "5"}),
                  {}},
        // CR alone ends a line; LF alone is a character of the line.
        CodecCase{"CrOnlyAndLoneLf", "Anna\r089\n1\r2\r", utf8List({"Anna"}), utf8List({"089\n1"}),
                  utf8List({"2"}), "Anna\r\n089\n1\r\n2\r\n"},
        // Ctrl-Z ends the text.
        CodecCase{"CtrlZEndsTheText",
                  "Anna\r\n089\r\n2\r\n\x1a"
                  "Bob\r\n1\r\n0\r\n",
                  utf8List({"Anna"}), utf8List({"089"}), utf8List({"2"}), "Anna\r\n089\r\n2\r\n"},
        CodecCase{"LongLinesAreCut",
                  QByteArray(300, 'n') + "\r\n" + QByteArray(256, '1') + "\r\n3\r\n",
                  QStringList{QString(255, QLatin1Char('n'))},
                  QStringList{QString(255, QLatin1Char('1'))}, utf8List({"3"}),
                  QByteArray(255, 'n') + "\r\n" + QByteArray(255, '1') + "\r\n3\r\n"}),
    [](const ::testing::TestParamInfo<CodecCase>& i) { return std::string(i.param.name); });

// The line holds NUL and LF too. LF follows byte 0x09 here, never a CR, so it can't pass for part
// of a line end.
TEST(PhoneBookCodec, EveryByteOfALineSurvives) {
    // All bytes but the line end and the text end, in one name, number and region.
    QByteArray line;
    // The counter is an int because an 8-bit type could never reach 256 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b) {
        if (b != '\r' && b != 0x1a)
            line.append(char(b));
    }
    // 256 values less the two skipped ones. 254 also stays below the 255-character cut, which
    // would otherwise spoil the round trip.
    ASSERT_EQ(line.size(), 254);
    const QByteArray file = line + "\r\n" + line + "\r\n" + line + "\r\n";
    const phonebookfile::Entries e = phonebookfile::parse(file);
    ASSERT_EQ(e.names.size(), 1);
    // One character per byte, so nothing was merged or dropped, not even at the NUL.
    EXPECT_EQ(e.names[0].size(), 254);
    EXPECT_EQ(phonebookfile::serialize(e.names, e.numbers, e.regions), file);
}

// Both losses are one-way: the o with macron and the Chinese character each become a single
// question mark, and reading the file again yields question marks.
TEST(PhoneBookCodec, SavingCutsTextsAndReplacesWhatTheCodePageLacks) {
    const QString longName(300, QLatin1Char('x'));
    const QByteArray saved = phonebookfile::serialize({longName, QStringLiteral("Zhōu \u4e2d")},
                                                      {QStringLiteral("1"), QStringLiteral("2")},
                                                      {QStringLiteral("0"), QStringLiteral("3")});
    EXPECT_EQ(saved, QByteArray(255, 'x') + "\r\n1\r\n0\r\nZh?u ?\r\n2\r\n3\r\n");
}

// The phone book in memory: the three parts stay in step through every change, whether the
// entries are still the file's undecoded texts or already plain lists.
namespace {

// Complete entries with every line ended, so a book that was loaded and left alone must serialize
// to exactly these bytes.
const QByteArray kThree = "Anna\r\n089\r\n2\r\nB\xf6rge\r\n0711\r\n6\r\nCarl\r\n030\r\n0\r\n";

// Rows as the name box sees them, and the signals it gets.
struct Watch {
    // The lambdas hold this object's address and no context object ends the connections. A Watch
    // must therefore not be copied or moved, and the book must not change once it is gone; the
    // tests declare it after the book.
    explicit Watch(phonebook::PhoneBook& b) : book(b) {
        // Both ends are inclusive, so one row inserted at 1 is recorded as "1-1".
        QObject::connect(&b, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int first, int last) {
                             inserted << QStringLiteral("%1-%2").arg(first).arg(last);
                         });
        // Only the first row of a removed range is kept, which is enough for the single removals
        // made here.
        QObject::connect(&b, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex&, int first, int) { removed << first; });
        QObject::connect(&b, &QAbstractItemModel::modelReset, [this] { ++resets; });
    }
    // Reads through the model interface instead of names(), so it checks what an attached view
    // would be shown.
    QStringList rows() const {
        QStringList out;
        for (int r = 0; r < book.rowCount(); ++r)
            out << book.data(book.index(r), Qt::DisplayRole).toString();
        return out;
    }
    phonebook::PhoneBook& book;
    QStringList inserted;
    QList<int> removed;
    int resets = 0;
};

} // namespace

TEST(PhoneBookModel, ChangesKeepTheThreePartsInStepAndTellTheView) {
    phonebook::PhoneBook book;
    Watch watch(book);
    book.load(phonebookfile::Book::read(kThree));
    // Loading into an empty book is announced as one reset, not as inserted rows; the "1-1"
    // checked below comes from the later insert.
    EXPECT_EQ(watch.resets, 1);
    EXPECT_EQ(watch.rows(), utf8List({"Anna", "Börge", "Carl"}));
    // A pick decodes the entry without turning the file into lists.
    const auto picked = book.pick(1);
    // Must be an ASSERT, since the lines after it dereference the result.
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->name, QStringLiteral("Börge"));
    EXPECT_EQ(picked->number, QStringLiteral("0711"));
    EXPECT_EQ(picked->region, QStringLiteral("6"));

    // Anna, Börge, Carl becomes Anna, Dora, Börge, Carl; removing row 0 leaves three, so Emil is
    // added as row 3. Each signal's row number refers to the list as it stood at that step.
    EXPECT_TRUE(
        book.insert(1, {QStringLiteral("Dora"), QStringLiteral("040"), QStringLiteral("3")}));
    book.remove(0);
    book.add({QStringLiteral("Emil"), QStringLiteral("0221"), QStringLiteral("1")});
    EXPECT_EQ(watch.inserted, utf8List({"1-1", "3-3"}));
    EXPECT_EQ(watch.removed, QList<int>{0});
    EXPECT_EQ(watch.rows(), utf8List({"Dora", "Börge", "Carl", "Emil"}));
    EXPECT_EQ(book.numbers(), utf8List({"040", "0711", "030", "0221"}));
    EXPECT_EQ(book.regions(), utf8List({"3", "6", "0", "1"}));
    EXPECT_EQ(book.serialize(), "Dora\r\n040\r\n3\r\nB\xf6rge\r\n0711\r\n6\r\nCarl\r\n030\r\n0\r\n"
                                "Emil\r\n0221\r\n1\r\n");
}

TEST(PhoneBookModel, IndexesOutsideTheBookChangeNothing) {
    phonebook::PhoneBook book;
    book.load(phonebookfile::Book::read(kThree));
    const phonebook::Entry e{QStringLiteral("X"), QStringLiteral("1"), QStringLiteral("0")};
    // With three entries, insert takes 0 to 3, while remove and pick take 0 to 2. Index 3 is thus
    // left out here and tried separately below.
    for (int at : {-1, 4, 1000}) {
        SCOPED_TRACE(at);
        EXPECT_FALSE(book.insert(at, e));
        book.remove(at);
        EXPECT_FALSE(book.pick(at));
    }
    book.remove(3); // one past the last entry
    EXPECT_FALSE(book.pick(3));
    EXPECT_EQ(book.size(), 3);
    EXPECT_EQ(book.serialize(), kThree);
    // The ends are places to insert at.
    EXPECT_TRUE(book.insert(3, e));
    EXPECT_TRUE(book.insert(0, e));
    EXPECT_EQ(book.names(), utf8List({"X", "Anna", "Börge", "Carl", "X"}));
}

// Only the load into the empty book resets the model. Bob arrives as row 1 with an empty region,
// which the save writes as a blank line, and the empty file sends neither signal.
TEST(PhoneBookModel, ASecondLoadAppendsAsInsertedRows) {
    phonebook::PhoneBook book;
    Watch watch(book);
    book.load(phonebookfile::Book::read("Anna\r\n089\r\n2\r\n"));
    book.load(phonebookfile::Book::read("Bob\r\n0711\r\n")); // the region line missing
    book.load(phonebookfile::Book::read(""));
    EXPECT_EQ(watch.resets, 1);
    EXPECT_EQ(watch.inserted, utf8List({"1-1"}));
    EXPECT_EQ(book.serialize(), "Anna\r\n089\r\n2\r\nBob\r\n0711\r\n\r\n");
}
