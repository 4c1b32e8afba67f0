// The real call-monitor connection against a server on 127.0.0.1: bytes through, a refusal
// in words, the growing pauses between tries and a reconnect after the router comes back.
#include "platform/callmonitor.h"
#include "support/eventwait.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <utility>

using State = platform::CallMonitor::State;

namespace {

// A port nobody listens on: taken from a server that is then closed.
quint16 freePort() {
    QTcpServer s;
    // Port 0 lets the system pick a free port, which serverPort() then reports.
    EXPECT_TRUE(s.listen(QHostAddress::LocalHost, 0));
    return s.serverPort();
}

TEST(CallMonitorLink, BytesArriveAndLossIsTriedAgain) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // The first two numbers are the first and the longest pause in milliseconds; retryMs() below
    // gives the 20 back after the first loss.
    platform::TcpCallMonitor link(20, 80, 2000);
    QByteArray got;
    QList<State> states;
    QObject::connect(&link, &platform::CallMonitor::received,
                     [&](const QByteArray& b) { got += b; });
    QObject::connect(&link, &platform::CallMonitor::stateChanged, [&] { states << link.state(); });
    link.open(QStringLiteral("127.0.0.1"), server.serverPort());
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }));
    QTcpSocket* peer = server.nextPendingConnection();
    // A connection pending at the server does not mean that the link has handled its own side yet,
    // so its state is waited for separately.
    ASSERT_TRUE(waitUntil([&] { return link.state() == State::Connected; }));
    peer->write("31.12.26 18:03:07;CALL;0;10;089;0170;SIP1;\r\n");
    // TCP keeps no message boundaries: the line may arrive in several pieces, so they are
    // collected until its end is there.
    ASSERT_TRUE(waitUntil([&] { return got.endsWith("\r\n"); }));
    EXPECT_EQ(got, "31.12.26 18:03:07;CALL;0;10;089;0170;SIP1;\r\n");
    // A router that vanishes without a word is noticed within a minute and a half, not the
    // kernel's two hours.
    const QList<QTcpSocket*> sockets = link.findChildren<QTcpSocket*>();
    // The link's socket is its child object, which is how the test gets at the descriptor. Exactly
    // one also means that no earlier socket is left over.
    ASSERT_EQ(sockets.size(), 1);
    const int fd = int(sockets[0]->socketDescriptor());
    int on = 0;
    socklen_t size = sizeof on;
    ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &size), 0);
    EXPECT_EQ(on, 1);
    // 60 s of silence, then 3 probes 10 s apart: 60 + 3 x 10 = 90 s until a dead peer is noticed.
    for (const auto& [option, want] :
         {std::pair{TCP_KEEPIDLE, 60}, std::pair{TCP_KEEPINTVL, 10}, std::pair{TCP_KEEPCNT, 3}}) {
        int v = 0;
        socklen_t n = sizeof v;
        ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, option, &v, &n), 0);
        EXPECT_EQ(v, want) << option;
    }

    // The router hangs up: a pause, then the next try connects again.
    peer->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return link.state() == State::Waiting; }));
    EXPECT_EQ(link.error(), "Verbindung vom Router beendet");
    EXPECT_EQ(link.retryMs(), 20);
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }));
    ASSERT_TRUE(waitUntil([&] { return link.state() == State::Connected; }));
    // The whole list is compared, so a state signalled twice or a missing Connecting before the
    // second try fails too.
    EXPECT_EQ(states, (QList<State>{State::Connecting, State::Connected, State::Waiting,
                                    State::Connecting, State::Connected}));

    link.close();
    EXPECT_EQ(link.state(), State::Off);
    // An object released with deleteLater() remains a child until its DeferredDelete event is
    // handled. No event loop is running here, so that event type has to be delivered by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(link.findChildren<QTcpSocket*>().isEmpty());
}

TEST(CallMonitorLink, RefusedPausesGrowToTheLimit) {
    const quint16 port = freePort();
    // The pause doubles from 10 and stops at 40: 10, 20, 40, 40, 40.
    platform::TcpCallMonitor link(10, 40, 2000);
    QList<int> pauses;
    QObject::connect(&link, &platform::CallMonitor::stateChanged, [&] {
        // stateChanged also reports Connecting and Off; only on Waiting is there a pause to read.
        if (link.state() == State::Waiting) {
            EXPECT_TRUE(link.refused());
            EXPECT_EQ(link.error(), "Verbindung abgelehnt");
            pauses << link.retryMs();
        }
    });
    link.open(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(waitUntil([&] { return pauses.size() >= 5; }));
    // More tries may have failed by the time the wait returns, so only the first five are
    // compared.
    EXPECT_EQ(pauses.mid(0, 5), (QList<int>{10, 20, 40, 40, 40}));

    // Off: no more tries.
    link.close();
    const qsizetype n = pauses.size();
    // 100 ms is more than twice the longest pause, so a retry still pending after close() would
    // show up as another entry.
    spin(100);
    EXPECT_EQ(pauses.size(), n);
    EXPECT_EQ(link.state(), State::Off);
}

TEST(CallMonitorLink, DroppedAtOnceThePausesGrowAllTheSame) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // The router takes every connection and hangs up at once.
    bool hold = false;
    QTcpSocket* held = nullptr;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        // The accepted socket belongs to the server object and goes with it, so neither branch
        // deletes it.
        QTcpSocket* peer = server.nextPendingConnection();
        if (hold)
            held = peer;
        else
            peer->disconnectFromHost();
    });
    platform::TcpCallMonitor link(10, 40, 2000, 150);
    QList<int> pauses;
    QObject::connect(&link, &platform::CallMonitor::stateChanged, [&] {
        if (link.state() == State::Waiting)
            pauses << link.retryMs();
    });
    link.open(QStringLiteral("127.0.0.1"), server.serverPort());
    ASSERT_TRUE(waitUntil([&] { return pauses.size() >= 4; }));
    // Each of these tries did connect, yet the pauses grow as they do for a refusal: being
    // connected for a moment does not bring back the first pause.
    EXPECT_EQ(pauses.mid(0, 4), (QList<int>{10, 20, 40, 40}));
    // One that held: from the first pause again.
    hold = true;
    // Both conditions are needed: the server may take the connection before the link has reported
    // it.
    ASSERT_TRUE(waitUntil([&] { return held && link.state() == State::Connected; }));
    pauses.clear();
    // 200 ms is longer than the 150 given to the constructor, so this connection counts as one
    // that held.
    spin(200);
    held->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return !pauses.isEmpty(); }));
    EXPECT_EQ(pauses.value(0), 10);
    link.close();
}

TEST(CallMonitorLink, NameThatDoesNotResolve) {
    // With a pause of 5 s the link is still in its first wait when the state and the error are
    // read.
    platform::TcpCallMonitor link(5000, 5000, 5000);
    // The top-level domain "invalid" is reserved and does not resolve, so the test needs no
    // particular network.
    link.open(QStringLiteral("no-such-router.invalid"), 1012);
    EXPECT_EQ(link.state(), State::Connecting); // never waits in open()
    // The lookup may have to wait for a name server, hence the longer limit.
    ASSERT_TRUE(waitUntil([&] { return link.state() == State::Waiting; }, 5000));
    EXPECT_EQ(link.error(), "Rechner nicht gefunden");
    // A failed lookup is not a refusal: refused() tells the two apart for the caller.
    EXPECT_FALSE(link.refused());
}

} // namespace
