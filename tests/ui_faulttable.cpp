// The fault table: every write the program makes under a real full file system and a real
// denied access, the program's files gone or turned into directories while it runs, files
// of odd size and content at start-up, a modem that vanishes or floods during the take-over
// dialog, and an editor that cannot be started. Each row says what the user sees and checks
// that nothing is lost beyond what the program's own rules drop.
#include "support/appfixture.h"
#include "support/fakemodem.h"
#include "support/privilege.h"
#include "support/tempdir.h"

#include "app/application.h"
#include "dialing/widgets/dialdlg.h"
#include "launcher/execfile.h"
#include "logbook/widgets/memodlg.h"
#include "phonebook/widgets/comboboxes.h"
#include "platform/programstart.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

const QString kFull = QStringLiteral("Kapazität des Datenträgers erschöpft.");
const QString kDenied = QStringLiteral("Dateizugriff verweigert.");

const QByteArray kHeader =
    "Datum      von       bis       Zeit     Einh.    DM    Telefonnummer\r\n" +
    QByteArray(69, '-') + "\r\n";
const QByteArray kBook = "Anna\r\n089 1\r\n2\r\n";
// The record of a one-second call started at 10:00:00 to "089 12 34 56".
const QByteArray kRecord =
    "16.12.2026 10:00:00  10:00:01  00:00:01     1    0,12    089 12 34 56\r\n";
const QByteArray kOldLog = kHeader + "16.12.2026 09:00:00  09:00:05  00:00:05     1    0,12  "
                                     "          0711\r\n";

QByteArray settings(const QString& logbook, const QString& book, bool memo = false) {
    return "2\r\nPulse\r\n\r\ned\r\n   7.50\r\n" + QFile::encodeName(logbook) + "\r\n" +
           QFile::encodeName(book) + "\r\ntrue\r\nfalse\r\ntrue\r\n" + (memo ? "true" : "false") +
           "\r\n";
}

QByteArray readAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Entries beginning with "." in dir: what a failed save would leave behind.
QStringList dotFiles(const QString& dir) {
    QStringList out;
    for (const QString& e :
         QDir(dir).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot))
        if (e.startsWith(QLatin1Char('.')))
            out << e;
    return out;
}

int childVerdict(const FakeBoxes& boxes) {
    if (!boxes.allAnswered())
        std::printf("queued boxes were never shown\n");
    return ::testing::Test::HasFailure() || !boxes.allAnswered() ? 1 : 0;
}

// Answers the memo dialog as the user would: text typed, OK pressed.
std::function<int(QDialog*)> memoOk(const QString& memo) {
    return [memo](QDialog* d) {
        auto* m = qobject_cast<TMemoDlg*>(d);
        EXPECT_NE(m, nullptr);
        if (!m)
            return int(QDialog::Rejected);
        m->show();
        m->E_Memo->setPlainText(memo);
        m->OKBtn->click();
        return m->result();
    };
}

// Fills the tmpfs at dir to the last byte with a file "filler".
void fillUp(const QString& dir) {
    const QByteArray name = QFile::encodeName(dir + QStringLiteral("/filler"));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(fd, 0);
    const QByteArray page(4096, 'f');
    while (::write(fd, page.constData(), page.size()) == page.size()) {
    }
    while (::write(fd, "f", 1) == 1) {
    }
    ::close(fd);
}

// Pads the file with one line so that `room` bytes are left in its last tmpfs page.
void leaveRoomInLastPage(const QString& file, qint64 room) {
    const qint64 page = 4096;
    const qint64 size = QFileInfo(file).size();
    const qint64 target = (size + room + 2 + page - 1) / page * page - room;
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(QByteArray(target - size - 2, 'p') + "\r\n");
}

void PrintRow(const char* table, const std::string& row, const std::string& what) {
    std::cout << "[ fault row ] " << table << " | " << row << " | " << what << std::endl;
}

} // namespace

