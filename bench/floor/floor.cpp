// The floor the program's start-up, CPU and memory figures are measured against: a bare
// widgets window of the main window's outer size (a menu bar over a 345 x 337 client) with
// one label, in the same style and font. With FLOOR_TICK=1 a 200 ms timer rewrites the
// label on every tick, as a running call's rest display does. With FLOOR_ROUTER_PORT=N it
// connects to a call monitor on 127.0.0.1:N and shows a button at Start's place whose caption
// follows the CONNECT and DISCONNECT lines: the least a program can do for them.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QTcpSocket>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(11);
    app.setFont(f);

    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Dorsval floor"));
    w.menuBar()
        ->addMenu(QStringLiteral("&Datei"))
        ->addAction(QStringLiteral("&beenden"), &app, &QApplication::quit);
    auto* client = new QWidget(&w);
    client->setFixedSize(345, 337);
    auto* label = new QLabel(QStringLiteral("90,0"), client);
    label->setGeometry(208, 32, 49, 16);
    label->setAlignment(Qt::AlignCenter);
    w.setCentralWidget(client);
    w.adjustSize();
    if (QScreen* screen = w.screen()) {
        QRect frame = w.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        w.move(frame.topLeft());
    }
    w.show();

    QTimer tick;
    int tenths = 900;
    if (qgetenv("FLOOR_TICK") == "1") {
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(200);
        QObject::connect(&tick, &QTimer::timeout, label, [label, &tenths] {
            tenths = tenths > 0 ? tenths - 1 : 900;
            label->setText(QStringLiteral("%1,%2").arg(tenths / 10).arg(tenths % 10));
        });
        tick.start();
    }
    QTcpSocket router;
    QByteArray partial;
    if (const int port = qEnvironmentVariableIntValue("FLOOR_ROUTER_PORT"); port > 0) {
        auto* start = new QPushButton(QStringLiteral("&Start!"), client);
        start->setGeometry(8, 72, 153, 49);
        start->show(); // the window is shown already
        QObject::connect(&router, &QTcpSocket::readyRead, start, [&router, &partial, start] {
            partial += router.readAll();
            qsizetype lf;
            while ((lf = partial.indexOf('\n')) >= 0) {
                const QByteArray line = partial.left(lf);
                partial.remove(0, lf + 1);
                if (line.contains(";CONNECT;"))
                    start->setText(QStringLiteral("&Stop!"));
                else if (line.contains(";DISCONNECT;"))
                    start->setText(QStringLiteral("&Start!"));
            }
        });
        // The router may not listen yet: tried again until it does.
        QObject::connect(&router, &QTcpSocket::errorOccurred, &router, [&router, port] {
            if (router.state() != QAbstractSocket::ConnectedState)
                QTimer::singleShot(100, &router, [&router, port] {
                    router.abort();
                    router.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
                });
        });
        router.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    }
    return app.exec();
}
