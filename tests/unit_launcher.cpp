/*
 * Tests the launching of programs with real processes. A parameter text is split into words, and
 * TExecFile starts the program through PosixProgramStarter, either detached or waiting for its
 * end. The Launcher fixture puts recording scripts first on PATH; such a script writes its working
 * directory and arguments to a file that the test then reads, while /proc tells the parent and
 * state of a process. PATH, working directory and signal settings belong to the whole process, so
 * these tests cannot run side by side in it. Refused starts need an unprivileged user, so under
 * root the last test runs a copy of the program as another user.
 */
#include "launcher/execfile.h"
#include "platform/filesizesignal.h"
#include "platform/programstart.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves the declaration of this variable to the program; the last test hands it to
// posix_spawnp so that the child gets our environment.
extern char** environ;

using platform::PosixProgramStarter;
using platform::quoteArgument;
using platform::splitArguments;

namespace {

// ---------------------------------------------------------------------------------------
// Word splitting and quoting

TEST(SplitArguments, FollowsShellWordRules) {
    struct Case {
        QString text;
        QStringList words;
    };
    // Quoted and plain parts that touch form one word, so a'b c'd is "ab cd". Empty quotes make an
    // empty word, while blanks alone make none. An open quote runs to the end of the text, and a
    // lone backslash at the end stays. The backslashes are doubled for C++: the case for "it's" is
    // the text 'it'\''s', which closes the quote, adds an escaped one and opens it again.
    const QList<Case> cases = {
        {"", {}},
        {"   \t\n ", {}},
        {"a", {"a"}},
        {"  a   b\tc\nd  ", {"a", "b", "c", "d"}},
        {"'a b'", {"a b"}},
        {"\"a b\"", {"a b"}},
        {"''", {""}},
        {"\"\" x", {"", "x"}},
        {"a'b c'd", {"ab cd"}},
        {"'it'\\''s'", {"it's"}},
        {"'a\\b'", {"a\\b"}},                // no escapes in single quotes
        {"'$(x)' \"`y`\"", {"$(x)", "`y`"}}, // nothing is expanded
        {"\"a\\\"b\\\\c\\$d\\`e\"", {"a\"b\\c$d`e"}},
        {"\"a\\nb\\'c\"", {"a\\nb\\'c"}}, // other backslashes stay in double quotes
        {"a\\ b", {"a b"}},
        {"\\'x\\\"", {"'x\""}},
        {"a\\\nb", {"ab"}}, // line continuation
        {"\"a\\\nb\"", {"ab"}},
        {"a; touch PWNED", {"a;", "touch", "PWNED"}},
        {"x|y>z&", {"x|y>z&"}}, // operators are plain characters here
        {"trail\\", {"trail\\"}},
        {"'open to the end", {"open to the end"}},
        {"\"open \\\" to end", {"open \" to end"}},
        {"a 'b", {"a", "b"}},
        {"'", {""}},
        {"ümlaut 'Gebühr'", {"ümlaut", "Gebühr"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitArguments(c.text), c.words) << c.text.toStdString();
}

TEST(QuoteArgument, ReadsBackAsExactlyOneArgument) {
    // Whatever the text contains, quoting and splitting must give back that one word. The last
    // entry, 300 single quotes, grows to 1202 characters, since each quote becomes four and two
    // more enclose the whole.
    const QStringList texts = {
        "",
        "logbuch.txt",
        "two words",
        " lead",
        "trail ",
        "it's",
        "''",
        "\"q\"",
        "a\\b\\",
        "\\'",
        "$(touch PWNED)",
        "a; touch PWNED",
        "`id`",
        "*",
        "tab\there",
        "new\nline",
        QString(300, u'\''),
    };
    for (const QString& t : texts)
        EXPECT_EQ(splitArguments(quoteArgument(t)), QStringList{t}) << t.toStdString();
    // The exact form is fixed as well, because the loop above would accept any quoting that
    // splitArguments can undo.
    EXPECT_EQ(quoteArgument("it's"), "'it'\\''s'");
    EXPECT_EQ(quoteArgument(""), "''");
}

// ---------------------------------------------------------------------------------------
// Helpers for real processes

struct ProcInfo {
    pid_t pid;
    pid_t ppid;
    // The state letter from /proc; Z is a process that has ended but has not been reaped by its
    // parent.
    char state;
};

// Reads parent and state from /proc/<pid>/stat. It returns false if the process is gone, so
// callers must check the result before they use the fields.
bool procInfo(pid_t pid, ProcInfo* out) {
    QFile f(QString("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray s = f.readAll();
    // The program name stands in parentheses and may itself contain blanks or a closing
    // parenthesis, so the fields are counted from the last one. In "12 (a b) S 7" the text after
    // it is "S 7": first the state, then the parent.
    const qsizetype close = s.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> rest = s.mid(close + 2).split(' ');
    if (rest.size() < 2)
        return false;
    *out = {pid, pid_t(rest[1].toInt()), rest[0].isEmpty() ? '?' : rest[0][0]};
    return true;
}

// Every process, zombies included, whose parent is this process.
std::vector<ProcInfo> childrenOfUs() {
    std::vector<ProcInfo> out;
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs);
    for (const QString& e : entries) {
        // /proc also holds directories that are no processes; a name that is not a number is
        // skipped.
        bool ok = false;
        const pid_t pid = e.toInt(&ok);
        ProcInfo info;
        // A process may end between the listing and this read; procInfo then returns false and it
        // is left out.
        if (ok && procInfo(pid, &info) && info.ppid == getpid())
            out.push_back(info);
    }
    return out;
}

// A zombie keeps its entry in /proc until it is reaped, so the entry alone does not prove that the
// program still runs.
bool alive(pid_t pid) {
    ProcInfo info;
    return procInfo(pid, &info) && info.state != 'Z';
}

// The recording script reports its directory with pwd -P, links resolved. Expected paths must be
// resolved too, or a temporary directory behind a link would not compare equal.
QString canonical(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

// A failed ASSERT leaves just this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
// to stop as well.
void writeExecutable(const QString& path, const QByteArray& text, mode_t mode = 0755) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text);
    // Closed before anything can start it: Linux refuses to execute a file that is still open for
    // writing.
    f.close();
    // The mode is set explicitly, so the umask of the test run cannot take bits away.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// A program that writes its working directory and then its arguments, NUL-terminated each,
// into record (renamed into place, so a record seen is whole).
QByteArray recorderScript(const QString& record) {
    // "for a" without a list goes through the script's arguments. The path of the record stands
    // between single quotes in the script, so it must not contain one itself.
    return "#!/bin/sh\n{ pwd -P; for a; do printf '%s\\0' \"$a\"; done; } > '" + record.toUtf8() +
           ".tmp' && mv '" + record.toUtf8() + ".tmp' '" + record.toUtf8() + "'\n";
}

struct Record {
    // Stays false if no record could be read, which is different from a record without arguments.
    bool present = false;
    QString cwd;
    QStringList args;
};

// A detached start returns before the script has written anything, so the file is polled every 10
// ms. With a timeout of 0 it has to be there already.
Record waitForRecord(const QString& path, int timeoutMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(path) && t.elapsed() < timeoutMs)
        QThread::msleep(10);
    Record r;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return r;
    const QByteArray bytes = f.readAll();
    // The first newline ends the directory; later ones belong to the arguments.
    const qsizetype nl = bytes.indexOf('\n');
    r.present = true;
    r.cwd = QString::fromUtf8(bytes.left(nl));
    QByteArray rest = bytes.mid(nl + 1);
    // Each argument runs up to its NUL. An empty argument is a NUL alone and gives an empty
    // string, while a program without arguments leaves nothing to read and an empty list.
    while (!rest.isEmpty()) {
        const qsizetype z = rest.indexOf('\0');
        r.args << QString::fromUtf8(rest.left(z));
        rest = rest.mid(z + 1);
    }
    return r;
}

// A fresh directory with recording fakes first on PATH: "xdg-open" and "fake-editor".
// The test runs in work/, as the program runs in its data directory.
class Launcher : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        root_ = canonical(tmp_.path());
        bin_ = root_ + "/bin";
        work_ = root_ + "/work";
        ASSERT_TRUE(QDir().mkpath(bin_));
        ASSERT_TRUE(QDir().mkpath(work_));
        ASSERT_NO_FATAL_FAILURE(writeExecutable(bin_ + "/xdg-open", recorderScript(openRec())));
        ASSERT_NO_FATAL_FAILURE(
            writeExecutable(bin_ + "/fake-editor", recorderScript(editorRec())));
        oldPath_ = qgetenv("PATH");
        // The fakes hide programs of the same name, while the old PATH behind them still finds
        // sleep and the other tools.
        qputenv("PATH", QFile::encodeName(bin_) + ":" + oldPath_);
        oldCwd_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(work_));
    }
    void TearDown() override {
        // Some programs would sleep on for up to 30 seconds after the test, so whatever was kept
        // is killed here.
        for (pid_t p : started_)
            ::kill(p, SIGKILL);
        for (pid_t p : started_) {
            ProcInfo info;
            // A detached program has another parent, and waitpid would fail for it.
            if (procInfo(p, &info) && info.ppid == getpid())
                ::waitpid(p, nullptr, 0); // a direct child: reap it, leave no zombie
        }
        // Left before the temporary directory is deleted, which happens when the fixture's members
        // are destroyed after this function.
        QDir::setCurrent(oldCwd_);
        qputenv("PATH", oldPath_);
    }

