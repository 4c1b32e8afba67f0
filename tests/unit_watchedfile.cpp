#include "platform/errors.h"
#include "platform/files.h"
#include "platform/watchedfile.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Sets the file's modification time, so that two writes within one clock step differ.
void touch(const QString& path, long sec) {
    const timespec times[2] = {{sec, 0}, {sec, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace

TEST(WatchedFile, ReadsAgainOnlyAfterAChange) {
    TempDir t;
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(t.path()));
    platform::WatchedFile w(QStringLiteral("feiertage.txt"));
    QByteArray bytes = "stale";
    bool present = true;

    // Missing: read once as absent, then unchanged.
    EXPECT_TRUE(w.changed());
    EXPECT_TRUE(w.reload(&bytes, &present));
    EXPECT_FALSE(present);
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_FALSE(w.changed());
    EXPECT_FALSE(w.reload(&bytes, &present));

    // Appears in another letter case.
    t.write(QStringLiteral("Feiertage.TXT"), "24.12.\n");
    touch(t.file(QStringLiteral("Feiertage.TXT")), 1000);
    EXPECT_TRUE(w.reload(&bytes, &present));
    EXPECT_TRUE(present);
    EXPECT_EQ(bytes, QByteArray("24.12.\n"));
    EXPECT_FALSE(w.reload(&bytes, &present));

    // The same size and time, another content written in place: the change time tells
    // (once the file system's clock has moved on).
    QThread::msleep(50);
    t.write(QStringLiteral("Feiertage.TXT"), "31.12.\n");
    touch(t.file(QStringLiteral("Feiertage.TXT")), 1000);
    EXPECT_TRUE(w.reload(&bytes, &present));
    EXPECT_EQ(bytes, QByteArray("31.12.\n"));

    // A new file renamed over it.
    t.write(QStringLiteral("new"), "01.05.\n");
    ASSERT_EQ(::rename(QFile::encodeName(t.file(QStringLiteral("new"))).constData(),
                       QFile::encodeName(t.file(QStringLiteral("Feiertage.TXT"))).constData()),
              0);
    EXPECT_TRUE(w.changed());
    EXPECT_TRUE(w.reload(&bytes, &present));
    EXPECT_EQ(bytes, QByteArray("01.05.\n"));

    // Grown beyond the limit: refused before it is read, once.
    t.write(QStringLiteral("Feiertage.TXT"), QByteArray(platform::files::kMaxReadWhole + 1, '#'));
    try {
        w.reload(&bytes, &present);
        ADD_FAILURE() << "a file over the limit was read";
    } catch (const platform::Failure& f) {
        EXPECT_EQ(f.text(), QStringLiteral("Datei größer als 1 MiB"));
    }
    EXPECT_FALSE(w.reload(&bytes, &present));

    // Replaced by a directory: told once, no file any more.
    ASSERT_TRUE(QFile::remove(t.file(QStringLiteral("Feiertage.TXT"))));
    t.mkdir(QStringLiteral("feiertage.txt"));
    try {
        w.reload(&bytes, &present);
        ADD_FAILURE() << "a directory was taken for a file";
    } catch (const platform::Failure& f) {
        EXPECT_EQ(f.text(), QStringLiteral("Dateizugriff verweigert"));
    }
    EXPECT_FALSE(present);
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_FALSE(w.changed());
    EXPECT_FALSE(w.reload(&bytes, &present));

    w.invalidate();
    EXPECT_TRUE(w.changed());
    QDir::setCurrent(old);
}

TEST(WatchedFile, LineErrorTextNamesTheFileAndEachLine) {
    using platform::LineError;
    EXPECT_EQ(platform::lineErrorText(QStringLiteral("feiertage.txt"),
                                      {{3, QStringLiteral("„32.01.“ ist kein Datum")}}),
              QStringLiteral("feiertage.txt: eine Zeile ist unlesbar und bleibt unbeachtet\n"
                             "Zeile 3: „32.01.“ ist kein Datum"));
    QList<LineError> many;
    for (int i = 1; i <= 12; ++i)
        many.append({i * 2, QStringLiteral("x")});
    const QStringList lines =
        platform::lineErrorText(QStringLiteral("f"), many).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines.first(), QStringLiteral("f: 12 Zeilen sind unlesbar und bleiben unbeachtet"));
    EXPECT_EQ(lines[10], QStringLiteral("Zeile 20: x"));
    EXPECT_EQ(lines.last(), QStringLiteral("und 2 weitere"));
}
