// The logbook on the real main window: record and memo lines to the byte, accounting,
// deletion, file faults on a real full disk and a real denied access, and the editor
// started through the real program starter.
#include "support/appfixture.h"
#include "support/dialogs.h"
#include "support/inilines.h"
#include "support/privilege.h"
#include "support/tempdir.h"
#include "support/testdata.h"

#include "launcher/execfile.h"
#include "launcher/widgets/optionsdlg.h"
#include "logbook/widgets/memodlg.h"
#include "phonebook/widgets/comboboxes.h"
#include "platform/programstart.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

class LogbookTest : public AppFixture {
protected:
    // One call on the meter: Start, ticks for ms, Stop.
    void call(qint64 ms, const QString& number = QStringLiteral("089 12 34 56"),
              const QString& name = QStringLiteral("Werkstatt")) {
        window()->E_Nummer->setText(number);
        window()->C_Adressen->setText(name);
        click("B_Start");
        advance(ms);
        click("B_Start");
    }
    // A system held up for ms: no tick runs meanwhile, then one.
    void heldUp(qint64 ms) {
        clock.jump(ms);
        advance(200);
    }
    // What follows the header; fails when the header is not the file's start.
    QByteArray body(const QString& name = QStringLiteral("logbuch.txt")) const {
        const QByteArray all = readFile(name);
        EXPECT_TRUE(all.startsWith(kLogbookHeader)) << all.toStdString();
        return all.mid(kLogbookHeader.size());
    }
};

// ---- Record and memo lines -------------------------------------------------------------

struct RecordCase {
    const char* name;
    bool twelveHour;
    QDateTime start;
    qint64 runMs;
    qint64 heldUpMs; // the clock jumps by this without ticks, then one more tick runs
    const char* number;
    const char* person; // UTF-8
    const char* memo;   // UTF-8
    QByteArray record;  // as on disk, Windows-1252
    QByteArray memoLine;
};

void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordTable : public LogbookTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(RecordTable, RecordAndMemoToTheByte) {
    const RecordCase& c = GetParam();
    if (c.twelveHour)
        regional = usLikeSettings();
    TF_Gebuhr* w = startAt(c.start);
    ASSERT_NE(w, nullptr);
    trigger("M_Memo");
    w->E_Nummer->setText(QString::fromUtf8(c.number));
    w->C_Adressen->setText(QString::fromUtf8(c.person));
    click("B_Start");
    advance(c.runMs);
    if (c.heldUpMs)
        heldUp(c.heldUpMs);
    boxes.expectDialog(memoOk(QString::fromUtf8(c.memo)));
    click("B_Start");
    EXPECT_EQ(body().toStdString(), (c.record + "\r\n" + c.memoLine + "\r\n").toStdString());
}

// The columns of a German record under the header.
TEST_F(LogbookTest, GermanRecordLinesUpUnderTheHeader) {
    startAt(QDateTime(QDate(1996, 12, 24), QTime(18, 3, 7)));
    call(278 * 1000);
    const QByteArray line = body().split('\r').first();
    ASSERT_EQ(line.size(), 69) << line.toStdString();
    const QByteArray header = kLogbookHeader.left(68);
    EXPECT_EQ(line.mid(0, 10), "24.12.1996");
    EXPECT_EQ(line.mid(11, 8), "18:03:07");
    EXPECT_EQ(header.mid(11, 3), "von");
    EXPECT_EQ(line.mid(21, 8), "18:07:45");
    EXPECT_EQ(header.mid(21, 3), "bis");
    EXPECT_EQ(line.mid(31, 8), "00:04:38");
    EXPECT_EQ(header.mid(31, 4), "Zeit");
    EXPECT_EQ(line.mid(40, 5).trimmed(), text("L_Einheiten").toLatin1());
    EXPECT_EQ(header.mid(40, 5), "Einh.");
    EXPECT_EQ(line.mid(46, 7), text("L_Gebuehr").toLatin1());
    EXPECT_EQ(header.mid(49, 2), "DM");
    EXPECT_EQ(line.mid(55, 14), "  089 12 34 56");
    EXPECT_EQ(header.mid(55, 13), "Telefonnummer");
    for (int gap : {10, 19, 20, 29, 30, 39, 45, 53, 54})
        EXPECT_EQ(line.at(gap), ' ') << "column " << gap;
}

