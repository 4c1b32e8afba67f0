// The router's call monitor on the main window: M_AnrufmonitorClick, applyCallMonitor and
// what the connection brings (callMonitorReceived, callMonitorStateChanged), applied to the
// controls as the hand would press them (applyRouterAction). The lines and which call the
// meter follows are routercalls'; the connection is the platform's CallMonitor.
#include "platform/callmonitor.h"
#include "app/application.h"
#include "app/tf_gebuhr.h"
#include "dialing/tr64.h"
#include "dialing/widgets/anrufmonitordlg.h"
#include "logbook/logbook.h"
#include "metering/tariff.h"
#include "phonebook/phonebook.h"
#include "phonebook/widgets/comboboxes.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/widgets/messageboxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace fmt = platform::fmt;
using routercalls::Do;

namespace {

// A connection that held this long was a good one: its end is said in a box.
constexpr qint64 kHeldMs = 10000;

// A number as digits only, the country code of a German number as the leading 0 it stands
// for: "+49 89 123-456" and "089123456" are the same.
QString normalised(const QString& number) {
    QString d;
    for (QChar c : number)
        if (c.isDigit() || (c == QLatin1Char('+') && d.isEmpty()))
            d += c;
    if (d.startsWith(QLatin1String("+49")))
        return QLatin1Char('0') + d.mid(3);
    if (d.startsWith(QLatin1String("0049")))
        return QLatin1Char('0') + d.mid(4);
    if (d.startsWith(QLatin1Char('+')))
        return QStringLiteral("00") + d.mid(1);
    return d;
}

} // namespace

void TF_Gebuhr::M_AnrufmonitorClick() {
    if (!AnrufmonitorDlg)
        AnrufmonitorDlg = new TAnrufmonitorDlg(this, *sv_.boxes);
    AnrufmonitorDlg->fill({st_.RouterHost, st_.CallMonitorPort, st_.CallMonitorOn},
                          callMonitorText());
    if (sv_.boxes->execDialog(AnrufmonitorDlg) != QDialog::Accepted)
        return;
    const CallMonitorSetting& s = AnrufmonitorDlg->setting();
    st_.RouterHost = s.host;
    st_.CallMonitorPort = s.port;
    st_.CallMonitorOn = s.on;
    applyCallMonitor();
}

void TF_Gebuhr::applyCallMonitor() {
    platform::CallMonitor* link = sv_.callMonitor;
    if (!link)
        return;
    if (!st_.CallMonitorOn) {
        link->close();
        return;
    }
    if (!callMonitorWired_) {
        callMonitorWired_ = true;
        connect(link, &platform::CallMonitor::received, this,
                [this](const QByteArray& b) { guarded([&] { callMonitorReceived(b); }); });
        connect(link, &platform::CallMonitor::stateChanged, this,
                entry([this] { callMonitorStateChanged(); }));
    }
    // A ":port" in router.host is the TR-064 one, not the call monitor's.
    const tr64::Endpoint e = tr64::endpoint(st_.RouterHost, false);
    link->open(e.valid ? e.host : st_.RouterHost, quint16(st_.CallMonitorPort));
}

routercalls::Stamp TF_Gebuhr::nowStamp() const {
    return {sv_.clock->now(), sv_.clock->sinceBootMs()};
}

// Events are applied in the order they came, also those that come while one of them has a
// modal dialog open (the memo at Stop): that dialog's event loop brings them here, and the
// inner call goes on with the queue where the outer one left it.
void TF_Gebuhr::callMonitorReceived(const QByteArray& bytes) {
    const routercalls::Stamp at = nowStamp();
    st_.RouterLines.feed(bytes, [&](QByteArrayView line) {
        if (const auto e = routercalls::parse(line))
            routerQueue_.push_back({*e, at});
    });
    while (!routerQueue_.empty()) {
        const RouterEvent e = routerQueue_.front();
        routerQueue_.pop_front();
        for (const routercalls::Action& a : st_.RouterCalls.event(e.event, e.at))
            guarded([&] { applyRouterAction(a); });
    }
}

