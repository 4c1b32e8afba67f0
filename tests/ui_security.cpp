// Security checks on the real main window: nothing it starts goes through a shell, it writes
// no file but the three its settings name (and each save's own temporary file beside its
// target), and no modem reply, however long, is read past its buffer (the sanitizer build
// runs these too).
#include "support/appfixture.h"
#include "support/eventwait.h"
#include "support/fakemodem.h"
#include "support/inilines.h"
#include "support/tempdir.h"

#include "dialing/widgets/dialdlg.h"
#include "dialing/widgets/dialer.h"
#include "launcher/execfile.h"
#include "logbook/widgets/memodlg.h"
#include "phonebook/widgets/comboboxes.h"
#include "platform/serialport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <iostream>
#include <map>
#include <optional>
#include <poll.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Settings as Ende writes them, so that a run that changes nothing writes the same bytes.
IniLines asSaved() {
    return IniLines{}.total("   0.00");
}

// Records its arguments, each ended by a NUL byte, so that blanks and line breaks inside one
// argument stay visible.
const char* const kRecorder = R"(#!/bin/sh
out='%1/%2.args'
for a in "$@"; do printf '%s\0' "$a"; done > "$out.tmp"
mv "$out.tmp" "$out"
)";

// Every entry below root, as paths relative to it, directories with a trailing "/".
QStringList tree(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        out << QDir(root).relativeFilePath(p) + (it.fileInfo().isDir() ? QStringLiteral("/") : "");
    }
    out.sort();
    return out;
}

} // namespace

// ---- Nothing goes through a shell ----------------------------------------------------------

class NoShell : public AppFixture {
protected:
    void SetUp() override {
        oldPath_ = qgetenv("PATH");
        scripts_.write(QStringLiteral("bin/recorder"),
                       QString::fromLatin1(kRecorder).arg(scripts_.path(), "recorder").toUtf8(),
                       0755);
        qputenv("PATH", QFile::encodeName(scripts_.file(QStringLiteral("bin"))) + ':' + oldPath_);
    }
    void TearDown() override {
        stop();
        qputenv("PATH", oldPath_);
    }
    std::optional<QList<QByteArray>> received(int timeoutMs = 10000) {
        const QString file = scripts_.file(QStringLiteral("recorder.args"));
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(file)) {
            if (t.elapsed() > timeoutMs)
                return std::nullopt;
            QTest::qWait(10);
        }
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        QList<QByteArray> args = f.readAll().split('\0');
        args.removeLast(); // after the last NUL
        return args;
    }
    // PWNED in the working directory, the scripts' directory or its bin.
    bool pwned() const {
        return exists("PWNED") || QFile::exists(scripts_.file(QStringLiteral("PWNED"))) ||
               QFile::exists(scripts_.file(QStringLiteral("bin/PWNED")));
    }

    TempDir scripts_;
    QByteArray oldPath_;
};

// The editor's name is one program name, looked up as it stands: shell syntax in it names a
// program that does not exist.
TEST_F(NoShell, EditorNameWithShellSyntaxStartsNothing) {
    for (const char* editor :
         {"sh -c 'touch PWNED'", "recorder; touch PWNED", "recorder && touch PWNED",
          "recorder | touch PWNED", "$(touch PWNED)", "`touch PWNED`", "recorder\ttouch PWNED",
          "touch PWNED #"}) {
        SCOPED_TRACE(editor);
        writeFile("dorsval.ini", asSaved().editor(editor).bytes());
        TF_Gebuhr* w = start();
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->state().EditorProgram, QString::fromUtf8(editor));
        trigger("M_ansehen1");
        EXPECT_EQ(w->ExecFile1->StartResult(), platform::StartFileNotFound);
        QTest::qWait(50);
        EXPECT_FALSE(pwned());
        EXPECT_FALSE(QFile::exists(scripts_.file(QStringLiteral("recorder.args"))));
        EXPECT_TRUE(boxes.shown().isEmpty());
        stop();
    }
}

