// The fault table: every write the program makes under a real full file system and a real
// denied access, the program's files gone or turned into directories while it runs, files
// of odd size and content at start-up, a modem that vanishes or floods during the take-over
// dialog, and an editor that cannot be started. Each row says what the user sees and checks
// that nothing is lost beyond what the program's own rules drop.
#include "support/appfixture.h"
#include "support/dialogs.h"
#include "support/eventwait.h"
#include "support/fakemodem.h"
#include "support/inilines.h"
#include "support/privilege.h"
#include "support/sanitizers.h"
#include "support/tempdir.h"
#include "support/testdata.h"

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
#include <pty.h>
#include <random>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace {

const QString kFull = QStringLiteral("Kapazität des Datenträgers erschöpft.");
const QString kDenied = QStringLiteral("Dateizugriff verweigert.");

const QByteArray kBook = "Anna\r\n089 1\r\n2\r\n";
// The record of a one-second call started at 10:00:00 to "089 12 34 56".
const QByteArray kRecord =
    "16.12.2026 10:00:00  10:00:01  00:00:01     1    0,12    089 12 34 56\r\n";
const QByteArray kOldLog = kLogbookHeader +
                           "16.12.2026 09:00:00  09:00:05  00:00:05     1    0,12  "
                           "          0711\r\n";