void TF_Gebuhr::applyRouterAction(const routercalls::Action& a) {
    const bool idle = B_Start->text() == QLatin1String("&Start!");
    switch (a.what) {
    case Do::Dialled:
        routerDialled(a.number);
        break;
    case Do::Start:
        if (st_.Stopping || !idle) {
            st_.RouterStartPending = GebuhrState::RouterCall{
                a.id, a.start, currentRate(), C_Logbuch->isChecked(), E_Nummer->text()};
            break;
        }
        B_StartClick();
        // From the moment the line came: the first tick catches up what a queue held back.
        st_.CallStart = a.start.wall;
        st_.callStartBoot = a.start.bootMs;
        break;
    case Do::Stop:
        if (st_.RouterStartPending && st_.RouterStartPending->id == a.id) {
            // Over before the meter could take it: logged as a call it did not show.
            const GebuhrState::RouterCall call = *st_.RouterStartPending;
            st_.RouterStartPending.reset();
            logRouterCall(call, a.seconds >= 0
                                    ? a.seconds
                                    : (sv_.clock->sinceBootMs() - call.start.bootMs) / 1000);
            break;
        }
        if (!idle && !st_.Stopping)
            routerStop(a.seconds);
        break;
    case Do::SideStart: {
        // Logged as the number field would show it: the phone book's spelling.
        const int entry = phoneBookEntryFor(a.number);
        const QString number = entry >= 0 ? book_->numbers().value(entry) : a.number;
        st_.SideCalls[a.id] = {a.id, a.start, rateAt(a.start.wall, regionForNumber(a.number)),
                               C_Logbuch->isChecked(), number};
        break;
    }
    case Do::SideEnd: {
        const auto it = st_.SideCalls.find(a.id);
        if (it == st_.SideCalls.end())
            break;
        const GebuhrState::RouterCall call = it->second;
        st_.SideCalls.erase(it);
        logRouterCall(call, a.seconds);
        break;
    }
    }
}

// The number into the number field and its region chosen, which rates it at once.
void TF_Gebuhr::routerDialled(const QString& number) {
    const int entry = phoneBookEntryFor(number);
    if (entry >= 0) {
        C_Adressen->setItemIndex(entry);
        C_AdressenClick();
    } else {
        C_Adressen->setItemIndex(-1);
        E_Nummer->setItemIndex(-1);
        E_Nummer->setText(number);
        selectRegion(regionForNumber(number));
    }
}

void TF_Gebuhr::routerStop(qint64 seconds) {
    if (seconds >= 0) {
        // The router's length of the call: the count caught up or trimmed to it; Stop
        // rates it.
        routercalls::settle(st_, seconds, currentRate());
        st_.ElapsedText = fmt::hhnnss(seconds * 1000, sv_.regional);
        L_Zeit->setText(st_.ElapsedText);
    }
    B_StartClick();
}

void TF_Gebuhr::routerStopDone() {
    if (!st_.RouterStartPending || B_Start->text() != QLatin1String("&Start!"))
        return;
    const GebuhrState::RouterCall call = *st_.RouterStartPending;
    st_.RouterStartPending.reset();
    B_StartClick();
    st_.CallStart = call.start.wall;
    st_.callStartBoot = call.start.bootMs;
}

void TF_Gebuhr::logRouterCall(const GebuhrState::RouterCall& call, qint64 seconds) {
    if (seconds <= 0)
        return;
    const QChar dec = sv_.regional.decimalSeparator;
    // Steps, fees, minimum and rounding as the tariff file has them, at the rule of the start.
    const meter::Plan plan = st_.TariffTable ? st_.TariffTable->plan : meter::Plan{};
    const routercalls::Charged c = routercalls::chargeOf(seconds, call.rate, plan);
    const qint32 units = c.units;
    const double charge = meter::centsAmount(meter::roundedCents(c.charge, plan.rounding));
    st_.TotalDM = totalWith(charge);
    const bool metering = B_Start->text() != QLatin1String("&Start!");
    showGesamt(metering ? totalWith(callAmount(st_.CallCharge)) : st_.TotalDM);
    if (!call.log)
        return;
    const QString name = st_.logbookFile();
    if (!platform::files::isPresent(name))
        return;
    platform::files::appendLines(
        name, {logbook::fileLine(
                  logbook::recordLine(call.start.wall, call.start.wall.addSecs(seconds).time(),
                                      fmt::hhnnss(seconds * 1000, sv_.regional),
                                      fmt::integer(units, 5), fmt::fixed(charge, 7, 2, dec),
                                      fmt::padLeft(call.number.left(255), 14), sv_.regional))});
    statisticsLogbookChanged();
}

