#include "app/application.h"
#include "app/activation.h"
#include "app/qttranslation.h"
#include "app/trayclicks.h"
#include "platform/widgets/boundary.h"
#include "platform/widgets/icons.h"
#include "platform/widgets/traywatch.h"

#include <QEvent>
#include <QFont>
#include <QIcon>
#include <QMenu>
#include <QPalette>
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
    // The menu bar is part of the fixed layout: it stays in the window on a desktop with a
    // global menu too. Nor does the window wait for the session bus's answer whether there
    // is one.
    setAttribute(Qt::AA_DontUseNativeMenuBar);
    // The fixed layout is drawn for these metrics on every desktop.
    setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("System"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Times New Roman"),
                              QStringLiteral("Liberation Serif"));
    keepDesignFont();
    // A platform theme gives some widget classes palettes of their own (under qt6ct the
    // desktop's dark one for labels, buttons and edit fields), which would override the
    // client area's. Setting the application palette drops them; it stays the desktop's.
    QPalette desktop = palette();
    desktop.setColor(QPalette::Window, desktop.color(QPalette::Window));
    setPalette(desktop);
    setWindowIcon(platform::programIcon());
    setQuitOnLastWindowClosed(true);
    // Lets a desktop match the window to its menu entry and icon.
    setDesktopFileName(QStringLiteral("org.dorsval.dorsval"));
    loadQtTranslation(*this);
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

QFont Application::designFont() {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(11);
    return f;
}

// The theme's fonts go to the application and to the classes it names (menu bar, menus,
// message boxes, labels, ...), at start and again when the theme's settings are applied.
void Application::keepDesignFont() {
    static const char* const themed[] = {"QMenu",
                                         "QMenuBar",
                                         "QMenuItem",
                                         "QMessageBox",
                                         "QLabel",
                                         "QTipLabel",
                                         "QStatusBar",
                                         "QTabButton",
                                         "QToolButton",
                                         "QAbstractItemView",
                                         "QListView",
                                         "QHeaderView",
                                         "QListBox",
                                         "QComboMenuItem",
                                         "QComboLineEdit",
                                         "QSmallFont",
                                         "QMiniFont",
                                         "QDockWidgetTitle",
                                         "QMdiSubWindowTitleBar",
                                         "QTitleBar"};
    const QFont f = designFont();
    setFont(f);
    for (const char* c : themed)
        setFont(f, c);
}

bool Application::event(QEvent* e) {
    if (e->type() == QEvent::ApplicationFontChange && font() != designFont())
        keepDesignFont();
    return QApplication::event(e);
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
    if (tray_) {
        tray_->setToolTip(trayTip());
    } else if (!trayWatch_) {
        // The icon is made once there is a tray to show it in; the questions that tell go
        // out now and are answered from the event loop, after the window is shown.
        trayWatch_ = std::make_unique<platform::TrayWatch>([this] { showTray(); });
    }
    emit titleChanged(title);
}

void Application::setTrayNote(const QString& note) {
    if (note == trayNote_)
        return;
    trayNote_ = note;
    if (tray_)
        tray_->setToolTip(trayTip());
}

QString Application::trayTip() const {
    return trayNote_.isEmpty() ? title_ : title_ + QLatin1Char('\n') + trayNote_;
}

// A click on the tray icon brings the window to the front; its menu offers only that.
void Application::showTray() {
    if (tray_ ||
        (platformName() != QLatin1String("xcb") && !QSystemTrayIcon::isSystemTrayAvailable()))
        return;
    tray_ = new QSystemTrayIcon(platform::programIcon(), this);
    tray_->setObjectName(QStringLiteral("TrayIcon"));
    tray_->setToolTip(trayTip());
    trayMenu_ = std::make_unique<QMenu>();
    QAction* show = trayMenu_->addAction(QStringLiteral("Anzeigen"));
    show->setObjectName(QStringLiteral("M_Anzeigen"));
    connect(show, &QAction::triggered, this, [this] { bringToFront(mainWindow_, {}, {}); });
    tray_->setContextMenu(trayMenu_.get());
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
            bringToFront(mainWindow_, {}, {});
    });
    tray_->show();
    if (platformName() == QLatin1String("xcb")) {
        trayClicks_ = std::make_unique<TrayClicks>([this] { bringToFront(mainWindow_, {}, {}); },
                                                   trayMenu_.get());
        installNativeEventFilter(trayClicks_.get());
    }
}
