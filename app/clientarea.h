#pragma once

#include <QWidget>

// The main window's silver client area. It keeps the designed colours under any desktop
// palette or platform theme (the menu bar and the dialogs follow the desktop's). Its
// palette is registered as the palette of this class rather than set on the widget: a palette set
// on a parent is copied anew into every child, and the style keeps its drawn button pictures per
// palette copy, so each of the window's nineteen buttons would be drawn from scratch. Through the
// class palette the children share one palette, and equal buttons one picture.
class ClientArea : public QWidget {
    Q_OBJECT
public:
    explicit ClientArea(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* e) override;
};