    QString openRec() const { return root_ + "/xdg-open.rec"; }
    QString editorRec() const { return root_ + "/editor.rec"; }
    void keep(qint64 pid) {
        // A pid of 0 or less must not get into the list: kill takes 0 as our own process group and
        // -1 as every process we may signal.
        if (pid > 0)
            started_.push_back(pid_t(pid));
    }
    // The file that "touch PWNED" would create if a shell ran any of the test names, looked for in
    // the directories the test uses.
    bool pwnedAnywhere() const {
        return QFile::exists(work_ + "/PWNED") || QFile::exists(root_ + "/PWNED") ||
               QFile::exists(bin_ + "/PWNED");
    }

    QTemporaryDir tmp_;
    QString root_, bin_, work_, oldCwd_;
    QByteArray oldPath_;
    std::vector<pid_t> started_;
    PosixProgramStarter starter_;
};

// ---------------------------------------------------------------------------------------
// Starting programs

TEST_F(Launcher, LogbookNameReachesTheEditorAsOneArgumentAndNothingRuns) {
    const QStringList names = {
        "logbuch.txt",
        "mein logbuch.txt",
        "it's \"both\" quotes.txt",
        "back\\slash\\\\ end\\",
        "$(touch PWNED)",
        "a; touch PWNED",
        "`touch PWNED` && touch PWNED | touch PWNED",
        "  lead and trail  ",
        "tab\tand\nnewline",
        "*",
        "-n",
        "",
        "Gebühren ümlaut.txt",
        QString(120, u'x') + " y'z\"w", // longer than 79 characters
    };
    // xdg-open is named as the program here, not used to open a document, so it must get its
    // parameters like any other editor.
    for (const QString& editor : {QString("fake-editor"), QString("xdg-open")}) {
        const QString rec = editor == "xdg-open" ? openRec() : editorRec();
        for (const QString& name : names) {
            SCOPED_TRACE((editor + " <" + name + ">").toStdString());
            // The record of the round before would otherwise be taken for this one.
            QFile::remove(rec);
            TExecFile exec(starter_);
            exec.FileName = editor;
            exec.Parameters = quoteArgument(name);
            ASSERT_TRUE(exec.Execute());
            EXPECT_EQ(exec.StartResult(), 33);
            keep(exec.ProcessId());
            const Record r = waitForRecord(rec);
            ASSERT_TRUE(r.present);
            EXPECT_EQ(r.args, QStringList{name});
            EXPECT_EQ(r.cwd, work_);
        }
    }
    // Gives a command that was run by mistake time to create its file before the check.
    QThread::msleep(100);
    EXPECT_FALSE(pwnedAnywhere());
}