// The settings the table's sessions start from.
IniLines sessionSettings() {
    return IniLines{}.editor("ed").total("   7.50");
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

enum class File { Settings, PhoneBook, Logbook };
enum class Fault { Tmpfs, FileSizeLimit, Denied };

class WriteFaults;

// What a write's steps see in the child: the window, the error text the fault gives, the
// faulty file with its bytes before the run, and the texts the boxes must show in order.
struct WriteRun {
    WriteFaults& fixture;
    TF_Gebuhr* window;
    QString error;
    QString faultyFile;
    QByteArray faultyBefore;
    QStringList expected;

    // The next box is the standard error with the fault's text.
    void expectError();
};

// One write of the program: where it goes, how the run sets it up and makes it fail, and
// what it must leave.
struct Write {
    File faulty; // the file written, on the faulty side
    bool memo = false;
    // Bytes the failing write may still put into the logbook's last page or under the limit.
    qint64 room = 0;
    // A file-size limit of its own; otherwise the logbook's size plus room.
    qint64 fixedLimit = -1;
    // The logbook before the run; none when empty.
    std::function<std::optional<QByteArray>(Fault)> logBefore = [](Fault) { return kOldLog; };
    // Boxes the start-up shows.
    std::function<void(WriteRun&)> beforeStart = [](WriteRun&) {};
    // The failing write, after the start-up and a port change.
    std::function<void(WriteRun&)> act;
    // The logbook after the run, from its bytes before; none when there is no file.
    std::function<std::optional<QByteArray>(const QByteArray&, Fault)> logAfter =
        [](const QByteArray& before, Fault) { return before; };
    // What the run adds to the phone book; the last Ende saves it where it can.
    QByteArray bookEntry = {};
};

struct WriteRow {
    const char* name;
    const Write* write;
    Fault fault;
};
void PrintTo(const WriteRow& r, std::ostream* os) {
    *os << r.name;
}

class WriteFaults : public FaultFixture, public ::testing::WithParamInterface<WriteRow> {
public:
    using FaultFixture::boxes;
    using FaultFixture::click;
    using FaultFixture::oneCall;
    using FaultFixture::text;
    using FaultFixture::trigger;
};

void WriteRun::expectError() {
    fixture.boxes.expectStandardError();
    expected << error;
}

namespace {

// The failed save left the faulty file as it was.
void keptAsBefore(const WriteRun& run) {
    EXPECT_EQ(readAll(run.faultyFile), run.faultyBefore);
}

const Write kSettingsEnde{
    .faulty = File::Settings,
    .fixedLimit = 32,
    .act =
        [](WriteRun& run) {
            run.expectError();
            run.fixture.click("B_Ende");
            keptAsBefore(run);
        },
};

const Write kPhoneBookEnde{
    .faulty = File::PhoneBook,
    .fixedLimit = 32,
    .act =
        [](WriteRun& run) {
            run.window->C_Adressen->setText(QStringLiteral("Bert Beispiel"));
            run.window->E_Nummer->setText(QStringLiteral("0711 987654"));
            run.fixture.click("BitBtn1");
            run.expectError();
            run.fixture.click("B_Ende");
            keptAsBefore(run);
        },
    .bookEntry = "Bert Beispiel\r\n0711 987654\r\n2\r\n",
};

// The record (71 bytes) does not fit in the room left.
const Write kRecordStop{
    .faulty = File::Logbook,
    .room = 20,
    .act =
        [](WriteRun& run) {
            run.expectError();
            run.fixture.oneCall();
            EXPECT_DOUBLE_EQ(run.window->state().TotalDM, 7.62); // Stop added the charge first
        },
};

// The record fits, the memo line after it does not.
const Write kMemoStop{
    .faulty = File::Logbook,
    .memo = true,
    .room = kRecord.size() + 10,
    .act =
        [](WriteRun& run) {
            run.fixture.boxes.expectDialog(memoOk(QStringLiteral("Termin verschoben")));
            run.expected << QStringLiteral("MemoDlg");
            run.expectError();
            run.fixture.oneCall();
            EXPECT_DOUBLE_EQ(run.window->state().TotalDM, 7.62);
        },
    .logAfter = [](const QByteArray& before, Fault fault) -> std::optional<QByteArray> {
        // The record was whole before the memo line failed; where denied, neither was written.
        return fault == Fault::Denied ? before : before + kRecord;
    },
};

// The total line does not fit.
const Write kAccounting{
    .faulty = File::Logbook,
    .room = 5,
    .act =
        [](WriteRun& run) {
            run.expectError();
            run.fixture.trigger("abrechnen2");
            EXPECT_DOUBLE_EQ(run.window->state().TotalDM, 7.5); // not reset
            EXPECT_EQ(run.fixture.text("L_GesamtDM"), QStringLiteral("   7,50"));
        },
};

// On a full file system the logbook is empty already, so the deletion's new header fails.
const Write kDeletion{
    .faulty = File::Logbook,
    .logBefore = [](Fault fault) -> std::optional<QByteArray> {
        return fault == Fault::Denied ? kOldLog : QByteArray();
    },
    .act =
        [](WriteRun& run) {
            run.fixture.boxes.expectQuestion(true);
            run.fixture.boxes.expectNotice();
            run.expected << QStringLiteral("Logbuch löschen?")
                         << QStringLiteral("   Logbuch gelöscht!   ");
            run.expectError();
            run.fixture.trigger("Lschen1");
        },
};

const Write kLogbookCreation{
    .faulty = File::Logbook,
    .fixedLimit = 0,
    .logBefore = [](Fault) -> std::optional<QByteArray> { return std::nullopt; },
    .beforeStart = [](WriteRun& run) { run.expectError(); },
    .act =
        [](WriteRun& run) {
            EXPECT_EQ(run.window->C_Adressen->count(), 0); // the start-up stopped before
        },
    .logAfter = [](const QByteArray&, Fault fault) -> std::optional<QByteArray> {
        // Created but without room for the header, or never created where it was denied.
        if (fault == Fault::Denied)
            return std::nullopt;
        return QByteArray();
    },
};

} // namespace

// The file written lies on the faulty side (a small file system, or a directory of root's
// that the unprivileged user may not write); the other two files lie beside it on a sound
// one, so each row shows one failing write. Then the fault is cleared where it can be (space
// freed, the limit lifted) and Ende saves what the run holds.
TEST_P(WriteFaults, ShowsTheErrorAndKeepsTheOldBytes) {
    const WriteRow& row = GetParam();
    const Write& write = *row.write;
    const bool denied = row.fault == Fault::Denied;
    if (denied) {
        ASSERT_TRUE(runningAsRoot()) << "a denied access needs root to become nobody";
    }

    TempDir t;
    const QString bad = denied ? QStringLiteral("ro") : QStringLiteral("fs");
    const QString good = denied ? QStringLiteral("rw") : QStringLiteral("home");
    t.mkdir(bad);
    t.mkdir(good);
    std::optional<SmallFileSystem> fs;
    if (!denied)
        fs.emplace(t.file(bad), 64 * 1024, row.fault == Fault::Tmpfs);
    const bool tmpfs = fs && fs->kind() == SmallFileSystem::Tmpfs;

    auto dirOf = [&](File f) { return f == write.faulty ? bad : good; };
    const QString cwd = dirOf(File::Settings);
    auto nameIn = [&](File f, const char* file) {
        const QString dir = dirOf(f);
        return dir == cwd ? QLatin1String(file)
                          : QStringLiteral("../") + dir + QLatin1Char('/') + QLatin1String(file);
    };
    auto fileOf = [&](File f) {
        const char* const names[] = {"dorsval.ini", "adressen.adr", "logbuch.txt"};
        return dirOf(f) + QLatin1Char('/') + QLatin1String(names[int(f)]);
    };
    const QString ini = fileOf(File::Settings);
    const QString book = fileOf(File::PhoneBook);
    const QString log = fileOf(File::Logbook);
    const QByteArray oldIni =
        sessionSettings()
            .logbook(QFile::encodeName(nameIn(File::Logbook, "logbuch.txt")))
            .phoneBook(QFile::encodeName(nameIn(File::PhoneBook, "adressen.adr")))
            .memo(write.memo ? "true" : "false")
            .bytes();
    t.write(ini, oldIni);
    t.write(book, kBook);
    if (const std::optional<QByteArray> before = write.logBefore(row.fault))
        t.write(log, *before);
    if (denied) {
        const UnprivilegedUser nobody = unprivilegedUser();
        setOwner(t.file(good), nobody.uid, nobody.gid);
        for (const QString& f : t.entries(good))
            setOwner(t.file(good + QLatin1Char('/') + f), nobody.uid, nobody.gid);
    }

    ChildOptions options;
    options.unprivileged = denied;
    if (tmpfs) {
        if (write.room > 0)
            leaveRoomInLastPage(t.file(log), write.room);
        fillUp(fs->path());
    } else if (fs) {
        // The saves write a new file of about 100 bytes (settings) or 47 (phone book);
        // 32 bytes take neither, but the untouched phone book of 16 bytes.
        options.fileSizeLimit =
            write.fixedLimit >= 0 ? write.fixedLimit : QFileInfo(t.file(log)).size() + write.room;
    }
    const QByteArray oldLog = t.read(log); // after the padding
    const QString faultyFile = t.file(fileOf(write.faulty));
    // Ende cannot save where the settings or the phone book stay denied.
    const bool endeSaves = !denied || write.faulty == File::Logbook;

    const ChildResult r = runInChild(
        [&] {
            QDir::setCurrent(t.file(cwd));
            WriteRun run{*this, nullptr, denied ? kDenied : kFull, faultyFile, readAll(faultyFile),
                         {}};
            write.beforeStart(run);
            run.window = start();
            if (!run.window)
                return 2;
            trigger("M_Com1");
            write.act(run);
            EXPECT_EQ(boxes.texts(), run.expected);
            EXPECT_EQ(boxes.shown().last().kind, FakeBoxes::StandardError);
            EXPECT_EQ(boxes.shown().last().caption, title());
            EXPECT_TRUE(run.window->isVisible()) << "the window closed";
            QCoreApplication::processEvents();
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
            if (endeSaves) {
                boxes.clear();
                click("B_Ende");
                EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.texts().join('|').toStdString();
                EXPECT_FALSE(run.window->isVisible());
            }
            return childVerdict(boxes);
        },
        options);
    ASSERT_TRUE(r.ok()) << (fs ? fs->kindName() : "nobody") << ": " << r.describe();

    const std::optional<QByteArray> expectedLog = write.logAfter(oldLog, row.fault);
    EXPECT_EQ(QFile::exists(t.file(log)), expectedLog.has_value());
    if (expectedLog) {
        EXPECT_EQ(t.read(log).toStdString(), expectedLog->toStdString());
    }
    // The files saved by the last Ende, or kept where it could not run.
    const QByteArray iniNow = t.read(ini);
    if (endeSaves) {
        EXPECT_TRUE(iniNow.startsWith("1\r\n")) << iniNow.toStdString();
    } else {
        EXPECT_EQ(iniNow, oldIni);
    }
    EXPECT_EQ(t.read(book), kBook + (endeSaves ? write.bookEntry : QByteArray()));
    EXPECT_TRUE(dotFiles(t.file(bad)).isEmpty()) << dotFiles(t.file(bad)).join('|').toStdString();
    EXPECT_TRUE(dotFiles(t.file(good)).isEmpty());

    const QByteArray shown = r.output.mid(r.output.indexOf("shown: ") + 7).split('\n').first();
    PrintRow("write", row.name,
             (fs ? std::string(fs->kindName()) : std::string("nobody")) +
                 (options.fileSizeLimit >= 0
                      ? " of " + std::to_string(options.fileSizeLimit) + " bytes"
                      : std::string()) +
                 " | " + shown.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    FaultTable, WriteFaults,
    ::testing::Values(
        WriteRow{"SettingsEnde_Tmpfs", &kSettingsEnde, Fault::Tmpfs},
        WriteRow{"SettingsEnde_FileSizeLimit", &kSettingsEnde, Fault::FileSizeLimit},
        WriteRow{"SettingsEnde_Denied", &kSettingsEnde, Fault::Denied},
        WriteRow{"PhoneBookEnde_Tmpfs", &kPhoneBookEnde, Fault::Tmpfs},
        WriteRow{"PhoneBookEnde_FileSizeLimit", &kPhoneBookEnde, Fault::FileSizeLimit},
        WriteRow{"PhoneBookEnde_Denied", &kPhoneBookEnde, Fault::Denied},
        WriteRow{"RecordStop_Tmpfs", &kRecordStop, Fault::Tmpfs},
        WriteRow{"RecordStop_FileSizeLimit", &kRecordStop, Fault::FileSizeLimit},
        WriteRow{"RecordStop_Denied", &kRecordStop, Fault::Denied},
        WriteRow{"MemoStop_Tmpfs", &kMemoStop, Fault::Tmpfs},
        WriteRow{"MemoStop_FileSizeLimit", &kMemoStop, Fault::FileSizeLimit},
        WriteRow{"MemoStop_Denied", &kMemoStop, Fault::Denied},
        WriteRow{"Accounting_Tmpfs", &kAccounting, Fault::Tmpfs},
        WriteRow{"Accounting_FileSizeLimit", &kAccounting, Fault::FileSizeLimit},
        WriteRow{"Accounting_Denied", &kAccounting, Fault::Denied},
        WriteRow{"Deletion_Tmpfs", &kDeletion, Fault::Tmpfs},
        WriteRow{"Deletion_FileSizeLimit", &kDeletion, Fault::FileSizeLimit},
        WriteRow{"Deletion_Denied", &kDeletion, Fault::Denied},
        WriteRow{"LogbookCreation_Tmpfs", &kLogbookCreation, Fault::Tmpfs},
        WriteRow{"LogbookCreation_FileSizeLimit", &kLogbookCreation, Fault::FileSizeLimit},
        WriteRow{"LogbookCreation_Denied", &kLogbookCreation, Fault::Denied}),
    [](const ::testing::TestParamInfo<WriteRow>& i) { return std::string(i.param.name); });

// ---- A file deleted or turned into a directory ---------------------------------------------

struct GoneRow {
    const char* name;
    const char* file;  // "dorsval.ini", "adressen.adr" or "logbuch.txt"
    bool directory;    // replaced by an empty directory, else deleted
    bool atStartUp;    // before the start, else while the window runs
    const char* error; // the start-up's error; none while running
};
void PrintTo(const GoneRow& r, std::ostream* os) {
    *os << r.name;
}

class GoneFiles : public FaultFixture, public ::testing::WithParamInterface<GoneRow> {};

// A whole session follows: a port change, a new phone-book entry, a call, an accounting, the
// deletion question (answered No) and Ende. The file that is gone is never created again and
// nothing is written into or over a directory; what its loss drops is dropped silently.
TEST_P(GoneFiles, NothingIsWrittenWhereTheFileWas) {
    const GoneRow& row = GetParam();
    const QString gone = QLatin1String(row.file);
    writeFile("dorsval.ini", sessionSettings().bytes());
    writeFile("adressen.adr", kBook);
    writeFile("logbuch.txt", kOldLog);
    auto takeAway = [&] {
        ASSERT_TRUE(QFile::remove(path(gone)));
        if (row.directory) {
            ASSERT_TRUE(QDir(dir_.path()).mkdir(gone));
        }
    };
    if (row.atStartUp)
        takeAway();
    if (row.error)
        boxes.expectStandardError();
    TF_Gebuhr* w = start();
    ASSERT_NE(w, nullptr);
    const QStringList startUp = boxes.texts();
    EXPECT_EQ(startUp, row.error ? QStringList{QString::fromUtf8(row.error)} : QStringList());
    if (!row.atStartUp)
        takeAway();
    boxes.clear();

    const GebuhrState& st = w->state();
    const bool settingsLoaded = st.SettingsLoaded;
    const bool bookLoaded = st.PhoneBookLoaded;
    trigger("M_Com1");
    w->C_Adressen->setText(QStringLiteral("Bert"));
    w->E_Nummer->setText(QStringLiteral("0711"));
    click("BitBtn1");
    oneCall();
    trigger("abrechnen2");
    const bool logPresent = gone != QLatin1String("logbuch.txt");
    if (logPresent)
        boxes.expectQuestion(false);
    trigger("Lschen1");
    EXPECT_EQ(boxes.texts(),
              logPresent ? QStringList{QStringLiteral("Logbuch löschen?")} : QStringList());
    EXPECT_EQ(st.TotalDM, 0);
    click("B_Ende");
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(boxes.allAnswered());

    const QFileInfo where(path(gone));
    if (row.directory) {
        EXPECT_TRUE(where.isDir() && !where.isSymLink());
        EXPECT_TRUE(
            QDir(path(gone)).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    } else {
        EXPECT_FALSE(where.exists()) << "created again";
    }
    // The other files: the logbook took the call and the accounting, the loaded files were
    // saved, a file the start-up did not load stays as it was.
    // (A start-up without settings starts the total at 0.)
    if (logPresent) {
        const QByteArray total = settingsLoaded ? "7,62" : "0,12";
        EXPECT_EQ(
            readFile("logbuch.txt").toStdString(),
            (kOldLog + kRecord + "Gesamtgeb\xfchren: " + total + " DM\r\n\r\n").toStdString());
    }
    if (gone != QLatin1String("adressen.adr")) {
        EXPECT_EQ(readFile("adressen.adr"), bookLoaded ? kBook + "Bert\r\n0711\r\n2\r\n" : kBook);
    }
    if (gone != QLatin1String("dorsval.ini")) {
        EXPECT_TRUE(settingsLoaded);
        EXPECT_TRUE(readFile("dorsval.ini").startsWith("1\r\nPulse\r\n\r\ned\r\n   0.00\r\n"));
    }
    EXPECT_EQ(dotFiles(dir_.path()), QStringList());
    PrintRow("gone", row.name,
             row.error ? "start-up: " + std::string(row.error) : std::string("nothing shown"));
}

INSTANTIATE_TEST_SUITE_P(
    FaultTable, GoneFiles,
    ::testing::Values(
        GoneRow{"SettingsDeletedWhileRunning", "dorsval.ini", false, false, nullptr},
        GoneRow{"SettingsBecomeADirectoryWhileRunning", "dorsval.ini", true, false, nullptr},
        GoneRow{"PhoneBookDeletedWhileRunning", "adressen.adr", false, false, nullptr},
        GoneRow{"PhoneBookBecomesADirectoryWhileRunning", "adressen.adr", true, false, nullptr},
        GoneRow{"LogbookDeletedWhileRunning", "logbuch.txt", false, false, nullptr},
        GoneRow{"LogbookBecomesADirectoryWhileRunning", "logbuch.txt", true, false, nullptr},
        // A directory in the file's place at start-up: "create" fails with EISDIR.
        GoneRow{"SettingsADirectoryAtStartUp", "dorsval.ini", true, true,
                "Dateizugriff verweigert."},
        GoneRow{"PhoneBookADirectoryAtStartUp", "adressen.adr", true, true,
                "Dateizugriff verweigert."},
        GoneRow{"LogbookADirectoryAtStartUp", "logbuch.txt", true, true,
                "Dateizugriff verweigert."}),
    [](const ::testing::TestParamInfo<GoneRow>& i) { return std::string(i.param.name); });

// ---- Files of odd size and content at start-up --------------------------------------------

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// The settings the rest of the table starts from: the sessions' with a modem init string.
IniLines tableSettings() {
    return sessionSettings().modemInit("ATZ");
}

// Seeded, so every run sees the same bytes. No "/", so that names read from the noise stay
// in the working directory, and no Ctrl-Z, which would end the text at its first one.
QByteArray noise(qint64 size, unsigned seed) {
    std::mt19937 gen(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (char& c : out) {
        c = char(gen() & 0xff);
        if (c == '/' || c == 26)
            c = 'x';
    }
    return out;
}

// Entries of about 27 bytes up to `size` bytes.
constexpr qint64 kBigBook = kSanitized ? 5 * kMiB : 50 * kMiB;

QByteArray manyEntries(qint64 size) {
    QByteArray out;
    out.reserve(size + 64);
    char line[64];
    for (int i = 0; out.size() < size; ++i)
        out.append(line, std::snprintf(line, sizeof line, "Name %07d\r\n089 %07d\r\n%d\r\n", i, i,
                                       i % 10));
    return out;
}

// For the row's line: control characters as "?", at most 60 characters.
std::string printable(QString text) {
    text.truncate(60);
    for (QChar& c : text)
        if (c.unicode() < 32 || (c.unicode() >= 0x7f && c.unicode() < 0xa0))
            c = QLatin1Char('?');
    return text.toStdString();
}

bool allWithin255(const QStringList& texts) {
    return std::all_of(texts.begin(), texts.end(),
                       [](const QString& t) { return t.size() <= 255; });
}

} // namespace

struct OddRow {
    const char* name;
    const char* file; // "dorsval.ini" or "adressen.adr"
    std::function<QByteArray()> bytes;
    // Checks the window after the start-up, then after Ende the file's bytes (before: what
    // the test wrote).
    std::function<void(TF_Gebuhr*, const QStringList& boxes)> started;
    std::function<void(const QByteArray& before, const QByteArray& after)> saved;
};
void PrintTo(const OddRow& r, std::ostream* os) {
    *os << r.name;
}

class OddFiles : public FaultFixture, public ::testing::WithParamInterface<OddRow> {};

// The start-up must neither crash nor hang; a line keeps its first 255 characters; the
// settings are the first eleven lines. Start-up and Ende are timed.
TEST_P(OddFiles, StartUpCutsLinesAndEndeWritesWhatWasRead) {
    const OddRow& row = GetParam();
    const bool isBook = QLatin1String(row.file) == QLatin1String("adressen.adr");
    const QByteArray bytes = row.bytes();
    writeFile(QLatin1String(row.file), bytes);
    if (isBook)
        writeFile("dorsval.ini", tableSettings().bytes());
    writeFile("logbuch.txt", kLogbookHeader);
    boxes.allowStandardErrors(true);
    QElapsedTimer timer;
    timer.start();
    TF_Gebuhr* w = start();
    const qint64 startMs = timer.elapsed();
    ASSERT_NE(w, nullptr);
    for (const FakeBoxes::Shown& s : boxes.shown())
        EXPECT_EQ(s.kind, FakeBoxes::StandardError) << s.text.toStdString();
    const GebuhrState& st = w->state();
    using settingsfile::text;
    EXPECT_TRUE(
        allWithin255({text(st.ComPortNo), text(st.DialMethod), st.ModemInit, st.EditorProgram,
                      st.LogbookFileName, st.PhoneBookFileName, text(st.NoticeOn), text(st.RingOn),
                      text(st.RestTimeOn), text(st.MemoOn)}));
    EXPECT_TRUE(allWithin255(w->E_Nummer->items()));
    EXPECT_TRUE(allWithin255(w->C_Region1->items()));
    EXPECT_TRUE(allWithin255(w->C_Adressen->items()));
    row.started(w, boxes.texts());
    const QStringList startUp = boxes.texts();
    boxes.clear();
    timer.restart();
    click("B_Ende");
    const qint64 endeMs = timer.elapsed();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.texts().join('|').toStdString();
    row.saved(bytes, readFile(QLatin1String(row.file)));
    EXPECT_EQ(dotFiles(dir_.path()), QStringList());
    PrintRow(
        "odd", row.name,
        std::to_string(bytes.size()) + " bytes, " + std::to_string(w->C_Adressen->count()) +
            " entries, start-up " + std::to_string(startMs) + " ms, Ende " +
            std::to_string(endeMs) + " ms" +
            (startUp.isEmpty() ? std::string() : ", shown: " + printable(startUp.join(" / "))));
    EXPECT_LT(startMs, 10000);
}

INSTANTIATE_TEST_SUITE_P(
    FaultTable, OddFiles,
    ::testing::Values(
        // Only the first eleven lines are settings; Ende writes those eleven.
        OddRow{"Settings50MB", "dorsval.ini",
               [] {
                   return tableSettings().bytes() +
                          QByteArray("Zeile ohne Bedeutung, die nur Platz belegt\r\n")
                              .repeated(50 * kMiB / 44);
               },
               [](TF_Gebuhr* w, const QStringList& shown) {
                   EXPECT_EQ(shown, QStringList());
                   EXPECT_EQ(w->state().ModemInit, QStringLiteral("ATZ"));
                   EXPECT_EQ(w->state().TotalDM, 7.5);
                   EXPECT_EQ(settingsfile::text(w->state().MemoOn), QStringLiteral("false"));
               },
               [](const QByteArray&, const QByteArray& after) {
                   EXPECT_EQ(after, tableSettings().bytes());
               }},
        OddRow{"SettingsLineOf10MB", "dorsval.ini",
               [] { return tableSettings().comPort(QByteArray(10 * kMiB, 'x')).bytes(); },
               [](TF_Gebuhr* w, const QStringList& shown) {
                   EXPECT_EQ(shown, QStringList());
                   EXPECT_EQ(settingsfile::text(w->state().ComPortNo),
                             QString(255, QLatin1Char('x')));
                   EXPECT_EQ(settingsfile::text(w->state().DialMethod), QStringLiteral("Pulse"));
                   EXPECT_TRUE(w->M_Com2->isChecked()); // no port handler for that text
               },
               [](const QByteArray&, const QByteArray& after) {
                   EXPECT_EQ(after, tableSettings().comPort(QByteArray(255, 'x')).bytes());
               }},
        // Every byte is text: NUL and the unassigned code-page bytes survive load and save.
        OddRow{"SettingsWithNulBytes", "dorsval.ini",
               [] {
                   return tableSettings()
                       .comPort(QByteArray("2\0", 2))
                       .modemInit(QByteArray("AT\0Z\x81\x9d\xff", 7))
                       .bytes();
               },
               [](TF_Gebuhr* w, const QStringList& shown) {
                   EXPECT_EQ(shown, QStringList());
                   EXPECT_EQ(w->state().ModemInit.size(), 7);
               },
               [](const QByteArray& before, const QByteArray& after) { EXPECT_EQ(after, before); }},
        // Whatever the noise makes of the settings (a number that is none, names that cannot
        // be created), the start-up reports it and goes on; settings it could not read whole
        // are not written back.
        OddRow{"SettingsOfBinaryNoise", "dorsval.ini", [] { return noise(kMiB, 1); },
               [](TF_Gebuhr*, const QStringList& shown) {
                   EXPECT_EQ(shown, QStringList{QStringLiteral("Ungültige numerische Eingabe.")});
               },
               [](const QByteArray& before, const QByteArray& after) {
                   EXPECT_TRUE(after == before) << "settings read in part were written";
               }},
        // 5 MB under the sanitizers, whose allocator makes a large book crawl on a small machine.
        OddRow{"PhoneBook50MB", "adressen.adr", [] { return manyEntries(kBigBook); },
               [](TF_Gebuhr* w, const QStringList& shown) {
                   EXPECT_EQ(shown, QStringList());
                   EXPECT_EQ(w->C_Adressen->count(), (kBigBook + 29) / 30); // 30 bytes an entry
                   EXPECT_EQ(w->C_Adressen->text(), QStringLiteral("Name 0000000"));
                   EXPECT_EQ(w->E_Nummer->text(), QStringLiteral("089 0000000"));
               },
               [](const QByteArray& before, const QByteArray& after) {
                   EXPECT_TRUE(after == before) << "the phone book changed";
               }},
        OddRow{"PhoneBookLineOf10MB", "adressen.adr",
               [] { return QByteArray(10 * kMiB, 'n') + "\r\n089\r\n4\r\n" + kBook; },
               [](TF_Gebuhr* w, const QStringList& shown) {
                   EXPECT_EQ(shown, QStringList());
                   EXPECT_EQ(w->C_Adressen->count(), 2);
                   EXPECT_EQ(w->C_Adressen->text(), QString(255, QLatin1Char('n')));
                   EXPECT_EQ(w->C_Region->currentIndex(), 4);
               },
               [](const QByteArray&, const QByteArray& after) {
                   EXPECT_EQ(after, QByteArray(255, 'n') + "\r\n089\r\n4\r\n" + kBook);
               }},
        OddRow{"PhoneBookWithNulBytes", "adressen.adr",
               [] {
                   return QByteArray("A\0nna\r\n0\0"
                                     "89\x81\r\n2\r\n\0\r\n\r\n3\r\n",
                                     25) +
                          kBook;
               },
               [](TF_Gebuhr* w, const QStringList& shown) {
                   EXPECT_EQ(shown, QStringList());
                   EXPECT_EQ(w->C_Adressen->count(), 3);
                   EXPECT_EQ(w->C_Adressen->text(), QString::fromLatin1("A\0nna", 5));
               },
               [](const QByteArray& before, const QByteArray& after) { EXPECT_EQ(after, before); }},
        // The first region text is noise: the conversion error, the start-up stops there.
        OddRow{"PhoneBookOfBinaryNoise", "adressen.adr", [] { return noise(kMiB, 2); },
               [](TF_Gebuhr* w, const QStringList& shown) {
                   EXPECT_GT(w->C_Adressen->count(), 0);
                   for (const QString& s : shown)
                       EXPECT_TRUE(s.endsWith(QStringLiteral("' ist kein gültiger Integerwert.")))
                           << s.toStdString();
               },
               // Loaded whole, so saved: every line cut to 255 characters.
               [](const QByteArray&, const QByteArray& after) {
                   for (const QByteArray& line : after.split('\r'))
                       EXPECT_LE(line.size() - (line.startsWith('\n') ? 1 : 0), 255);
               }}),
    [](const ::testing::TestParamInfo<OddRow>& i) { return std::string(i.param.name); });

// ---- Files of any size: sparse giants, bare line ends, memory that runs out ----------------

namespace {

// Kilobytes of this process's memory: "VmRSS" or "VmHWM" (the peak since the last reset).
qint64 memoryKb(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key) + 1).trimmed().split(' ').first().toLongLong();
    return -1;
}

void resetPeakMemory() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// Grows the file to size without writing: a hole that reads as NULs.
void extendSparse(const QString& file, qint64 size) {
    ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), size), 0);
}

