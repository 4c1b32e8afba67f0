/*
 * Checks file access, child by child and errno by errno, against real directories, links, FIFOs,
 * sockets and full disks, and then measures free space the same way. Operations under test throw
 * platform::Failure; failureOf turns that into its text, and kNoFailure stands for a normal
 * return, so success and failure are compared in one way. Where an operation could block, run out
 * of room or needs other rights, reporting wraps it for a forked child that prints the text, and
 * outcome reads it back in the parent. The parent then inspects inode, mode, bytes and the
 * directory listing to see what the operation left behind. Modes, owners and watches must be set
 * up before the child starts.
 */
#include "platform/diskspace.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/filesizesignal.h"
#include "support/privilege.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStorageInfo>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace files = platform::files;

namespace {

// Texts compared as std::string, so that a failing check prints them readably.
const std::string kDenied = "Dateizugriff verweigert";
const std::string kFull = "Kapazität des Datenträgers erschöpft";
const std::string kNotFound = "Datei nicht gefunden";
const std::string kBadName = "Ungültiger Dateiname";
const std::string kNoFailure = "(no failure)";

std::string str(const QString& s) {
    return s.toStdString();
}
// Joins with a bar, so a whole directory listing is compared with one literal; an empty directory
// gives an empty string. An extra entry, such as a leftover temp file, therefore fails the check
// just as a missing one does.
std::string str(const QStringList& l) {
    return l.join(QLatin1Char('|')).toStdString();
}

// The text of the Failure that op throws; "(no failure)" when it returns.
std::string failureOf(const std::function<void()>& op) {
    // Only platform::Failure is turned into text. An exception of another type passes through and
    // is not mistaken for an expected refusal.
    try {
        op();
    } catch (const platform::Failure& f) {
        return str(f.text());
    }
    return kNoFailure;
}

// For a child: prints the outcome of op for the test to compare.
std::function<int()> reporting(std::function<void()> op) {
    // The callable is moved into the closure, so it outlives this call. What it captured by
    // reference still belongs to the test, which must wait for the child within the same scope.
    // The child returns 0 after a Failure too: the text is the result, and the exit code only
    // tells that the child got as far as printing it.
    return [op = std::move(op)] {
        std::printf("%s", failureOf(op).c_str());
        return 0;
    };
}

// Checks first that the child ended properly, since a child that died early would otherwise show
// up only as a puzzling text. The check is not fatal, so the output is still returned and
// compared.
std::string outcome(const ChildResult& r) {
    EXPECT_TRUE(r.ok()) << r.describe();
    return r.output.toStdString();
}

// Uses lstat, so a link is described itself and not what it points to; the S_ISLNK checks depend
// on this. It does no letter-case matching, so callers must pass the name as it is on disk. EXPECT
// is used because ASSERT needs a function returning void; after a failure the caller gets a zeroed
// struct.
struct stat statOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

// The target is stored as the text given. A relative one is resolved from the directory of the
// link, not from the working directory: "real/dorsval.ini" in a link at the top of the temp
// directory means the file in its subdirectory real.
void makeLink(const QString& target, const QString& link) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
              0);
}

// The mask can only be read by setting another one, so it is 0 for a moment and then put back. It
// belongs to the whole process: a file created by another thread in between would get its mode
// unmasked.
mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Makes name relative to the working directory meaningful for one test.
class WorkingDirectory {
public:
    // The old directory is read in the initializer, before the change. The destructor restores it
    // even when an ASSERT leaves the test early; otherwise later tests would run from a temp
    // directory that is gone.
    explicit WorkingDirectory(const QString& dir) : old_(QDir::currentPath()) {
        EXPECT_TRUE(QDir::setCurrent(dir));
    }
    ~WorkingDirectory() { QDir::setCurrent(old_); }

private:
    QString old_;
};

} // namespace

