/*
 * Edits the router settings in conf_, which stays unchanged until OK has gone through. Queries run
 * on work_, a copy of the edited fields in which the session may note a newly confirmed
 * certificate. Reading the stored password can start a query at once; B_AbfragenClick() asks for
 * the current telephone, listPhones() collects the others one reply at a time, and finish() fills
 * the list. OKBtnClick() sends a changed telephone to the router first, then takes the settings,
 * then stores a typed password, and closes last.
 */
#include "dialing/widgets/routerdlg.h"

#include "dialing/widgets/routersession.h"
#include "platform/secretstore.h"
#include "platform/widgets/boundary.h"
#include "platform/widgets/icons.h"
#include "platform/widgets/messageboxes.h"
#include "platform/widgets/windowplace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Routers number their telephones from 1; the list ends at the first index refused.
constexpr int kMaxPhones = 20;
const QString kGetConfig = QStringLiteral("X_AVM-DE_DialGetConfig");
const QString kSetConfig = QStringLiteral("X_AVM-DE_DialSetConfig");
const QString kGetPort = QStringLiteral("X_AVM-DE_GetPhonePort");
// Used in both directions: it is read from the answers to kGetConfig and kGetPort and sent as the
// argument of kSetConfig.
const QString kPhoneName = QStringLiteral("NewX_AVM-DE_PhoneName");
} // namespace

