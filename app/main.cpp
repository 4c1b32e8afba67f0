#include "app/activation.h"
#include "app/application.h"
#include "app/commandline.h"
#include "app/ending.h"
#include "app/program.h"
#include "app/tf_gebuhr.h"
#include "platform/callmonitor.h"
#include "platform/clock.h"
#include "platform/diskspace.h"
#include "platform/leakcheck.h"
#include "platform/programstart.h"
#include "platform/routerlink.h"
#include "platform/secretstore.h"
#include "platform/serialport.h"
#include "platform/signals.h"
#include "platform/singlecopy.h"
#include "platform/sound.h"
#include "platform/urlhandlers.h"
#include "platform/widgets/displayguard.h"
#include "platform/widgets/messageboxes.h"

#include <QScopeGuard>
#include <QTimer>
#include <clocale>
#include <cstdio>

int main(int argc, char** argv) {
    platform::checkLeaksWhenMainReturns();
    // --help, --version and a wrong command line end here, before any display or file.
    if (const int rc = commandline::handleEarly(argc, argv); rc >= 0)
        return rc;

    // One copy per working directory: a later start brings this one to the front and ends.
    platform::SingleCopy single;
    const auto claimed = single.claim({qEnvironmentVariable("DESKTOP_STARTUP_ID").toStdString(),
                                       qEnvironmentVariable("XDG_ACTIVATION_TOKEN").toStdString()});
    if (claimed == platform::SingleCopy::Outcome::HandedOver)
        return 0;
    const QString refused =
        QStringLiteral("In diesem Verzeichnis läuft schon eine Kopie, die nicht antwortet");
    if (claimed == platform::SingleCopy::Outcome::NoAnswer)
        std::fprintf(stderr, "dorsval: %s.\n", refused.toUtf8().constData());

    // No display to open: one line and exit code 1 instead of Qt's abort.
    platform::DisplayGuard display("dorsval");
    Application app(argc, argv);
    display.release();
    // A refused start says so in a box too: started from a menu, no one reads stderr.
    if (claimed == platform::SingleCopy::Outcome::NoAnswer) {
        platform::RealMessageBoxes([] { return QStringLiteral("Dorsval"); }).standardError(refused);
        return 1;
    }
    single.listen([&app](const platform::SingleCopy::Request& r) {
        bringToFront(app.mainWindow(), r.startupId, r.activationToken);
    });
    if (!single.note().empty())
        std::fprintf(stderr, "dorsval: %s.\n", single.note().c_str());

    // QApplication has set the process locale from the environment; read the regional
    // settings from it, then keep number conversions independent of it.
    const platform::RegionalSettings regional = platform::RegionalSettings::fromProcessLocale();
    std::setlocale(LC_NUMERIC, "C");

    platform::RealClock clock;
    platform::RealMessageBoxes boxes([&app] { return app.title(); });
    platform::RealDiskSpace disk;
    platform::PulseSound sound([] { QApplication::beep(); });
    platform::PosixSerialPorts serial;
    platform::PosixProgramStarter starter;
    platform::TcpCallMonitor callMonitor;
    platform::Services sv = platform::Services::of(clock, boxes, disk, sound, serial, starter);
    sv.callMonitor = &callMonitor;
    platform::NetworkRouterLink router;
    platform::KeychainSecretStore secrets;
    platform::XdgUrlHandlers urls;
    sv.router = &router;
    sv.secrets = &secrets;
    sv.urls = &urls;
    sv.regional = regional;
    app.setErrorBoxes(&boxes);
    const auto noErrorBoxes = qScopeGuard([&app] { app.setErrorBoxes(nullptr); });
    // SIGTERM, SIGHUP (a logout) and SIGINT end the program like the close box, from any
    // nested loop; the X server going away ends it with exit code 1 and one line. A dial
    // hangs up and gives the port back first.
    TF_Gebuhr* running = nullptr;
    platform::EndSignals endSignals;
    QObject::connect(&endSignals, &platform::EndSignals::received,
                     [&running] { endAtSignal(running); });
    platform::DisplayLoss displayLoss("dorsval", [&running] { hangUpDials(running); });

    const auto window = startProgram(sv);
    if (!window)
        return 0;
    running = window.get();
    boxes.setParentWindow(window.get());
    // Told over the window, once it is there.
    if (!single.note().empty())
        QTimer::singleShot(0, window.get(), [&boxes, &single] {
            boxes.notice(QString::fromStdString(single.note()) + QLatin1Char('.'));
        });
    app.exec();
    return 0;
}