// Needs a file system that tells letter case apart, because exact.txt and EXACT.txt must exist
// side by side.
TEST(Files, ResolveMatchesLetterCaseExactFirst) {
    TempDir t;
    t.write(QStringLiteral("Adressen.ADR"), "");
    t.write(QStringLiteral("exact.txt"), "");
    t.write(QStringLiteral("EXACT.txt"), "");
    t.write(QStringLiteral("ÄRGER.txt"), "");
    t.write(QStringLiteral("sub/Inner.Ini"), "");
    t.write(QStringLiteral("a\\b.TXT"), "");
    t.mkdir(QStringLiteral("Daten"));

    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"adressen.adr", "Adressen.ADR"},
        {"ADRESSEN.adr", "Adressen.ADR"},
        {"exact.txt", "exact.txt"}, // the exact name wins over another spelling
        {"EXACT.txt", "EXACT.txt"},
        {"Exact.TXT", "EXACT.txt"}, // two candidates: the same one every time
        {"ärger.TXT", "ÄRGER.txt"}, // letter case beyond ASCII
        {"sub/inner.ini", "sub/Inner.Ini"},
        {"SUB/inner.ini", "SUB/inner.ini"}, // the directory part is taken as it stands
        {"A\\B.txt", "a\\b.TXT"},           // "\" is an ordinary character
        {"daten", "Daten"},
        {"missing.txt", "missing.txt"},
    };
    // A name without a match comes back as it was given, so the caller's own open or create
    // decides what happens. That is also why "SUB/inner.ini" is unchanged: only the last part is
    // matched, and there is no directory SUB to search.
    for (const auto& c : cases) {
        EXPECT_EQ(str(files::resolve(t.file(QString::fromUtf8(c.name)))),
                  str(t.file(QString::fromUtf8(c.expected))))
            << c.name;
    }

    // A name without a directory is searched for in the working directory, and the result stays
    // relative: no "./" or absolute path is put in front. An empty name stays empty.
    WorkingDirectory cwd(t.path());
    EXPECT_EQ(str(files::resolve(QStringLiteral("ADRESSEN.ADR"))),
              str(QStringLiteral("Adressen.ADR")));
    EXPECT_EQ(str(files::resolve(QStringLiteral("sub/INNER.INI"))),
              str(QStringLiteral("sub/Inner.Ini")));
    EXPECT_EQ(str(files::resolve(QString())), str(QString()));
}