class FaultFixture : public AppFixture {
protected:
    // One call of a second on the meter.
    void oneCall() {
        window()->E_Nummer->setText(QStringLiteral("089 12 34 56"));
        click("B_Start");
        advance(1000);
        click("B_Start");
    }
    QString title() const {
        Application* app = Application::instance();
        return app ? app->title() : QString();
    }
};

// ---- Every write under a full file system and a denied access -----------------------------

enum class Write { Settings, PhoneBook, Record, Memo, Accounting, Deletion, Creation };
enum class Fault { Tmpfs, FileSizeLimit, Denied };

struct WriteRow {
    const char* name;
    Write write;
    Fault fault;
};
void PrintTo(const WriteRow& r, std::ostream* os) {
    *os << r.name;
}

class WriteFaults : public FaultFixture, public ::testing::WithParamInterface<WriteRow> {};

// The file written lies on the faulty side (a small file system, or a directory of root's
// that the unprivileged user may not write); the other two files lie beside it on a sound
// one, so each row shows one failing write. Then the fault is cleared where it can be (space
// freed, the limit lifted) and Ende saves what the run holds.
TEST_P(WriteFaults, ShowsTheErrorAndKeepsTheOldBytes) {
    const WriteRow& row = GetParam();
    const bool denied = row.fault == Fault::Denied;
    const bool ende = row.write == Write::Settings || row.write == Write::PhoneBook;
    const bool logWrite = !ende;
    if (denied)
        ASSERT_TRUE(runningAsRoot()) << "a denied access needs root to become nobody";

    TempDir t;
    const QString bad = denied ? QStringLiteral("ro") : QStringLiteral("fs");
    const QString good = denied ? QStringLiteral("rw") : QStringLiteral("home");
    t.mkdir(bad);
    t.mkdir(good);
    std::optional<SmallFileSystem> fs;
    if (!denied)
        fs.emplace(t.file(bad), 64 * 1024, row.fault == Fault::Tmpfs);
    const bool tmpfs = fs && fs->kind() == SmallFileSystem::Tmpfs;

    const QString cwd = row.write == Write::Settings ? bad : good;
    const QString logDir = logWrite ? bad : good;
    const QString bookDir = row.write == Write::PhoneBook ? bad : good;
    auto nameIn = [&](const QString& dir, const char* file) {
        return dir == cwd ? QLatin1String(file)
                          : QStringLiteral("../") + dir + QLatin1Char('/') + QLatin1String(file);
    };
    const QString ini = cwd + QStringLiteral("/dorsval.ini");
    const QString book = bookDir + QStringLiteral("/adressen.adr");
    const QString log = logDir + QStringLiteral("/logbuch.txt");
    const QByteArray oldIni = settings(nameIn(logDir, "logbuch.txt"),
                                       nameIn(bookDir, "adressen.adr"), row.write == Write::Memo);
    t.write(ini, oldIni);
    t.write(book, kBook);
    const bool fullDeletion = row.write == Write::Deletion && !denied;
    if (row.write != Write::Creation)
        t.write(log, fullDeletion ? QByteArray() : kOldLog);
    if (denied) {
        const UnprivilegedUser nobody = unprivilegedUser();
        setOwner(t.file(good), nobody.uid, nobody.gid);
        for (const QString& f : t.entries(good))
            setOwner(t.file(good + QLatin1Char('/') + f), nobody.uid, nobody.gid);
    }

    // Bytes the failing write may still put into the file: the record (71 bytes) does not
    // fit, the memo line after it does not, the total line does not.
    qint64 room = 0;
    if (row.write == Write::Record)
        room = 20;
    else if (row.write == Write::Memo)
        room = kRecord.size() + 10;
    else if (row.write == Write::Accounting)
        room = 5;
    ChildOptions options;
    options.unprivileged = denied;
    if (tmpfs) {
        if (room > 0)
            leaveRoomInLastPage(t.file(log), room);
        fillUp(fs->path());
    } else if (fs) {
        // The saves write a new file of about 100 bytes (settings) or 47 (phone book);
        // 32 bytes take neither, but the untouched phone book of 16 bytes.
        options.fileSizeLimit = ende ? 32 : (logWrite ? QFileInfo(t.file(log)).size() : 0) + room;
        if (row.write == Write::Creation)
            options.fileSizeLimit = 0;
    }
    const QByteArray oldLog = t.read(log); // after the padding
    const QByteArray oldBook = t.read(book);
    const QString error = denied ? kDenied : kFull;
    const QString logPath = t.file(log);

    const ChildResult r = runInChild(
        [&] {
            QDir::setCurrent(t.file(cwd));
            QStringList expected;
            if (row.write == Write::Creation) {
                boxes.expectStandardError();
                expected << error;
            }
            TF_Gebuhr* w = start();
            if (!w)
                return 2;
            trigger("M_Com1");
            switch (row.write) {
            case Write::Settings:
                boxes.expectStandardError();
                click("B_Ende");
                expected << error;
                break;
            case Write::PhoneBook:
                w->C_Adressen->setText(QStringLiteral("Bert Beispiel"));
                w->E_Nummer->setText(QStringLiteral("0711 987654"));
                click("BitBtn1");
                boxes.expectStandardError();
                click("B_Ende");
                expected << error;
                break;
            case Write::Record:
                boxes.expectStandardError();
                oneCall();
                expected << error;
                EXPECT_DOUBLE_EQ(w->state().TotalDM, 7.62); // Stop added the charge first
                break;
            case Write::Memo:
                boxes.expectDialog(memoOk(QStringLiteral("Termin verschoben")));
                boxes.expectStandardError();
                oneCall();
                expected << QStringLiteral("MemoDlg") << error;
                EXPECT_DOUBLE_EQ(w->state().TotalDM, 7.62);
                break;
            case Write::Accounting:
                boxes.expectStandardError();
                trigger("abrechnen2");
                expected << error;
                EXPECT_DOUBLE_EQ(w->state().TotalDM, 7.5); // not reset
                EXPECT_EQ(text("L_GesamtDM"), QStringLiteral("   7,50"));
                break;
            case Write::Deletion:
                boxes.expectQuestion(true);
                boxes.expectNotice();
                boxes.expectStandardError();
                trigger("Lschen1");
                expected << QStringLiteral("Logbuch löschen?")
                         << QStringLiteral("   Logbuch gelöscht!   ") << error;
                break;
            case Write::Creation:
                EXPECT_EQ(w->C_Adressen->count(), 0); // the start-up stopped before
                break;
            }
            EXPECT_EQ(boxes.texts(), expected);
            EXPECT_EQ(boxes.shown().last().kind, FakeBoxes::StandardError);
            EXPECT_EQ(boxes.shown().last().caption, title());
            EXPECT_TRUE(w->isVisible()) << "the window closed";
            QCoreApplication::processEvents();
            if (row.write == Write::Settings)
                EXPECT_EQ(readAll(t.file(ini)), oldIni);
            if (row.write == Write::PhoneBook)
                EXPECT_EQ(readAll(t.file(book)), oldBook);
            // Checked now: the next save would remove a stale one.
            EXPECT_EQ(dotFiles(t.file(bad)), QStringList());
            EXPECT_EQ(dotFiles(t.file(good)), QStringList());
            std::printf("shown: %s\n", qPrintable(boxes.texts().join(QStringLiteral(" / "))));

            // The fault cleared, Ende saves the run's state.
            if (!denied) {
                if (tmpfs)
                    QFile::remove(fs->path() + QStringLiteral("/filler"));
                const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
                EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
            }
            if (!(denied && ende)) {
                boxes.clear();
                click("B_Ende");
                EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.texts().join('|').toStdString();
                EXPECT_FALSE(w->isVisible());
            }
            return childVerdict(boxes);
        },
        options);
    ASSERT_TRUE(r.ok()) << (fs ? fs->kindName() : "nobody") << ": " << r.describe();

    // The file of the failed write.
    QByteArray expectedLog = oldLog;
    if (row.write == Write::Memo && !denied)
        expectedLog += kRecord; // the record was whole before the memo line failed
    if (row.write == Write::Creation)
        expectedLog.clear(); // created, but no room for the header
    if (row.write == Write::Creation && denied)
        EXPECT_FALSE(QFile::exists(logPath));
    else if (logWrite)
        EXPECT_EQ(t.read(log).toStdString(), expectedLog.toStdString());
    // The files saved by the last Ende, or kept where it could not run.
    const bool iniSaved = !(denied && ende);
    const QByteArray iniNow = t.read(ini);
    if (iniSaved)
        EXPECT_TRUE(iniNow.startsWith("1\r\n")) << iniNow.toStdString();
    else
        EXPECT_EQ(iniNow, oldIni);
    const QByteArray bookNow = t.read(book);
    if (row.write == Write::PhoneBook && !denied)
        EXPECT_EQ(bookNow, kBook + "Bert Beispiel\r\n0711 987654\r\n2\r\n");
    else
        EXPECT_EQ(bookNow, kBook);
    EXPECT_TRUE(dotFiles(t.file(bad)).isEmpty()) << dotFiles(t.file(bad)).join('|').toStdString();
    EXPECT_TRUE(dotFiles(t.file(good)).isEmpty());

    const QByteArray shown = r.output.mid(r.output.indexOf("shown: ") + 7).split('\n').first();
    PrintRow("write", row.name,
             (fs ? std::string(fs->kindName()) : std::string("nobody")) + " | " +
                 shown.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Table, WriteFaults,
    ::testing::Values(
        WriteRow{"SettingsEnde_Tmpfs", Write::Settings, Fault::Tmpfs},
        WriteRow{"SettingsEnde_FileSizeLimit", Write::Settings, Fault::FileSizeLimit},
        WriteRow{"SettingsEnde_Denied", Write::Settings, Fault::Denied},
        WriteRow{"PhoneBookEnde_Tmpfs", Write::PhoneBook, Fault::Tmpfs},
        WriteRow{"PhoneBookEnde_FileSizeLimit", Write::PhoneBook, Fault::FileSizeLimit},
        WriteRow{"PhoneBookEnde_Denied", Write::PhoneBook, Fault::Denied},
        WriteRow{"RecordStop_Tmpfs", Write::Record, Fault::Tmpfs},
        WriteRow{"RecordStop_FileSizeLimit", Write::Record, Fault::FileSizeLimit},
        WriteRow{"RecordStop_Denied", Write::Record, Fault::Denied},
        WriteRow{"MemoStop_Tmpfs", Write::Memo, Fault::Tmpfs},
        WriteRow{"MemoStop_FileSizeLimit", Write::Memo, Fault::FileSizeLimit},
        WriteRow{"MemoStop_Denied", Write::Memo, Fault::Denied},
        WriteRow{"Accounting_Tmpfs", Write::Accounting, Fault::Tmpfs},
        WriteRow{"Accounting_FileSizeLimit", Write::Accounting, Fault::FileSizeLimit},
        WriteRow{"Accounting_Denied", Write::Accounting, Fault::Denied},
        WriteRow{"Deletion_Tmpfs", Write::Deletion, Fault::Tmpfs},
        WriteRow{"Deletion_FileSizeLimit", Write::Deletion, Fault::FileSizeLimit},
        WriteRow{"Deletion_Denied", Write::Deletion, Fault::Denied},
        WriteRow{"LogbookCreation_Tmpfs", Write::Creation, Fault::Tmpfs},
        WriteRow{"LogbookCreation_FileSizeLimit", Write::Creation, Fault::FileSizeLimit},
        WriteRow{"LogbookCreation_Denied", Write::Creation, Fault::Denied}),
    [](const ::testing::TestParamInfo<WriteRow>& i) { return std::string(i.param.name); });
