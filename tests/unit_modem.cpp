// Command lines, reply matching and the COMn device mapping.

#include "dialing/modem.h"
#include "platform/serialport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using dialing::Reply;

TEST(Modem, DeviceNames) {
    EXPECT_EQ(dialing::deviceName(0), "COM1");
    EXPECT_EQ(dialing::deviceName(3), "COM4");
}

TEST(Modem, CommandLines) {
    EXPECT_EQ(dialing::initLine("ATZ"), "ATZ\r\n");
    EXPECT_EQ(dialing::dialLine(false, "030-123 x"), "ATDT030-123 x\r\n");
    EXPECT_EQ(dialing::dialLine(true, "0"), QByteArray("ATDP0\r\n"));
    EXPECT_EQ(dialing::dialLine(true, ""), "ATDP\r\n");
    EXPECT_EQ(dialing::hangUpLine(), QByteArray("ATH\r\n", 5));
    const QString number(300, QLatin1Char('9'));
    EXPECT_EQ(dialing::dialLine(false, number), "ATDT" + number.toLatin1() + "\r\n");
}

TEST(Modem, ReplyMatching) {
    const struct {
        QByteArray read;
        Reply reply;
    } cases[] = {
        {"\r\nNO DIALTONE\r\n", Reply::NoDialtone},
        {"no dialtone", Reply::NoDialtone},
        {"DialTone", Reply::NoDialtone},
        {"\r\nBUSY\r\n", Reply::Busy},
        {"busy", Reply::Busy},
        {"BUSY then NO DIALTONE", Reply::NoDialtone},
        {"DIAL TONE", Reply::None},
        {"BU", Reply::None},
        {"SY", Reply::None},
        {"OK\r\nCONNECT 2400\r\nRING", Reply::None},
        {QByteArray("x\0busy", 6), Reply::Busy},
        // Only a to z fold: a code-page letter is no letter of the words.
        {"B\xDCSY", Reply::None},
        {"", Reply::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dialing::classifyReply(c.read), c.reply) << c.read.toStdString();
    EXPECT_EQ(dialing::replyText(Reply::NoDialtone), "No Dialtone");
    EXPECT_EQ(dialing::replyText(Reply::Busy), "Line is busy");
    EXPECT_TRUE(dialing::replyText(Reply::None).isEmpty());
}

TEST(SerialPort, DeviceOfEachPort) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    EXPECT_EQ(platform::serialDevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(platform::serialDevicePath(4), "/dev/ttyS3");
    // A link the user made counts even when it leads nowhere; its name is matched ignoring
    // letter case, the exact name first.
    ASSERT_EQ(::symlink("/nonexistent/ttyUSB0", "COM2"), 0);
    ASSERT_EQ(::symlink("/nonexistent/ttyUSB1", "com2"), 0);
    ASSERT_EQ(::symlink("/dev/null", "com3"), 0);
    EXPECT_EQ(platform::serialDevicePath(2), "COM2");
    EXPECT_EQ(platform::serialDevicePath(3), "com3");
    QFile::remove("com2");
    // Any kind of entry: a device node of its own (as root).
    struct stat null;
    if (::geteuid() == 0 && ::stat("/dev/null", &null) == 0 &&
        ::mknod("Com4", S_IFCHR | 0600, null.st_rdev) == 0) {
        EXPECT_EQ(platform::serialDevicePath(4), "Com4");
    }

    QString error;
    EXPECT_EQ(platform::PosixSerialPorts().open(2, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    // /dev/null opens fine but is no terminal.
    QFile::remove("COM2");
    ASSERT_EQ(::symlink("/dev/null", "COM2"), 0);
    EXPECT_EQ(platform::PosixSerialPorts().open(2, &error), nullptr);
    EXPECT_EQ(platform::PosixSerialPorts().open(0, &error), nullptr);
    EXPECT_EQ(platform::PosixSerialPorts().open(5, &error), nullptr);
    QDir::setCurrent(old);
}