TEST(Files, PresentMeansRegularFileOrLinkToOne) {
    TempDir t;
    t.write(QStringLiteral("file.txt"), "x");
    t.mkdir(QStringLiteral("dir"));
    makeLink(QStringLiteral("file.txt"), t.file(QStringLiteral("link")));
    makeLink(QStringLiteral("dir"), t.file(QStringLiteral("dirlink")));
    makeLink(QStringLiteral("nowhere"), t.file(QStringLiteral("dangling")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(t.file(QStringLiteral("fifo"))).constData(), 0644), 0);
    const int sock = bindUnixSocket(t.file(QStringLiteral("sock")));
    ASSERT_GE(sock, 0);

    // Two steps are checked together: the letter case is matched first, then links are followed.
    // "LINK" finds link, which leads to file.txt and counts; dirlink ends at a directory and does
    // not, although the entry itself exists.
    const struct {
        QString name;
        bool present;
    } cases[] = {
        {t.file(QStringLiteral("file.txt")), true}, {t.file(QStringLiteral("FILE.TXT")), true},
        {t.file(QStringLiteral("link")), true},     {t.file(QStringLiteral("LINK")), true},
        {t.file(QStringLiteral("dirlink")), false}, {t.file(QStringLiteral("dangling")), false},
        {t.file(QStringLiteral("dir")), false},     {t.file(QStringLiteral("fifo")), false},
        {t.file(QStringLiteral("sock")), false},    {QStringLiteral("/dev/null"), false},
        {t.file(QStringLiteral("missing")), false}, {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(files::isPresent(c.name), c.present) << c.name.toStdString();
    ::close(sock);
}

TEST(Files, ReadAllReturnsEveryByteOrTheErrnoText) {
    TempDir t;
    QByteArray all;
    // 76800 bytes, each byte value 300 times. NUL, CR and LF are among them, so a read that stops
    // at NUL or translates line ends would show, and the length is beyond 64 KiB, so a single read
    // of that size would not be enough.
    for (int i = 0; i < 256 * 300; ++i)
        all.append(char(i % 256));
    t.write(QStringLiteral("data.bin"), all);
    t.mkdir(QStringLiteral("dir"));

    EXPECT_EQ(files::readAll(t.file(QStringLiteral("DATA.BIN"))), all);
    // Using a file as a directory ("data.bin/x") is a bad name, not a missing file, and so is an
    // empty name. A directory can be found but not read as a file, which is reported as denied.
    const struct {
        QString name;
        std::string text;
    } cases[] = {
        {t.file(QStringLiteral("missing")), kNotFound},
        {t.file(QStringLiteral("dir")), kDenied},
        {t.file(QStringLiteral("data.bin/x")), kBadName},
        {QString(), kBadName},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf([&] { files::readAll(c.name); }), c.text) << c.name.toStdString();
}

TEST(Files, AtomicSaveReplacesTheCaseMatchedFileKeepingItsMode) {
    TempDir t;
    t.write(QStringLiteral("dorsval.ini"), "old settings\r\n", 0640);
    // A file written beside the old one and then renamed over it must have another inode number,
    // since both exist at the same time. The comparison further down uses this to tell a rename
    // from a rewrite in place.
    const ino_t oldInode = statOf(t.file(QStringLiteral("dorsval.ini"))).st_ino;

    // Saved by root, a file of nobody's stays nobody's.
    const UnprivilegedUser nobody = unprivilegedUser();
    // Only root can give a file away. In other runs the owner stays the current user, and the
    // owner checks below then merely show that the save did not change it.
    if (runningAsRoot())
        setOwner(t.file(QStringLiteral("dorsval.ini")), nobody.uid, nobody.gid);
    // Taken after the change of owner, so that the owner and group compared later are the ones the
    // save found.
    const struct stat was = statOf(t.file(QStringLiteral("dorsval.ini")));

    files::atomicSave(t.file(QStringLiteral("DORSVAL.INI")), "new\r\n");
    EXPECT_EQ(t.read(QStringLiteral("dorsval.ini")), "new\r\n");
    const struct stat st = statOf(t.file(QStringLiteral("dorsval.ini")));
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, was.st_uid);
    EXPECT_EQ(st.st_gid, was.st_gid);
    EXPECT_NE(st.st_ino, oldInode) << "written in place instead of renamed over";
    EXPECT_EQ(str(t.entries()), "dorsval.ini");

    // A missing file is created under the name as written, with the usual mode.
    files::atomicSave(t.file(QStringLiteral("Neu.ini")), "");
    // A new file has no mode to keep, so the umask decides: with a mask of 022 the result is 0644.
    EXPECT_EQ(statOf(t.file(QStringLiteral("Neu.ini"))).st_mode & 07777, 0666u & ~currentUmask());
    EXPECT_EQ(str(t.entries()), "Neu.ini|dorsval.ini");
}

// The links form a chain: second holds an absolute path to Dorsval.ini, which holds a relative one
// to real/dorsval.ini. A rename onto the name as given would replace the link by a plain file, so
// the save has to find the end of the chain first and replace that.
TEST(Files, AtomicSaveThroughALinkKeepsTheLink) {
    TempDir t;
    t.write(QStringLiteral("real/dorsval.ini"), "old", 0600);
    makeLink(QStringLiteral("real/dorsval.ini"), t.file(QStringLiteral("Dorsval.ini")));
    makeLink(t.file(QStringLiteral("Dorsval.ini")), t.file(QStringLiteral("second")));
    makeLink(QStringLiteral("real/created.ini"), t.file(QStringLiteral("dangling")));

    files::atomicSave(t.file(QStringLiteral("DORSVAL.INI")), "via one link");
    EXPECT_TRUE(S_ISLNK(statOf(t.file(QStringLiteral("Dorsval.ini"))).st_mode));
    EXPECT_EQ(t.read(QStringLiteral("real/dorsval.ini")), "via one link");
    EXPECT_EQ(statOf(t.file(QStringLiteral("real/dorsval.ini"))).st_mode & 07777, 0600u);

    files::atomicSave(t.file(QStringLiteral("second")), "via two links");
    EXPECT_TRUE(S_ISLNK(statOf(t.file(QStringLiteral("second"))).st_mode));
    EXPECT_TRUE(S_ISLNK(statOf(t.file(QStringLiteral("Dorsval.ini"))).st_mode));
    EXPECT_EQ(t.read(QStringLiteral("real/dorsval.ini")), "via two links");

    files::atomicSave(t.file(QStringLiteral("dangling")), "made behind the link");
    EXPECT_TRUE(S_ISLNK(statOf(t.file(QStringLiteral("dangling"))).st_mode));
    EXPECT_EQ(t.read(QStringLiteral("real/created.ini")), "made behind the link");

    // Both directories are listed, so a temp file left beside a link or beside its target would be
    // noticed.
    EXPECT_EQ(str(t.entries()), "Dorsval.ini|dangling|real|second");
    EXPECT_EQ(str(t.entries(QStringLiteral("real"))), "created.ini|dorsval.ini");
}

TEST(Files, AtomicSaveRemovesStaleTempFilesOfItsTargetOnly) {
    TempDir t;
    t.write(QStringLiteral("dorsval.ini"), "old");
    // The pattern is a dot, the exact name of the target, a dot and six characters, with nothing
    // after them.
    const QStringList stale{QStringLiteral(".dorsval.ini.a1B2c3"),
                            QStringLiteral(".dorsval.ini.XXXXXX")};
    // Each of these misses the pattern in one respect: three characters instead of six, something
    // after the six, another target, no leading dot, another letter case. A looser match would
    // delete files that are not leftovers of this target.
    const QStringList kept{
        QStringLiteral(".dorsval.ini.abc"), QStringLiteral(".dorsval.ini.a1B2c3.bak"),
        QStringLiteral(".other.ini.a1B2c3"), QStringLiteral("dorsval.ini.a1B2c3"),
        QStringLiteral(".DORSVAL.INI.a1B2c3")};
    for (const QString& name : stale + kept)
        t.write(name, "leftover");
    t.mkdir(QStringLiteral(".dorsval.ini.Dir123")); // only files are removed

    files::atomicSave(t.file(QStringLiteral("dorsval.ini")), "new");
    QStringList expected = kept;
    expected << QStringLiteral("dorsval.ini") << QStringLiteral(".dorsval.ini.Dir123");
    // The additions went to the end, but the listing is compared as one ordered string, so the
    // expected names have to be in sorted order as well.
    expected.sort();
    EXPECT_EQ(str(t.entries()), str(expected));
    EXPECT_EQ(t.read(QStringLiteral("dorsval.ini")), "new");
}

TEST(Files, AtomicSaveFailuresLeaveNoTempFile) {
    TempDir t;
    t.mkdir(QStringLiteral("Einstellungen"));
    const struct {
        QString name;
        std::string text;
    } cases[] = {
        {t.file(QStringLiteral("einstellungen")), kDenied}, // a directory
        {t.file(QStringLiteral("nodir/dorsval.ini")), kNotFound},
        {QString(), kBadName},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureOf([&] { files::atomicSave(c.name, "bytes"); }), c.text)
            << c.name.toStdString();
    }
    // The save could have put a temp file beside the directory or inside it, so both places are
    // checked.
    EXPECT_EQ(str(t.entries()), "Einstellungen");
    EXPECT_EQ(str(t.entries(QStringLiteral("Einstellungen"))), "");
}

