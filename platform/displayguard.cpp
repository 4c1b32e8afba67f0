#include "platform/displayguard.h"

#include <QList>

#include <cstdio>
#include <unistd.h>

namespace platform {

namespace {

// A message handler is a plain function: what it needs lives here, only for the moments
// the guard is active while the application object connects.
struct Held {
    const char* program = "";
    QList<std::pair<QtMsgType, QString>> messages;
};
Held* held = nullptr;

void holdBack(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!held)
        return;
    if (type != QtFatalMsg) {
        held->messages.append({type, text});
        return;
    }
    // The first message says which display could not be opened; Qt's later lines are advice.
    QString why = held->messages.isEmpty() ? text : held->messages.first().second;
    why = why.section(QLatin1Char('\n'), 0, 0).trimmed();
    std::fprintf(stderr, "%s: Anzeige nicht erreichbar (%s)\n", held->program,
                 why.toLocal8Bit().constData());
    std::fflush(stderr);
    (void)context;
    ::_exit(1);
}

} // namespace

DisplayGuard::DisplayGuard(const char* program) {
    if (held)
        return;
    held = new Held;
    held->program = program;
    previous_ = qInstallMessageHandler(holdBack);
    active_ = true;
}

DisplayGuard::~DisplayGuard() {
    release();
}

void DisplayGuard::release() {
    if (!active_)
        return;
    active_ = false;
    qInstallMessageHandler(previous_);
    const auto messages = std::move(held->messages);
    delete held;
    held = nullptr;
    for (const auto& [type, text] : messages) {
        switch (type) {
        case QtDebugMsg:
            qDebug("%s", qPrintable(text));
            break;
        case QtInfoMsg:
            qInfo("%s", qPrintable(text));
            break;
        case QtWarningMsg:
            qWarning("%s", qPrintable(text));
            break;
        default:
            qCritical("%s", qPrintable(text));
            break;
        }
    }
}

} // namespace platform
