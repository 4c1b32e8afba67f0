#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QTcpSocket;

namespace platform {

// The router's call monitor: one TCP connection kept for as long as it is open, tried again
// after a failure with growing pauses. It only carries bytes; what they mean is the
// caller's. Everything runs on the thread that made it, from its event loop: no thread of
// its own, no call that waits.
class CallMonitor : public QObject {
    Q_OBJECT
public:
    enum class State { Off, Connecting, Connected, Waiting };

    using QObject::QObject;
    ~CallMonitor() override = default;

    // Connects to host:port and keeps the connection; an earlier one is dropped first.
    virtual void open(const QString& host, quint16 port) = 0;
    // Drops the connection and every try: no socket afterwards.
    virtual void close() = 0;

    State state() const { return state_; }
    // Waiting: why the last try failed or the connection ended, in words.
    QString error() const { return error_; }
    // Waiting: the router refused the connection (its call monitor is off).
    bool refused() const { return refused_; }
    // Waiting: the pause before the next try.
    int retryMs() const { return retryMs_; }

signals:
    void received(const QByteArray& bytes);
    void stateChanged();

protected:
    void setState(State s, const QString& error = {}, bool refused = false, int retryMs = 0);

private:
    State state_ = State::Off;
    QString error_;
    bool refused_ = false;
    int retryMs_ = 0;
};

// Over QTcpSocket: the name lookup and the connect are asynchronous; a try that neither
// connects nor fails within connectTimeoutMs counts as failed. Pauses between tries double
// from firstPauseMs up to maxPauseMs and start again from the first after a connection that
// held for heldMs: one the router takes and drops at once is no reason to hurry.
// While connected no timer runs: the kernel's keep-alive (after a quiet minute, three
// probes 10 s apart) notices a router that went away without a word.
class TcpCallMonitor : public CallMonitor {
    Q_OBJECT
public:
    explicit TcpCallMonitor(int firstPauseMs = 1000, int maxPauseMs = 60000,
                            int connectTimeoutMs = 10000, int heldMs = 10000,
                            QObject* parent = nullptr);
    ~TcpCallMonitor() override;
    void open(const QString& host, quint16 port) override;
    void close() override;

private:
    void tryNow();
    void fail(const QString& why, bool refused);
    void dropSocket();

    QString host_;
    quint16 port_ = 0;
    QTcpSocket* socket_ = nullptr;
    QTimer retry_;
    QTimer timeout_;
    QElapsedTimer connectedFor_;
    int firstPauseMs_;
    int maxPauseMs_;
    int heldMs_;
    int pauseMs_;
};

} // namespace platform