constexpr qint64 kGiB = 1024 * kMiB;

void writeAll(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace

// The user's own files are read whole, up to 1 MiB each: a larger one (a sparse giant, a
// log written there by mistake) is refused at once naming the file and the limit, and a
// file within the limit full of bad lines keeps a few messages and a count of the rest.
// Either way the window comes as quickly as without the file, and the memory stays near.
TEST_F(FaultFixture, OwnFilesOfAnySize) {
    const QByteArray holidayHint = " ist kein Datum (TT.MM., TT.MM.JJJJ oder Ostern+Tage)";
    QStringList badLines{QStringLiteral("feiertage.txt: 349525 Zeilen sind unlesbar und bleiben "
                                        "unbeachtet")};
    for (int i = 1; i <= 10; ++i)
        badLines << QStringLiteral("Zeile %1: „xx“").arg(i) + QString::fromUtf8(holidayHint);
    badLines << QStringLiteral("und 349515 weitere.");
    const QString tooLarge = QStringLiteral(": Datei größer als 1 MiB.");
    const struct {
        const char* name;
        const char* file;
        std::function<void(const QString& at)> make;
        QStringList shown;
    } rows[] = {
        {"TariffsSparse4GiB",
         "tarife.txt",
         [](const QString& at) {
             writeAll(at, "Tarif: Riese\nWährung: EUR\n");
             extendSparse(at, 4 * kGiB);
         },
         {QStringLiteral("tarife.txt") + tooLarge}},
        {"TariffsSparse100GiB",
         "tarife.txt",
         [](const QString& at) {
             writeAll(at, QByteArray());
             extendSparse(at, 100 * kGiB);
         },
         {QStringLiteral("tarife.txt") + tooLarge}},
        {"HolidaysOf16MBOfBadLines",
         "feiertage.txt",
         [](const QString& at) { writeAll(at, QByteArray("xx\n").repeated(16 * kMiB / 3)); },
         {QStringLiteral("feiertage.txt") + tooLarge}},
        {"HolidaysOf1MiBOfBadLines",
         "feiertage.txt",
         [](const QString& at) { writeAll(at, QByteArray("xx\n").repeated(kMiB / 3)); },
         {badLines.join(QLatin1Char('\n'))}},
        {"HolidaysOneLineOf1MiB",
         "feiertage.txt",
         [](const QString& at) { writeAll(at, QByteArray(kMiB, 'x')); },
         {QStringLiteral(
              "feiertage.txt: eine Zeile ist unlesbar und bleibt unbeachtet\nZeile 1: „") +
          QString(40, QLatin1Char('x')) + QStringLiteral("…“") + QString::fromUtf8(holidayHint) +
          QLatin1Char('.')}},
        {"ConfOf16MBOfSettings",
         "dorsval.conf",
         [](const QString& at) { writeAll(at, QByteArray("k=v\n").repeated(16 * kMiB / 4)); },
         {QStringLiteral("dorsval.conf") + tooLarge}},
        {"ConfOf1MiBOfSettings",
         "dorsval.conf",
         [](const QString& at) { writeAll(at, QByteArray("k=v\n").repeated(kMiB / 4)); },
         {}},
    };
    // The same start without the file, for the time and the memory it takes anyway.
    auto measure = [&](const QString& file, const QStringList& shown, qint64* ms, qint64* kb) {
        ChildOptions options;
        options.timeoutMs = 30000;
        const ChildResult r = runInChild(
            [&] {
                resetPeakMemory();
                const qint64 before = memoryKb("VmRSS:");
                boxes.allowStandardErrors(true);
                QElapsedTimer timer;
                timer.start();
                TF_Gebuhr* w = start();
                const qint64 took = timer.elapsed();
                if (!w)
                    return 2;
                EXPECT_EQ(boxes.texts(), shown);
                std::printf("%lld ms %lld KiB\n", static_cast<long long>(took),
                            static_cast<long long>(memoryKb("VmHWM:") - before));
                boxes.clear();
                click("B_Ende");
                EXPECT_FALSE(w->isVisible()) << boxes.texts().join('|').toStdString();
                return childVerdict(boxes);
            },
            options);
        EXPECT_TRUE(r.ok()) << file.toStdString() << ": " << r.describe();
        QList<QByteArray> words;
        for (const QByteArray& line : r.output.split('\n'))
            if (line.endsWith(" KiB"))
                words = line.split(' ');
        *ms = words.value(0).toLongLong();
        *kb = words.value(2).toLongLong();
    };
    writeFile("dorsval.ini", tableSettings().bytes());
    qint64 normalMs = 0, normalKb = 0;
    measure(QString(), {}, &normalMs, &normalKb);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = QLatin1String(row.file);
        row.make(path(file));
        const QFileInfo before(path(file));
        qint64 ms = 0, kb = 0;
        measure(file, row.shown, &ms, &kb);
        // The sanitizers' allocator makes a file of many bad lines about three times slower.
        EXPECT_LT(ms, normalMs + (kSanitized ? 3000 : 1000));
        if (!kSanitized) {
            EXPECT_LT(kb, normalKb + 64 * 1024) << "peak grew by " << kb << " KiB";
        }
        const QFileInfo after(path(file));
        EXPECT_EQ(after.size(), before.size()) << "the file was changed";
        EXPECT_EQ(after.lastModified(), before.lastModified()) << "the file was changed";
        PrintRow("size", row.name,
                 std::to_string(ms) + " ms (" + std::to_string(normalMs) + " without), +" +
                     std::to_string(kb) + " KiB (" + std::to_string(normalKb) + " without)");
        ASSERT_TRUE(QFile::remove(path(file)));
    }
}