TEST_F(Launcher, ParametersSplitIntoArgumentsInTheWorkingDirectory) {
    const QString sub = work_ + "/sub dir";
    const QString longDir = root_ + "/" + QString(100, u'd'); // longer than 79 characters
    ASSERT_TRUE(QDir().mkpath(sub));
    ASSERT_TRUE(QDir().mkpath(longDir));
    ASSERT_NO_FATAL_FAILURE(writeExecutable(sub + "/tool", recorderScript(editorRec())));
    ASSERT_NO_FATAL_FAILURE(writeExecutable(longDir + "/tool", recorderScript(editorRec())));

    struct Case {
        QString fileName, filePath, parameters;
        QString cwd;
        QStringList args;
    };
    // An empty FilePath leaves the program in the current directory, and a relative one counts
    // from there. "$HOME" arrives as written, inside and outside quotes, because no shell sees the
    // parameters.
    const QList<Case> cases = {
        {"fake-editor", "", "", work_, {}},
        {"fake-editor", "sub dir", "a 'b c' \"d e\" f\\ g", sub, {"a", "b c", "d e", "f g"}},
        {"fake-editor", sub, "$HOME '$HOME'", sub, {"$HOME", "$HOME"}},
        {"./tool", "sub dir", "x", sub, {"x"}}, // a relative path counts from FilePath
        {sub + "/tool", "", "x y", work_, {"x", "y"}},
        {longDir + "/tool", longDir, QString(90, u'p'), longDir, {QString(90, u'p')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.fileName + " in " + c.filePath + ": " + c.parameters).toStdString());
        QFile::remove(editorRec());
        TExecFile exec(starter_);
        exec.FileName = c.fileName;
        exec.FilePath = c.filePath;
        exec.Parameters = c.parameters;
        ASSERT_TRUE(exec.Execute());
        keep(exec.ProcessId());
        const Record r = waitForRecord(editorRec());
        ASSERT_TRUE(r.present);
        EXPECT_EQ(r.cwd, c.cwd);
        EXPECT_EQ(r.args, c.args);
    }
}

