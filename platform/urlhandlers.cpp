/*
 * Runs xdg-mime as a child process and passes the first line of its output to a callback, with
 * finish, failed start and a five-second timer all meeting in one answer step that lets only the
 * first through.
 */
#include "platform/urlhandlers.h"

#include <QProcess>
#include <QTimer>
#include <memory>

namespace platform {

void XdgUrlHandlers::find(const QString& scheme, QObject* context, Done done) {
    auto* query = new QProcess(context);
    query->setProgram(QStringLiteral("xdg-mime"));
    query->setArguments({QStringLiteral("query"), QStringLiteral("default"),
                         QStringLiteral("x-scheme-handler/") + scheme});
    query->setStandardInputFile(QProcess::nullDevice());
    query->setProcessChannelMode(QProcess::SeparateChannels);
    // Shared, because each connection below holds its own copy of answer.
    auto answered = std::make_shared<bool>(false);
    auto answer = [query, done, answered](const QString& desktopFile) {
        // Once only: a time-out's kill also ends in finished.
        if (*answered)
            return;
        *answered = true;
        // Deferred, as answer can run inside a signal of query itself.
        query->deleteLater();
        done(desktopFile);
    };
    QObject::connect(
        query, &QProcess::finished, query, [query, answer](int code, QProcess::ExitStatus st) {
            const QString out = QString::fromUtf8(query->readAllStandardOutput()).trimmed();
            answer(st == QProcess::NormalExit && code == 0 ? out.section(QLatin1Char('\n'), 0, 0)
                                                           : QString());
        });
    // A process that failed to start never emits finished; after a crash finished still comes and
    // answers.
    QObject::connect(query, &QProcess::errorOccurred, query, [answer](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            answer(QString());
    });
    QTimer::singleShot(5000, query, [query, answer] {
        query->kill();
        answer(QString());
    });
    query->start();
}

} // namespace platform