// truncate -s 100G on a file: the window shows at once with what the file holds (the holes
// are skipped, never read through nor held in memory), and Ende writes what was read.
TEST_F(FaultFixture, SparseGiantsStartAtOnce) {
    const struct {
        const char* name;
        const char* file;
        QByteArray head;
    } rows[] = {
        {"SettingsSparse100GiB", "dorsval.ini", QByteArray()},
        {"PhoneBookSparse100GiB", "adressen.adr", kBook},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = QLatin1String(row.file);
        TempDir t;
        QDir::setCurrent(t.path());
        if (file != QLatin1String("dorsval.ini"))
            t.write(QStringLiteral("dorsval.ini"), tableSettings().bytes());
        t.write(file, row.head);
        extendSparse(t.file(file), 100 * kGiB);
        ChildOptions options;
        options.timeoutMs = 20000;
        const ChildResult r = runInChild(
            [&] {
                QElapsedTimer timer;
                timer.start();
                TF_Gebuhr* w = start();
                const qint64 ms = timer.elapsed();
                if (!w)
                    return 2;
                EXPECT_EQ(boxes.texts(), QStringList());
                EXPECT_LT(ms, 1000) << "start-up took " << ms << " ms";
                const GebuhrState& st = w->state();
                if (file == QLatin1String("dorsval.ini")) {
                    // Line 1 is its first 255 NULs; the rest of the file is that one line.
                    EXPECT_EQ(settingsfile::text(st.ComPortNo), QString(255, QChar(0)));
                    EXPECT_EQ(settingsfile::text(st.DialMethod), QString());
                    EXPECT_EQ(st.TotalDM, 0);
                } else {
                    EXPECT_EQ(w->C_Adressen->count(), 2);
                    EXPECT_EQ(w->C_Adressen->text(), QStringLiteral("Anna"));
                    EXPECT_EQ(w->C_Region->currentIndex(), 2);
                }
                std::printf("start-up %lld ms\n", static_cast<long long>(ms));
                click("B_Ende");
                EXPECT_FALSE(w->isVisible());
                return childVerdict(boxes);
            },
            options);
        QDir::setCurrent(dir_.path());
        ASSERT_TRUE(r.ok()) << r.describe();
        const QByteArray nul255(255, '\0');
        const QByteArray saved =
            file == QLatin1String("dorsval.ini")
                ? nul255 + "\r\n\r\n\r\n\r\n   0.00\r\n\r\n\r\n\r\nfalse\r\nfalse\r\n\r\n"
                : kBook + nul255 + "\r\n\r\n\r\n";
        EXPECT_EQ(t.read(file), saved);
        PrintRow("size", row.name, r.output.trimmed().split('\n').last().toStdString());
    }
}

