#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the router's password for this dial, saying why it is asked (none stored yet, or
// no secret store on this desktop).
class TPasswortDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPasswortDlg(const QString& why, QWidget* parent = nullptr);

    QLabel* L_Grund;
    QLineEdit* E_Passwort;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};