// The program ignores SIGXFSZ for itself; what it starts, detached or as a child, gets the
// default back (an ignored signal would be inherited across exec).
TEST_F(Launcher, StartedProgramsGetTheFileSizeSignalsDefault) {
    const QString rec = root_ + "/sigign.rec";
    // grep reads its own status; it has inherited the ignored signals from the shell, and the
    // shell from the starter, so the record shows what a started program gets.
    ASSERT_NO_FATAL_FAILURE(
        writeExecutable(bin_ + "/show-ignored", "#!/bin/sh\ngrep SigIgn /proc/self/status > '" +
                                                    rec.toUtf8() + ".tmp' && mv '" + rec.toUtf8() +
                                                    ".tmp' '" + rec.toUtf8() + "'\n"));
    // This changes the whole test process, so the end of the test sets the default again.
    platform::ignoreFileSizeSignal();
    for (const bool asChild : {false, true}) {
        SCOPED_TRACE(asChild ? "child" : "detached");
        QFile::remove(rec);
        const platform::StartOutcome out = starter_.start("show-ignored", "", "", asChild);
        keep(out.pid);
        ASSERT_EQ(out.result, platform::StartStarted);
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(rec) && t.elapsed() < 10000)
            QThread::msleep(10);
        QFile f(rec);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bool ok = false;
        // The first seven characters are "SigIgn:" and the rest is a hexadecimal mask in which bit
        // n - 1 stands for signal n. Where SIGXFSZ is 25, the test looks at bit 24.
        const qulonglong ignored = f.readAll().mid(7).trimmed().toULongLong(&ok, 16);
        ASSERT_TRUE(ok);
        EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u) << "SIGXFSZ still ignored";
    }
    std::signal(SIGXFSZ, SIG_DFL);
}