// 30 MB of bare CRs are ten million entries of empty texts: they take a few times their size
// in memory, not ten, at the start and at Ende; the usual phone book of 100,000 entries
// still starts at once.
TEST_F(FaultFixture, PhoneBookMemoryStaysNearItsSize) {
    const struct {
        const char* name;
        QByteArray bytes;
        int entries;
        qint64 maxKb; // growth of the peak over the start-up
        qint64 maxMs;
    } rows[] = {
        // A tenth of it under the sanitizers (no memory figures there, see above).
        {"PhoneBookOfBareCRs30MB", QByteArray(kSanitized ? 3 * kMiB : 30 * kMiB, '\r'),
         kSanitized ? 1048576 : 10485760, 5 * 30 * 1024, 10000},
        {"PhoneBookOf100000Entries", manyEntries(100000 * 30 - 1), 100000, 40 * 1024, 1000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile("dorsval.ini", tableSettings().bytes());
        writeFile("adressen.adr", row.bytes);
        const ChildResult r = runInChild([&] {
            resetPeakMemory();
            const qint64 before = memoryKb("VmRSS:");
            QElapsedTimer timer;
            timer.start();
            TF_Gebuhr* w = start();
            const qint64 ms = timer.elapsed();
            if (!w)
                return 2;
            const qint64 grown = memoryKb("VmHWM:") - before;
            EXPECT_EQ(boxes.texts(), QStringList());
            EXPECT_EQ(w->C_Adressen->count(), row.entries);
            if (!kSanitized) {
                EXPECT_LT(grown, row.maxKb) << "peak grew by " << grown << " KiB";
            }
            // The sanitizers make every allocation several times slower.
            EXPECT_LT(ms, kSanitized ? 5 * row.maxMs : row.maxMs);
            // Ende writes the book as loaded without decoding it into lists first.
            click("B_Ende");
            const qint64 atEnde = memoryKb("VmHWM:") - before;
            EXPECT_FALSE(w->isVisible());
            if (!kSanitized) {
                EXPECT_LT(atEnde, 2 * row.maxKb) << "peak grew by " << atEnde << " KiB at Ende";
            }
            std::printf("%d entries, peak memory +%lld KiB, +%lld KiB at Ende, start-up %lld ms\n",
                        row.entries, static_cast<long long>(grown), static_cast<long long>(atEnde),
                        static_cast<long long>(ms));
            return childVerdict(boxes);
        });
        ASSERT_TRUE(r.ok()) << r.describe();
        PrintRow("size", row.name, r.output.trimmed().split('\n').last().toStdString());
    }
}

// Memory that runs out while the phone book loads: the designed error box for that step
// (the system's text for ENOMEM), the window open, and Ende leaves the phone book alone.
TEST_F(FaultFixture, OutOfMemoryWhileLoadingIsAnErrorBox) {
    if (kSanitized)
        GTEST_SKIP() << "the sanitizers' allocator cannot run under an address-space limit";
    writeFile("dorsval.ini", tableSettings().bytes());
    const QByteArray book = QByteArray(200 * kMiB, '\r');
    writeFile("adressen.adr", book);
    const ChildResult r = runInChild([&] {
        // Room for the window, not for ten million entries.
        const qint64 vm = memoryKb("VmSize:");
        const rlimit as{rlim_t(vm + 150 * 1024) * 1024, RLIM_INFINITY};
        EXPECT_EQ(::setrlimit(RLIMIT_AS, &as), 0);
        boxes.expectStandardError();
        TF_Gebuhr* w = start();
        if (!w)
            return 2;
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("I/O-Fehler 12.")});
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->C_Adressen->count(), 0);
        boxes.clear();
        click("B_Ende");
        EXPECT_TRUE(boxes.shown().isEmpty());
        return childVerdict(boxes);
    });
    ASSERT_TRUE(r.ok()) << r.describe();
    EXPECT_TRUE(readFile("adressen.adr") == book) << "the phone book was written";
    PrintRow("size", "OutOfMemoryWhileLoadingThePhoneBook", "start-up: I/O-Fehler 12.");
}

