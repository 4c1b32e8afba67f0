// SIGTERM, SIGHUP and SIGINT sent to the real built program under Xvfb, during a dial
// against a fake modem on a pseudo-terminal and while idle: the program ends as its close
// box ends it (nothing saved, exit code 0), and a dial in progress hangs up and gives the port
// back first. The X server going away during a dial ends it the same way, with exit code 1
// and one line on stderr.
#include "support/fakemodem.h"
#include "support/inilines.h"
#include "support/tempdir.h"
#include "support/testdata.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// One X server for the whole test; it picks a free display and says which once it accepts
// clients. -noreset as in scripts/lib/xvfb.sh: each test's program is the server's only
// client, and the next one must not meet the reset after the last one left.
class Xvfb {
public:
    Xvfb() {
        server_.setProgram(QStringLiteral("Xvfb"));
        server_.setArguments(
            {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"});
        server_.start();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000 && server_.state() != QProcess::NotRunning) {
            server_.waitForReadyRead(100);
            out_ += server_.readAllStandardOutput();
            if (out_.contains('\n')) {
                display_ = QStringLiteral(":") + QString::fromLatin1(out_.trimmed());
                return;
            }
        }
    }
    ~Xvfb() {
        server_.terminate();
        if (!server_.waitForFinished(3000))
            server_.kill();
        server_.waitForFinished(3000);
    }
    const QString& display() const { return display_; }

    // Runs xdotool on this display; its output, trimmed.
    QString xdotool(const QStringList& args) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xdotool"), args);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // The first window whose name matches the pattern; empty after ms without one (a start
    // on a machine loaded by the rest of the suite can take seconds).
    QString findWindow(const QString& pattern, int ms = 30000) const {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            const QString ids = xdotool({"search", "--name", pattern});
            if (!ids.isEmpty())
                return ids.split(QLatin1Char('\n')).first();
            QThread::msleep(50);
        }
        return {};
    }
    // Focuses the window and types the keys there, as the user would.
    void press(const QString& window, const QString& keys) const {
        xdotool({"windowfocus", "--sync", window});
        QThread::msleep(100);
        xdotool({"key", "--clearmodifiers", keys});
    }

private:
    QProcess server_;
    QByteArray out_;
    QString display_;
};

enum class At { Idle, DialQuestion, TakeOverDialog };

struct Case {
    const char* name;
    int signal; // 0: the X server goes away instead
    At at;
    QByteArray wire; // all the modem receives
};

class EndSignalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { x_ = new Xvfb; }
    static void TearDownTestSuite() {
        delete x_;
        x_ = nullptr;
    }
    static Xvfb* x_;
};
Xvfb* EndSignalTest::x_ = nullptr;

const QByteArray kSettings =
    IniLines{}.dialMethod("Tone").modemInit("ATZ").editor("ed").total("   1.20").bytes();
const QByteArray kPhoneBook = crlfLines({"Werkstatt", "0301234", "0"});