TEST(Files, CreateEmptyAndAppendUseTheExistingEntry) {
    TempDir t;
    t.write(QStringLiteral("LOG.TXT"), "old contents");
    // The existing LOG.TXT is emptied through its other spelling; no second file log.txt appears
    // beside it.
    files::createEmpty(t.file(QStringLiteral("log.txt")));
    EXPECT_EQ(str(t.entries()), "LOG.TXT");
    EXPECT_EQ(t.read(QStringLiteral("LOG.TXT")), "");

    // Each list element becomes one line ended by CR LF, so an empty element gives an empty line
    // while an empty list adds nothing. The byte E4 goes out as it is; it is not valid UTF-8 here,
    // so any conversion on the way would change it.
    files::appendLines(t.file(QStringLiteral("Log.txt")), {"head", ""});
    files::appendLines(t.file(QStringLiteral("log.TXT")), {});
    files::appendLines(t.file(QStringLiteral("log.txt")), {"record \xe4"});
    EXPECT_EQ(t.read(QStringLiteral("LOG.TXT")), "head\r\n\r\nrecord \xe4\r\n");

    files::createEmpty(t.file(QStringLiteral("Neu.txt")));
    EXPECT_EQ(t.read(QStringLiteral("Neu.txt")), "");

    // Appending never creates the file.
    EXPECT_EQ(failureOf([&] { files::appendLines(t.file(QStringLiteral("gone.txt")), {"x"}); }),
              kNotFound);
    EXPECT_EQ(failureOf([&] { files::createEmpty(QString()); }), kBadName);
    EXPECT_EQ(str(t.entries()), "LOG.TXT|Neu.txt");
}

