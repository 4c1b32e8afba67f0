/*
 * Prompts for a password under a text that says why it is needed. It neither checks nor stores the
 * input: the caller runs the dialog and, if it was accepted, reads E_Passwort before the dialog is
 * destroyed. An empty password can be accepted too, so the caller has to deal with it.
 */
#include "dialing/widgets/passworddlg.h"

#include "platform/widgets/icons.h"
#include "platform/widgets/windowplace.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TPasswortDlg::TPasswortDlg(const QString& why, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PasswortDlg"));
    setWindowTitle(QStringLiteral("Router-Passwort"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    L_Grund = new QLabel(why, this);
    L_Grund->setObjectName(QStringLiteral("L_Grund"));
    // The reason can contain a user name, a host or an error text; plain text shows these
    // literally.
    L_Grund->setTextFormat(Qt::PlainText);
    L_Grund->setWordWrap(true);
    // A wrapping label has no natural width, so this keeps the layout from becoming narrow and
    // tall.
    L_Grund->setMinimumWidth(300);

    auto* label = new QLabel(QStringLiteral("&Passwort:"), this);
    E_Passwort = new QLineEdit(this);
    E_Passwort->setObjectName(QStringLiteral("E_Passwort"));
    E_Passwort->setEchoMode(QLineEdit::Password);
    label->setBuddy(E_Passwort);

    OKBtn = new QPushButton(platform::icon(QStringLiteral(":/glyphs/ok.svg")), QStringLiteral("OK"),
                            this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(platform::icon(QStringLiteral(":/glyphs/cancel.svg")),
                                QStringLiteral("Abbruch"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(L_Grund, 0, 0, 1, 2);
    grid->addWidget(label, 1, 0);
    grid->addWidget(E_Passwort, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addStretch();
    grid->addLayout(buttons, 2, 0, 1, 2);
    // The layout now dictates the dialog's size, and the user cannot change it.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    E_Passwort->setFocus();
    // The size depends on how the reason wraps, so it is settled before the dialog is centred.
    adjustSize();
    platform::centreOnScreen(this);
}