const QDateTime kEvening = wednesdayAt(18, 3, 7);

INSTANTIATE_TEST_SUITE_P(
    Logbook, RecordTable,
    ::testing::Values(
        RecordCase{"German", false, kEvening, 278 * 1000, 0, "089 12 34 56", "Werkstatt",
                   "Termin verschoben",
                   "16.12.2026 18:03:07  18:07:45  00:04:38     2    0,24    089 12 34 56",
                   "Werkstatt            Termin verschoben"},
        // Longer than 14 and 19 characters: written whole; umlauts are one byte each.
        RecordCase{"LongNumberAndName", false, kEvening, 2000, 0, "0049 89 1234 5678 90",
                   "Autowerkstatt Müller GmbH", "Rückruf morgen früh",
                   "16.12.2026 18:03:07  18:03:09  00:00:02     1    0,12  0049 89 1234 5678 90",
                   "Autowerkstatt M\xfcller GmbH  R\xfc"
                   "ckruf morgen fr\xfch"},
        RecordCase{"AcrossMidnight", false, wednesdayAt(23, 59, 58), 5000, 0, "0711", "Anna", "x",
                   "16.12.2026 23:59:58  00:00:03  00:00:05     1    0,12            0711",
                   "Anna                 x"},
        RecordCase{"StartedAtMidnight", false, wednesdayAt(0, 0, 0), 1000, 0, "0711", "Anna", "",
                   "16.12.2026 00:00:00  00:00:01  00:00:01     1    0,12            0711",
                   "Anna                 "},
        // A day and five seconds: the duration shows the five seconds, the units the whole
        // day, held up or not.
        RecordCase{"OverADay", false, wednesdayAt(10, 0, 0), 5000, 24 * 3600 * 1000LL, "0711",
                   "Anna", "lang",
                   "16.12.2026 10:00:00  10:00:05  00:00:05   961  115,32            0711",
                   "Anna                 lang"},
        RecordCase{"StopBeforeFirstTick", false, kEvening, 0, 0, "0711", "Anna", "kurz",
                   "16.12.2026 18:03:07  18:03:07  00:00:00     1    0,12            0711",
                   "Anna                 kurz"},
        RecordCase{"TwelveHourClock", true, kEvening, 278 * 1000, 0, "089 12 34 56", "Werkstatt",
                   "Termin",
                   "12/16/2026 06:03:07 PM  06:07:45 PM  00:04:38     2    0.24    089 12 34 "
                   "56",
                   "Werkstatt            Termin"},
        RecordCase{"TwelveHourClockAcrossMidnight", true, wednesdayAt(23, 59, 58), 5000, 0, "0711",
                   "Anna", "x",
                   "12/16/2026 11:59:58 PM  12:00:03 AM  00:00:05     1    0.12            0711",
                   "Anna                 x"}),
    [](const ::testing::TestParamInfo<RecordCase>& i) { return std::string(i.param.name); });

// A Stop before the first tick logs the new call's own values, not those of the call before.
TEST_F(LogbookTest, StopBeforeFirstTickAfterALongerCall) {
    TF_Gebuhr* w = startAt(wednesdayAt(10, 0, 0));
    call(100 * 1000, QStringLiteral("0711"));
    call(0, QStringLiteral("0711"));
    EXPECT_EQ(body().toStdString(),
              crlfLines({"16.12.2026 10:00:00  10:01:40  00:01:40     2    0,24            0711",
                         "16.12.2026 10:01:40  10:01:40  00:00:00     1    0,12            0711"})
                  .toStdString());
    EXPECT_DOUBLE_EQ(w->state().TotalDM, 0.36);
}

TEST_F(LogbookTest, DeletedLogbookDropsRecordsSilently) {
    TF_Gebuhr* w = startAt(wednesdayAt(10, 0, 0));
    call(1000);
    ASSERT_TRUE(QFile::remove(path("logbuch.txt")));
    call(1000);
    call(1000);
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_FALSE(exists("logbuch.txt")); // only the next start-up creates it
    EXPECT_DOUBLE_EQ(w->state().TotalDM, 0.36);
    // The accounting zeroes the total without writing it anywhere.
    trigger("abrechnen2");
    EXPECT_EQ(w->state().TotalDM, 0);
    EXPECT_EQ(text("L_GesamtDM"), QStringLiteral("   0,00"));
    EXPECT_FALSE(exists("logbuch.txt"));
    EXPECT_TRUE(boxes.shown().isEmpty());
}