// An entry that is no regular file (a FIFO, socket, device, pseudo-terminal, or a link to
// one) is refused by every operation without being opened (inotify sees no open), without
// blocking (the child would time out), and stays what it was.
TEST(Files, NonRegularEntriesAreRefusedUnopenedAndKept) {
    TempDir t;
    ASSERT_EQ(::mkfifo(QFile::encodeName(t.file(QStringLiteral("fifo"))).constData(), 0666), 0);
    const int sock = bindUnixSocket(t.file(QStringLiteral("sock")));
    ASSERT_GE(sock, 0);
    // Opening a terminal, even without blocking, would raise its modem lines.
    int master = -1, slave = -1;
    char ttyName[256];
    ASSERT_EQ(::openpty(&master, &slave, ttyName, nullptr, nullptr), 0);
    makeLink(QString::fromLocal8Bit(ttyName), t.file(QStringLiteral("tty")));
    makeLink(QStringLiteral("fifo"), t.file(QStringLiteral("fifolink")));
    // "FIFO" is spelled differently from the entry on disk, so the refusal is checked after
    // letter-case matching too. Code below that calls lstat lowers the name to get back to the
    // real entry.
    QStringList names{QStringLiteral("FIFO"), QStringLiteral("fifolink"), QStringLiteral("sock"),
                      QStringLiteral("tty")};
    // Links need no watch of their own: fifolink leads to fifo and tty to the terminal's device
    // node, and both are watched here.
    QStringList watched{t.file(QStringLiteral("fifo")), QString::fromLocal8Bit(ttyName)};
    if (runningAsRoot()) {
        // A node of the null device of our own: a test gone wrong never touches /dev.
        ASSERT_EQ(::mknod(QFile::encodeName(t.file(QStringLiteral("null"))).constData(),
                          S_IFCHR | 0666, makedev(1, 3)),
                  0);
        names << QStringLiteral("null");
        watched << t.file(QStringLiteral("null"));
    }
    // Watches belong to the inode, so an open made by a child is seen in this process.
    // Non-blocking matters for the good case: with no event waiting, the read at the end would
    // otherwise hang.
    const int in = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(in, 0);
    for (const QString& w : watched)
        ASSERT_GE(::inotify_add_watch(in, QFile::encodeName(w).constData(), IN_ALL_EVENTS), 0);

    const struct {
        const char* what;
        std::function<void(const QString&)> op;
    } ops[] = {
        {"read", [](const QString& n) { files::readAll(n); }},
        {"open", [](const QString& n) { ::close(files::openForReading(n)); }},
        {"empty", [](const QString& n) { files::createEmpty(n); }},
        {"append", [](const QString& n) { files::appendLines(n, {"record"}); }},
        {"save", [](const QString& n) { files::atomicSave(n, "settings\r\n"); }},
    };
    QList<struct stat> before;
    for (const QString& n : names)
        before << statOf(t.file(n.toLower()));
    for (const auto& op : ops) {
        for (const QString& n : names) {
            SCOPED_TRACE(std::string(op.what) + " " + n.toStdString());
            // Opening a FIFO whose other end nobody holds can block forever. Running each
            // operation in a child with a limit of five seconds turns that into a failed check
            // instead of a hanging test run.
            ChildOptions quick;
            quick.timeoutMs = 5000;
            const ChildResult r = runInChild(reporting([&] { op.op(t.file(n)); }), quick);
            EXPECT_FALSE(r.timedOut) << "blocked";
            EXPECT_EQ(outcome(r), kDenied);
        }
    }
    // Same type, mode and inode: the entry was neither replaced by a regular file, as a rename
    // would do, nor removed and made again.
    for (qsizetype i = 0; i < names.size(); ++i) {
        const struct stat now = statOf(t.file(names[i].toLower()));
        EXPECT_EQ(now.st_mode, before[i].st_mode) << names[i].toStdString();
        EXPECT_EQ(now.st_ino, before[i].st_ino) << names[i].toStdString();
    }
    // The buffer must have room for at least one event. Were it too small, read would return -1,
    // which the check below takes to mean that nothing happened.
    char events[4096];
    // With no events waiting the read returns -1, hence the check for at most 0 rather than for
    // exactly 0.
    const ssize_t n = ::read(in, events, sizeof events);
    EXPECT_LE(n, 0) << "a watched node was opened or changed";
    EXPECT_EQ(str(t.entries()),
              runningAsRoot() ? "fifo|fifolink|null|sock|tty" : "fifo|fifolink|sock|tty");
    ::close(in);
    ::close(sock);
    ::close(master);
    ::close(slave);
}

// A dangling link counts as no file. Where the program creates a file, it is made where the
// link points and the link stays; a link into a missing directory is "not found". Reading or
// appending never creates anything.
TEST(Files, DanglingLinkIsAMissingFileCreatedBehindTheLink) {
    TempDir t;
    t.mkdir(QStringLiteral("real"));
    makeLink(QStringLiteral("real/log.txt"), t.file(QStringLiteral("log.txt")));
    makeLink(QStringLiteral("nodir/log.txt"), t.file(QStringLiteral("lost.txt")));
    EXPECT_FALSE(files::isPresent(t.file(QStringLiteral("log.txt"))));

    EXPECT_EQ(failureOf([&] { files::readAll(t.file(QStringLiteral("log.txt"))); }), kNotFound);
    EXPECT_EQ(failureOf([&] { files::appendLines(t.file(QStringLiteral("LOG.TXT")), {"x"}); }),
              kNotFound);
    // Checked before anything is created below, so it shows that the failed read and append left
    // nothing behind the link.
    EXPECT_EQ(str(t.entries(QStringLiteral("real"))), "");
    // Once with the exact name and once with another letter case, because the link has to be found
    // by matching before its target can be judged.
    for (const char* lost : {"lost.txt", "LOST.TXT"}) {
        EXPECT_EQ(failureOf([&] { files::createEmpty(t.file(QLatin1String(lost))); }), kNotFound);
        EXPECT_EQ(failureOf([&] { files::atomicSave(t.file(QLatin1String(lost)), "x"); }),
                  kNotFound);
    }

    files::createEmpty(t.file(QStringLiteral("Log.TXT")));
    files::appendLines(t.file(QStringLiteral("log.txt")), {"head"});
    EXPECT_TRUE(S_ISLNK(statOf(t.file(QStringLiteral("log.txt"))).st_mode));
    EXPECT_EQ(t.read(QStringLiteral("real/log.txt")), "head\r\n");
    EXPECT_EQ(str(t.entries()), "log.txt|lost.txt|real");
}

