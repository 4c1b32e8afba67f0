// The main window's tariff, meter and alarm handlers: Zeit2Timer, B_StartClick, Zeit1Timer,
// Rest_EinClick, Rest_AusClick, the spin buttons, C_KlingelnClick, C_HinweisClick. The
// arithmetic is meter::CallMeter's; these read controls, call it and write controls.
#include "app/spinbutton.h"
#include "app/tf_gebuhr.h"
#include "logbook/widgets/memodlg.h"
#include "metering/callmeter.h"
#include "metering/tariff.h"
#include "phonebook/widgets/comboboxes.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/sound.h"
#include "platform/widgets/fittext.h"
#include "platform/widgets/messageboxes.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>

namespace fmt = platform::fmt;

void TF_Gebuhr::Zeit2Timer() {
    // A changed tarife.txt takes effect between calls, never within one.
    if (st_.TariffCheckDue && B_Start->text() == QLatin1String("&Start!")) {
        st_.TariffCheckDue = false;
        guarded([this] { loadTariffFile(); });
    }
    const QDateTime now = sv_.clock->now();
    followHoliday(now.date(), false);
    if (st_.TariffTable) {
        st_.FileRate =
            st_.TariffTable->evaluate(now.time(), now.date().dayOfWeek(), C_Feiertag->isChecked(),
                                      C_Region->currentIndex(), st_.FileRate, sv_.regional);
        if (st_.FileRate.unitSeconds > 0) {
            st_.UnitSeconds = st_.FileRate.unitSeconds;
            st_.unitPrice = st_.FileRate.price;
        }
        st_.TariffText = st_.FileRate.line;
        L_Tarif->setText(st_.TariffText);
        return;
    }
    const tariff::Evaluation e =
        tariff::evaluate(now.time(), now.date().dayOfWeek(), C_Feiertag->isChecked(),
                         C_Region->currentIndex(), st_.UnitSeconds, sv_.regional);
    st_.UnitSeconds = e.unitSeconds;
    st_.unitPrice = e.unitPrice;
    st_.TariffText = e.line;
    L_Tarif->setText(st_.TariffText);
}

void TF_Gebuhr::selectRegion(int index) {
    C_Region->setCurrentIndex(index);
    Zeit2Timer();
}