TEST_F(Launcher, DocumentIsOpenedThroughXdgOpenWithItsNameAsTheOneArgument) {
    const QString docs = work_ + "/my docs";
    ASSERT_TRUE(QDir().mkpath(docs));
    // Mode 0644 has no execute permission, which makes these files documents rather than programs,
    // even the one called fake-editor.
    for (const QString& f : {work_ + "/notes.txt", docs + "/a b's \"x\".txt", work_ + "/-dash.txt",
                             work_ + "/fake-editor"})
        ASSERT_NO_FATAL_FAILURE(writeExecutable(f, "text\n", 0644));

    struct Case {
        QString fileName, filePath;
        QString cwd;
        QString arg;
    };
    const QList<Case> cases = {
        {"notes.txt", "", work_, "notes.txt"},
        {"./notes.txt", "", work_, "./notes.txt"},
        {work_ + "/notes.txt", "", work_, work_ + "/notes.txt"},
        {"a b's \"x\".txt", "my docs", docs, "a b's \"x\".txt"},
        {"-dash.txt", "", work_, "./-dash.txt"}, // never read as an option
        // A plain file in the working directory wins over the program of that name on PATH.
        {"fake-editor", "", work_, "fake-editor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName.toStdString());
        QFile::remove(openRec());
        // Removed as well, because the end of the round checks that the program of that name did
        // not run.
        QFile::remove(editorRec());
        TExecFile exec(starter_);
        exec.FileName = c.fileName;
        exec.FilePath = c.filePath;
        // Set to show that a document gets no parameters: the record must hold the document's name
        // and nothing else.
        exec.Parameters = "ignored 'for documents'";
        ASSERT_TRUE(exec.Execute());
        EXPECT_EQ(exec.StartResult(), 33);
        keep(exec.ProcessId());
        const Record r = waitForRecord(openRec());
        ASSERT_TRUE(r.present);
        EXPECT_EQ(r.cwd, c.cwd);
        EXPECT_EQ(r.args, QStringList{c.arg});
        EXPECT_FALSE(QFile::exists(editorRec()));
    }

    // Without xdg-open there is nothing to open a document with.
    ASSERT_TRUE(QDir().mkpath(root_ + "/empty"));
    // PATH now has just an empty directory, so the fake xdg-open cannot be found either. TearDown
    // puts the old value back.
    qputenv("PATH", QFile::encodeName(root_ + "/empty"));
    TExecFile exec(starter_);
    exec.FileName = "notes.txt";
    int fails = 0;
    exec.OnFail = [&](TExecFile* sender) {
        EXPECT_EQ(sender, &exec);
        ++fails;
    };
    EXPECT_FALSE(exec.Execute());
    EXPECT_EQ(exec.StartResult(), 31);
    EXPECT_EQ(fails, 1);
}

TEST_F(Launcher, FailedStartsGiveTheirCodeAndCallOnFail) {
    ASSERT_TRUE(QDir().mkpath(work_ + "/subdir"));
    // Executable, but only through PATH would it be found: it must not run from here.
    ASSERT_NO_FATAL_FAILURE(writeExecutable(work_ + "/tool", recorderScript(editorRec())));
    ASSERT_NO_FATAL_FAILURE(writeExecutable(work_ + "/plain.txt", "text\n", 0644));
    ASSERT_NO_FATAL_FAILURE(writeExecutable(work_ + "/garbage", "no interpreter line\n"));

    struct Case {
        const char* what;
        QString fileName, filePath;
        quint16 code;
    };
    // 2 stands for a program that is not found, 3 for a missing directory on the way to it or as
    // the working directory, 5 for a directory in place of a program, and 31 for a file of no
    // known format. So "./missing" gives 2, but "./nodir/prog" gives 3.
    const QList<Case> cases = {
        {"empty name", "", "", 2},
        {"empty name with a path", "", "subdir", 2},
        {"not on PATH", "no-such-program-dorsval", "", 2},
        {"in the working directory only", "tool", "", 2},
        {"missing file", "./missing", "", 2},
        {"missing directory", "./nodir/prog", "", 3},
        {"missing absolute directory", root_ + "/nodir/prog", "", 3},
        {"missing working directory", "fake-editor", "nodir", 3},
        {"working directory is a file", "fake-editor", "plain.txt", 3},
        {"a directory", "./subdir", "", 5},
        {"no known format", "./garbage", "", 31},
    };
    // The codes must be the same whether or not the caller asked to wait.
    for (const bool wait : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (wait ? ", waiting" : ""));
            TExecFile exec(starter_);
            exec.FileName = c.fileName;
            exec.FilePath = c.filePath;
            exec.Wait = wait;
            int fails = 0;
            exec.OnFail = [&](TExecFile* sender) {
                EXPECT_EQ(sender, &exec);
                // The code must be set before the handler runs, because a handler reads it from
                // the sender.
                EXPECT_EQ(sender->StartResult(), c.code);
                ++fails;
            };
            QElapsedTimer t;
            t.start();
            EXPECT_FALSE(exec.Execute());
            // With nothing started there is no end to wait for, so Execute has to return quickly
            // with Wait set too.
            EXPECT_LT(t.elapsed(), 2000);
            EXPECT_EQ(exec.StartResult(), c.code);
            EXPECT_EQ(fails, 1);
            EXPECT_FALSE(exec.Waiting());
            EXPECT_EQ(exec.ProcessId(), 0);
        }
    }
    // Without a handler a failure is silent.
    TExecFile exec(starter_);
    // No FileName is set here, so this is the empty name again, code 2, this time without OnFail.
    EXPECT_FALSE(exec.Execute());
    EXPECT_EQ(exec.StartResult(), 2);
    // Time for a tool started by mistake to leave its record.
    QThread::msleep(100);
    EXPECT_FALSE(QFile::exists(editorRec()));
    // A failed start must not leave a process behind, not even an ended one that nobody reaped.
    EXPECT_TRUE(childrenOfUs().empty());
}

