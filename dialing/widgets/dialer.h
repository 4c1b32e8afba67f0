#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QSocketNotifier;
class TDialerDlg;

namespace platform {
class MessageBoxes;
class SerialPort;
class SerialPorts;
} // namespace platform

// Dials one number through a Hayes modem, then hands the line to the user: the take-over
// dialog stays until the user has lifted the handset and closed it, then the modem hangs
// up. A new dialer has every field zero; it can dial any number of times.
class TDialer : public QObject {
    Q_OBJECT
public:
    enum TComPort : quint8 { dpCOM1, dpCOM2, dpCOM3, dpCOM4 };
    enum TMethod : quint8 { dmTone, dmPulse };

    TDialer(platform::SerialPorts& ports, platform::MessageBoxes& boxes, QObject* owner = nullptr);
    ~TDialer() override;

    TComPort ComPort = dpCOM1;
    QString NumberToDial;
    bool Confirm = false;
    TMethod Method = dmTone;
    QString InitStr;

    // Opens the port, sends the init line, asks, dials, shows the take-over dialog, hangs
    // up and closes the port. Reports its own failures.
    void Dial();

    // The answer to the last dial question; false until one was asked.
    bool Confirmed() const { return FConfirmed; }

    // For a program that ends in the middle of a dial: hangs up when the dial line went out,
    // then closes the port (settings restored, exclusive use and lock given up).
    void HangUpAndClose();

private:
    void HandleReply();
    void ClosePort();

    QByteArray PortBuffer; // the line being written
    std::unique_ptr<platform::SerialPort> Port;
    QSocketNotifier* NotifyWindow = nullptr; // replies while the port is open
    QPointer<TDialerDlg> DialDialog;
    bool FConfirmed = false;
    bool Dialled = false; // the dial line went out on the open port

    platform::SerialPorts& ports_;
    platform::MessageBoxes& boxes_;
};