void TF_Gebuhr::B_StartClick() {
    const QChar dec = sv_.regional.decimalSeparator;
    if (B_Start->text() == QLatin1String("&Start!")) {
        B_Start->setText(QStringLiteral("&Stop!"));
        st_.RouterCalls.meterStarted();
        st_.LogThisCall = C_Logbuch->isChecked();
        st_.CallStart = sv_.clock->now();
        st_.callStartBoot = sv_.clock->sinceBootMs();
        meter::CallMeter(st_).start(currentRate(),
                                    st_.TariffTable ? st_.TariffTable->plan : meter::Plan{});
        if (st_.ChargeCurrency != tableCurrency()) {
            st_.ChargeCurrency = tableCurrency();
            showCurrencies();
        }
        L_Einheiten->setText(QString());
        L_Zeit->setText(fmt::hhnnss(0, sv_.regional));
        B_Ende->setEnabled(false);
        B_Dial->setEnabled(false);
        B_Memo->setEnabled(!M_Memo->isChecked() || !st_.LogThisCall);
        M_Datei->menuAction()->setEnabled(false);
        SpinButton1->setEnabled(false);
        SpinButton2->setEnabled(false);
        st_.CallNumberText = fmt::padLeft(E_Nummer->text().left(255), 14);
        st_.CallNameText = fmt::padRight(C_Adressen->text().left(255), 19);
        if (!M_Memo->isChecked())
            st_.MemoOn.set(false);
        // A Stop before the first tick logs this call, not the previous one.
        const double charge = callAmount(st_.CallCharge);
        st_.ElapsedText = L_Zeit->text();
        st_.UnitsText = fmt::integer(st_.CallUnits, 5);
        st_.ChargeText = fmt::fixed(charge, 7, 2, dec);
        st_.ChargeTitleText = fmt::fixed(charge, 0, 2, dec);
        Zeit1->setEnabled(true);
        return;
    }

    Zeit1->setEnabled(false);
    // The last tick counted its second after rating: rated once more, the call's units are
    // those of every counted second, and the display shows what the logbook gets.
    showRating(
        meter::CallMeter(st_).rate(currentRate(), [this](qint64 s) { return rateAtSecond(s); }));
    // From here the call is over for the router's events too; a call they start meanwhile
    // waits for the end of this Stop. The charge is this call's, whatever the region or
    // the rate becomes while the memo is open.
    st_.RouterCalls.meterStopped();
    st_.Stopping = true;
    auto stopped = qScopeGuard([this] { st_.Stopping = false; });
    const double charge = callAmount(st_.CallCharge);
    if (st_.MemoOn.value() && st_.LogThisCall) {
        createDialogs();
        // Every way but OK that closes the dialog declines the memo.
        const bool taken = sv_.boxes->execDialog(MemoDlg) == QDialog::Accepted;
        st_.MemoAnswer = taken ? GebuhrState::Answer::Yes : GebuhrState::Answer::No;
        if (taken)
            st_.MemoText = MemoDlg->memoText();
    }
    B_Start->setText(QStringLiteral("&Start!"));
    B_Ende->setEnabled(true);
    B_Dial->setEnabled(true);
    M_Datei->menuAction()->setEnabled(true);
    SpinButton1->setEnabled(true);
    SpinButton2->setEnabled(true);
    B_Memo->setEnabled(false);
    st_.TotalDM = totalWith(charge);
    showGesamt(st_.TotalDM);
    setTitle(QStringLiteral("Telefon"));
    guarded([this] { WriteCallRecord(); });
    stopped.dismiss();
    st_.Stopping = false;
    routerStopDone();
}

void TF_Gebuhr::Zeit1Timer() {
    const meter::Rate rate = currentRate();
    meter::CallMeter meter(st_);
    // Measured on the clock that runs through suspend, never from the display.
    const qint64 elapsed = sv_.clock->sinceBootMs() - st_.callStartBoot;
    const qint64 due = meter.secondsDue(elapsed);
    // Ticks held up: their seconds first, then this tick as usual.
    const bool minutesRanOut = due > 1 && meter.catchUp(due - 1, rate).minutesRanOut;

    showRating(meter.rate(rate, [this](qint64 s) { return rateAtSecond(s); }));

    st_.ElapsedText = fmt::hhnnss(elapsed, sv_.regional);

    if (due == 0) {
        meter.noSecond();
        return;
    }
    if (meter.count(1).minutesRanOut || minutesRanOut)
        raiseAlarm(QStringLiteral("Die Gesprächszeit ist abgelaufen!"));
    // A line edit repaints on every setText, changed or not: once a second during a call.
    const QString minutes = QString::number(st_.MinutesBudget);
    if (Edit2->text() != minutes)
        Edit2->setText(minutes);
    setTitle(st_.ElapsedText + QStringLiteral(", ") + st_.ChargeTitleText);
    L_Zeit->setText(st_.ElapsedText);
}

void TF_Gebuhr::showRating(const meter::Rating& r) {
    const QChar dec = sv_.regional.decimalSeparator;
    L_Rest->setText(fmt::fixed(r.rest, 4, 1, dec));

    const QString units = QString::number(r.units);
    if (L_Einheiten->text() != units) {
        st_.UnitsText = fmt::integer(r.units, 5);
        platform::setFittingText(L_Einheiten, units, 16);
        showGesamt(totalWith(callAmount(r.charge)));
    }

    if (r.dmChanged)
        Edit1->setText(QString::number(st_.DMBudget));
    if (r.dmRanOut)
        raiseAlarm(QStringLiteral("Der Maximalbetrag ist erreicht!"));

    const double charge = callAmount(r.charge);
    st_.ChargeText = fmt::fixed(charge, 7, 2, dec);
    st_.ChargeTitleText = fmt::fixed(charge, 0, 2, dec);
    platform::setFittingText(L_Gebuehr, st_.ChargeText, 16);
}