TEST_F(Launcher, WindowStyleIsOnlyStored) {
    TExecFile exec(starter_);
    EXPECT_EQ(exec.WindowStyle(), wsNormal);
    EXPECT_EQ(exec.StartResult(), 0);
    EXPECT_FALSE(exec.Wait);
    EXPECT_FALSE(exec.Waiting());
    for (TWindowStyle s : {wsMinimize, wsMaximize, wsHide, wsMinNoActivate, wsShowNoActivate}) {
        exec.SetWindowStyle(s);
        EXPECT_EQ(exec.WindowStyle(), s);
    }
    exec.FileName = "fake-editor";
    // A style that asks for a hidden window must not keep the program from starting and running
    // normally.
    exec.SetWindowStyle(wsHide);
    ASSERT_TRUE(exec.Execute());
    keep(exec.ProcessId());
    EXPECT_TRUE(waitForRecord(editorRec()).present);
}

// ---------------------------------------------------------------------------------------
// Detached starts

TEST_F(Launcher, DetachedStartsLeaveNoZombieAndAreNotOurChildren) {
    std::vector<pid_t> pids;
    for (int i = 0; i < 5; ++i) {
        TExecFile exec(starter_);
        exec.FileName = "sleep";
        // Long enough for the programs to be still running when they are examined below; TearDown
        // ends them.
        exec.Parameters = "30";
        ASSERT_TRUE(exec.Execute());
        ASSERT_EQ(exec.StartResult(), 33);
        ASSERT_GT(exec.ProcessId(), 0);
        keep(exec.ProcessId());
        pids.push_back(pid_t(exec.ProcessId()));
    }
    // The intermediate children were reaped at once; the programs were adopted elsewhere.
    const std::vector<ProcInfo> children = childrenOfUs();
    for (const ProcInfo& c : children)
        ADD_FAILURE() << "child " << c.pid << " in state " << c.state;
    for (pid_t p : pids) {
        ProcInfo info;
        // The program must still exist here, or its parent and session could not be read.
        ASSERT_TRUE(procInfo(p, &info)) << p;
        EXPECT_NE(info.state, 'Z');
        EXPECT_NE(info.ppid, getpid());
        // A session of its own: a hang-up or Ctrl-C aimed at us does not reach it.
        EXPECT_NE(getsid(p), getsid(0));
    }
}