// A real full file system: a tmpfs where it can be mounted, else the file-size limit. The
// parameter false forces the file-size limit, so both paths run as root.
class FullDisk : public ::testing::TestWithParam<bool> {
protected:
    // The directory has to exist before the file system is set up on it.
    void SetUp() override {
        dir_.mkdir(QStringLiteral("fs"));
        fs_ = std::make_unique<SmallFileSystem>(dir_.file(QStringLiteral("fs")), kSize, GetParam());
    }
    // The file system must go before the directory it sits on can be removed. The member order
    // keeps the same rule, since fs_ is declared after dir_ and so is destroyed first.
    void TearDown() override { fs_.reset(); }

    QString file(const QString& name) const { return fs_->path() + QLatin1Char('/') + name; }
    QByteArray read(const QString& name) const { return dir_.read(QStringLiteral("fs/") + name); }
    QStringList entries() const { return dir_.entries(QStringLiteral("fs")); }

    static constexpr qint64 kSize = 64 * 1024;
    TempDir dir_;
    std::unique_ptr<SmallFileSystem> fs_;
};

TEST_P(FullDisk, AtomicSaveKeepsTheOldFileWhole) {
    const QByteArray old(1000, 'o');
    dir_.write(QStringLiteral("fs/dorsval.ini"), old);

    // Writing past a file-size limit raises SIGXFSZ, which by default ends the process. Ignored,
    // it lets the write fail with an error instead, and that has to give the same text as a full
    // disk. The signal is ignored inside the child only, so the test process is left as it was.
    const ChildResult r = fs_->run(reporting([&] {
        platform::ignoreFileSizeSignal(); // as the program does
        files::atomicSave(file(QStringLiteral("dorsval.ini")), QByteArray(2 * kSize, 'n'));
    }));
    EXPECT_EQ(outcome(r), kFull) << fs_->kindName();
    EXPECT_EQ(read(QStringLiteral("dorsval.ini")), old);
    EXPECT_EQ(str(entries()), "dorsval.ini");
}