// The logbook's name reaches the editor as exactly one argument, line breaks, tabs and
// quotes included.
TEST_F(NoShell, LogbookNameWithBreaksAndQuotesIsOneArgument) {
    for (const QByteArray& name :
         {QByteArray("zeile\neins; touch PWNED"), QByteArray("tab\there 'q' \"qq\" \\ $HOME"),
          QByteArray("'; touch PWNED; '")}) {
        SCOPED_TRACE(name.toStdString());
        QFile::remove(scripts_.file(QStringLiteral("recorder.args")));
        writeFile("dorsval.ini", asSaved().editor("recorder").logbook(name).bytes());
        ASSERT_NE(start(), nullptr);
        trigger("M_ansehen1");
        EXPECT_EQ(received(), QList<QByteArray>{name});
        EXPECT_FALSE(pwned());
        EXPECT_TRUE(boxes.shown().isEmpty());
        stop();
    }
}

// ---- Only the configured files are written ---------------------------------------------------

namespace {

// Watches every directory below a root for anything written, created, renamed, removed or
// changed in its attributes, and collects the paths (relative to the root).
class TreeWatch {
public:
    explicit TreeWatch(const QString& root) : root_(root) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(fd_, 0);
        add(root);
        QDirIterator it(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            add(it.next());
    }
    ~TreeWatch() { ::close(fd_); }

    // The paths touched so far.
    QSet<QString> touched() {
        alignas(inotify_event) char buf[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0)
                break;
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                const QString dir = dirs_.value(e->wd);
                const QString name = e->len ? QFile::decodeName(e->name) : QString();
                const QString full = name.isEmpty() ? dir : dir + QLatin1Char('/') + name;
                if (!(e->mask & IN_IGNORED))
                    touched_ << QDir(root_).relativeFilePath(full);
                if ((e->mask & IN_CREATE) && (e->mask & IN_ISDIR))
                    add(full);
                p += sizeof(inotify_event) + e->len;
            }
        }
        return touched_;
    }

private:
    void add(const QString& dir) {
        const int wd = ::inotify_add_watch(fd_, QFile::encodeName(dir).constData(),
                                           IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                               IN_MOVED_TO | IN_DELETE | IN_ATTRIB);
        EXPECT_GE(wd, 0) << dir.toStdString();
        dirs_.insert(wd, dir);
    }

    QString root_;
    int fd_ = -1;
    QHash<int, QString> dirs_;
    QSet<QString> touched_;
};

// "work/.dorsval.ini.a1B2c3" -> "work/.dorsval.ini.XXXXXX"
QString tempPattern(const QString& path) {
    static const QRegularExpression temp(QStringLiteral("^(.*/)?(\\.[^/]+\\.)[A-Za-z0-9]{6}$"));
    const QRegularExpressionMatch m = temp.match(path);
    return m.hasMatch() ? m.captured(1) + m.captured(2) + QStringLiteral("XXXXXX") : path;
}

struct SessionRow {
    const char* name;
    QByteArray ini;      // empty: a first run
    QStringList seeded;  // files (relative to the root) in place before the start
    QStringList written; // every path the session may touch, temporary files as XXXXXX
};
void PrintTo(const SessionRow& r, std::ostream* os) {
    *os << r.name;
}

} // namespace

class FilesWritten : public AppFixture, public ::testing::WithParamInterface<SessionRow> {
protected:
    void TearDown() override {
        stop();
        for (const auto& [name, value] : oldEnv_)
            value ? qputenv(name, *value) : qunsetenv(name);
    }
    void setEnv(const char* name, const QString& value) {
        oldEnv_[name] =
            qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        qputenv(name, QFile::encodeName(value));
    }
    std::map<const char*, std::optional<QByteArray>> oldEnv_;
};