TEST_F(Launcher, DetachedProgramOutlivesTheProgramThatStartedIt) {
    // The pipe brings the pid of the started program from the forked process back to the test.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t launcher = ::fork();
    ASSERT_GE(launcher, 0);
    if (launcher == 0) {
        // Stands in for the program: in a process group of its own, like a program started
        // from a terminal, so killing the whole group is what a closing terminal does.
        ::setpgid(0, 0);
        PosixProgramStarter starter;
        TExecFile exec(starter);
        exec.FileName = "sleep";
        exec.Parameters = "30";
        exec.Execute();
        const pid_t pid = pid_t(exec.ProcessId());
        (void)!::write(fds[1], &pid, sizeof pid);
        // The forked process must not return from here, or it would go on with the remaining tests
        // as a second test run. It waits until it is killed.
        for (;;)
            ::pause();
    }
    ::close(fds[1]);
    pid_t editor = 0;
    // Our own write end is closed by now, so if the forked process dies before it starts anything,
    // read returns 0 instead of blocking.
    ASSERT_EQ(::read(fds[0], &editor, sizeof editor), ssize_t(sizeof editor));
    ::close(fds[0]);
    ASSERT_GT(editor, 0);
    keep(editor);
    ASSERT_TRUE(alive(editor));

    // The negative pid addresses the whole process group. The group surely exists, because the
    // forked process created it before it wrote the pid that was read above.
    ASSERT_EQ(::kill(-launcher, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(launcher, &status, 0), launcher);
    EXPECT_TRUE(WIFSIGNALED(status));
    // Gives the started program time to die if the signal or the loss of its starter reached it.
    QThread::msleep(300);
    EXPECT_TRUE(alive(editor));
    ProcInfo info;
    ASSERT_TRUE(procInfo(editor, &info));
    EXPECT_NE(info.ppid, launcher);
}

// ---------------------------------------------------------------------------------------
// Waiting for the program's end

TEST_F(Launcher, WaitReturnsAfterTheProgramEndsKeepingEventsAliveWithoutSpinning) {
    TExecFile exec(starter_);
    exec.FileName = "sleep";
    exec.Parameters = "1";
    exec.Wait = true;

    int ticks = 0;
    int ticksWhileWaiting = 0;
    QTimer timer;
    timer.setInterval(100);
    // The timer can fire just when events are handled, so its ticks during Execute show that the
    // wait keeps the event loop going.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (exec.Waiting())
            ++ticksWhileWaiting;
    });
    timer.start();

    // RUSAGE_SELF counts the processor time of this process alone, without that of the program
    // waited for.
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(exec.Execute());
    const qint64 elapsed = t.elapsed();
    ::getrusage(RUSAGE_SELF, &after);
    timer.stop();

    // User and system time added up, in seconds; the microsecond parts are divided by 1e6.
    const double cpu = (after.ru_utime.tv_sec - before.ru_utime.tv_sec) +
                       (after.ru_stime.tv_sec - before.ru_stime.tv_sec) +
                       (after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6 +
                       (after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1e6;
    std::printf("wait of %lld ms used %.4f s of CPU, %d timer ticks\n", (long long)elapsed, cpu,
                ticks);
    EXPECT_EQ(exec.StartResult(), 33);
    // A little less than the second that sleep takes, to leave room for inexact timing.
    EXPECT_GE(elapsed, 950);
    EXPECT_LT(elapsed, 3000);
    // About ten ticks fit into one second at 100 ms; half of them will do on a busy machine.
    EXPECT_GE(ticksWhileWaiting, 5);
    EXPECT_FALSE(exec.Waiting());
    // A loop that asked again and again would use close to a full second of processor time.
    EXPECT_LT(cpu, 0.1);
    EXPECT_FALSE(alive(pid_t(exec.ProcessId())));
    EXPECT_TRUE(childrenOfUs().empty()); // reaped, no zombie
}

TEST_F(Launcher, WaitReturnsForAProgramThatEndsAtOnceAndHandlesPostedEvents) {
    TExecFile exec(starter_);
    exec.FileName = "fake-editor";
    exec.Parameters = "'one arg'";
    exec.Wait = true;
    bool posted = false;
    // A timer of 0 ms fires on the next pass of the event loop, so it shows that Execute handles
    // events even if the program ends almost at once.
    QTimer::singleShot(0, [&] { posted = true; });
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(exec.Execute());
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_TRUE(posted);
    // The program had ended before Execute returned: its record is already there.
    const Record r = waitForRecord(editorRec(), 0);
    ASSERT_TRUE(r.present);
    EXPECT_EQ(r.args, QStringList{"one arg"});
    EXPECT_TRUE(childrenOfUs().empty());
}

TEST_F(Launcher, QuitWhileWaitingEndsTheWaitAndTheApplicationLoop) {
    TExecFile exec(starter_);
    exec.FileName = "sleep";
    exec.Parameters = "20";
    exec.Wait = true;
    bool returned = false;
    bool result = false;
    qint64 waited = -1;
    // Runs as soon as the application loop below has started, so Execute waits inside that loop,
    // as it would when called from a window.
    QTimer::singleShot(0, [&] {
        // Fires while Execute waits for a program of 20 seconds, so just the quit can end the wait
        // this early.
        QTimer::singleShot(200, [] { QCoreApplication::quit(); });
        QElapsedTimer t;
        t.start();
        result = exec.Execute();
        waited = t.elapsed();
        returned = true;
    });
    // Ends a loop that would otherwise hang, with a code the quit above does not give.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(10000);
    const int rc = QCoreApplication::exec();
    guard.stop();
    // The program still sleeps after the quit and has to be ended by TearDown.
    keep(exec.ProcessId());

    // quit gives 0 and the guard gives 99, so this tells which of them ended the loop.
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(returned);
    // The start itself succeeded, so Execute reports success although the wait was cut short.
    EXPECT_TRUE(result);
    EXPECT_GE(waited, 150);
    EXPECT_LT(waited, 5000);
    EXPECT_FALSE(exec.Waiting());
    EXPECT_TRUE(alive(pid_t(exec.ProcessId()))); // quitting does not end the program
}

// ---------------------------------------------------------------------------------------
// Real denied access, as an unprivileged user

// Prepared by the outer run: closed/ (no search permission) holding an executable prog,
// and locked, executable by its owner only.
void deniedStartsIn(const QString& dir) {
    PosixProgramStarter starter;
    struct Case {
        const char* what;
        QString fileName, filePath;
    };
    // The refusal can come from a directory on the way, from the file itself or from the working
    // directory, and gives code 5 each time. In the last case "true" could be run, but its working
    // directory cannot be entered.
    const QList<Case> cases = {
        {"in a closed directory", "closed/prog", dir},
        {"absolute, in a closed directory", dir + "/closed/prog", ""},
        {"not executable for this user", "./locked", dir},
        {"working directory closed", "true", dir + "/closed"},
    };
    for (const bool wait : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (wait ? ", waiting" : ""));
            TExecFile exec(starter);
            exec.FileName = c.fileName;
            exec.FilePath = c.filePath;
            exec.Wait = wait;
            int fails = 0;
            exec.OnFail = [&](TExecFile*) { ++fails; };
            EXPECT_FALSE(exec.Execute());
            EXPECT_EQ(exec.StartResult(), 5);
            EXPECT_EQ(fails, 1);
        }
    }
}