// ---- Accounting ------------------------------------------------------------------------

struct AccountingCase {
    const char* name;
    bool dollarInFront;
    QByteArray total; // line 5 of the settings file
    QByteArray line;  // the first total line, Windows-1252
    QByteArray zeroLine;
    const char* zeroShown;
};
void PrintTo(const AccountingCase& c, std::ostream* os) {
    *os << c.name;
}

class AccountingTable : public LogbookTest, public ::testing::WithParamInterface<AccountingCase> {};

// Two accountings in a row: the second writes the zero total. The settings file keeps the
// old total until Ende.
TEST_P(AccountingTable, AppendsTotalThenZero) {
    const AccountingCase& c = GetParam();
    if (c.dollarInFront)
        regional = usLikeSettings();
    const QByteArray ini = IniLines{}.total(c.total).bytes();
    writeFile("dorsval.ini", ini);
    TF_Gebuhr* w = startAt(wednesdayAt(10, 0, 0));
    ASSERT_NE(w, nullptr);
    trigger("abrechnen2");
    EXPECT_EQ(w->state().TotalDM, 0);
    EXPECT_EQ(text("L_GesamtDM"), QString::fromLatin1(c.zeroShown));
    trigger("abrechnen2");
    EXPECT_EQ(body().toStdString(), crlfLines({c.line, "", c.zeroLine, ""}).toStdString());
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_EQ(readFile("dorsval.ini"), ini);
    click("B_Ende");
    EXPECT_EQ(readFile("dorsval.ini"), IniLines{}.total("   0.00").bytes());
}

// "%7.2m" pads the whole amount with its symbol to 7 characters: "0,00 DM" needs no blank.
INSTANTIATE_TEST_SUITE_P(
    Logbook, AccountingTable,
    ::testing::Values(AccountingCase{"GermanZero", false, "0", "Gesamtgeb\xfchren: 0,00 DM",
                                     "Gesamtgeb\xfchren: 0,00 DM", "   0,00"},
                      AccountingCase{"GermanThousands", false, "1234.56",
                                     "Gesamtgeb\xfchren: 1.234,56 DM", "Gesamtgeb\xfchren: 0,00 DM",
                                     "   0,00"},
                      AccountingCase{"GermanHalfUp", false, "0.125", "Gesamtgeb\xfchren: 0,13 DM",
                                     "Gesamtgeb\xfchren: 0,00 DM", "   0,00"},
                      // The built-in table's total is in DM on any desktop, in the desktop's
                      // number format and symbol position; a code stands apart.
                      AccountingCase{"SymbolInFrontZero", true, "0", "Gesamtgeb\xfchren: DM 0.00",
                                     "Gesamtgeb\xfchren: DM 0.00", "   0.00"},
                      AccountingCase{"SymbolInFrontThousands", true, "1234.56",
                                     "Gesamtgeb\xfchren: DM 1,234.56", "Gesamtgeb\xfchren: DM 0.00",
                                     "   0.00"}),
    [](const ::testing::TestParamInfo<AccountingCase>& i) { return std::string(i.param.name); });

// The call running during the accounting belongs to the new period.
TEST_F(LogbookTest, AccountingDuringACallThenStop) {
    writeFile("dorsval.ini", IniLines{}.total("0.5").bytes());
    TF_Gebuhr* w = startAt(wednesdayAt(10, 0, 0));
    w->E_Nummer->setText(QStringLiteral("0711"));
    click("B_Start");
    advance(50 * 1000);
    trigger("abrechnen2");
    EXPECT_EQ(w->state().TotalDM, 0);
    advance(50 * 1000);
    click("B_Start");
    EXPECT_DOUBLE_EQ(w->state().TotalDM, 0.24);
    EXPECT_EQ(text("L_GesamtDM"), QStringLiteral("   0,24"));
    EXPECT_EQ(body().toStdString(),
              crlfLines({"Gesamtgeb\xfchren: 0,50 DM", "",
                         "16.12.2026 10:00:00  10:01:40  00:01:40     2    0,24            0711"})
                  .toStdString());
}

