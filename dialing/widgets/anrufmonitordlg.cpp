/*
 * Edits a host, a port and an on/off flag, and shows a state text that the owner may replace at
 * any moment. fill() loads a setting into both the fields and setting_; OKBtnClick() checks the
 * fields and writes setting_ back as a whole. Abbruch goes straight to reject(), so setting() then
 * still returns what fill() was given.
 */
#include "dialing/widgets/anrufmonitordlg.h"

#include "platform/errors.h"
#include "platform/widgets/boundary.h"
#include "platform/widgets/icons.h"
#include "platform/widgets/lengthlimit.h"
#include "platform/widgets/messageboxes.h"
#include "platform/widgets/windowplace.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TAnrufmonitorDlg::TAnrufmonitorDlg(QWidget* parent, platform::MessageBoxes& boxes)
    : QDialog(parent), boxes_(boxes) {
    setObjectName(QStringLiteral("AnrufmonitorDlg"));
    setWindowTitle(QStringLiteral("Anrufmonitor"));
    setFixedSize(383, 215);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Comes after setFixedSize(), so the dialog has its final size when it is placed.
    platform::centreOnScreen(this);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(11);
    f.setBold(true);
    // The child widgets inherit this bold font from the dialog; L_Zustand alone gets a plain copy
    // further down.
    setFont(f);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(8, 8, 361, 145);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);

    // The buddy must exist already, so each call follows the creation of its field. The "&" then
    // makes Alt plus that letter focus the field. The label belongs to the dialog, which deletes
    // it.
    auto caption = [this](const QString& text, int y, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setGeometry(20, y, 80, 20);
        l->setBuddy(buddy);
    };
    E_Host = new QLineEdit(this);
    E_Host->setObjectName(QStringLiteral("E_Host"));
    E_Host->setGeometry(104, 20, 249, 20);
    E_Host->setMaxLength(255);
    platform::cutPastedLines(E_Host);
    caption(QStringLiteral("&Router:"), 20, E_Host);
    E_Port = new QLineEdit(this);
    E_Port->setObjectName(QStringLiteral("E_Port"));
    E_Port->setGeometry(104, 48, 61, 20);
    // Five characters are enough for 65535 but also let 99999 through, so OKBtnClick() still has
    // to check the range.
    E_Port->setMaxLength(5);
    platform::cutPastedLines(E_Port);
    caption(QStringLiteral("&Port:"), 48, E_Port);
    C_Aktiv = new QCheckBox(QStringLiteral("Anrufe automatisch &messen"), this);
    C_Aktiv->setObjectName(QStringLiteral("C_Aktiv"));
    C_Aktiv->setGeometry(20, 76, 333, 20);
    auto* zustand = new QLabel(QStringLiteral("Zustand:"), this);
    zustand->setGeometry(20, 102, 80, 20);
    zustand->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    L_Zustand = new QLabel(this);
    L_Zustand->setObjectName(QStringLiteral("L_Zustand"));
    L_Zustand->setGeometry(104, 102, 249, 44);
    L_Zustand->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    L_Zustand->setWordWrap(true);
    QFont plain = f;
    plain.setBold(false);
    L_Zustand->setFont(plain);

    OKBtn = new QPushButton(platform::icon(QStringLiteral(":/glyphs/ok.svg")), QStringLiteral("OK"),
                            this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(104, 172, 77, 27);
    OKBtn->setDefault(true);
    OKBtn->setAutoDefault(true);
    CancelBtn = new QPushButton(platform::icon(QStringLiteral(":/glyphs/cancel.svg")),
                                QStringLiteral("Abbruch"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(200, 172, 77, 27);
    CancelBtn->setAutoDefault(true);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        // OKBtnClick() reports a bad field by throwing, so accept() is reached only when it
        // returned normally.
        if (platform::guarded(boxes_, [this] { OKBtnClick(); }))
            accept();
    });
    setTabOrder(E_Host, E_Port);
    setTabOrder(E_Port, C_Aktiv);
    setTabOrder(C_Aktiv, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    E_Host->setFocus();
}

// A default setting shows port 0, which OKBtnClick() refuses, so the user has to enter a real one
// before OK works.
void TAnrufmonitorDlg::fill(const CallMonitorSetting& setting, const QString& stateText) {
    setting_ = setting;
    E_Host->setText(setting.host);
    E_Port->setText(QString::number(setting.port));
    C_Aktiv->setChecked(setting.on);
    showState(stateText);
    E_Host->setFocus();
}

void TAnrufmonitorDlg::showState(const QString& text) {
    L_Zustand->setText(text);
}

void TAnrufmonitorDlg::OKBtnClick() {
    // Spaces at the ends are dropped, one inside is refused: " router " becomes "router", while
    // "my router" throws.
    const QString host = E_Host->text().trimmed();
    if (host.isEmpty() || host.contains(QLatin1Char(' ')))
        throw platform::Failure(QStringLiteral("„%1“ ist kein Rechnername").arg(host));
    // Empty text and "80a" fail the conversion and clear ok; "70000" converts but fails the range
    // test.
    bool ok = false;
    const int port = E_Port->text().trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        throw platform::Failure(
            QStringLiteral("„%1“ ist kein Port (1 bis 65535)").arg(E_Port->text().trimmed()));
    // Both checks have passed here, so a failure never leaves setting_ half changed.
    setting_ = {host, port, C_Aktiv->isChecked()};
}