TEST(LauncherAsUser, StartsThatTheSystemRefusesGiveAccessDenied) {
    // Set just for the inner run, which finds the directory prepared and does nothing but the
    // refused starts.
    if (const QByteArray inner = qgetenv("DORSVAL_LAUNCHER_DENIED_DIR"); !inner.isEmpty()) {
        // Root passes the permission checks that this test depends on, so the inner run must have
        // given up that user.
        ASSERT_NE(geteuid(), 0u);
        deniedStartsIn(QString::fromUtf8(inner));
        return;
    }
    const bool root = geteuid() == 0;
    // mkdtemp writes the final name into this text, so it has to be an array and not a pointer to
    // a literal.
    char tmpl[] = "/tmp/dorsval-launcher-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const QString dir = QString::fromUtf8(tmpl);
    // mkdtemp creates the directory for its owner alone; the other user must be able to enter it.
    ASSERT_EQ(::chmod(tmpl, 0755), 0);
    ASSERT_TRUE(QDir().mkpath(dir + "/closed"));
    ASSERT_NO_FATAL_FAILURE(writeExecutable(dir + "/closed/prog", "#!/bin/sh\nexit 0\n"));
    // Owned by root, for the owner only; owned by us, for everyone but the owner.
    ASSERT_NO_FATAL_FAILURE(
        writeExecutable(dir + "/locked", "#!/bin/sh\nexit 0\n", root ? 0700 : 0075));
    // Closed last, because an ordinary user could no longer create prog in it afterwards.
    ASSERT_EQ(::chmod(QFile::encodeName(dir + "/closed").constData(), 0), 0);

    if (!root) {
        std::printf("running the denied starts as this unprivileged user\n");
        deniedStartsIn(dir);
    } else {
        std::printf("running the denied starts as nobody through setpriv\n");
        // The user cannot be expected to reach our build tree: copy the test program.
        const QString binary = dir + "/unit_tests";
        ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), binary));
        ASSERT_EQ(::chmod(QFile::encodeName(binary).constData(), 0755), 0);
        const QByteArray out = QFile::encodeName(dir + "/output.txt");
        const QByteArray bin = QFile::encodeName(binary);
        const QByteArray env = "DORSVAL_LAUNCHER_DENIED_DIR=" + QFile::encodeName(dir);
        // Limits the inner run to this one test, which the check of its output below relies on.
        const QByteArray filter = "--gtest_filter=LauncherAsUser.*";
        // setpriv changes user and group, env sets the variable, and then the copy runs. The
        // entries point into the byte arrays above, which must live until the spawn, and the null
        // pointer ends the list.
        std::vector<const char*> argv = {
            "setpriv",       "--reuid=nobody", "--regid=nogroup",  "--clear-groups", "env",
            env.constData(), bin.constData(),  filter.constData(), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The other user may have no access to our current directory, so the child starts in the
        // prepared one.
        posix_spawn_file_actions_addchdir_np(&fa, tmpl);
        // Opened in the child before setpriv runs, still with our rights, so the other user needs
        // no write permission here.
        posix_spawn_file_actions_addopen(&fa, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // Has to follow the open: it sends the error output to the file that descriptor 1 means by
        // then.
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        pid_t pid = 0;
        // posix_spawnp returns the error number itself and does not use errno. The cast fits its
        // parameter type; the strings are not changed.
        const int err = posix_spawnp(&pid, "setpriv", &fa, nullptr,
                                     const_cast<char* const*>(argv.data()), environ);
        posix_spawn_file_actions_destroy(&fa);
        ASSERT_EQ(err, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        QFile log(QString::fromUtf8(out));
        const QByteArray text = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text.toStdString();
        // The exit code alone is not enough, as a run whose filter matches no test ends with 0
        // too.
        EXPECT_TRUE(text.contains("[  PASSED  ] 1 test")) << text.toStdString();
    }
    ::chmod(QFile::encodeName(dir + "/closed").constData(), 0755);
    // The closed directory has its permissions back at this point; without them an ordinary user
    // could not empty it.
    QDir(dir).removeRecursively();
}

} // namespace