// ---- Deletion --------------------------------------------------------------------------

TEST_F(LogbookTest, DeletionAnsweredYesLeavesTheHeaderOnly) {
    writeFile("dorsval.ini", IniLines{}.total("1").bytes());
    TF_Gebuhr* w = startAt(wednesdayAt(10, 0, 0));
    call(1000);
    trigger("abrechnen2");
    call(1000);
    const QByteArray before = readFile("logbuch.txt");
    ASSERT_GT(before.size(), kLogbookHeader.size());
    boxes.expectQuestion(true);
    // The notice comes before the file is emptied.
    boxes.expectNotice([&] { EXPECT_EQ(readFile("logbuch.txt"), before); });
    trigger("Lschen1");
    EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("Logbuch löschen?"),
                                          QStringLiteral("   Logbuch gelöscht!   ")}));
    EXPECT_EQ(boxes.shown()[0].kind, FakeBoxes::Question);
    EXPECT_EQ(boxes.shown()[1].kind, FakeBoxes::Notice);
    EXPECT_EQ(readFile("logbuch.txt"), kLogbookHeader);
    EXPECT_DOUBLE_EQ(w->state().TotalDM, 0.12); // deletion leaves the total alone
}

// Anything but Yes (the box module turns Escape and the close box into No) keeps the file;
// a missing file asks nothing.
TEST_F(LogbookTest, DeletionAnsweredNoOrWithoutAFileChangesNothing) {
    startAt(wednesdayAt(10, 0, 0));
    call(1000);
    const QByteArray before = readFile("logbuch.txt");
    boxes.expectQuestion(false);
    trigger("Lschen1");
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Logbuch löschen?")});
    EXPECT_EQ(readFile("logbuch.txt"), before);
    boxes.clear();
    ASSERT_TRUE(QFile::remove(path("logbuch.txt")));
    trigger("Lschen1");
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_FALSE(exists("logbuch.txt"));
}

TEST_F(LogbookTest, DeletionDuringACallKeepsThatCall) {
    startAt(wednesdayAt(10, 0, 0));
    call(1000, QStringLiteral("0711"));
    click("B_Start");
    advance(3000);
    boxes.expectQuestion(true);
    boxes.expectNotice();
    trigger("Lschen1");
    advance(2000);
    click("B_Start");
    EXPECT_EQ(readFile("logbuch.txt").toStdString(),
              (kLogbookHeader +
               crlfLines({"16.12.2026 10:00:01  10:00:06  00:00:05     1    0,12            "
                          "0711"}))
                  .toStdString());
}

// ---- File faults -----------------------------------------------------------------------
//
// The whole window runs in a forked child. Its checks are the usual non-fatal ones; they
// cannot reach this process, so the child turns them into its exit code and its output,
// which carries gtest's failure messages.

namespace {

int childVerdict(const FakeBoxes& boxes) {
    if (!boxes.allAnswered())
        std::printf("queued boxes were never shown\n");
    return ::testing::Test::HasFailure() || !boxes.allAnswered() ? 1 : 0;
}

QByteArray readAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Leaves exactly `room` bytes for the logbook to grow: the logbook gets a line of padding
// of its own, and the rest of the file system is taken (tmpfs: by a filler file; the
// file-size limit: the logbook ends `room` bytes short of it).
QByteArray leaveRoom(const SmallFileSystem& fs, const QString& logbook, qint64 room) {
    const qint64 page = 4096;
    const qint64 size = QFileInfo(logbook).size();
    const qint64 target = fs.kind() == SmallFileSystem::Tmpfs
                              ? (size + room + 2 + page - 1) / page * page - room
                              : fs.size() - room;
    const QByteArray pad = QByteArray(target - size - 2, 'p') + "\r\n";
    QFile f(logbook);
    if (!f.open(QIODevice::Append) || f.write(pad) != pad.size())
        ADD_FAILURE() << "cannot pad the logbook";
    f.close();
    if (fs.kind() == SmallFileSystem::Tmpfs) {
        const QByteArray filler = QFile::encodeName(fs.path() + QStringLiteral("/filler"));
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT, 0644);
        const QByteArray chunk(page, 'f');
        while (::write(fd, chunk.constData(), chunk.size()) == chunk.size()) {
        }
        while (::write(fd, "f", 1) == 1) {
        }
        ::close(fd);
    }
    return pad;
}

} // namespace