int TF_Gebuhr::phoneBookEntryFor(const QString& number) const {
    const QString n = normalised(number);
    if (n.isEmpty())
        return -1;
    const QStringList numbers = book_->numbers();
    for (qsizetype i = 0; i < numbers.size(); ++i)
        if (normalised(numbers[i]) == n)
            return int(i);
    return -1;
}

// The phone book's region for the number, else that of its prefix in tarife.txt, else the
// one shown.
int TF_Gebuhr::regionForNumber(const QString& number) const {
    const int entry = phoneBookEntryFor(number);
    if (entry >= 0) {
        const QString r = book_->regions().value(entry);
        bool ok = false;
        const int region = r.trimmed().toInt(&ok);
        if (ok && region >= 0 && region < C_Region->count())
            return region;
    }
    if (st_.TariffTable) {
        const int region = st_.TariffTable->regionForNumber(number);
        if (region >= 0 && region < C_Region->count())
            return region;
    }
    return C_Region->currentIndex();
}

meter::Rate TF_Gebuhr::rateAt(const QDateTime& when, int region) const {
    const int day = when.date().dayOfWeek();
    const bool holiday = C_Feiertag->isChecked();
    if (st_.TariffTable) {
        const tariff::FileEvaluation e = st_.TariffTable->evaluate(
            when.time(), day, holiday, region, st_.FileRate, sv_.regional);
        return e.unitSeconds > 0 ? e.rate() : currentRate();
    }
    const tariff::Evaluation e =
        tariff::evaluate(when.time(), day, holiday, region, st_.UnitSeconds, sv_.regional);
    return {e.unitSeconds, e.unitPrice};
}

void TF_Gebuhr::callMonitorStateChanged() {
    using State = platform::CallMonitor::State;
    platform::CallMonitor* link = sv_.callMonitor;
    routercalls::LinkStatus& s = st_.RouterLink;
    const bool wasConnected = s.state == State::Connected;
    switch (link->state()) {
    case State::Off:
        s = {};
        break;
    case State::Connecting:
        // A new try after a failure keeps saying why the last one failed.
        if (s.state != State::Waiting)
            s = {State::Connecting, {}, {}, false};
        break;
    case State::Connected:
        s = {State::Connected, sv_.clock->now(), {}, false};
        st_.RouterLines.reset();
        st_.RouterCalls.back();
        st_.RouterConnectedBootMs = sv_.clock->sinceBootMs();
        break;
    case State::Waiting:
        s = {State::Waiting, {}, link->error(), link->refused()};
        st_.RouterLines.reset();
        if (wasConnected) {
            st_.RouterCalls.lost();
            if (sv_.clock->sinceBootMs() - st_.RouterConnectedBootMs >= kHeldMs)
                st_.RouterWasConnected = true;
        }
        break;
    }
    showCallMonitorState();
    // Said once when a good connection fails; the tries after that only show in the state.
    if (s.state == State::Waiting && st_.RouterWasConnected) {
        st_.RouterWasConnected = false;
        const QString text = QStringLiteral("Anrufmonitor ") + callMonitorText();
        QMetaObject::invokeMethod(
            this, [this, text] { showError(text); }, Qt::QueuedConnection);
    }
}

QString TF_Gebuhr::callMonitorText() const {
    return routercalls::describe(st_.RouterLink, st_.RouterCalls.meterUnsure());
}

void TF_Gebuhr::showCallMonitorState() {
    const QString text = callMonitorText();
    if (Application* app = Application::instance())
        app->setTrayNote(st_.RouterLink.state == platform::CallMonitor::State::Off
                             ? QString()
                             : QStringLiteral("Anrufmonitor: ") + text);
    if (AnrufmonitorDlg)
        AnrufmonitorDlg->showState(text);
}