// A whole session in a fresh tree that also holds HOME and TMPDIR: start, a metered call with
// a memo, an accounting, a new phone-book entry, Ende. The tree afterwards holds the same
// entries plus the files the settings name, and nothing else was written meanwhile.
TEST_P(FilesWritten, OnlyTheConfiguredNames) {
    const SessionRow& row = GetParam();
    // Fonts and the like are set up by a first window, before the watch begins.
    ASSERT_NE(start(), nullptr);
    stop();

    TempDir root;
    for (const char* d : {"home", "tmp", "work", "logs"})
        root.mkdir(QLatin1String(d));
    root.mkdir(QStringLiteral("work/book"));
    for (const QString& f : row.seeded)
        root.write(f,
                   f.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive) ? row.ini : QByteArray());
    setEnv("HOME", root.file(QStringLiteral("home")));
    setEnv("TMPDIR", root.file(QStringLiteral("tmp")));
    setEnv("XDG_CACHE_HOME", root.file(QStringLiteral("home/.cache")));
    setEnv("XDG_CONFIG_HOME", root.file(QStringLiteral("home/.config")));
    setEnv("XDG_DATA_HOME", root.file(QStringLiteral("home/.local/share")));
    const QStringList before = tree(root.path());
    ASSERT_TRUE(QDir::setCurrent(root.file(QStringLiteral("work"))));

    TreeWatch watch(root.path());
    TF_Gebuhr* w = start();
    ASSERT_NE(w, nullptr);
    trigger("M_Memo");
    w->E_Nummer->setText(QStringLiteral("0711"));
    click("B_Start");
    advance(3000);
    boxes.expectDialog([](QDialog* d) {
        auto* m = qobject_cast<TMemoDlg*>(d);
        m->E_Memo->setPlainText(QStringLiteral("Rückruf"));
        m->OKBtn->click();
        return m->result();
    });
    click("B_Start");
    trigger("abrechnen2");
    w->C_Adressen->setText(QStringLiteral("Neu"));
    w->E_Nummer->setText(QStringLiteral("089"));
    click("BitBtn1");
    click("B_Ende");
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(boxes.allAnswered());
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("MemoDlg")});
    stop();

    QSet<QString> touched;
    for (const QString& p : watch.touched())
        touched << tempPattern(p);
    QStringList unexpected;
    for (const QString& p : touched)
        if (!row.written.contains(p))
            unexpected << p;
    unexpected.sort();
    EXPECT_EQ(unexpected, QStringList()) << "written outside the configured names";

    QStringList after = tree(root.path());
    QStringList expectedAfter = before;
    for (const QString& p : row.written)
        if (!p.endsWith(QLatin1String("XXXXXX")) && !expectedAfter.contains(p))
            expectedAfter << p;
    expectedAfter.sort();
    EXPECT_EQ(after, expectedAfter);
    // The configured names hold the session: the record and its memo, the total, the entry.
    const QString log =
        row.written.filter(QStringLiteral("logs/")).value(0, QStringLiteral("work/logbuch.txt"));
    EXPECT_TRUE(root.read(log).contains("Gesamtgeb\xfchren: 0,12 DM")) << log.toStdString();
    EXPECT_TRUE(root.read(log).contains("  R\xfc"
                                        "ckruf\r\n"));
    QStringList sorted(touched.begin(), touched.end());
    sorted.sort();
    std::cout << "[ written ] " << row.name << ": "
              << sorted.join(QStringLiteral(", ")).toStdString() << std::endl;
}

INSTANTIATE_TEST_SUITE_P(
    Files, FilesWritten,
    ::testing::Values(SessionRow{"FirstRun",
                                 {},
                                 {},
                                 {"work/dorsval.ini", "work/.dorsval.ini.XXXXXX",
                                  "work/logbuch.txt", "work/adressen.adr",
                                  "work/.adressen.adr.XXXXXX"}},
                      // Names outside the working directory and in another letter case: the
                      // existing entries are the ones written, none is created beside them.
                      SessionRow{"NamesOutsideAndInAnotherCase",
                                 asSaved()
                                     .editor("ed")
                                     .logbook("../logs/Anrufe.TXT")
                                     .phoneBook("book/Namen.adr")
                                     .bytes(),
                                 {"work/DORSVAL.INI", "logs/anrufe.txt", "work/book/namen.ADR"},
                                 {"work/DORSVAL.INI", "work/.DORSVAL.INI.XXXXXX", "logs/anrufe.txt",
                                  "work/book/namen.ADR", "work/book/.namen.ADR.XXXXXX"}}),
    [](const ::testing::TestParamInfo<SessionRow>& i) { return std::string(i.param.name); });