meter::Rate TF_Gebuhr::currentRate() const {
    // A file's rule brings its steps and fees; before its first evaluation that finds a
    // region, the unit length in force is the one left from before.
    if (st_.TariffTable && st_.FileRate.unitSeconds > 0)
        return st_.FileRate.rate();
    return {st_.UnitSeconds, st_.unitPrice};
}

meter::Rate TF_Gebuhr::rateAtSecond(qint64 second) const {
    if (!st_.TariffTable)
        return currentRate();
    const QDateTime at = st_.CallStart.addSecs(second);
    const meter::Rate r = st_.TariffTable->rateAt(
        at.time(), at.date().dayOfWeek(), C_Feiertag->isChecked(), C_Region->currentIndex());
    return r.unitSeconds > 0 ? r : currentRate();
}

double TF_Gebuhr::callAmount(qint64 charge) const {
    return meter::centsAmount(meter::roundedCents(charge, st_.plan.rounding));
}

// A budget that runs out rings and shows its notice after the tick has finished: the
// notice's own event loop then goes on delivering ticks, which Qt would hold back while the
// tick itself still ran. Alarms raised meanwhile wait for the open one.
void TF_Gebuhr::raiseAlarm(const QString& text) {
    pendingAlarms_.append(text);
    if (alarmsBusy_)
        return;
    alarmsBusy_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            while (!pendingAlarms_.isEmpty())
                alarm(pendingAlarms_.takeFirst());
            alarmsBusy_ = false;
        },
        Qt::QueuedConnection);
}

void TF_Gebuhr::alarm(const QString& text) {
    if (C_Klingeln->isChecked())
        sv_.sound->play(QStringLiteral("klingeln.wav"));
    if (C_Hinweis->isChecked())
        sv_.boxes->notice(text);
}

void TF_Gebuhr::SpinButton1UpClick() {
    guarded([this] {
        st_.DMBudget = meter::budgetUp(platform::toInteger(Edit1->text()));
        Edit1->setText(QString::number(st_.DMBudget));
    });
}

void TF_Gebuhr::SpinButton1DownClick() {
    guarded([this] {
        st_.DMBudget = meter::budgetDown(platform::toInteger(Edit1->text()));
        Edit1->setText(QString::number(st_.DMBudget));
    });
}

void TF_Gebuhr::SpinButton2UpClick() {
    guarded([this] {
        st_.MinutesBudget = meter::budgetUp(platform::toInteger(Edit2->text()));
        Edit2->setText(QString::number(st_.MinutesBudget));
    });
}

void TF_Gebuhr::SpinButton2DownClick() {
    guarded([this] {
        st_.MinutesBudget = meter::budgetDown(platform::toInteger(Edit2->text()));
        Edit2->setText(QString::number(st_.MinutesBudget));
    });
}

// The two alarm items: the click has moved the mark, the setting follows it.
void TF_Gebuhr::C_KlingelnClick() {
    const bool on = C_Klingeln->isChecked();
    if (platform::files::isPresent(QStringLiteral("klingeln.wav"))) {
        st_.RingOn.set(on);
        return;
    }
    // Without the sound ringing stays off; missing while checked, item and setting stay on.
    C_Klingeln->setChecked(!on);
    if (on) {
        st_.RingOn.set(false);
        sv_.boxes->notice(QStringLiteral("Datei KLINGELN.WAV nicht gefunden!"));
    }
}

void TF_Gebuhr::C_HinweisClick() {
    st_.NoticeOn.set(C_Hinweis->isChecked());
}

// The rest-time pair, an exclusive group; the start-up calls one of them.
void TF_Gebuhr::Rest_EinClick() {
    L_Rest->setEnabled(true);
    choose(Rest_Ein, st_.RestTimeOn, true);
}

void TF_Gebuhr::Rest_AusClick() {
    L_Rest->setEnabled(false);
    choose(Rest_Aus, st_.RestTimeOn, false);
}