// The parameter false forces the file-size limit, so both paths run as root.
class FullDisk : public LogbookTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FullDisk, KeepsWholeLinesAndTheTotal) {
    TempDir t;
    t.mkdir(QStringLiteral("fs"));
    SmallFileSystem fs(t.file(QStringLiteral("fs")), 64 * 1024, GetParam());
    const QString logbook = t.file(QStringLiteral("fs/logbuch.txt"));
    const QByteArray first =
        "16.12.2026 18:03:07  18:03:08  00:00:01     1    0,12    089 12 34 56";
    const QByteArray second =
        "16.12.2026 18:03:08  18:03:09  00:00:01     1    0,12    089 12 34 56";
    const ChildResult r = fs.run([&] {
        QDir::setCurrent(fs.path());
        TF_Gebuhr* w = startAt(kEvening);
        if (!w)
            return 2;
        call(1000);
        // Room for the next record line and 10 bytes of its memo line.
        const QByteArray pad = leaveRoom(fs, logbook, first.size() + 2 + 10);
        trigger("M_Memo");
        boxes.expectDialog(memoOk(QStringLiteral("Termin verschoben")));
        boxes.expectStandardError();
        call(1000);
        EXPECT_EQ(boxes.shown().size(), 2);
        EXPECT_EQ(boxes.shown().last().kind, FakeBoxes::StandardError);
        EXPECT_EQ(boxes.shown().last().text,
                  QStringLiteral("Kapazität des Datenträgers erschöpft."));
        EXPECT_EQ(boxes.shown().last().caption, QStringLiteral("Telefon"));
        // Stop added the charge before the record failed.
        EXPECT_DOUBLE_EQ(w->state().TotalDM, 0.24);
        EXPECT_EQ(text("L_GesamtDM"), QStringLiteral("   0,24"));
        const QByteArray expected = kLogbookHeader + crlfLines({first}) + pad + crlfLines({second});
        EXPECT_EQ(readAll(logbook).toStdString(), expected.toStdString());

        // A failed accounting writes no half line and keeps the total.
        boxes.clear();
        boxes.expectStandardError();
        trigger("abrechnen2");
        EXPECT_EQ(boxes.texts(),
                  QStringList{QStringLiteral("Kapazität des Datenträgers erschöpft.")});
        EXPECT_DOUBLE_EQ(w->state().TotalDM, 0.24);
        EXPECT_EQ(text("L_GesamtDM"), QStringLiteral("   0,24"));
        EXPECT_EQ(readAll(logbook).toStdString(), expected.toStdString());
        return childVerdict(boxes);
    });
    EXPECT_TRUE(r.ok()) << fs.kindName() << ": " << r.describe();
}

INSTANTIATE_TEST_SUITE_P(Logbook, FullDisk, ::testing::Values(true, false), [](const auto& info) {
    return std::string(info.param ? "TmpfsWhereMountable" : "FileSizeLimit");
});