// ---- Entries that are no regular file ------------------------------------------------------

namespace {

enum class Node { Fifo, Socket, Device, Tty, Directory, Dangling };

struct EntryRow {
    const char* name;
    const char* file; // the entry in the working directory
    Node node;
    const char* target; // a link to this, else the node itself
    const char* error;  // the start-up's box, or none
};
void PrintTo(const EntryRow& r, std::ostream* os) {
    *os << r.name;
}

} // namespace

class OddEntries : public FaultFixture, public ::testing::WithParamInterface<EntryRow> {
protected:
    void TearDown() override {
        if (sock_ >= 0)
            ::close(sock_);
        if (master_ >= 0)
            ::close(master_);
        if (slave_ >= 0)
            ::close(slave_);
    }
    // Makes the node at path: what a user's mkfifo, mknod or socket would leave there.
    QString make(Node node, const QString& at) {
        const QByteArray p = QFile::encodeName(at);
        switch (node) {
        case Node::Fifo:
            EXPECT_EQ(::mkfifo(p.constData(), 0666), 0);
            break;
        case Node::Socket:
            sock_ = bindUnixSocket(at);
            break;
        case Node::Device:
            // The null device's numbers, in our own directory: a fault replaces only this.
            if (runningAsRoot()) {
                EXPECT_EQ(::mknod(p.constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
                break;
            }
            [[fallthrough]]; // without root: a terminal, which is a device too
        case Node::Tty: {
            char name[256];
            EXPECT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
            ::fcntl(master_, F_SETFL, O_NONBLOCK);
            EXPECT_EQ(::symlink(name, p.constData()), 0);
            return QString::fromLocal8Bit(name);
        }
        case Node::Directory:
            EXPECT_EQ(::mkdir(p.constData(), 0755), 0);
            break;
        case Node::Dangling:
            break;
        }
        return at;
    }
    int sock_ = -1, master_ = -1, slave_ = -1;
};

// The start-up neither hangs (the child would be killed) nor opens a device: it shows the
// error of that step and goes on as for any failure there; Ende writes nothing into or over
// the entry, which stays what it was.
TEST_P(OddEntries, RefusedWithoutBlockingAndKept) {
    const EntryRow& row = GetParam();
    const QString file = QLatin1String(row.file);
    const bool ini = file == QLatin1String("dorsval.ini");
    if (!ini)
        writeFile("dorsval.ini", tableSettings().bytes());
    if (file != QLatin1String("adressen.adr"))
        writeFile("adressen.adr", kBook);
    if (file != QLatin1String("logbuch.txt"))
        writeFile("logbuch.txt", kOldLog);
    QString node = path(file);
    if (row.target) {
        node = path(QLatin1String(row.target));
        ASSERT_EQ(::symlink(row.target, QFile::encodeName(path(file)).constData()), 0);
    }
    node = make(row.node, node);
    struct stat before {};
    const bool nodeExists = ::lstat(QFile::encodeName(node).constData(), &before) == 0;

    ChildOptions options;
    options.timeoutMs = 10000;
    const ChildResult r = runInChild(
        [&] {
            if (row.error)
                boxes.expectStandardError();
            TF_Gebuhr* w = start();
            if (!w)
                return 2;
            EXPECT_EQ(boxes.texts(),
                      row.error ? QStringList{QString::fromUtf8(row.error)} : QStringList());
            EXPECT_TRUE(w->isVisible());
            boxes.clear();
            // Told once: a return to the window, which looks at the user's files again,
            // tells nothing new.
            QEvent activate(QEvent::WindowActivate);
            QCoreApplication::sendEvent(w, &activate);
            EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.texts().join('|').toStdString();
            // A setting of dorsval.conf changed: Ende still leaves its entry alone.
            trigger("C_FeiertagAuto");
            boxes.clear();
            click("B_Ende");
            EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.texts().join('|').toStdString();
            EXPECT_FALSE(w->isVisible());
            return childVerdict(boxes);
        },
        options);
    ASSERT_TRUE(r.ok()) << r.describe();

    struct stat after {};
    if (nodeExists) {
        ASSERT_EQ(::lstat(QFile::encodeName(node).constData(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode) << "replaced";
        EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
    }
    if (row.target) {
        EXPECT_TRUE(QFileInfo(path(file)).isSymLink()) << "the link was replaced";
    }
    if (master_ >= 0) {
        char c;
        EXPECT_LT(::read(master_, &c, 1), 1) << "written to the terminal";
    }
    // The start-up stopped at that step: the files after it were neither made nor saved.
    if (!ini) {
        EXPECT_TRUE(readFile("dorsval.ini").startsWith(tableSettings().bytes()));
    }
    if (file != QLatin1String("adressen.adr")) {
        EXPECT_EQ(readFile("adressen.adr"), kBook);
    }
    if (file != QLatin1String("logbuch.txt")) {
        EXPECT_EQ(readFile("logbuch.txt"), kOldLog);
    }
    EXPECT_EQ(dotFiles(dir_.path()), QStringList());
    PrintRow("entry", row.name,
             row.error ? "start-up: " + std::string(row.error) : "nothing shown");
}

INSTANTIATE_TEST_SUITE_P(
    FaultTable, OddEntries,
    ::testing::Values(
        EntryRow{"SettingsAreAFifo", "dorsval.ini", Node::Fifo, nullptr,
                 "Dateizugriff verweigert."},
        EntryRow{"SettingsLinkToADevice", "dorsval.ini", Node::Device, "null",
                 "Dateizugriff verweigert."},
        EntryRow{"SettingsAreASocket", "dorsval.ini", Node::Socket, nullptr,
                 "Dateizugriff verweigert."},
        EntryRow{"LogbookIsAFifo", "logbuch.txt", Node::Fifo, nullptr, "Dateizugriff verweigert."},
        EntryRow{"LogbookLinkToAFifo", "logbuch.txt", Node::Fifo, "pipe",
                 "Dateizugriff verweigert."},
        EntryRow{"LogbookLinkToATerminal", "logbuch.txt", Node::Tty, "tty",
                 "Dateizugriff verweigert."},
        EntryRow{"PhoneBookIsAFifo", "adressen.adr", Node::Fifo, nullptr,
                 "Dateizugriff verweigert."},
        EntryRow{"PhoneBookLinkToADevice", "adressen.adr", Node::Device, "null",
                 "Dateizugriff verweigert."},
        // The files the user may add: such an entry is told once, naming the file, never
        // opened, and the built-in table or no own holidays or the default settings hold.
        EntryRow{"TariffsAreAFifo", "tarife.txt", Node::Fifo, nullptr,
                 "tarife.txt: Dateizugriff verweigert."},
        EntryRow{"TariffsAreADirectory", "tarife.txt", Node::Directory, nullptr,
                 "tarife.txt: Dateizugriff verweigert."},
        EntryRow{"TariffsLinkToADevice", "tarife.txt", Node::Device, "null",
                 "tarife.txt: Dateizugriff verweigert."},
        EntryRow{"TariffsDanglingLink", "tarife.txt", Node::Dangling, "weg.txt",
                 "tarife.txt: Datei nicht gefunden."},
        EntryRow{"OwnHolidaysAreAFifo", "feiertage.txt", Node::Fifo, nullptr,
                 "feiertage.txt: Dateizugriff verweigert."},
        EntryRow{"OwnHolidaysAreADirectory", "feiertage.txt", Node::Directory, nullptr,
                 "feiertage.txt: Dateizugriff verweigert."},
        EntryRow{"OwnHolidaysLinkToADevice", "feiertage.txt", Node::Device, "null",
                 "feiertage.txt: Dateizugriff verweigert."},
        EntryRow{"OwnHolidaysDanglingLink", "feiertage.txt", Node::Dangling, "weg.txt",
                 "feiertage.txt: Datei nicht gefunden."},
        EntryRow{"ConfIsAFifo", "dorsval.conf", Node::Fifo, nullptr,
                 "dorsval.conf: Dateizugriff verweigert."},
        EntryRow{"ConfIsADirectory", "dorsval.conf", Node::Directory, nullptr,
                 "dorsval.conf: Dateizugriff verweigert."},
        EntryRow{"ConfLinkToADevice", "dorsval.conf", Node::Device, "null",
                 "dorsval.conf: Dateizugriff verweigert."},
        EntryRow{"ConfDanglingLink", "dorsval.conf", Node::Dangling, "weg.txt",
                 "dorsval.conf: Datei nicht gefunden."},
        // A dangling link is a missing file; into a missing directory it cannot be made.
        EntryRow{"SettingsLinkIntoAMissingDirectory", "dorsval.ini", Node::Dangling,
                 "nodir/dorsval.ini", "Datei nicht gefunden."}),
    [](const ::testing::TestParamInfo<EntryRow>& i) { return std::string(i.param.name); });

// A dangling link is a missing file: made where the link points, and the link kept.
TEST_F(FaultFixture, DanglingLinkGetsItsFileAndKeepsWorking) {
    writeFile("dorsval.ini", tableSettings().bytes());
    ASSERT_EQ(::symlink("made.txt", QFile::encodeName(path("logbuch.txt")).constData()), 0);
    TF_Gebuhr* w = start();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(boxes.shown().isEmpty());
    oneCall();
    EXPECT_TRUE(QFileInfo(path("logbuch.txt")).isSymLink());
    EXPECT_EQ(readFile("made.txt"), kLogbookHeader + kRecord);
}

// A dorsval.conf that turns into something else while the program runs: the error at Ende
// names the file, and the window stays for another try.
TEST_F(FaultFixture, ConfSaveErrorNamesTheFile) {
    for (const Node node : {Node::Fifo, Node::Directory}) {
        SCOPED_TRACE(int(node));
        writeFile("dorsval.ini", tableSettings().bytes());
        TF_Gebuhr* w = start();
        ASSERT_NE(w, nullptr);
        trigger("C_FeiertagAuto"); // not the default: dorsval.conf is to be written
        const QByteArray p = QFile::encodeName(path("dorsval.conf"));
        if (node == Node::Fifo)
            ASSERT_EQ(::mkfifo(p.constData(), 0666), 0);
        else
            ASSERT_EQ(::mkdir(p.constData(), 0755), 0);
        boxes.expectStandardError();
        click("B_Ende");
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("dorsval.conf: ") + kDenied});
        EXPECT_TRUE(w->isVisible());
        stop();
        boxes.clear();
        ASSERT_EQ(::remove(p.constData()), 0);
    }
}

// ---- The modem during the take-over dialog ------------------------------------------------

namespace {

double processCpuMs() {
    timespec ts;
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Descriptors of this process open on path.
int openCount(const QString& path) {
    int n = 0;
    const QByteArray wanted = QFile::encodeName(path);
    DIR* d = ::opendir("/proc/self/fd");
    if (!d)
        return -1;
    while (const dirent* e = ::readdir(d)) {
        char target[256];
        const QByteArray link = QByteArray("/proc/self/fd/") + e->d_name;
        const ssize_t len = ::readlink(link.constData(), target, sizeof target);
        // Once the master end is gone the slave shows as "/dev/pts/N (deleted)".
        const QByteArray to(target, int(std::max<ssize_t>(len, 0)));
        if (to == wanted || to == wanted + " (deleted)")
            ++n;
    }
    ::closedir(d);
    return n;
}

} // namespace

class ModemFaults : public FaultFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(::symlink(QFile::encodeName(modem.slavePath()).constData(), "COM2"), 0);
        writeFile("dorsval.ini", sessionSettings().bytes());
        w = start();
        ASSERT_NE(w, nullptr);
        w->E_Nummer->setText(QStringLiteral("0711"));
    }
    // Wählen, Yes to the dial question, `during` in the take-over dialog, No to "reached?".
    qint64 dial(const std::function<void(QDialog*)>& during) {
        boxes.expectQuestion(true);
        boxes.expectDialog([&](QDialog* d) {
            EXPECT_TRUE(modem.waitForTail("ATDP0711\r\n", 2000));
            during(d);
            return takeOverByOk(d);
        });
        boxes.expectQuestion(false);
        QElapsedTimer t;
        t.start();
        click("B_Dial");
        EXPECT_TRUE(boxes.allAnswered());
        EXPECT_EQ(boxes.texts(),
                  (QStringList{QStringLiteral("Nummer 0711. wählen?"), QStringLiteral("DialerDlg"),
                               QStringLiteral("Teilnehmer 0711 erreicht?")}));
        return t.elapsed();
    }

    FakeModem modem;
    TF_Gebuhr* w = nullptr;
};

// The modem end goes away while the dialog is open: the dialog stays responsive without a
// busy loop on the dead line, closes as always, the hang-up fails without a word and the
// port is closed.
TEST_F(ModemFaults, DeviceVanishesDuringTheDialog) {
    double cpuMs = -1;
    int openDuring = -1;
    const qint64 ms = dial([&](QDialog* d) {
        openDuring = openCount(modem.slavePath());
        modem.closeMaster();
        spin(50); // the end of the line is seen here and its watch switched off
        const double before = processCpuMs();
        spin(300);
        cpuMs = processCpuMs() - before;
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("Label1"))->text(),
                  QStringLiteral("Bitte Gespräch übernehmen!"));
    });
    EXPECT_EQ(openDuring, 2); // the program's and the fake modem's own
    EXPECT_EQ(openCount(modem.slavePath()), 1) << "the port stayed open";
    EXPECT_EQ(modem.received(), "ATDP0711\r\n"); // no hang-up reached the line
    EXPECT_LT(cpuMs, 100.0) << "busy on a dead line";
    EXPECT_LT(ms, 3000);
    EXPECT_TRUE(w->isVisible());
    PrintRow("modem", "DeviceVanishesDuringTheDialog",
             "CPU " + std::to_string(int(cpuMs)) + " ms in 300 ms, dial " + std::to_string(ms) +
                 " ms, nothing shown");
}

