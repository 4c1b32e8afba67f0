// The modem dialer against a fake Hayes modem on a pseudo-terminal linked as "COM2" in a
// fresh working directory.

#include "dialing/widgets/dialdlg.h"
#include "dialing/widgets/dialer.h"
#include "platform/serialport.h"
#include "support/eventwait.h"
#include "support/fakeboxes.h"
#include "support/fakemodem.h"
#include "support/tempdir.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

const QString kTakeOver = QStringLiteral("Bitte Gespräch übernehmen!");
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

double threadCpuMs() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

QLabel* label1(QDialog* d) {
    return d->findChild<QLabel*>(QStringLiteral("Label1"));
}

// The three ways the user closes the take-over dialog; each runs its real modal loop.
enum class CloseBy { OkButton, CloseBox, ReturnKey };

int closeDialog(QDialog* d, CloseBy how) {
    QTimer::singleShot(0, d, [d, how] {
        switch (how) {
        case CloseBy::OkButton:
            d->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
            break;
        case CloseBy::CloseBox: {
            QCloseEvent ev;
            QCoreApplication::sendEvent(d, &ev);
            break;
        }
        case CloseBy::ReturnKey: {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(d, &press);
            break;
        }
        }
    });
    // Never hang the test run if the dialog refuses to close.
    QTimer::singleShot(5000, d, [d] {
        ADD_FAILURE() << "the take-over dialog did not close";
        d->done(QDialog::Rejected);
    });
    return d->exec();
}

// Sends one reply and lets the dialer take it in a read of its own.
void deliver(FakeModem& modem, const QByteArray& bytes) {
    modem.send(bytes);
    EXPECT_TRUE(waitUntil([&] { return modem.outboxEmpty() && modem.slaveInputQueued() == 0; }))
        << "reply not read: " << bytes.toStdString();
    spin(20);
}

class DialerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        oldCwd = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        linkPort("COM2");
    }
    void TearDown() override { QDir::setCurrent(oldCwd); }

    void linkPort(const QString& name, const QString& target = {}) {
        QFile::remove(name);
        const QString to = target.isEmpty() ? modem.slavePath() : target;
        ASSERT_EQ(::symlink(to.toLocal8Bit().constData(), name.toLocal8Bit().constData()), 0);
    }

    std::unique_ptr<TDialer> makeDialer(const QString& number = QStringLiteral("0301234")) {
        auto d = std::make_unique<TDialer>(ports, boxes);
        d->ComPort = TDialer::dpCOM2;
        d->NumberToDial = number;
        return d;
    }

    QTemporaryDir dir;
    QString oldCwd;
    FakeModem modem;
    FakeBoxes boxes;
    platform::PosixSerialPorts ports;
};

TEST_F(DialerTest, NewDialerHasEveryFieldZero) {
    TDialer d(ports, boxes);
    EXPECT_EQ(d.ComPort, TDialer::dpCOM1);
    EXPECT_TRUE(d.NumberToDial.isEmpty());
    EXPECT_FALSE(d.Confirm);
    EXPECT_EQ(d.Method, TDialer::dmTone);
    EXPECT_TRUE(d.InitStr.isEmpty());
    EXPECT_FALSE(d.Confirmed());
}

TEST_F(DialerTest, TakeOverDialog) {
    TDialerDlg dlg(boxes);
    EXPECT_EQ(dlg.objectName(), "DialerDlg");
    EXPECT_EQ(dlg.size(), QSize(256, 98));
    EXPECT_EQ(dlg.Label1->text(), kTakeOver);
    EXPECT_EQ(dlg.Label1->geometry(), QRect(11, 32, 190, 17));
    EXPECT_EQ(dlg.Label1->textFormat(), Qt::PlainText);
    EXPECT_LE(dlg.Label1->fontMetrics().horizontalAdvance(kTakeOver), 190);
    EXPECT_LE(dlg.Label1->fontMetrics().height(), 17 + 2);
    EXPECT_EQ(dlg.Image1->geometry(), QRect(208, 8, 41, 41));
    EXPECT_EQ(dlg.BitBtn1->objectName(), "BitBtn1");
    EXPECT_EQ(dlg.BitBtn1->text(), "OK");
    EXPECT_EQ(dlg.BitBtn1->geometry(), QRect(97, 64, 57, 25));
    EXPECT_TRUE(dlg.BitBtn1->isDefault());
    // A glyph like every other OK button of the program.
    EXPECT_FALSE(dlg.BitBtn1->icon().isNull());
    EXPECT_FALSE(dlg.BitBtn1->icon().pixmap(16, 16).isNull());
}