TRouterDlg::TRouterDlg(dialing::DialConf& conf, platform::RouterLink& link,
                       platform::SecretStore& secrets, platform::MessageBoxes& boxes,
                       QWidget* parent)
    : QDialog(parent), conf_(conf), work_(conf), link_(link), secrets_(secrets), boxes_(boxes) {
    setObjectName(QStringLiteral("RouterDlg"));
    setWindowTitle(QStringLiteral("Router"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    // Returns the widget with its own type, so that creating, naming and assigning fit in one
    // expression.
    auto named = [this](auto* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    E_Host = named(new QLineEdit(conf.host, this), "E_Host");
    E_Host->setToolTip(QStringLiteral("Name oder IP-Adresse, auch mit :Port"));
    C_Https = named(new QCheckBox(QStringLiteral("über &HTTPS (Port 49443)"), this), "C_Https");
    C_Https->setChecked(conf.https);
    E_Benutzer = named(new QLineEdit(conf.user, this), "E_Benutzer");
    E_Passwort = named(new QLineEdit(this), "E_Passwort");
    E_Passwort->setEchoMode(QLineEdit::Password);
    C_Telefon = named(new QComboBox(this), "C_Telefon");
    C_Telefon->setMinimumContentsLength(24);
    C_Telefon->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Stays off until finish() finds something to choose; OKBtnClick() takes the enabled state as
    // the sign that a choice was offered.
    C_Telefon->setEnabled(false);
    B_Abfragen = named(new QPushButton(QStringLiteral("Ab&fragen"), this), "B_Abfragen");
    L_Hinweis = named(new QLabel(this), "L_Hinweis");
    L_Hinweis->setTextFormat(Qt::PlainText);
    L_Hinweis->setWordWrap(true);
    L_Hinweis->setMinimumWidth(340);

    OKBtn = named(new QPushButton(platform::icon(QStringLiteral(":/glyphs/ok.svg")),
                                  QStringLiteral("OK"), this),
                  "OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = named(new QPushButton(platform::icon(QStringLiteral(":/glyphs/cancel.svg")),
                                      QStringLiteral("Abbruch"), this),
                      "CancelBtn");
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(OKBtn, &QPushButton::clicked, this,
            [this] { platform::guarded(boxes_, [this] { OKBtnClick(); }); });
    connect(B_Abfragen, &QPushButton::clicked, this,
            [this] { platform::guarded(boxes_, [this] { B_AbfragenClick(); }); });

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Adresse:"), E_Host);
    form->addRow(QString(), C_Https);
    form->addRow(QStringLiteral("&Benutzer:"), E_Benutzer);
    form->addRow(QStringLiteral("&Passwort:"), E_Passwort);
    auto* phoneRow = new QHBoxLayout;
    phoneRow->addWidget(C_Telefon, 1);
    phoneRow->addWidget(B_Abfragen);
    auto* phoneLabel = new QLabel(QStringLiteral("Es &klingelt:"), this);
    phoneLabel->setBuddy(C_Telefon);
    form->addRow(phoneLabel, phoneRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addStretch();
    auto* all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addWidget(L_Hinweis);
    all->addLayout(buttons);
    all->setSizeConstraint(QLayout::SetFixedSize);

    L_Hinweis->setText(QStringLiteral("Das Passwort liegt nur im Schlüsselbund des Desktops."));
    // ok tells whether the store could be used, found whether it has an entry for this key. When
    // the store works but has no entry, the hint set above stays.
    secrets_.read(dialing::secretKey(conf_), this, [this](const platform::SecretStore::Result& r) {
        storeWorks_ = r.ok;
        if (!r.ok) {
            L_Hinweis->setText(QStringLiteral("Kein Schlüsselbund des Desktops erreichbar (%1): "
                                              "Das Passwort wird nicht gespeichert, sondern bei "
                                              "jedem Wählen erfragt.")
                                   .arg(r.error));
        } else if (r.found) {
            // Kept in memory so that an empty password field can mean "unchanged"; the secret
            // itself is not put into the field, only a placeholder.
            stored_ = r.secret;
            E_Passwort->setPlaceholderText(QStringLiteral("gespeichert; leer lassen, um es zu "
                                                          "behalten"));
            // With everything known, the telephone that rings now is shown at once.
            if (!stored_.isEmpty() && !conf_.user.isEmpty())
                platform::guarded(boxes_, [this] { B_AbfragenClick(); });
        }
    });
    adjustSize();
    platform::centreOnScreen(this);
}

// Starts from conf_, so settings without a field here survive. The certificate follows the router:
// if conf_ has one for host A and the user queries B and confirms its certificate, work_ holds B's
// and that one is returned. If the field is then changed to C, neither matches and the certificate
// is empty, so C will be asked about anew.
dialing::DialConf TRouterDlg::edited() const {
    dialing::DialConf c = conf_;
    c.host = E_Host->text().trimmed();
    c.user = E_Benutzer->text();
    c.https = C_Https->isChecked();
    // A certificate was confirmed for one router on one way only.
    if (c.host != conf_.host || c.https != conf_.https)
        c.certificate.clear();
    // Comes after the clearing above, so that a certificate confirmed during a query in this
    // dialog wins over the one in conf_.
    if (work_.host == c.host && work_.https == c.https)
        c.certificate = work_.certificate;
    return c;
}

// A typed password wins over the stored one; the result is empty only if there is neither.
QString TRouterDlg::password() const {
    return E_Passwort->text().isEmpty() ? stored_ : E_Passwort->text();
}

// Gives each query a session without a remembered control URL, as the address may have changed.
// Since it deletes the previous session, do not call it from one of that session's callbacks.
RouterSession* TRouterDlg::freshSession() {
    delete session_;
    // edited() still reads the old work_ before the assignment, which is how a certificate
    // confirmed in an earlier query is carried over.
    work_ = edited();
    session_ = new RouterSession(link_, secrets_, boxes_, work_, this);
    return session_;
}

void TRouterDlg::B_AbfragenClick() {
    const QString pw = password();
    if (pw.isEmpty()) {
        L_Hinweis->setText(QStringLiteral("Erst das Passwort eintragen."));
        return;
    }
    // Off while the query runs, as a second click would delete the session in use. The error
    // branch below or finish() turns it on again.
    B_Abfragen->setEnabled(false);
    L_Hinweis->setText(QStringLiteral("Der Router wird gefragt …"));
    freshSession()->call(pw, kGetConfig, {}, [this, pw](const tr64::Outcome& o) {
        if (!o.ok()) {
            L_Hinweis->setText(QString());
            B_Abfragen->setEnabled(true);
            boxes_.dialerError(tr64::errorText(o, work_.host));
            return;
        }
        // Empty when the answer has no such value; finish() takes that as "no telephone named".
        phone_ = o.values.value(kPhoneName);
        phones_.clear();
        listPhones(1, pw);
    });
}

// Works as a chain instead of a loop: each reply asks for the next index. With three telephones, 1
// to 3 give names, 4 is refused, and finish() runs. A refusal is the normal end of the list, so no
// error is shown for it.
void TRouterDlg::listPhones(int index, const QString& pw) {
    session_->call(pw, kGetPort, {{QStringLiteral("NewIndex"), QString::number(index)}},
                   [this, index, pw](const tr64::Outcome& o) {
                       const QString name = o.values.value(kPhoneName);
                       if (o.ok() && !name.isEmpty() && index < kMaxPhones) {
                           // The router is told the choice by name, so a second entry with the
                           // same name could not be told apart.
                           if (!phones_.contains(name))
                               phones_ << name;
                           listPhones(index + 1, pw);
                           return;
                       }
                       finish();
                   });
}

void TRouterDlg::finish() {
    QStringList items = phones_;
    // The telephone that rings now must be in the list even if the router did not list it, or it
    // could not be shown as the current one.
    if (!phone_.isEmpty() && !items.contains(phone_))
        items.prepend(phone_);
    C_Telefon->clear();
    C_Telefon->addItems(items);
    // With an empty phone_ indexOf() gives -1, which leaves nothing selected instead of suggesting
    // the first entry.
    C_Telefon->setCurrentIndex(int(items.indexOf(phone_)));
    // Enabled only if there is something to change to: with A ringing, a list of just A or an
    // empty list keeps it off, while a list of just B turns it on.
    C_Telefon->setEnabled(phones_.size() > 1 || (phones_.size() == 1 && phones_[0] != phone_));
    B_Abfragen->setEnabled(true);
    if (phone_.isEmpty())
        L_Hinweis->setText(QStringLiteral("Der Router nennt kein Telefon für die Wählhilfe: "
                                          "Ist sie eingeschaltet?"));
    else if (phones_.isEmpty())
        L_Hinweis->setText(QStringLiteral("Es klingelt „%1“; eine Liste der Telefone bietet "
                                          "der Router nicht an.")
                               .arg(phone_));
    else
        L_Hinweis->setText(QStringLiteral("Es klingelt „%1“.").arg(phone_));
}

void TRouterDlg::OKBtnClick() {
    // Settings and password are captured by value, so edits made while the router's answer is
    // pending do not change what gets taken.
    const dialing::DialConf next = edited();
    const QString typed = E_Passwort->text();
    auto done = [this, next, typed] {
        conf_ = next;
        if (!typed.isEmpty() && storeWorks_) {
            OKBtn->setEnabled(false);
            secrets_.write(dialing::secretKey(next), typed, this,
                           [this](const platform::SecretStore::Result& r) {
                               // A failed write is reported, but the dialog still closes: the
                               // settings were already taken above.
                               if (!r.ok)
                                   boxes_.dialerError(
                                       QStringLiteral("Das Passwort ließ sich nicht im "
                                                      "Schlüsselbund ablegen (%1); es wird "
                                                      "bei jedem Wählen erfragt.")
                                           .arg(r.error));
                               accept();
                           });
            return;
        }
        accept();
    };
    const QString chosen = C_Telefon->currentText();
    // The router is called only for a real change: a choice was offered, it differs from what
    // rings now, and a query has left a session to use.
    if (C_Telefon->isEnabled() && !chosen.isEmpty() && chosen != phone_ && session_) {
        // Prevents a second click from sending the change twice. The reply turns OK on again
        // before done(), which may switch it off itself for the password write.
        OKBtn->setEnabled(false);
        session_->call(password(), kSetConfig, {{kPhoneName, chosen}},
                       [this, done](const tr64::Outcome& o) {
                           OKBtn->setEnabled(true);
                           if (!o.ok()) {
                               // The dialog stays open and conf_ keeps its old values, so the user
                               // can try again or cancel.
                               boxes_.dialerError(tr64::errorText(o, work_.host));
                               return;
                           }
                           done();
                       });
        return;
    }
    done();
}
