#include "launcher/execfile.h"

#include "platform/programstart.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {
// How often the wait loop asks whether the program still runs. Between two polls the loop
// sleeps in the event dispatcher.
constexpr int pollMs = 25;
} // namespace

TExecFile::TExecFile(platform::ProgramStarter& starter, QObject* parent)
    : QObject(parent), starter_(starter) {}

bool TExecFile::Execute() {
    const platform::StartOutcome outcome = starter_.start(FileName, Parameters, FilePath, Wait);
    startResult_ = outcome.result;
    pid_ = outcome.pid;
    if (startResult_ <= 32) {
        if (OnFail)
            OnFail(this);
        return false;
    }
    if (!Wait)
        return true;

    const qint64 pid = outcome.pid;
    ++waitDepth_;
    bool ended = false;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(pollMs);
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!starter_.isRunning(pid)) {
            ended = true;
            loop.exit();
        }
    });
    poll.start();
    // Returns early, with ended unset, when the application is told to quit: exit() ends
    // every running event loop, this one and the application's own below it. Returning
    // then lets the application's loop see its pending exit and end the program.
    loop.exec();
    poll.stop();
    if (ended) {
        // Leave only once the queue is empty: what was posted meanwhile is handled first.
        QCoreApplication::processEvents();
    }
    --waitDepth_;
    return true;
}
