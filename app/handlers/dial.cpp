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
        if (st_.ComPortNo == QLatin1String("1"))
            dialer.ComPort = TDialer::dpCOM1;
        else if (st_.ComPortNo == QLatin1String("2"))
            dialer.ComPort = TDialer::dpCOM2;
        dialer.Confirm = true;
        if (st_.DialMethod == QLatin1String("Tone"))
            dialer.Method = TDialer::dmTone;
        else if (st_.DialMethod == QLatin1String("Pulse"))
            dialer.Method = TDialer::dmPulse;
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

// The Modem menu's port and dial method; the start-up applies the marks.

void TF_Gebuhr::M_Com1Click() {
    pickOne(st_.Com1Checked, M_Com1, st_.Com2Checked, M_Com2);
    st_.ComPortNo = QStringLiteral("1");
}

void TF_Gebuhr::M_Com2Click() {
    pickOne(st_.Com2Checked, M_Com2, st_.Com1Checked, M_Com1);
    st_.ComPortNo = QStringLiteral("2");
}

void TF_Gebuhr::M_ToneClick() {
    pickOne(st_.ToneChecked, M_Tone, st_.PulseChecked, M_Pulse);
    st_.DialMethod = QStringLiteral("Tone");
}

void TF_Gebuhr::M_PulseClick() {
    pickOne(st_.PulseChecked, M_Pulse, st_.ToneChecked, M_Tone);
    st_.DialMethod = QStringLiteral("Pulse");
}
