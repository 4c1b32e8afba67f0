#pragma once

#include "dialing/dialconf.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RouterSession;
namespace platform {
class MessageBoxes;
class RouterLink;
class SecretStore;
} // namespace platform

// "Modem > Router…": the router's address, user and password, HTTPS, and which telephone
// the dial help rings. The password goes to the desktop's secret store only.
class TRouterDlg : public QDialog {
    Q_OBJECT
public:
    TRouterDlg(dialing::DialConf& conf, platform::RouterLink& link, platform::SecretStore& secrets,
               platform::MessageBoxes& boxes, QWidget* parent = nullptr);

    QLineEdit* E_Host;
    QLineEdit* E_Benutzer;
    QLineEdit* E_Passwort;
    QCheckBox* C_Https;
    QComboBox* C_Telefon;
    QPushButton* B_Abfragen;
    QLabel* L_Hinweis;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    void B_AbfragenClick();
    void OKBtnClick();

private:
    dialing::DialConf edited() const;
    RouterSession* freshSession();
    QString password() const;
    void listPhones(int index, const QString& pw);
    void finish();

    dialing::DialConf& conf_;
    dialing::DialConf work_; // what the session talks to: the fields, with the pin as it goes
    platform::RouterLink& link_;
    platform::SecretStore& secrets_;
    platform::MessageBoxes& boxes_;
    RouterSession* session_ = nullptr;
    QString stored_; // the password in the secret store, if any
    bool storeWorks_ = false;
    QString phone_; // the telephone the router rings now, as it said
    QStringList phones_;
};
