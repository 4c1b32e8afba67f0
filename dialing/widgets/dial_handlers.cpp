// The main window's dial pad, dial command and Modem menu.
#include "app/tf_gebuhr.h"
#include "dialing/widgets/adressendlg.h"
#include "dialing/widgets/dialer.h"
#include "phonebook/widgets/comboboxes.h"
#include "platform/format.h"
#include "platform/widgets/messageboxes.h"

#include <QComboBox>

// Keys 10 and 11 stand for "0" and "-"; another n is appended as its decimal text, so 7 adds "7".
// The key goes to the end of the number, wherever the cursor is.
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
    C_Region->setCurrentIndex(3);
    C_Adressen->setFocus();
}

void TF_Gebuhr::B_DialClick() {
    // Declared outside the block because the dialer is destroyed at its end; only the answer is
    // needed afterwards.
    bool confirmed = false;
    {
        TDialer dialer(*sv_.serial, *sv_.boxes, this);
        // Any other setting leaves the dialer's own default: dpCOM1 here, and dmTone for the
        // method below.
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
    // Also false when the port did not open or the init line failed, as Dial() then returns before
    // it asks.
    if (!confirmed)
        return;
    const QString number = E_Nummer->text().left(255);
    st_.CallNumberText = platform::fmt::padLeft(number, 14);
    if (sv_.boxes->question(QStringLiteral("Teilnehmer ") + number + QStringLiteral(" erreicht?")))
        B_StartClick();
}

void TF_Gebuhr::M_InitstringClick() {
    // Must come first: the next line uses AdressenDlg.
    createDialogs();
    sv_.boxes->execDialog(AdressenDlg);
}
