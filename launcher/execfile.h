#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace platform {
class ProgramStarter;
}

// How the started program's window should be shown. Stored only: the desktop decides.
enum TWindowStyle { wsNormal, wsMinimize, wsMaximize, wsHide, wsMinNoActivate, wsShowNoActivate };

// Starts a program or opens a document, optionally waiting for the program's end while the
// application's events keep being handled.
class TExecFile : public QObject {
    Q_OBJECT
public:
    explicit TExecFile(platform::ProgramStarter& starter, QObject* parent = nullptr);

    QString FileName;
    QString FilePath; // working directory of the started program; empty: ours
    QString Parameters;
    bool Wait = false;
    std::function<void(TExecFile* sender)> OnFail; // called when a start fails

    TWindowStyle WindowStyle() const { return windowStyle_; }
    void SetWindowStyle(TWindowStyle style) { windowStyle_ = style; }

    // The last start's result: above 32 a started program, otherwise the error code.
    quint16 StartResult() const { return startResult_; }
    bool Waiting() const { return waitDepth_ > 0; }
    // Process id of the last started program; 0 when none was started.
    qint64 ProcessId() const { return pid_; }

    // False when the start failed (after OnFail). With Wait, returns once the program has
    // ended and the event queue is empty, or as soon as the application is asked to quit:
    // the quit stays pending, so the application's own event loop ends as well.
    bool Execute();

private:
    platform::ProgramStarter& starter_;
    TWindowStyle windowStyle_ = wsNormal;
    quint16 startResult_ = 0;
    int waitDepth_ = 0;
    qint64 pid_ = 0;
};