TEST_F(EndSignalTest, SignalEndsLikeTheCloseBoxAndFreesThePort) {
    const QByteArray binary = qgetenv("DORSVAL_BINARY");
    if (binary.isEmpty())
        GTEST_SKIP() << "DORSVAL_BINARY names the built program";
    ASSERT_FALSE(x_->display().isEmpty()) << "Xvfb did not start";

    const Case cases[] = {
        {"SIGTERM in the take-over dialog", SIGTERM, At::TakeOverDialog,
         "ATZ\r\nATDT0301234\r\nATH\r\n"},
        {"SIGHUP in the take-over dialog", SIGHUP, At::TakeOverDialog,
         "ATZ\r\nATDT0301234\r\nATH\r\n"},
        {"SIGINT in the take-over dialog", SIGINT, At::TakeOverDialog,
         "ATZ\r\nATDT0301234\r\nATH\r\n"},
        {"SIGTERM at the dial question", SIGTERM, At::DialQuestion, "ATZ\r\n"},
        {"SIGTERM while idle", SIGTERM, At::Idle, ""},
        {"X server gone in the take-over dialog", 0, At::TakeOverDialog,
         "ATZ\r\nATDT0301234\r\nATH\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeModem modem;
        modem.setEcho(false);
        modem.setAnswerOk(true);
        termios before;
        ASSERT_EQ(tcgetattr(modem.slaveFd(), &before), 0);

        TempDir dir;
        dir.write(QStringLiteral("dorsval.ini"), kSettings);
        dir.write(QStringLiteral("adressen.adr"), kPhoneBook);
        dir.write(QStringLiteral("logbuch.txt"), kLogbookHeader);
        ASSERT_EQ(::symlink(modem.slavePath().toLocal8Bit().constData(),
                            dir.file(QStringLiteral("COM2")).toLocal8Bit().constData()),
                  0);
        const QStringList entries = dir.entries();
        // The X server that goes away is this case's own.
        std::unique_ptr<Xvfb> own;
        if (c.signal == 0) {
            own = std::make_unique<Xvfb>();
            ASSERT_FALSE(own->display().isEmpty()) << "Xvfb did not start";
        }
        const Xvfb* x = own ? own.get() : x_;
        TempDir runtime; // the single-copy socket's, and no warning for a missing one
        ASSERT_EQ(::chmod(runtime.path().toLocal8Bit().constData(), 0700), 0);

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("DISPLAY"), x->display());
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(dir.path());
        program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        program.start(QString::fromLocal8Bit(binary), {});
        ASSERT_TRUE(program.waitForStarted(10000));

        const QString main = x->findWindow(QStringLiteral("^Geb.*renwart$"));
        ASSERT_FALSE(main.isEmpty()) << "no main window; the program's state " << program.state()
                                     << ", stderr: " << program.readAllStandardError().constData();
        QThread::msleep(300);
        if (c.at != At::Idle) {
            x->press(main, QStringLiteral("alt+w"));
            EXPECT_TRUE(modem.waitForTail("ATZ\r\n", 10000)) << "no dial started";
            const QString question = x->findWindow(QStringLiteral("^Best.*tigen$"));
            ASSERT_FALSE(question.isEmpty()) << "no dial question";
            if (c.at == At::TakeOverDialog) {
                x->press(question, QStringLiteral("j"));
                EXPECT_TRUE(modem.waitForTail("ATDT0301234\r\n", 10000)) << "no dial line";
                EXPECT_FALSE(x->findWindow(QStringLiteral("^W.*hle 0301234$")).isEmpty())
                    << "no take-over dialog";
            }
            QThread::msleep(200);
        }

        if (c.signal != 0)
            ASSERT_EQ(::kill(pid_t(program.processId()), c.signal), 0);
        else
            own.reset();
        const bool ended = program.waitForFinished(10000);
        if (!ended) {
            program.kill();
            program.waitForFinished(3000);
        }
        ASSERT_TRUE(ended) << "the program did not end";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "ended by the signal itself";
        const QByteArray err = program.readAllStandardError();
        if (c.signal != 0) {
            EXPECT_EQ(program.exitCode(), 0) << err.constData();
        } else {
            EXPECT_EQ(program.exitCode(), 1);
            EXPECT_EQ(err.count('\n'), 1) << err.constData();
            EXPECT_TRUE(err.startsWith("dorsval: Anzeige nicht mehr erreichbar ("))
                << err.constData();
        }

        // The hang-up went out after the dial line, and nothing else.
        if (!c.wire.isEmpty()) {
            EXPECT_TRUE(modem.waitForTail(c.wire, 2000));
        }
        QThread::msleep(50);
        EXPECT_EQ(modem.received(), c.wire);

        // The port as it was: line settings, no exclusive use, no lock.
        termios after;
        ASSERT_EQ(tcgetattr(modem.slaveFd(), &after), 0);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
        EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
        int exclusive = -1;
        EXPECT_EQ(::ioctl(modem.slaveFd(), TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 0);
        const int fd =
            ::open(modem.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the port stayed locked";
        ::close(fd);

        // Nothing saved: the total, the phone book and the logbook are as they were.
        EXPECT_EQ(dir.entries(), entries);
        EXPECT_EQ(dir.read(QStringLiteral("dorsval.ini")), kSettings);
        EXPECT_EQ(dir.read(QStringLiteral("adressen.adr")), kPhoneBook);
        EXPECT_EQ(dir.read(QStringLiteral("logbuch.txt")), kLogbookHeader);
    }
}

} // namespace
