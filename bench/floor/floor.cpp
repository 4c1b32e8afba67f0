// The floor the program's start-up, CPU and memory figures are measured against: a bare
// widgets window of the main window's outer size (a menu bar over a 345 x 337 client) with
// one label, in the same style and font. With FLOOR_TICK=1 a 200 ms timer rewrites the
// label on every tick, as a running call's rest display does.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStyleFactory>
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
    return app.exec();
}