TEST_P(FullDisk, AppendLeavesTheOldBytesAndWholeLinesOnly) {
    const QByteArray line(998, 'r'); // 1000 bytes with CR LF: never ends on a page boundary
    // 100 lines of 1000 bytes are 100000 bytes against a kSize of 65536, so the batch can never go
    // in whole and the append has to fail in both cases.
    const QList<QByteArray> lines(100, line);
    const struct {
        const char* what;
        QByteArray old;
        bool someFit;
    } cases[] = {
        // The old bytes end in a half line of their own: still never cut.
        {"room for some lines", QByteArray("head\r\nno line end"), true},
        {"no room at all", QByteArray(kSize, 'f'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir_.write(QStringLiteral("fs/logbuch.txt"), c.old);
        const ChildResult r = fs_->run(reporting([&] {
            platform::ignoreFileSizeSignal(); // as the program does
            files::appendLines(file(QStringLiteral("LOGBUCH.TXT")), lines);
        }));
        EXPECT_EQ(outcome(r), kFull) << fs_->kindName();
        const QByteArray now = read(QStringLiteral("logbuch.txt"));
        // Fatal, because the added part is cut off by the length of the old bytes and would mean
        // nothing if those had changed.
        ASSERT_TRUE(now.startsWith(c.old));
        const QByteArray added = now.mid(c.old.size());
        EXPECT_EQ(added.size() % 1000, 0) << "half a line left: " << added.size() << " bytes";
        // Rebuilds what whole lines must look like from the number that fitted, which is not fixed
        // here. With nothing added this compares two empty arrays.
        EXPECT_EQ(added, QByteArray(line + "\r\n").repeated(added.size() / 1000));
        if (c.someFit)
            EXPECT_GT(added.size(), 0);
        else
            EXPECT_EQ(added.size(), 0);
        EXPECT_EQ(str(entries()), "logbuch.txt");
    }
}

// Where the directory refuses a new file (as it does the unprivileged user) the save rewrites
// in place; a content that does not fit fails before any old byte is touched, one that fits
// replaces the old one whole.
TEST_P(FullDisk, InPlaceRewriteMakesRoomFirst) {
    const UnprivilegedUser nobody = unprivilegedUser();
    dir_.mkdir(QStringLiteral("fs/ro"));
    QByteArray old;
    // Records take 18, 20 or 22 bytes, depending on the digits of i. The loop stops after 755 of
    // them: 10 * 18 + 90 * 20 + 655 * 22 = 16390 bytes.
    for (int i = 0; old.size() < 16 * 1024; ++i)
        old += "Name " + QByteArray::number(i) + "\r\n089 " + QByteArray::number(i) + "\r\n2\r\n";
    const struct {
        const char* what;
        QByteArray fresh;
        std::string text;
    } cases[] = {
        {"larger than the room left", old + QByteArray(3 * kSize / 4, 'n'), kFull},
        {"smaller", old.left(1000), kNoFailure},
        {"a little larger", old + "Neu\r\n1\r\n3\r\n", kNoFailure},
    };
    // The first content is 16390 + 49152 = 65542 bytes, just over kSize, so it cannot fit even in
    // place of the old one. The smaller one shows that the tail of the old file is cut off, the
    // last that the file can grow by 11 bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous round left the directory closed, and a user other than root could not write
        // the file into it. It is opened for the setup and closed again just before the child
        // runs.
        setMode(file(QStringLiteral("ro")), 0755);
        dir_.write(QStringLiteral("fs/ro/adressen.adr"), old);
        if (runningAsRoot())
            setOwner(file(QStringLiteral("ro/adressen.adr")), nobody.uid, nobody.gid);
        setMode(file(QStringLiteral("ro")), 0555);
        const ino_t inode = statOf(file(QStringLiteral("ro/adressen.adr"))).st_ino;
        // Root passes over directory modes, so only as the unprivileged user does the child meet
        // the refusal that leads to the rewrite in place. The unchanged inode below confirms that
        // this path was taken.
        ChildOptions options;
        options.unprivileged = true;
        // The limit: the old file and a little more.
        const ChildResult r =
            fs_->run(reporting([&] {
                         platform::ignoreFileSizeSignal();
                         files::atomicSave(file(QStringLiteral("ro/adressen.adr")), c.fresh);
                     }),
                     options);
        EXPECT_EQ(outcome(r), c.text) << fs_->kindName();
        EXPECT_EQ(statOf(file(QStringLiteral("ro/adressen.adr"))).st_ino, inode);
        const QByteArray now = read(QStringLiteral("ro/adressen.adr"));
        // Compared inside EXPECT_TRUE so that a failure prints the size and not thousands of
        // bytes.
        EXPECT_TRUE(now == (c.text == kFull ? old : c.fresh)) << now.size() << " bytes";
    }
    // Opened again so that the temp directory can be cleared by a user other than root.
    setMode(file(QStringLiteral("ro")), 0755);
}

INSTANTIATE_TEST_SUITE_P(Files, FullDisk, ::testing::Values(true, false), [](const auto& info) {
    return std::string(info.param ? "TmpfsWhereMountable" : "FileSizeLimit");
});

// A real denied access: the operation runs in a child as the unprivileged user, on files in
// a directory that user may enter and, where the case says so, write.
TEST(Files, DeniedAccessAsUnprivilegedUser) {
    std::cout << "[ privilege ] "
              << (runningAsRoot() ? "root: children run as nobody:nogroup"
                                  : "not root: children keep this user; modes deny the owner")
              << std::endl;
    const UnprivilegedUser nobody = unprivilegedUser();
    const QByteArray old = "old contents that are longer than the new ones\r\n";
    const QByteArray fresh = "new\r\n";
    const auto save = [&](const QString& n) { files::atomicSave(n, fresh); };
    // dirWritable decides whether a new file could be made beside the old one; mode and
    // childOwnsFile decide whether the old one could be written. The third case sets them against
    // each other: the directory would permit a rename over the file, yet its write protection must
    // still be respected. after holds the bytes expected at the end, whatever the outcome.
    const struct {
        const char* what;
        bool dirWritable;
        mode_t mode;
        bool childOwnsFile;
        std::function<void(const QString&)> op;
        std::string text;
        QByteArray after;
    } cases[] = {
        {"save, directory and file closed", false, 0444, false, save, kDenied, old},
        {"save, only the directory closed: rewritten in place", false, 0644, true, save, kNoFailure,
         fresh},
        {"save, write-protected file in an open directory", true, 0444, true, save, kDenied, old},
        {"read, file closed", false, 0000, false, [](const QString& n) { files::readAll(n); },
         kDenied, old},
        {"append, file closed", false, 0444, false,
         [](const QString& n) { files::appendLines(n, {"line"}); }, kDenied, old},
        {"empty, file closed", false, 0444, false, [](const QString& n) { files::createEmpty(n); },
         kDenied, old},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        const QString dir = t.file(QStringLiteral("dir"));
        const QString file = t.file(QStringLiteral("dir/dorsval.ini"));
        t.write(QStringLiteral("dir/dorsval.ini"), old, c.mode);
        if (runningAsRoot() && c.childOwnsFile)
            setOwner(file, nobody.uid, nobody.gid);
        if (runningAsRoot() && c.dirWritable)
            setOwner(dir, nobody.uid, nobody.gid);
        // Comes after the file is written and given away, since a closed directory would stop a
        // user other than root from creating it. Both modes keep read and search permission, which
        // the child needs to match "Dorsval.INI" to the real name.
        setMode(dir, c.dirWritable ? 0755 : 0555);
        const ino_t inode = statOf(file).st_ino;

        const ChildResult r =
            runUnprivileged(reporting([&] { c.op(t.file(QStringLiteral("dir/Dorsval.INI"))); }));
        EXPECT_EQ(outcome(r), c.text);
        const struct stat st = statOf(file);
        // Holds for the successful save too: with the directory closed it has to write into the
        // same file.
        EXPECT_EQ(st.st_ino, inode);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        setMode(file, 0644); // readable for a non-root run too
        EXPECT_EQ(t.read(QStringLiteral("dir/dorsval.ini")), c.after);
        EXPECT_EQ(str(t.entries(QStringLiteral("dir"))), "dorsval.ini");
    }
}

// Other tests start programs through setpriv; the forked child must be the same user with
// the same (empty) powers.
TEST(Files, UnprivilegedChildMatchesSetpriv) {
    // Keeps only the lines on user, groups and capabilities; others, such as the process number,
    // differ between any two processes. Tabs become single spaces, so the texts can be compared
    // and searched.
    const auto identity = [](const QByteArray& status) {
        QByteArrayList keep;
        for (const QByteArray& line : status.split('\n')) {
            for (const char* key : {"Uid:", "Gid:", "Groups:", "CapPrm:", "CapEff:"}) {
                if (line.startsWith(key))
                    keep.append(line.simplified());
            }
        }
        return keep.join('\n').toStdString();
    };
    const ChildResult r = runUnprivileged([] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray text = status.readAll(); // size() is 0 for a /proc file
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return 0;
    });
    ASSERT_TRUE(r.ok()) << r.describe();
    // Without root there is no second identity to compare with, so it is only checked that the
    // child kept the current user.
    if (!runningAsRoot()) {
        std::cout << "[ privilege ] not root: setpriv cannot change the user here" << std::endl;
        EXPECT_NE(identity(r.output).find("Uid: " + std::to_string(::getuid())), std::string::npos);
        return;
    }
    QProcess p;
    const QStringList cmd =
        setprivPrefix() + QStringList{QStringLiteral("cat"), QStringLiteral("/proc/self/status")};
    p.start(cmd.first(), cmd.mid(1));
    ASSERT_TRUE(p.waitForFinished(10000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const std::string viaSetpriv = identity(p.readAllStandardOutput());
    EXPECT_EQ(identity(r.output), viaSetpriv);
    // The first two numbers of the Uid line are the real and the effective user. Checking them
    // against the expected one matters because two equal identities could both be wrong.
    const std::string uid = std::to_string(unprivilegedUser().uid);
    EXPECT_NE(viaSetpriv.find("Uid: " + uid + " " + uid), std::string::npos) << viaSetpriv;
}

TEST(DiskSpace, FreeBytesOfAKnownFileSystem) {
    platform::RealDiskSpace disk;
    TempDir t;
    // A failed query gives -1, which cannot be confused with a full disk at 0.
    EXPECT_EQ(disk.freeBytes(t.file(QStringLiteral("missing"))), -1);

    const qint64 mib = 1024 * 1024;
    // 8 GiB is exactly twice 2^32, so a count cut to 32 bits would come out as 0 or as a small
    // remainder.
    const qint64 big = 8 * 1024 * mib; // beyond 32 bits: would wrap in a 32-bit count
    for (const qint64 size : {mib, big}) {
        const QString dir = t.file(QString::number(size));
        t.mkdir(QString::number(size));
        SmallFileSystem fs(dir, size);
        const qint64 free = disk.freeBytes(dir);
        // A new tmpfs is nearly empty, so the free space must lie within 64 KiB below its size.
        // That pins the unit as well: a count in blocks would be far too small.
        if (fs.kind() == SmallFileSystem::Tmpfs) {
            EXPECT_GT(free, size - 64 * 1024) << size;
            EXPECT_LE(free, size);
            // Only the small one is filled: 256 KiB written must lower the free space by at least
            // that much, which shows that the figure is measured afresh.
            if (size == mib) {
                t.write(QString::number(size) + QStringLiteral("/fill"),
                        QByteArray(256 * 1024, 'x'));
                EXPECT_LE(disk.freeBytes(dir), free - 256 * 1024);
            }
        } else {
            // No mount: measure the directory's own file system against Qt's view of it.
            const qint64 qt = QStorageInfo(dir).bytesAvailable();
            EXPECT_GT(free, 0);
            // Other processes may write to this disk between the two measurements, so a difference
            // of up to 16 MiB is accepted.
            EXPECT_NEAR(double(free), double(qt), 16.0 * mib);
        }
    }
}
