// The main window's dialling handlers: the dial pad (KeypadClick, Button12Click), the dial
// command (B_DialClick, through the modem, the router's dial help or the desktop's tel:
// handler) and the Modem menu (M_InitstringClick, M_Com1Click, M_Com2Click, M_ToneClick,
// M_PulseClick, M_UeberModemClick, M_UeberRouterClick, M_UeberDesktopClick, M_RouterClick).
#include "app/tf_gebuhr.h"
#include "dialing/tr64.h"
#include "dialing/widgets/adressendlg.h"
#include "dialing/widgets/dialdlg.h"
#include "dialing/widgets/dialer.h"
#include "dialing/widgets/routerdlg.h"
#include "dialing/widgets/routersession.h"
#include "launcher/execfile.h"
#include "phonebook/widgets/comboboxes.h"
#include "platform/format.h"
#include "platform/programstart.h"
#include "platform/urlhandlers.h"
#include "platform/widgets/messageboxes.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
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
    // selectRegion also runs Zeit2Timer, so the rate in force and the tariff line follow the
    // default region at once.
    selectRegion(defaultRegion());
    C_Adressen->setFocus();
}

// The modem path runs to its end inside this click. The router and desktop paths only start here
// and finish in callbacks, with dialRun_ marking the run as open until then.
void TF_Gebuhr::B_DialClick() {
    if (st_.Dial.via != dialing::Via::Modem) {
        // One dial at a time: the last one is still waiting for the router or the desktop.
        if (dialRun_)
            return;
        const QString typed = E_Nummer->text().left(255);
        // The typed form is kept for questions and the logbook text, the cleaned one is what gets
        // dialled: "030/12 34-5" goes out as "03012345". An empty result means there is nothing to
        // dial.
        const QString number = tr64::cleanNumber(typed);
        if (number.isEmpty()) {
            sv_.boxes->dialerError(QStringLiteral("„%1“ ist keine Rufnummer: erlaubt sind "
                                                  "Ziffern, * und # und ein + am Anfang "
                                                  "(Leerzeichen, - / . und Klammern werden "
                                                  "übergangen).")
                                       .arg(typed));
            return;
        }
        if (!sv_.boxes->question(QStringLiteral("Nummer ") + typed + QStringLiteral(". wählen?")))
            return;
        if (st_.Dial.via == dialing::Via::Router)
            dialViaRouter(typed, number);
        else
            dialViaDesktop(typed, number);
        return;
    }
    // The flag outlives the inner block, which destroys the dialer before the question about the
    // call opens.
    bool confirmed = false;
    {
        TDialer dialer(*sv_.serial, *sv_.boxes, this);
        // Only an explicit Com2 selects COM2; any other stored value falls back to COM1. The
        // method below does the same with tone.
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
    // The button's text is tested after the answer, because B_StartClick toggles: on a meter
    // already running it would stop the call instead of starting it.
    const QString number = E_Nummer->text().left(255);
    st_.CallNumberText = platform::fmt::padLeft(number, 14);
    // The router's call monitor may have started the meter while the question was open.
    if (sv_.boxes->question(QStringLiteral("Teilnehmer ") + number +
                            QStringLiteral(" erreicht?")) &&
        B_Start->text() == QLatin1String("&Start!"))
        B_StartClick();
}

void TF_Gebuhr::M_InitstringClick() {
    // Has to come first, as AdressenDlg is used right after. Closing the dialog any way but OK
    // keeps the old string; a new one is used from the next modem dial.
    createDialogs();
    if (sv_.boxes->execDialog(AdressenDlg) == QDialog::Accepted)
        st_.ModemInit = AdressenDlg->initString();
}

// The Modem menu's port and dial method, each pair an exclusive group; the start-up calls
// them for the settings it read.

void TF_Gebuhr::M_Com1Click() {
    // B_DialClick reads the port when it sets up its dialer, so a change applies from the next
    // modem dial.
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

// ---- Dialling without a modem ------------------------------------------------------------

void TF_Gebuhr::afterDial(const QString& typed) {
    // The call monitor sees the call start and end on the router; nothing to ask.
    if (st_.CallMonitorOn)
        return;
    // Set even if the answer is no. On yes, B_StartClick writes it again from what E_Nummer holds
    // by then.
    st_.CallNumberText = platform::fmt::padLeft(typed, 14);
    if (sv_.boxes->question(QStringLiteral("Teilnehmer ") + typed + QStringLiteral(" erreicht?")))
        B_StartClick();
}

// A chain of callbacks: password, dial action, dialog, then either hang-up or afterDial. Each way
// out has to call end() once, or B_DialClick would go on refusing to dial.
void TF_Gebuhr::dialViaRouter(const QString& typed, const QString& number) {
    st_.Dial.host = st_.RouterHost; // the call monitor's dialog may have changed it
    auto* session = new RouterSession(*sv_.router, *sv_.secrets, *sv_.boxes, st_.Dial, this);
    // Set before password() is called: were the callback to run at once, a later assignment would
    // undo the reset in end() and leave the run marked as open.
    dialRun_ = session;
    // Over when it ends, not when the deferred delete comes round.
    auto end = [this, session] {
        dialRun_ = nullptr;
        // end() is called from inside the session's own callbacks, so the session may only be
        // deleted once control is back in the event loop.
        session->deleteLater();
    };
    // The strings are captured by value, since the callbacks may run after this method has
    // returned and its references are gone.
    session->password(
        [this, session, typed, number, end](bool ok, const QString& pw, bool fromUser) {
            if (!ok) {
                end();
                return;
            }
            const tr64::Args args{{QStringLiteral("NewX_AVM-DE_PhoneNumber"), number}};
            session->call(pw, QStringLiteral("X_AVM-DE_DialNumber"), args,
                          [this, session, typed, pw, fromUser, end](const tr64::Outcome& o) {
                              if (!o.ok()) {
                                  // Ends the run before the error box opens, so the run does not
                                  // stay marked as open while the box waits for the user.
                                  end();
                                  sv_.boxes->dialerError(tr64::errorText(o, st_.Dial.host));
                                  return;
                              }
                              // Kept only now that the router has accepted the dial action with
                              // it; a password that failed is not stored.
                              if (fromUser)
                                  session->keepPassword(pw);
                              // The router rings the chosen telephone; lifted, it dials the number.
                              TDialerDlg dlg(*sv_.boxes);
                              dlg.offerHangUp();
                              dlg.setWindowTitle(QStringLiteral("Wähle ") + typed);
                              // The run stays open while this dialog is shown, so a second dial is
                              // refused. Any result but Accepted counts as hanging up.
                              const bool taken = sv_.boxes->execDialog(&dlg) == QDialog::Accepted;
                              if (!taken) {
                                  // The session is still needed for this request, so end() waits
                                  // for its answer. afterDial is skipped: a call given up here is
                                  // neither asked about nor metered.
                                  session->call(pw, QStringLiteral("X_AVM-DE_DialHangup"), {},
                                                [this, end](const tr64::Outcome& h) {
                                                    end();
                                                    if (!h.ok())
                                                        sv_.boxes->dialerError(
                                                            tr64::errorText(h, st_.Dial.host));
                                                });
                                  return;
                              }
                              end();
                              afterDial(typed);
                          });
        });
}

void TF_Gebuhr::dialViaDesktop(const QString& typed, const QString& number) {
    // A bare object that stands for the run in dialRun_ and is handed to the lookup; as a child of
    // the window it goes when the window does.
    auto* run = new QObject(this);
    dialRun_ = run;
    sv_.urls->find(QStringLiteral("tel"), run, [this, run, typed, number](const QString& handler) {
        // Cleared before anything else, so each way out below, errors included, leaves dialling
        // possible again.
        dialRun_ = nullptr;
        run->deleteLater();
        guarded([&] {
            // The handler is only tested for being there; which program opens the link is left to
            // xdg-open.
            if (handler.isEmpty()) {
                sv_.boxes->dialerError(
                    QStringLiteral("Für tel:-Links ist auf diesem Desktop kein Programm "
                                   "eingerichtet. Ein Telefonieprogramm installieren (ein "
                                   "Softphone oder die Kopplung mit dem Mobiltelefon) und es "
                                   "für tel: wählen, etwa mit „xdg-mime default "
                                   "PROGRAMM.desktop x-scheme-handler/tel“."));
                return;
            }
            TExecFile opener(*sv_.starter);
            opener.FileName = QStringLiteral("xdg-open");
            // Uses the cleaned number, quoted so that the link reaches xdg-open as a single
            // argument, for example tel:03012345.
            opener.Parameters = platform::quoteArgument(QStringLiteral("tel:") + number);
            if (!opener.Execute()) {
                sv_.boxes->dialerError(QStringLiteral("xdg-open ließ sich nicht starten "
                                                      "(Fehler %1). Ist xdg-utils installiert?")
                                           .arg(opener.StartResult()));
                return;
            }
            // Reached once xdg-open has started, which says nothing about the call itself; hence
            // the question in afterDial.
            afterDial(typed);
        });
    });
}

// ---- The dial choice and the router's dialog ----------------------------------------------

void TF_Gebuhr::showDialVia() {
    // The marks are derived from the setting, so callers must set st_.Dial.via first.
    switch (st_.Dial.via) {
    case dialing::Via::Modem:
        markInGroup(M_UeberModem);
        break;
    case dialing::Via::Router:
        markInGroup(M_UeberRouter);
        break;
    case dialing::Via::Desktop:
        markInGroup(M_UeberDesktop);
        break;
    }
}

void TF_Gebuhr::M_UeberModemClick() {
    st_.Dial.via = dialing::Via::Modem;
    showDialVia();
}

void TF_Gebuhr::M_UeberRouterClick() {
    st_.Dial.via = dialing::Via::Router;
    showDialVia();
    // Without a user the router's dialog opens straight away. The choice of the router was made
    // before it and is not taken back here if the dialog is cancelled.
    if (st_.Dial.user.isEmpty())
        M_RouterClick();
}

void TF_Gebuhr::M_UeberDesktopClick() {
    st_.Dial.via = dialing::Via::Desktop;
    showDialVia();
}

void TF_Gebuhr::M_RouterClick() {
    // The host is held twice, in Dial and in RouterHost. It is copied in before the dialog and
    // back after it, so both agree again.
    st_.Dial.host = st_.RouterHost;
    TRouterDlg dlg(st_.Dial, *sv_.router, *sv_.secrets, *sv_.boxes, this);
    // The result is not needed: comparing the hosts afterwards shows whether the call monitor has
    // to be set up again.
    sv_.boxes->execDialog(&dlg);
    // The call monitor listens on the same router.
    if (st_.Dial.host != st_.RouterHost) {
        st_.RouterHost = st_.Dial.host;
        applyCallMonitor();
    }
}