TEST_F(LogbookTest, WriteProtectedLogbookKeepsItsLinesAndTheTotal) {
    std::cout << "[ privilege ] "
              << (runningAsRoot() ? "root: the window runs as nobody:nogroup"
                                  : "not root: the window keeps this user; modes deny the owner")
              << std::endl;
    TempDir t;
    t.mkdir(QStringLiteral("home"));
    const QByteArray old = kLogbookHeader + crlfLines({"an earlier record"});
    t.write(QStringLiteral("home/logbuch.txt"), old, 0444);
    if (runningAsRoot()) {
        const UnprivilegedUser nobody = unprivilegedUser();
        setOwner(t.file(QStringLiteral("home")), nobody.uid, nobody.gid);
    }
    const QString logbook = t.file(QStringLiteral("home/logbuch.txt"));
    const ChildResult r = runUnprivileged([&] {
        QDir::setCurrent(t.file(QStringLiteral("home")));
        TF_Gebuhr* w = startAt(kEvening);
        if (!w)
            return 2;
        const QString denied = QStringLiteral("Dateizugriff verweigert.");
        boxes.expectStandardError();
        call(1000);
        EXPECT_EQ(boxes.texts(), QStringList{denied});
        EXPECT_DOUBLE_EQ(w->state().TotalDM, 0.12);

        boxes.clear();
        boxes.expectStandardError();
        trigger("abrechnen2");
        EXPECT_EQ(boxes.texts(), QStringList{denied});
        EXPECT_DOUBLE_EQ(w->state().TotalDM, 0.12);
        EXPECT_EQ(text("L_GesamtDM"), QStringLiteral("   0,12"));

        // The deletion's notice comes first, then the error; the file keeps its contents.
        boxes.clear();
        boxes.expectQuestion(true);
        boxes.expectNotice();
        boxes.expectStandardError();
        trigger("Lschen1");
        EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("Logbuch löschen?"),
                                              QStringLiteral("   Logbuch gelöscht!   "), denied}));
        EXPECT_EQ(readAll(logbook).toStdString(), old.toStdString());
        return childVerdict(boxes);
    });
    EXPECT_TRUE(r.ok()) << r.describe();
    EXPECT_EQ(t.read(QStringLiteral("home/logbuch.txt")), old);
    EXPECT_TRUE(
        t.read(QStringLiteral("home/dorsval.ini")).startsWith("2\r\n")); // the child ran there
}

// ---- The editor through the window -------------------------------------------------------

namespace {

const char* const kRecorder = R"(#!/bin/sh
out='%1/%2.args'
{ printf '%s\n' "$#"; for a in "$@"; do printf '%s\n' "$a"; done; } > "$out.tmp"
mv "$out.tmp" "$out"
)";

} // namespace

// The real program starter; the editors are recording scripts found first on PATH.
class EditorTest : public LogbookTest {
protected:
    void SetUp() override {
        oldPath_ = qgetenv("PATH");
        for (const char* name : {"recorder", "xdg-open"})
            scripts_.write(
                QStringLiteral("bin/") + QLatin1String(name),
                QString::fromLatin1(kRecorder).arg(scripts_.path(), QLatin1String(name)).toUtf8(),
                0755);
        qputenv("PATH", QFile::encodeName(scripts_.file(QStringLiteral("bin"))) + ':' + oldPath_);
        starter = &posix_;
    }
    void TearDown() override {
        stop();
        qputenv("PATH", oldPath_);
    }
    // The arguments the script received, once it has run; null when it did not run in time.
    std::optional<QStringList> received(const char* script, int timeoutMs = 10000) {
        const QString file = scripts_.file(QLatin1String(script) + QStringLiteral(".args"));
        QElapsedTimer timer;
        timer.start();
        while (!QFile::exists(file)) {
            if (timer.elapsed() > timeoutMs)
                return std::nullopt;
            QTest::qWait(10);
        }
        QStringList lines = QString::fromUtf8(readAll(file)).split(QLatin1Char('\n'));
        const int n = lines.takeFirst().toInt();
        return lines.mid(0, n);
    }
    bool ran(const char* script) const {
        return QFile::exists(scripts_.file(QLatin1String(script) + QStringLiteral(".args")));
    }

    TempDir scripts_;
    platform::PosixProgramStarter posix_;
    QByteArray oldPath_;
};

// Whatever the name holds, the editor gets it as its one argument and no shell reads it.
TEST_F(EditorTest, LogbookNameIsExactlyOneArgument) {
    for (const char* name : {"mein logbuch.txt", "it's \"quoted\" \\ here.txt", "$(touch PWNED)",
                             "a; touch PWNED", "`touch PWNED` | x > y"}) {
        SCOPED_TRACE(name);
        QFile::remove(scripts_.file(QStringLiteral("recorder.args")));
        writeFile("dorsval.ini", IniLines{}.editor("recorder").logbook(name).bytes());
        ASSERT_NE(start(), nullptr);
        EXPECT_TRUE(exists(QString::fromUtf8(name))); // the start-up created it
        trigger("M_ansehen1");
        EXPECT_EQ(received("recorder"), QStringList{QString::fromUtf8(name)});
        EXPECT_FALSE(exists("PWNED"));
        EXPECT_FALSE(QFile::exists(scripts_.file(QStringLiteral("bin/PWNED"))));
        EXPECT_TRUE(boxes.shown().isEmpty());
        stop();
    }
}

