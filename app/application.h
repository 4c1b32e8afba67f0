#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <memory>

class QFont;
class QMenu;
class QSystemTrayIcon;
class TrayClicks;
namespace platform {
class MessageBoxes;
class TrayWatch;
} // namespace platform

// The program's application object. Its title names the program while it is minimised and
// follows a running call; it is shown as the tray icon's tooltip and the main window's icon
// text, never as a window caption.
class Application : public QApplication {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
public:
    Application(int& argc, char** argv);
    ~Application() override;

    static Application* instance() { return qobject_cast<Application*>(qApp); }

    QString title() const { return title_; }
    void setTitle(const QString& title);
    // A line the tray icon's tooltip shows under the title (the router's call monitor);
    // empty: the title alone.
    void setTrayNote(const QString& note);
    // The tray icon's tooltip: the title, and the note under it.
    QString trayTip() const;
    void setMainWindow(QWidget* w);
    QWidget* mainWindow() const { return mainWindow_; }

    // The font of the fixed layout, for every widget class, whatever the platform theme.
    static QFont designFont();

    // The last exception boundary, for what leaves an event handler or slot outside the
    // others: shown in the standard error box of these boxes, and the program goes on. With
    // none set it goes on up as before.
    void setErrorBoxes(platform::MessageBoxes* boxes) { errorBoxes_ = boxes; }
    bool notify(QObject* receiver, QEvent* event) override;

protected:
    bool event(QEvent* e) override;

signals:
    void titleChanged(const QString& title);

private:
    void keepDesignFont();
    void showTray();

    QString title_;
    QString trayNote_;
    QPointer<QWidget> mainWindow_;
    QSystemTrayIcon* tray_ = nullptr;
    std::unique_ptr<platform::TrayWatch> trayWatch_;
    platform::MessageBoxes* errorBoxes_ = nullptr;
    std::unique_ptr<QMenu> trayMenu_;
    std::unique_ptr<TrayClicks> trayClicks_;
};
