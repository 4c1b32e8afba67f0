#include "app/application.h"
#include "platform/widgets/boundary.h"
#include "platform/widgets/icons.h"

#include <QFont>
#include <QIcon>
#include <QStyleFactory>
#include <QSystemTrayIcon>
#include <QWidget>
#include <clocale>

static void initResources() {
    Q_INIT_RESOURCE(resources);
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // The pictures live in a static library; make sure the linker keeps them.
    initResources();
    // The fixed layout is drawn for these metrics on every desktop.
    setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("System"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Times New Roman"),
                              QStringLiteral("Liberation Serif"));
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(11);
    setFont(f);
    setWindowIcon(platform::programIcon());
    setQuitOnLastWindowClosed(true);
    // Lets a desktop match the window to its menu entry and icon.
    setDesktopFileName(QStringLiteral("org.dorsval.dorsval"));
}

Application::~Application() = default;

bool Application::notify(QObject* receiver, QEvent* event) {
    if (!errorBoxes_)
        return QApplication::notify(receiver, event);
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        platform::showCaught(*errorBoxes_);
        return true;
    }
}

void Application::setMainWindow(QWidget* w) {
    mainWindow_ = w;
    if (w)
        w->setWindowIconText(title_);
}

void Application::setTitle(const QString& title) {
    title_ = title;
    if (mainWindow_)
        mainWindow_->setWindowIconText(title);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        if (!tray_) {
            tray_ = new QSystemTrayIcon(platform::programIcon(), this);
            tray_->show();
        }
        tray_->setToolTip(title);
    }
    emit titleChanged(title);
}
