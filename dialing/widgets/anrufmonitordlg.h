#pragma once

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
struct GebuhrState;
namespace platform {
class MessageBoxes;
}

// "Anrufmonitor": the router's host and port, whether calls are metered from its call
// monitor, and the connection's state in words, which follows while the dialog is open.
class TAnrufmonitorDlg : public QDialog {
    Q_OBJECT
public:
    TAnrufmonitorDlg(QWidget* parent, GebuhrState& state, platform::MessageBoxes& boxes);

    QFrame* Bevel1;
    QLineEdit* E_Host;
    QLineEdit* E_Port;
    QCheckBox* C_Aktiv;
    QLabel* L_Zustand;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // The fields from the settings, and the state.
    void fill(const QString& stateText);
    void showState(const QString& text);
    // Checks the fields and copies them into the settings; a bad one fails and the dialog
    // stays open.
    void OKBtnClick();

private:
    GebuhrState& st_;
    platform::MessageBoxes& boxes_;
};
