// The main window's dialling handlers: the dial pad (KeypadClick, Button12Click), the dial
// command (B_DialClick) and the Modem menu (M_InitstringClick, M_Com1Click, M_Com2Click,
// M_ToneClick, M_PulseClick).
#include "app/tf_gebuhr.h"
#include "dialing/widgets/adressendlg.h"
#include "dialing/widgets/dialer.h"
#include "phonebook/widgets/comboboxes.h"
#include "platform/format.h"
#include "platform/widgets/messageboxes.h"

#include <QComboBox>
#include <QPushButton>

void TF_Gebuhr::KeypadClick(int n) {
    // "--" adds one dash; the keypad is not bound by the typing limit.
    const QString key = n == 10   ? QStringLiteral("0")
                        : n == 11 ? QStringLiteral("-")
                                  : QString::number(n);
    E_Nummer->setText(E_Nummer->text() + key);
}

void TF_Gebuhr::Button12Click() {
    E_Nummer->setText(QString());
    C_Adressen->setText(QString());
    selectRegion(defaultRegion());
    C_Adressen->setFocus();
}

void TF_Gebuhr::B_DialClick() {
    bool confirmed = false;
    {
        TDialer dialer(*sv_.serial, *sv_.boxes, this);
        dialer.ComPort =
            st_.ComPortNo.value() == settingsfile::Port::Com2 ? TDialer::dpCOM2 : TDialer::dpCOM1;
        dialer.Confirm = true;
        dialer.Method = st_.DialMethod.value() == settingsfile::Method::Pulse ? TDialer::dmPulse
                                                                              : TDialer::dmTone;
        dialer.InitStr = st_.ModemInit;
        dialer.NumberToDial = E_Nummer->text().left(255);
        dialer.Dial();
        confirmed = dialer.Confirmed();
    }
    if (!confirmed)
        return;
    const QString number = E_Nummer->text().left(255);
    st_.CallNumberText = platform::fmt::padLeft(number, 14);
    // The router's call monitor may have started the meter while the question was open.
    if (sv_.boxes->question(QStringLiteral("Teilnehmer ") + number +
                            QStringLiteral(" erreicht?")) &&
        B_Start->text() == QLatin1String("&Start!"))
        B_StartClick();
}

void TF_Gebuhr::M_InitstringClick() {
    createDialogs();
    if (sv_.boxes->execDialog(AdressenDlg) == QDialog::Accepted)
        st_.ModemInit = AdressenDlg->initString();
}

// The Modem menu's port and dial method, each pair an exclusive group; the start-up calls
// them for the settings it read.

void TF_Gebuhr::M_Com1Click() {
    choose(M_Com1, st_.ComPortNo, settingsfile::Port::Com1);
}

void TF_Gebuhr::M_Com2Click() {
    choose(M_Com2, st_.ComPortNo, settingsfile::Port::Com2);
}

void TF_Gebuhr::M_ToneClick() {
    choose(M_Tone, st_.DialMethod, settingsfile::Method::Tone);
}

void TF_Gebuhr::M_PulseClick() {
    choose(M_Pulse, st_.DialMethod, settingsfile::Method::Pulse);
}
