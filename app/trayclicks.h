#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>

#include <cstdint>
#include <functional>

class QMenu;

// Clicks on the X11 tray icon while a modal dialog is open. Qt drops mouse input to every
// window the dialog blocks, its own tray icon included, so a click would not bring the
// dialog to the front. This filter sees the button presses before Qt drops them and does
// what the icon does otherwise: a left click activates, a right click opens the menu.
class TrayClicks : public QAbstractNativeEventFilter {
public:
    TrayClicks(std::function<void()> activate, QMenu* menu);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void()> activate_;
    QPointer<QMenu> menu_;
    // Qt takes the pointer through the input extension when the server has it.
    std::uint8_t inputOpcode_ = 0;
};