// A name that begins with "-" would be read as an option by the editor.
TEST_F(EditorTest, LogbookNameIsNeverAnOption) {
    writeFile("dorsval.ini", IniLines{}.editor("recorder").logbook("--help").bytes());
    ASSERT_NE(start(), nullptr);
    trigger("M_ansehen1");
    EXPECT_EQ(received("recorder"), QStringList{QStringLiteral("./--help")});
}

TEST_F(EditorTest, FirstRunOpensTheLogbookWithTheDesktopOpener) {
    TF_Gebuhr* w = start();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->state().EditorProgram, QStringLiteral("xdg-open"));
    trigger("M_ansehen1");
    EXPECT_EQ(received("xdg-open"), QStringList{QStringLiteral("logbuch.txt")});
    EXPECT_EQ(w->ExecFile1->StartResult(), platform::StartStarted);
    EXPECT_FALSE(w->ExecFile1->Waiting());
}

// The start fails and nothing is shown; a missing logbook is handed over all the same.
TEST_F(EditorTest, EmptyOrMissingEditorShowsNothing) {
    writeFile("dorsval.ini", IniLines{}.editor("").bytes());
    TF_Gebuhr* w = start();
    ASSERT_NE(w, nullptr);
    trigger("M_ansehen1");
    EXPECT_EQ(w->ExecFile1->StartResult(), platform::StartFileNotFound);
    w->state().EditorProgram = QStringLiteral("no-such-editor-here");
    trigger("M_ansehen1");
    EXPECT_LE(w->ExecFile1->StartResult(), 32);
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_FALSE(ran("recorder"));
    EXPECT_FALSE(ran("xdg-open"));
}

// Abbruch keeps the typed text for the next opening; OK stores it, the view uses it, Ende
// saves it.
TEST_F(EditorTest, EditorDialogSetsTheProgramTheViewStarts) {
    writeFile("dorsval.ini", IniLines{}.bytes());
    TF_Gebuhr* w = start();
    ASSERT_NE(w, nullptr);
    boxes.expectDialog([](QDialog* d) {
        EXPECT_EQ(d->objectName(), QStringLiteral("OptionsDlg"));
        auto* e = d->findChild<QLineEdit*>(QStringLiteral("E_Options"));
        EXPECT_EQ(e->text(), QStringLiteral("xdg-open"));
        e->setText(QStringLiteral("recorder"));
        d->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
        return d->result();
    });
    trigger("Editor1");
    EXPECT_EQ(w->state().EditorProgram, QStringLiteral("xdg-open"));
    boxes.expectDialog([](QDialog* d) {
        EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("E_Options"))->text(),
                  QStringLiteral("recorder"));
        d->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        return d->result();
    });
    trigger("Editor1");
    EXPECT_EQ(w->state().EditorProgram, QStringLiteral("recorder"));
    trigger("M_ansehen1");
    EXPECT_EQ(received("recorder"), QStringList{QStringLiteral("logbuch.txt")});
    EXPECT_FALSE(ran("xdg-open"));
    click("B_Ende");
    EXPECT_EQ(readFile("dorsval.ini"), IniLines{}.editor("recorder").total("   0.00").bytes());
}

// The editor gets the file the records go into, not the name's letter case in the settings:
// saving the editor's file must not split the logbook in two.
TEST_F(EditorTest, LogbookNameFollowsTheFileInAnyLetterCase) {
    writeFile("dorsval.ini", IniLines{}.editor("recorder").bytes());
    writeFile("LOGBUCH.TXT", "kept\r\n");
    ASSERT_NE(start(), nullptr);
    EXPECT_FALSE(exists("logbuch.txt"));
    trigger("M_ansehen1");
    EXPECT_EQ(received("recorder"), QStringList{QStringLiteral("LOGBUCH.TXT")});
    EXPECT_FALSE(exists("logbuch.txt"));
}
