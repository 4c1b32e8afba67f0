#include "platform/widgets/displayguard.h"

#include <QCoreApplication>
#include <QList>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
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

// Xlib's handler for a broken connection; the display pointer is opaque here.
using IOErrorHandler = int (*)(void*);
using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler);

// Like Held: the handlers are plain functions, called from wherever the loss is noticed.
struct Watch {
    const char* program = "";
    std::function<void()> beforeExit;
    QtMessageHandler previous = nullptr;
    SetIOErrorHandler setIOErrorHandler = nullptr;
    IOErrorHandler previousIOError = nullptr;
    std::atomic<bool> ending{false};
};
Watch* watch = nullptr;

[[noreturn]] void endAtLoss(const QString& why) {
    std::fprintf(stderr, "%s: Anzeige nicht mehr erreichbar (%s)\n", watch->program,
                 why.section(QLatin1Char('\n'), 0, 0).trimmed().toLocal8Bit().constData());
    std::fflush(stderr);
    // Only the main thread may touch the window; elsewhere the port closes with the process.
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread() && watch->beforeExit) {
        // Every loop is left and none entered again: a nested loop would read the broken
        // connection and end the program a second time from inside this one.
        QCoreApplication::exit(1);
        watch->beforeExit();
    }
    std::fflush(nullptr);
    ::_exit(1);
}

void watchMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!watch)
        return;
    if (watch->ending.load())
        return; // the end is under way: its one line is all
    if (text.startsWith(QLatin1String("The X11 connection broke")) && !watch->ending.exchange(true))
        endAtLoss(text);
    watch->previous(type, context, text);
}

int watchIOError(void*) {
    if (!watch)
        return 0;
    if (!watch->ending.exchange(true))
        endAtLoss(QStringLiteral("the X11 connection broke"));
    // Another thread is already ending the program: wait for it rather than end twice.
    for (;;)
        ::pause();
}

} // namespace

DisplayLoss::DisplayLoss(const char* program, std::function<void()> beforeExit) {
    if (watch)
        return;
    watch = new Watch;
    watch->program = program;
    watch->beforeExit = std::move(beforeExit);
    watch->previous = qInstallMessageHandler(watchMessages);
    // Only where the toolkit has loaded Xlib; a program without it never reaches it.
    if (void* xlib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD)) {
        watch->setIOErrorHandler =
            reinterpret_cast<SetIOErrorHandler>(::dlsym(xlib, "XSetIOErrorHandler"));
        if (watch->setIOErrorHandler)
            watch->previousIOError = watch->setIOErrorHandler(watchIOError);
        ::dlclose(xlib);
    }
}

DisplayLoss::~DisplayLoss() {
    if (!watch)
        return;
    qInstallMessageHandler(watch->previous);
    if (watch->setIOErrorHandler)
        watch->setIOErrorHandler(watch->previousIOError);
    delete watch;
    watch = nullptr;
}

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
