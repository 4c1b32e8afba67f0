#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// A Hayes modem on a pseudo-terminal. The program opens the slave end (a test links it as
// "COM2" in its working directory); the modem records every byte written to it and answers
// from a thread of its own, so it also serves a dial running in another process.
//
// It echoes what it receives (unless told not to), answers each command line but a dial
// with "OK" (if asked), answers a dial line with the reply the test sets, and sends whatever
// the test hands to send().
class FakeModem {
public:
    FakeModem();
    ~FakeModem();
    FakeModem(const FakeModem&) = delete;
    FakeModem& operator=(const FakeModem&) = delete;

    QString slavePath() const { return slavePath_; }
    // The modem's own descriptor of the slave end: it keeps the line open, so its settings
    // (tcgetattr/tcsetattr) can be read and set while the program is not using it.
    int slaveFd() const { return slave_; }

    QByteArray received() const;
    void clearReceived();
    // Waits (without running the caller's event loop) until received() ends with tail.
    bool waitForTail(const QByteArray& tail, int ms) const;

    void setEcho(bool on);
    void setAnswerOk(bool on);
    void setDialReply(const QByteArray& reply);

    void send(const QByteArray& bytes);
    // Nothing of send() is still queued in the modem itself.
    bool outboxEmpty() const;
    // Bytes waiting in the slave's input queue, not yet read by the program.
    int slaveInputQueued() const;

    // Sends filler lines without end, as fast as the line takes them, until turned off.
    void flood(bool on);
    // Stops reading from the line, so that the program's writes back up.
    void pause(bool on);
    // Hangs up the modem end: the program's writes fail from now on.
    void closeMaster();
    // While the returned lock is held the modem's thread neither allocates nor frees. A test
    // forks with it held: the sanitizers' allocator stays locked in a child forked while
    // another thread was inside it.
    std::unique_lock<std::mutex> holdStill() const { return std::unique_lock(mutex_); }

private:
    void run();
    void wake();
    void handleInput(const char* data, int n);

    int master_ = -1;
    int slave_ = -1;
    int wakeFd_ = -1;
    QString slavePath_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    QByteArray received_;
    QByteArray outbox_;
    QByteArray line_;
    QByteArray dialReply_;
    bool echo_ = true;
    bool answerOk_ = false;
    bool flood_ = false;
    bool paused_ = false;
    bool started_ = false; // the thread runs its loop

    std::atomic<bool> stop_{false};
    std::thread thread_;
};
