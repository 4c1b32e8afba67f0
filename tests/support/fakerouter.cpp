/*
 * Runs the Python router script as a child process and learns its port from the first line it
 * prints. A failed step on the way leaves the port at 0, which running() reports as false, so a
 * test should check that before using host(). The script gets the path of the file that record()
 * reads back.
 */
#include "support/fakerouter.h"

#include <QFile>

FakeRouter::FakeRouter(const Options& o) {
    QStringList args{QStringLiteral(DORSVAL_SOURCE_DIR "/tests/fake_tr064.py"),
                     dir_.filePath(QStringLiteral("record")),
                     QStringLiteral("--user"),
                     o.user,
                     QStringLiteral("--password"),
                     o.password,
                     QStringLiteral("--mode"),
                     o.mode};
    if (o.https) {
        const QString cert = dir_.filePath(o.certName + QStringLiteral(".pem"));
        const QString key = dir_.filePath(o.certName + QStringLiteral(".key"));
        const int rc = QProcess::execute(
            QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
             QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
             QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=fritz.box"),
             QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
        if (rc != 0)
            return;
        args << QStringLiteral("--https") << cert << key;
    }
    // Only stderr is passed through; stdout has to stay readable here for the port line.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("/usr/bin/python3"), args);
    if (!process_.waitForStarted(5000))
        return;
    // The 5 s limit applies to each wait, not to the whole loop; a child that exits early ends it
    // too.
    while (!process_.canReadLine() && process_.waitForReadyRead(5000)) {
    }
    port_ = process_.readLine().trimmed().toInt();
}

FakeRouter::~FakeRouter() {
    process_.kill();
    process_.waitForFinished(2000);
}

QStringList FakeRouter::record() const {
    QFile f(dir_.filePath(QStringLiteral("record")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Without SkipEmptyParts a final line break would add an empty entry.
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