// A megabyte of replies: the dialog's timers keep running and the last word is shown.
TEST_F(ModemFaults, MegabyteOfRepliesDuringTheDialog) {
    modem.setEcho(false);
    int ticks = 0;
    qint64 floodMs = -1;
    QString label;
    dial([&](QDialog* d) {
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(10);
        QElapsedTimer t;
        t.start();
        modem.send(QByteArray("RING\r\nOK\r\nCONNECT 2400\r\n").repeated(kMiB / 24) +
                   QByteArray("\r\nNO DIALTONE\r\n").repeated(20));
        EXPECT_TRUE(
            waitUntil([&] { return modem.outboxEmpty() && modem.slaveInputQueued() == 0; }, 20000));
        floodMs = t.elapsed();
        spin(50);
        label = d->findChild<QLabel*>(QStringLiteral("Label1"))->text();
    });
    EXPECT_EQ(label, QStringLiteral("No Dialtone"));
    EXPECT_GE(ticks, floodMs / 10 / 4) << "timers starved: " << ticks << " in " << floodMs << " ms";
    EXPECT_TRUE(modem.waitForTail("ATDP0711\r\nATH\r\n", 2000));
    PrintRow("modem", "MegabyteOfRepliesDuringTheDialog",
             "1 MiB read in " + std::to_string(floodMs) + " ms, " + std::to_string(ticks) +
                 " ticks of a 10 ms timer, label " + label.toStdString());
}

