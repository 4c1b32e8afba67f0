// Ende on a full file system and with denied access: the error in the standard error box,
// the window stays open, and the stored files stay whole (or are rewritten in place where
// only the directory is closed).
#include "support/appfixture.h"
#include "support/inilines.h"
#include "support/privilege.h"
#include "support/programrun.h"
#include "support/tempdir.h"
#include "support/testdata.h"

#include "phonebook/widgets/comboboxes.h"

#include <QDir>
#include <QPushButton>
#include <cstdio>

namespace {

const QByteArray kIni = IniLines{}.editor("ed").total("   7.50").bytes();
const QByteArray kBook = "Anna\r\n089 1\r\n2\r\n";

// Runs the real window in dir: adds `entries` phone-book entries through Add, changes the
// port, presses Ende and compares what the error box showed with `error` (empty: none, and
// the window must have closed). Returns 0 when all went so.
int endeIn(const QString& dir, int entries, const QString& error) {
    if (!QDir::setCurrent(dir))
        return 10;
    ProgramRun run;
    TF_Gebuhr* w = run.start();
    if (!w)
        return 11;
    for (int i = 0; i < entries; ++i) {
        w->C_Adressen->setText(QStringLiteral("Name %1").arg(i));
        w->E_Nummer->setText(QStringLiteral("0%1").arg(i, 8, 10, QLatin1Char('0')));
        w->BitBtn1->click();
    }
    w->M_Com1Click();
    if (!error.isEmpty())
        run.boxes.expectStandardError();
    w->B_Ende->click();
    const QStringList shown = run.boxes.texts();
    if (error.isEmpty()) {
        if (!shown.isEmpty() || w->isVisible()) {
            std::fprintf(stderr, "unexpected: %s\n", qPrintable(shown.join(QLatin1Char('|'))));
            return 1;
        }
        return 0;
    }
    if (shown != QStringList{error}) {
        std::fprintf(stderr, "shown: %s\n", qPrintable(shown.join(QLatin1Char('|'))));
        return 2;
    }
    if (!w->isVisible())
        return 3;
    return 0;
}

void seed(const TempDir& t, const QString& sub, mode_t mode = 0644) {
    t.write(sub + QStringLiteral("/dorsval.ini"), kIni, mode);
    t.write(sub + QStringLiteral("/adressen.adr"), kBook, mode);
    t.write(sub + QStringLiteral("/logbuch.txt"), kLogbookHeader, mode);
}

} // namespace

TEST(SaveFaults, FullFileSystemLeavesTheOldFilesWhole) {
    TempDir t;
    t.mkdir(QStringLiteral("fs"));
    SmallFileSystem fs(t.file(QStringLiteral("fs")), 64 * 1024);
    seed(t, QStringLiteral("fs"));
    if (fs.kind() == SmallFileSystem::Tmpfs) {
        // Fill it up but for a few KiB.
        QByteArray filler(40 * 1024, 'x');
        t.write(QStringLiteral("fs/filler"), filler);
    }
    const ChildResult r = fs.run([&] {
        return endeIn(fs.path(), 3000, QStringLiteral("Kapazität des Datenträgers erschöpft."));
    });
    EXPECT_TRUE(r.ok()) << fs.kindName() << ": " << r.describe();
    EXPECT_EQ(t.read(QStringLiteral("fs/adressen.adr")), kBook);
    EXPECT_EQ(t.read(QStringLiteral("fs/dorsval.ini")), kIni);
    const QStringList left = t.entries(QStringLiteral("fs"));
    for (const QString& e : left)
        EXPECT_FALSE(e.startsWith(QLatin1Char('.'))) << "left behind: " << e.toStdString();
}

TEST(SaveFaults, ClosedDirectoryAndFilesAreRefused) {
    ASSERT_TRUE(runningAsRoot()) << "denied access needs root to become the unprivileged user";
    TempDir t;
    t.mkdir(QStringLiteral("data"), 0755);
    seed(t, QStringLiteral("data"));
    const QString dir = t.file(QStringLiteral("data"));
    const ChildResult r =
        runUnprivileged([&] { return endeIn(dir, 1, QStringLiteral("Dateizugriff verweigert.")); });
    EXPECT_TRUE(r.ok()) << r.describe();
    EXPECT_EQ(t.read(QStringLiteral("data/adressen.adr")), kBook);
    EXPECT_EQ(t.read(QStringLiteral("data/dorsval.ini")), kIni);
}

TEST(SaveFaults, ClosedDirectoryWithWritableFilesRewritesInPlace) {
    ASSERT_TRUE(runningAsRoot()) << "denied access needs root to become the unprivileged user";
    TempDir t;
    t.mkdir(QStringLiteral("data"), 0755);
    seed(t, QStringLiteral("data"), 0666);
    const QString dir = t.file(QStringLiteral("data"));
    const ChildResult r = runUnprivileged([&] { return endeIn(dir, 1, QString()); });
    EXPECT_TRUE(r.ok()) << r.describe();
    EXPECT_EQ(t.read(QStringLiteral("data/adressen.adr")), kBook + "Name 0\r\n000000000\r\n2\r\n");
    EXPECT_EQ(t.read(QStringLiteral("data/dorsval.ini")),
              IniLines{}.comPort("1").editor("ed").total("   7.50").bytes());
}
