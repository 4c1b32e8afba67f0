#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// SIGTERM, SIGHUP and SIGINT brought into the event loop. The handler only writes the
// signal's number into a pipe; a notifier on the other end emits received() in whatever
// event loop runs at that moment, the main one or any nested one (a modal dialog, a message
// box, a wait). A signalfd would need the signals blocked in every thread and in every
// program started from here. One instance at a time; it restores the previous handlers when
// it goes.
class EndSignals : public QObject {
    Q_OBJECT
public:
    explicit EndSignals(QObject* parent = nullptr);
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // False when the pipe or the handlers could not be set up; the signals then keep their
    // default action.
    bool installed() const { return notifier_ != nullptr; }

signals:
    // Once, for the first signal; later ones are swallowed.
    void received(int signo);

private:
    void readPipe();

    int readFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace platform
