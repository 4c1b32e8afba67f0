#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
namespace platform {
class MessageBoxes;
}

// The take-over dialog: asks the user to lift the handset while the modem has dialled, and
// shows the modem's "no dial tone" or "busy" in Label1. Made for one dial only.
class TDialerDlg : public QDialog {
    Q_OBJECT
public:
    explicit TDialerDlg(platform::MessageBoxes& boxes, QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Image1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2 = nullptr; // "Abbruch", only where closing it should hang up

    void BitBtn1Click();
    // For a dial the program can take back (the router's dial help): OK accepts, and
    // "Abbruch", Escape and the close box reject, which hangs up.
    void offerHangUp();
};