// ---- An editor that cannot be started ------------------------------------------------------

struct EditorRow {
    const char* name;
    const char* program; // EditorProgram
    quint16 result;      // StartResult
};
void PrintTo(const EditorRow& r, std::ostream* os) {
    *os << r.name;
}

class EditorFaults : public FaultFixture, public ::testing::WithParamInterface<EditorRow> {};

// Viewing the logbook with such an editor shows nothing, starts nothing, and the window
// goes on.
TEST_P(EditorFaults, NothingShownAndTheWindowGoesOn) {
    const EditorRow& row = GetParam();
    QDir(dir_.path()).mkdir(QStringLiteral("adir"));
    writeFile("noise.bin", noise(4096, 3));
    setMode(path("noise.bin"), 0755);
    writeFile("dorsval.ini", tableSettings().editor(row.program).bytes());
    TF_Gebuhr* w = start();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->state().EditorProgram, QString::fromUtf8(row.program));
    const QStringList before = QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden);
    trigger("M_ansehen1");
    EXPECT_EQ(w->ExecFile1->StartResult(), row.result);
    EXPECT_EQ(w->ExecFile1->ProcessId(), 0);
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
    oneCall(); // the window goes on
    EXPECT_TRUE(readFile("logbuch.txt").endsWith(kRecord));
    PrintRow("editor", row.name, "StartResult " + std::to_string(row.result) + ", nothing shown");
}

INSTANTIATE_TEST_SUITE_P(
    FaultTable, EditorFaults,
    ::testing::Values(EditorRow{"NoSuchProgramOnPath", "no-such-editor-4711", 2},
                      EditorRow{"PathIntoAMissingDirectory", "no-such-dir/editor", 3},
                      EditorRow{"MissingPath", "./no-such-editor", 2},
                      EditorRow{"ADirectory", "./adir", 5},
                      EditorRow{"ExecutableBitOnNoise", "./noise.bin", 31}),
    [](const ::testing::TestParamInfo<EditorRow>& i) { return std::string(i.param.name); });
