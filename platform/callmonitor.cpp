/*
 * Keeps a connection going as a cycle driven by signals and two timers. tryNow() makes a fresh
 * socket and reports Connecting; success leads to Connected, while an error, a disconnect or the
 * timeout goes to fail(), which drops the socket, reports Waiting and arms the retry timer that
 * calls tryNow() again. close() breaks the cycle by stopping both timers and dropping the socket.
 */
#include "platform/callmonitor.h"

#include <QTcpSocket>
#include <algorithm>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace platform {

// All values are stored before the signal, so a slot reads a matching set.
void CallMonitor::setState(State s, const QString& error, bool refused, int retryMs) {
    state_ = s;
    error_ = error;
    refused_ = refused;
    retryMs_ = retryMs;
    emit stateChanged();
}

namespace {

// The kernel's keep-alive, sooner than its two hours: a router that rebooted or lost power
// leaves the connection looking open while no event comes, so it is asked after a quiet
// minute, and three unanswered probes 10 s apart end the connection. The kernel sends them;
// the program does not wake for them.
void keepAliveSoon(qintptr fd) {
    const int idle = 60, interval = 10, probes = 3;
    // Counted from the last traffic: 60 s of quiet plus 3 probes at 10 s each, so a vanished
    // router is noticed after about 90 s.
    setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

QString inWords(const QTcpSocket& s) {
    switch (s.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("Verbindung abgelehnt");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("Verbindung vom Router beendet");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("Rechner nicht gefunden");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("keine Antwort");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("Netzwerk nicht erreichbar");
    default:
        return s.errorString();
    }
}

} // namespace

TcpCallMonitor::TcpCallMonitor(int firstPauseMs, int maxPauseMs, int connectTimeoutMs, int heldMs,
                               QObject* parent)
    : CallMonitor(parent), firstPauseMs_(firstPauseMs), maxPauseMs_(maxPauseMs), heldMs_(heldMs),
      pauseMs_(firstPauseMs) {
    retry_.setSingleShot(true);
    timeout_.setSingleShot(true);
    timeout_.setInterval(connectTimeoutMs);
    connect(&retry_, &QTimer::timeout, this, &TcpCallMonitor::tryNow);
    connect(&timeout_, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("keine Antwort"), false); });
}

TcpCallMonitor::~TcpCallMonitor() {
    dropSocket();
}

void TcpCallMonitor::open(const QString& host, quint16 port) {
    // Also stops a pending retry, which would otherwise fire in the middle of the new attempt.
    close();
    host_ = host;
    port_ = port;
    pauseMs_ = firstPauseMs_;
    connectedFor_.invalidate();
    tryNow();
}

void TcpCallMonitor::close() {
    retry_.stop();
    timeout_.stop();
    dropSocket();
    if (state() != State::Off)
        setState(State::Off);
}

void TcpCallMonitor::tryNow() {
    dropSocket();
    socket_ = new QTcpSocket(this);
    connect(socket_, &QTcpSocket::connected, this, [this] {
        timeout_.stop();
        connectedFor_.start();
        socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        keepAliveSoon(socket_->socketDescriptor());
        setState(State::Connected);
    });
    connect(socket_, &QTcpSocket::readyRead, this, [this] {
        const QByteArray bytes = socket_->readAll();
        if (!bytes.isEmpty())
            emit received(bytes);
    });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this] {
        // The words and the refused flag are taken from the socket before fail() lets go of it.
        fail(inWords(*socket_), socket_->error() == QAbstractSocket::ConnectionRefusedError);
    });
    connect(socket_, &QTcpSocket::disconnected, this,
            [this] { fail(QStringLiteral("Verbindung vom Router beendet"), false); });
    setState(State::Connecting);
    timeout_.start();
    socket_->connectToHost(host_, port_);
}

void TcpCallMonitor::fail(const QString& why, bool refused) {
    // One failure can raise more than one signal; once the socket is gone, a further report must
    // not double the pause again.
    if (!socket_)
        return;
    timeout_.stop();
    dropSocket();
    // With the default values the pauses run 1, 2, 4, 8, 16, 32 and then 60 s. A connection that
    // held 3 s leaves the series where it was; one that held 10 s starts it over.
    if (connectedFor_.isValid() && connectedFor_.elapsed() >= heldMs_)
        pauseMs_ = firstPauseMs_;
    connectedFor_.invalidate();
    const int pause = pauseMs_;
    pauseMs_ = std::min(pauseMs_ * 2, maxPauseMs_);
    // Armed before the state is announced, so that a slot calling close() finds the timer running
    // and can stop it.
    retry_.start(pause);
    setState(State::Waiting, why, refused, pause);
}

void TcpCallMonitor::dropSocket() {
    if (!socket_)
        return;
    QTcpSocket* s = socket_;
    socket_ = nullptr;
    // Must come before abort(), whose disconnected signal would otherwise lead back into fail().
    s->disconnect(this);
    s->abort();
    // Its signal may be what brought us here: it goes once the event loop is back.
    s->deleteLater();
}

} // namespace platform
