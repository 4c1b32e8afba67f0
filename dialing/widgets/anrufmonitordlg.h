#pragma once

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
namespace platform {
class MessageBoxes;
}

// The router's call monitor as the dialog edits it.
struct CallMonitorSetting {
    QString host;
    int port = 0;
    bool on = false;
};

// "Anrufmonitor": the router's host and port, whether calls are metered from its call
// monitor, and the connection's state in words, which follows while the dialog is open.
// After an accepted showing setting() is what OK took.
class TAnrufmonitorDlg : public QDialog {
    Q_OBJECT
public:
    TAnrufmonitorDlg(QWidget* parent, platform::MessageBoxes& boxes);

    QFrame* Bevel1;
    QLineEdit* E_Host;
    QLineEdit* E_Port;
    QCheckBox* C_Aktiv;
    QLabel* L_Zustand;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // The fields from the setting, and the state.
    void fill(const CallMonitorSetting& setting, const QString& stateText);
    void showState(const QString& text);
    // Checks the fields and takes them as the setting; a bad one fails and the dialog stays
    // open.
    void OKBtnClick();
    const CallMonitorSetting& setting() const { return setting_; }

private:
    platform::MessageBoxes& boxes_;
    CallMonitorSetting setting_;
};