// The bytes on the wire for each path through a dial, and how the dialog was closed.
TEST_F(DialerTest, BytesOnTheWire) {
    struct Case {
        const char* name;
        QString init;
        bool confirm;
        bool yes;
        TDialer::TMethod method;
        QString number;
        QByteArray beforeHangUp; // all bytes written while the dialog is open
        bool dialog;
        CloseBy close;
        bool confirmed;
    };
    const QString long40 = QStringLiteral("AT&F&C1&D2S7=60S0=0L3M1X4E1V1Q0S11=55W2");
    const Case cases[] = {
        {"init, Yes, tone, dashes and letters", "ATZ", true, true, TDialer::dmTone,
         "0123-45 Nummer", "ATZ\r\nATDT0123-45 Nummer\r\n", true, CloseBy::OkButton, true},
        {"no init, no question, pulse", "", false, false, TDialer::dmPulse, "0", "ATDP0\r\n", true,
         CloseBy::CloseBox, false},
        {"empty number", "", true, true, TDialer::dmTone, "", "ATDT\r\n", true, CloseBy::ReturnKey,
         true},
        {"No: init line only", "AT&F", true, false, TDialer::dmTone, "123", "AT&F\r\n", false,
         CloseBy::OkButton, false},
        {"lines longer than 31 characters", long40, false, false, TDialer::dmPulse,
         "01234567890123456789", (long40 + "\r\nATDP01234567890123456789\r\n").toLatin1(), true,
         CloseBy::OkButton, false},
        {"code page bytes", QStringLiteral("AT€ä"), false, false, TDialer::dmTone, "9",
         "AT\x80\xE4\r\nATDT9\r\n", true, CloseBy::OkButton, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        modem.clearReceived();
        auto d = makeDialer(c.number);
        d->InitStr = c.init;
        d->Confirm = c.confirm;
        d->Method = c.method;
        if (c.confirm)
            boxes.expectQuestion(c.yes);
        if (c.dialog) {
            boxes.expectDialog([&](QDialog* dlg) {
                EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Wähle ") + c.number);
                EXPECT_EQ(label1(dlg)->text(), kTakeOver);
                // Everything but the hang-up is out while the dialog is open.
                EXPECT_TRUE(modem.waitForTail(c.beforeHangUp, 2000));
                spin(20);
                EXPECT_EQ(modem.received(), c.beforeHangUp);
                return closeDialog(dlg, c.close);
            });
        }
        d->Dial();
        const QByteArray expected = c.dialog ? c.beforeHangUp + "ATH\r\n" : c.beforeHangUp;
        EXPECT_TRUE(modem.waitForTail(expected, 2000));
        spin(20);
        EXPECT_EQ(modem.received(), expected);
        EXPECT_EQ(d->Confirmed(), c.confirmed);
        if (c.confirm) {
            ASSERT_FALSE(boxes.shown().isEmpty());
            EXPECT_EQ(boxes.shown().first().text,
                      QStringLiteral("Nummer ") + c.number + QStringLiteral(". wählen?"));
        }
        EXPECT_TRUE(boxes.allAnswered());
        boxes.clear();
    }
}

// Each read is judged by itself; a later match replaces an earlier one.
TEST_F(DialerTest, RepliesShownInTheDialog) {
    struct Case {
        const char* name;
        QList<QByteArray> reads;
        QString label;
    };
    const Case cases[] = {
        {"no dial tone", {"\r\nNO DIALTONE\r\n"}, "No Dialtone"},
        {"lower case", {"no dialtone"}, "No Dialtone"},
        {"busy, mixed case", {"\r\nBuSy\r\n"}, "Line is busy"},
        {"both words in one read", {"\r\nBUSY\r\nNO DIALTONE\r\n"}, "No Dialtone"},
        {"other output", {"ATDT0301234\r\r\nOK\r\nCONNECT 2400\r\nRING\r\n"}, kTakeOver},
        {"split over two reads", {"\r\nBU", "SY\r\n"}, kTakeOver},
        {"a later match wins, never back", {"BUSY", "NO DIALTONE", "OK"}, "No Dialtone"},
        {"a zero byte does not end the text", {QByteArray("\0BUSY", 5)}, "Line is busy"},
        // One read takes at most 128 bytes.
        {"a word within the first 128 bytes", {QByteArray(124, '.') + "BUSY"}, "Line is busy"},
        {"a word across the 128th byte", {QByteArray(126, '.') + "BUSY"}, kTakeOver},
    };
    modem.setEcho(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = makeDialer();
        QString label;
        boxes.expectDialog([&](QDialog* dlg) {
            for (const QByteArray& r : c.reads)
                deliver(modem, r);
            label = label1(dlg)->text();
            return closeDialog(dlg, CloseBy::OkButton);
        });
        d->Dial();
        EXPECT_EQ(label, c.label);
    }
    // The modem's own echo is read and ignored like any other output.
    modem.setEcho(true);
    modem.setAnswerOk(true);
    auto d = makeDialer(QStringLiteral("BUS"));
    d->InitStr = QStringLiteral("ATE1");
    boxes.expectDialog([&](QDialog* dlg) {
        EXPECT_TRUE(modem.waitForTail("ATDTBUS\r\n", 2000));
        spin(100);
        EXPECT_EQ(label1(dlg)->text(), kTakeOver);
        return closeDialog(dlg, CloseBy::OkButton);
    });
    d->Dial();
}

TEST_F(DialerTest, DialReplyOfTheModem) {
    modem.setDialReply("\r\nNO DIALTONE\r\n");
    auto d = makeDialer();
    boxes.expectDialog([&](QDialog* dlg) {
        EXPECT_TRUE(waitUntil([&] { return label1(dlg)->text() == "No Dialtone"; }));
        return closeDialog(dlg, CloseBy::OkButton);
    });
    d->Dial();
    EXPECT_TRUE(modem.waitForTail("ATH\r\n", 2000));
}

// A reply waiting when the port closes, or arriving later, is never read.
TEST_F(DialerTest, ReplyAfterThePortIsClosed) {
    modem.setEcho(false);
    auto d = makeDialer();
    boxes.expectDialog([&](QDialog*) {
        modem.send("\r\nBUSY\r\n");
        // Queued on the line, but the dialog closes before the dialer gets to it.
        QElapsedTimer t;
        t.start();
        while (modem.slaveInputQueued() < 8 && t.elapsed() < 2000)
            QThread::msleep(1);
        EXPECT_EQ(modem.slaveInputQueued(), 8);
        return int(QDialog::Rejected);
    });
    d->Dial();
    spin(50);
    modem.send("NO DIALTONE\r\n");
    spin(50);
    d.reset();
    modem.send("BUSY\r\n");
    spin(50);
    EXPECT_EQ(modem.slaveInputQueued(), 8 + 13 + 6);
    EXPECT_EQ(modem.received(), "ATDT0301234\r\nATH\r\n");
}

TEST_F(DialerTest, PortMissingNamesThePort) {
    // A first dial that is confirmed, so that "Confirmed unchanged" means something.
    auto d = makeDialer();
    d->Confirm = true;
    boxes.expectQuestion(true);
    boxes.expectDialog([](QDialog* dlg) { return closeDialog(dlg, CloseBy::OkButton); });
    d->Dial();
    ASSERT_TRUE(d->Confirmed());
    ASSERT_TRUE(modem.waitForTail("ATH\r\n", 2000));
    modem.clearReceived();
    boxes.clear();

    // Each COMn is a link to a device that is not there, so no /dev/ttyS* is tried.
    const TDialer::TComPort ports4[] = {TDialer::dpCOM1, TDialer::dpCOM2, TDialer::dpCOM3,
                                        TDialer::dpCOM4};
    for (int i = 0; i < 4; ++i)
        linkPort(QStringLiteral("COM%1").arg(i + 1), dir.filePath("no-such-device"));
    for (int i = 0; i < 4; ++i) {
        d->ComPort = ports4[i];
        boxes.expectDialerError();
        d->Dial();
        EXPECT_EQ(boxes.shown().last().caption, "Fehler");
        EXPECT_EQ(boxes.shown().last().text, QStringLiteral("Unable to open COM%1").arg(i + 1));
        EXPECT_TRUE(d->Confirmed());
    }
    EXPECT_EQ(boxes.shown().size(), 4); // no question, no dialog
    spin(20);
    EXPECT_TRUE(modem.received().isEmpty());
}

TEST_F(DialerTest, Com4IsTheFourthPort) {
    linkPort("COM4");
    QFile::remove("COM2");
    auto d = makeDialer();
    d->ComPort = TDialer::dpCOM4;
    boxes.expectDialog([](QDialog* dlg) { return closeDialog(dlg, CloseBy::OkButton); });
    d->Dial();
    EXPECT_TRUE(modem.waitForTail("ATDT0301234\r\nATH\r\n", 2000));
}

TEST_F(DialerTest, NotATerminal) {
    QFile::remove("COM2");
    {
        QFile f("COM2");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    auto d = makeDialer();
    d->InitStr = QStringLiteral("ATZ");
    boxes.expectDialerError();
    d->Dial();
    EXPECT_EQ(boxes.texts(), QStringList{"Unable to open COM2"});
    EXPECT_EQ(QFileInfo("COM2").size(), 0); // nothing was written into the file
}

// Another program holds the port with a flock of its own (root passes TIOCEXCL, not this).
TEST_F(DialerTest, PortInUseByAnotherHolder) {
    const int holder =
        ::open(modem.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    auto d = makeDialer();
    boxes.expectDialerError();
    d->Dial();
    EXPECT_EQ(boxes.texts(), QStringList{"Unable to open COM2"});
    ::close(holder);
    spin(20);
    EXPECT_TRUE(modem.received().isEmpty());

    // While a dial has the port, nobody else gets it; afterwards it is free again.
    boxes.clear();
    boxes.expectDialog([&](QDialog* dlg) {
        QString error;
        EXPECT_EQ(platform::PosixSerialPorts().open(2, &error), nullptr);
        EXPECT_FALSE(error.isEmpty());
        return closeDialog(dlg, CloseBy::OkButton);
    });
    d->Dial();
    QString error;
    auto again = platform::PosixSerialPorts().open(2, &error);
    EXPECT_NE(again, nullptr) << error.toStdString();
}

// The modem hangs up after the init line: the dial line fails, no dialog, no "ATH"; the
// notifier on the dead line is switched off instead of firing without end.
TEST_F(DialerTest, ModemGoneBeforeTheDialLine) {
    auto d = makeDialer();
    d->InitStr = QStringLiteral("ATZ");
    d->Confirm = true;
    boxes.expectQuestion(true, [&] {
        EXPECT_TRUE(modem.waitForTail("ATZ\r\n", 2000));
        modem.closeMaster();
    });
    double cpu = -1;
    boxes.expectDialerError([&] {
        spin(50); // the end-of-file activations come and are turned off here
        const double before = threadCpuMs();
        spin(400);
        cpu = threadCpuMs() - before;
    });
    d->Dial();
    EXPECT_EQ(boxes.texts(), (QStringList{"Nummer 0301234. wählen?", "Unable to dial number"}));
    EXPECT_TRUE(d->Confirmed());
    EXPECT_EQ(modem.received(), "ATZ\r\n");
    EXPECT_LT(cpu, 150.0) << "event loop busy on a dead line";
}

// A line that takes nothing (a handshake holding it) fails the write after 2 s instead of
// freezing the program; the close is bounded too.
TEST_F(DialerTest, WriteThatCannotGoOutTimesOut) {
    modem.pause(true);
    auto d = makeDialer();
    d->InitStr = QString(1 << 20, QLatin1Char('A'));
    boxes.expectDialerError();
    QElapsedTimer t;
    t.start();
    d->Dial();
    const qint64 ms = t.elapsed();
    EXPECT_EQ(boxes.texts(), QStringList{"Error initializing a modem"});
    EXPECT_GE(ms, 1900);
    EXPECT_LT(ms, 6000);
    modem.pause(false);
    spin(100);
    EXPECT_FALSE(modem.received().contains("ATDT"));
}

// A modem that floods replies neither freezes the dialog nor hides a later "BUSY".
TEST_F(DialerTest, FloodOfReplies) {
    auto d = makeDialer();
    int ticks = 0;
    boxes.expectDialog([&](QDialog* dlg) {
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start();
        modem.flood(true);
        spin(500);
        EXPECT_GE(ticks, 10) << "timers starved by the flood";
        // Repeated, since a read may cut a single one in two.
        modem.send(QByteArray("\r\nBUSY\r\n").repeated(20));
        EXPECT_TRUE(waitUntil([&] { return label1(dlg)->text() == "Line is busy"; }, 10000));
        return closeDialog(dlg, CloseBy::OkButton);
    });
    d->Dial();
    EXPECT_TRUE(modem.waitForTail("ATH\r\n", 5000));
    modem.flood(false);
}

TEST_F(DialerTest, LineSettingsKeptAndRestored) {
    modem.setEcho(false);
    termios before;
    ASSERT_EQ(tcgetattr(modem.slaveFd(), &before), 0);
    // Settings a modem line might have that raw mode must not touch.
    before.c_cflag |= CSTOPB | CLOCAL | CRTSCTS;
    before.c_cflag &= ~tcflag_t(HUPCL);
    cfsetispeed(&before, B2400);
    cfsetospeed(&before, B2400);
    before.c_iflag |= IXON | IXOFF | IXANY | INLCR | ICRNL | ISTRIP | BRKINT | IGNCR;
    before.c_oflag |= OPOST | ONLCR;
    before.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN | ECHOCTL;
    before.c_cc[VMIN] = 5;
    before.c_cc[VTIME] = 3;
    ASSERT_EQ(tcsetattr(modem.slaveFd(), TCSANOW, &before), 0);
    ASSERT_EQ(tcgetattr(modem.slaveFd(), &before), 0);

    auto d = makeDialer();
    boxes.expectDialog([&](QDialog* dlg) {
        termios now;
        EXPECT_EQ(tcgetattr(modem.slaveFd(), &now), 0);
        EXPECT_EQ(now.c_cflag, before.c_cflag);
        EXPECT_EQ(cfgetispeed(&now), cfgetispeed(&before));
        EXPECT_EQ(cfgetospeed(&now), cfgetospeed(&before));
        EXPECT_EQ(now.c_iflag & (IXON | IXOFF | IXANY), before.c_iflag & (IXON | IXOFF | IXANY));
        EXPECT_EQ(now.c_iflag, before.c_iflag & ~tcflag_t(INLCR | IGNCR | ICRNL | ISTRIP | BRKINT));
        EXPECT_EQ(now.c_oflag, before.c_oflag & ~tcflag_t(OPOST));
        EXPECT_EQ(now.c_lflag, before.c_lflag & ~tcflag_t(ICANON | ECHO | ECHOE | ECHOK | ECHONL |
                                                          ISIG | IEXTEN));
        EXPECT_EQ(now.c_cc[VMIN], 1);
        EXPECT_EQ(now.c_cc[VTIME], 0);
        return closeDialog(dlg, CloseBy::OkButton);
    });
    d->Dial();
    // With OPOST off, the line ends go out as written (ONLCR would double the CR).
    EXPECT_TRUE(modem.waitForTail("ATDT0301234\r\nATH\r\n", 2000));
    termios after;
    ASSERT_EQ(tcgetattr(modem.slaveFd(), &after), 0);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(0, memcmp(after.c_cc, before.c_cc, sizeof after.c_cc));
    EXPECT_EQ(cfgetispeed(&after), cfgetispeed(&before));
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
}

// The port's entry in the working directory is found in any letter case.
TEST_F(DialerTest, PortEntryInAnyLetterCase) {
    QFile::remove("COM2");
    linkPort("com2");
    auto d = makeDialer();
    boxes.expectDialog([](QDialog* dlg) { return closeDialog(dlg, CloseBy::OkButton); });
    d->Dial();
    EXPECT_TRUE(modem.waitForTail("ATDT0301234\r\nATH\r\n", 2000));
    EXPECT_TRUE(boxes.allAnswered());
}

// A reply the modem sent while the port was closed belongs to no dial: the open throws it
// away, so an old "BUSY" does not mark a dial the modem answered with OK.
TEST_F(DialerTest, OldRepliesAreDiscardedAtOpen) {
    modem.setEcho(false);
    modem.setAnswerOk(true);
    modem.send("\r\nBUSY\r\n");
    ASSERT_TRUE(waitUntil([&] { return modem.slaveInputQueued() == 8; }));
    auto d = makeDialer();
    d->InitStr = QStringLiteral("ATZ");
    QString label;
    boxes.expectDialog([&](QDialog* dlg) {
        EXPECT_TRUE(modem.waitForTail("ATDT0301234\r\n", 2000));
        spin(100);
        label = label1(dlg)->text();
        return closeDialog(dlg, CloseBy::OkButton);
    });
    d->Dial();
    EXPECT_EQ(label, kTakeOver);
    EXPECT_TRUE(boxes.allAnswered());
}

// An XOFF (0x13, often inside a garbled reply) stops the output of a line with IXON. The
// handshake settings stay, but output restarts at the open and before the hang-up.
TEST_F(DialerTest, XoffFromTheModemDoesNotHoldTheOutput) {
    modem.setEcho(false);
    termios t;
    ASSERT_EQ(tcgetattr(modem.slaveFd(), &t), 0);
    t.c_iflag |= IXON;
    ASSERT_EQ(tcsetattr(modem.slaveFd(), TCSANOW, &t), 0);

    // During the take-over dialog: the hang-up still goes out, at once.
    auto d = makeDialer();
    QElapsedTimer sinceClose;
    boxes.expectDialog([&](QDialog* dlg) {
        EXPECT_TRUE(modem.waitForTail("ATDT0301234\r\n", 2000));
        deliver(modem, "\x13\x7f\x13");
        sinceClose.start();
        return closeDialog(dlg, CloseBy::OkButton);
    });
    d->Dial();
    EXPECT_LT(sinceClose.elapsed(), 1000);
    EXPECT_TRUE(modem.waitForTail("ATDT0301234\r\nATH\r\n", 2000));

    // While the port is closed: the next dial's init line goes out all the same.
    modem.send("\x13");
    ASSERT_TRUE(waitUntil([&] { return modem.outboxEmpty(); }));
    spin(50);
    modem.clearReceived();
    boxes.clear();
    d->InitStr = QStringLiteral("ATZ");
    boxes.expectDialog([](QDialog* dlg) { return closeDialog(dlg, CloseBy::OkButton); });
    d->Dial();
    EXPECT_EQ(boxes.texts(), QStringList{"DialerDlg"});
    EXPECT_TRUE(modem.waitForTail("ATZ\r\nATDT0301234\r\nATH\r\n", 2000));
    // The handshake setting is the line's own.
    ASSERT_EQ(tcgetattr(modem.slaveFd(), &t), 0);
    EXPECT_TRUE(t.c_iflag & IXON);
}

// The 2 s a write may wait for a held line runs the event loop: timers keep firing, but the
// window takes no input meanwhile.
TEST_F(DialerTest, BoundedWriteKeepsTheEventLoopAndDropsInput) {
    modem.pause(true);
    QPushButton other(QStringLiteral("other"));
    other.show();
    int clicks = 0;
    QObject::connect(&other, &QPushButton::clicked, [&] { ++clicks; });
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 10) {
            QTest::mouseClick(&other, Qt::LeftButton);
            QTest::keyClick(&other, Qt::Key_Space);
        }
    });
    timer.start();
    auto d = makeDialer();
    d->InitStr = QString(1 << 20, QLatin1Char('A'));
    boxes.expectDialerError();
    d->Dial();
    timer.stop();
    EXPECT_EQ(boxes.texts(), QStringList{"Error initializing a modem"});
    EXPECT_GE(ticks, 40) << "the window froze during the write";
    EXPECT_EQ(clicks, 0) << "user input reached a window during the write";
    QTest::mouseClick(&other, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    modem.pause(false);
}

// As root the open passes another program's exclusive use; it still counts as "in use", and
// so does a UUCP lock file of a live process. The lock files are read, never written, and a
// holder's exclusive use stays.
TEST_F(DialerTest, PortClaimedByAnotherProgram) {
    TempDir locks;
    platform::PosixSerialPorts lockedPorts({locks.path()});
    const QString lockFile =
        QStringLiteral("LCK..") + modem.slavePath().mid(5).replace(QLatin1Char('/'), '_');
    const pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    ASSERT_GT(dead, 0);
    ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
    const qint32 self = qint32(getpid());
    struct Case {
        const char* name;
        QByteArray lock; // empty: none
        bool exclusiveHolder;
        bool inUse;
    };
    const Case cases[] = {
        {"exclusive use without a flock", {}, true, true},
        {"ASCII lock of a live process", QByteArray::number(self).rightJustified(10) + "\n", false,
         true},
        {"binary lock of a live process", QByteArray(reinterpret_cast<const char*>(&self), 4),
         false, true},
        {"lock of a process that has ended",
         QByteArray::number(qint64(dead)).rightJustified(10) + "\n", false, false},
        {"lock that holds no number", "garbage\n", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        modem.clearReceived();
        boxes.clear();
        QFile::remove(locks.file(lockFile));
        if (!c.lock.isEmpty())
            locks.write(lockFile, c.lock);
        int holder = -1;
        if (c.exclusiveHolder) {
            holder =
                ::open(modem.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            ASSERT_GE(holder, 0);
            ASSERT_EQ(::ioctl(holder, TIOCEXCL), 0);
        }
        TDialer d(lockedPorts, boxes);
        d.ComPort = TDialer::dpCOM2;
        d.NumberToDial = QStringLiteral("123");
        if (c.inUse)
            boxes.expectDialerError();
        else
            boxes.expectDialog([](QDialog* dlg) { return closeDialog(dlg, CloseBy::OkButton); });
        d.Dial();
        EXPECT_TRUE(boxes.allAnswered());
        if (c.inUse) {
            EXPECT_EQ(boxes.texts(), QStringList{"Unable to open COM2"});
            spin(20);
            EXPECT_TRUE(modem.received().isEmpty());
        } else {
            EXPECT_TRUE(modem.waitForTail("ATDT123\r\nATH\r\n", 2000));
        }
        if (holder >= 0) {
            int excl = 0;
            EXPECT_EQ(::ioctl(holder, TIOCGEXCL, &excl), 0);
            EXPECT_EQ(excl, 1) << "the holder's exclusive use was cleared";
            ASSERT_EQ(::ioctl(holder, TIOCNXCL), 0);
            ::close(holder);
        }
        EXPECT_EQ(locks.entries(), c.lock.isEmpty() ? QStringList{} : QStringList{lockFile});
        if (!c.lock.isEmpty()) {
            EXPECT_EQ(locks.read(lockFile), c.lock);
        }
    }
    // After our own dial the line keeps no exclusive use of ours (the modem holds it open).
    int excl = -1;
    EXPECT_EQ(::ioctl(modem.slaveFd(), TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 0);
}

// Dials as an ordinary user, for whom TIOCEXCL counts. The body runs in a forked child that
// has dropped to nobody; its verdict is its exit status.
class DialerAsUserTest : public DialerTest {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to become nobody";
        DialerTest::SetUp();
        ASSERT_EQ(::chmod(dir.path().toLocal8Bit().constData(), 0755), 0);
        ASSERT_EQ(::fchown(modem.slaveFd(), kNobody, kNogroup), 0);
    }

    // Returns the child's exit status (0: every check passed).
    int runAsNobody(const std::function<void()>& body) {
        fflush(stdout);
        fflush(stderr);
        pid_t pid;
        {
            const auto still = modem.holdStill();
            pid = fork();
        }
        if (pid == 0) {
            int code = 0;
            if (setgroups(0, nullptr) != 0 || setresgid(kNogroup, kNogroup, kNogroup) != 0 ||
                setresuid(kNobody, kNobody, kNobody) != 0) {
                code = 3;
            } else {
                body();
                code = ::testing::Test::HasFailure() ? 1 : 0;
            }
            fflush(stdout);
            fflush(stderr);
            _exit(code);
        }
        if (pid < 0)
            return -1;
        QElapsedTimer t;
        t.start();
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (t.elapsed() > 20000) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return -2;
            }
            QThread::msleep(2);
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
    }

    // One dial without question; the dialog is closed at once.
    static void dialOnce(TDialer& d, FakeBoxes& b) {
        b.expectDialog([](QDialog*) { return int(QDialog::Rejected); });
        d.Dial();
        EXPECT_TRUE(b.allAnswered());
        EXPECT_TRUE(b.texts() == QStringList{"DialerDlg"}) << b.texts().join('|').toStdString();
        b.clear();
    }
};

TEST_F(DialerAsUserTest, TwoDialsInARow) {
    linkPort("COM1");
    const int rc = runAsNobody([&] {
        ASSERT_EQ(geteuid(), kNobody);
        FakeBoxes b;
        for (TDialer::TComPort port : {TDialer::dpCOM2, TDialer::dpCOM1}) {
            TDialer d(ports, b);
            d.ComPort = port;
            d.NumberToDial = QStringLiteral("123");
            dialOnce(d, b);
            dialOnce(d, b);
        }
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(modem.waitForTail(QByteArray("ATDT123\r\nATH\r\n").repeated(4), 2000))
        << modem.received().toStdString();
}

TEST_F(DialerAsUserTest, PortHeldByAnotherInstance) {
    QString error;
    auto holder = ports.open(2, &error); // flock and TIOCEXCL, as this program takes it
    ASSERT_NE(holder, nullptr) << error.toStdString();
    int rc = runAsNobody([&] {
        FakeBoxes b;
        TDialer d(ports, b);
        d.ComPort = TDialer::dpCOM2;
        b.expectDialerError();
        d.Dial();
        EXPECT_TRUE(b.texts() == QStringList{"Unable to open COM2"})
            << b.texts().join('|').toStdString();
    });
    EXPECT_EQ(rc, 0);
    spin(20);
    EXPECT_TRUE(modem.received().isEmpty());

    // Once the holder lets go, an ordinary user gets the port.
    holder->close();
    rc = runAsNobody([&] {
        FakeBoxes b;
        TDialer d(ports, b);
        d.ComPort = TDialer::dpCOM2;
        d.NumberToDial = QStringLiteral("123");
        dialOnce(d, b);
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(modem.waitForTail("ATDT123\r\nATH\r\n", 2000));
}

} // namespace