// ---- Modem replies stay inside their buffer --------------------------------------------------

namespace {} // namespace

// Reads of one byte short of, exactly at and one past the 128-byte chunk, with the word at
// the very end or start of a chunk, bytes of every value, and a megabyte in one go. Under
// the sanitizers a read past the buffer ends the test.
TEST(ModemReplies, NeverReadPastTheirBuffer) {
    QTemporaryDir dir;
    const QString oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    FakeModem modem;
    modem.setEcho(false);
    // No software flow control on this line, so that 0x11 and 0x13 are data like any other
    // byte (the program keeps the line's IXON as it finds it).
    termios tio;
    ASSERT_EQ(::tcgetattr(modem.slaveFd(), &tio), 0);
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF);
    ASSERT_EQ(::tcsetattr(modem.slaveFd(), TCSANOW, &tio), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(modem.slavePath()).constData(), "COM1"), 0);
    platform::PosixSerialPorts ports;
    FakeBoxes boxes;

    QByteArray everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte += char(i);
    const QString none = QStringLiteral("Bitte Gespräch übernehmen!");
    struct Case {
        const char* name;
        QList<QByteArray> sends; // each is taken in before the next goes out
        QString label;
    };
    const Case cases[] = {
        {"127 bytes ending in the word", {QByteArray(123, '.') + "BUSY"}, "Line is busy"},
        {"128 bytes ending in the word", {QByteArray(124, '.') + "BUSY"}, "Line is busy"},
        {"129 bytes: the word's last letter in the next read",
         {QByteArray(125, '.') + "BUSY"},
         none},
        {"the word opens the second read", {QByteArray(128, '.') + "BUSY"}, "Line is busy"},
        {"every byte value", {everyByte.repeated(4)}, none},
        {"a megabyte", {QByteArray(1024 * 1024, '\xff'), "NO DIALTONE"}, "No Dialtone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDialer d(ports, boxes);
        d.NumberToDial = QStringLiteral("1");
        QString label;
        boxes.expectDialog([&](QDialog* dlg) {
            for (const QByteArray& s : c.sends) {
                modem.send(s);
                EXPECT_TRUE(waitUntil(
                    [&] { return modem.outboxEmpty() && modem.slaveInputQueued() == 0; }, 20000));
                spin(20);
            }
            label = dlg->findChild<QLabel*>(QStringLiteral("Label1"))->text();
            return int(QDialog::Rejected);
        });
        d.Dial();
        EXPECT_EQ(label, c.label);
        EXPECT_TRUE(modem.waitForTail("ATDT1\r\nATH\r\n", 2000));
        modem.clearReceived();
        boxes.clear();
    }
    QDir::setCurrent(oldCwd);
}

// A name with a NUL byte in it (the settings file may hold any byte) names no file and no
// program: nothing is written, read or started under the part before the NUL.
TEST_F(NoShell, NameWithANulByteIsNoName) {
    writeFile("calls.txt", "kept");
    const QByteArray ini = asSaved()
                               .editor(QByteArray("recorder\0x", 10))
                               .logbook(QByteArray("calls.txt\0x", 11))
                               .phoneBook(QByteArray("names.adr\0y", 11))
                               .bytes();
    writeFile("dorsval.ini", ini);
    boxes.expectStandardError();
    TF_Gebuhr* w = start();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Ungültiger Dateiname.")});
    trigger("M_ansehen1");
    EXPECT_LE(w->ExecFile1->StartResult(), 32);
    QTest::qWait(50);
    EXPECT_FALSE(QFile::exists(scripts_.file(QStringLiteral("recorder.args"))));
    click("B_Ende");
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(readFile("calls.txt"), "kept");
    EXPECT_FALSE(exists("names.adr"));
    EXPECT_EQ(readFile("dorsval.ini"), ini); // loaded whole, written back as read
}
