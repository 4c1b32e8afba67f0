/*
 * Reads the router's event lines and decides what the meter should do about them. parse() turns a
 * line into an Event or nothing; Matcher keeps the calls by id, ties at most one to the meter and
 * answers with Actions for the caller to carry out. The Matcher changes its own state before it
 * returns an Action, so meterStarted() or meterStopped() called while carrying it out finds the
 * work done. settle() and chargeOf() then bring the router's seconds to the meter's count and
 * price.
 */
#include "metering/routercalls.h"

#include "metering/meter.h"

#include <QList>
#include <algorithm>

namespace routercalls {

namespace {

// The ids a router gives its calls are small; anything longer is no id.
constexpr int kMaxIdDigits = 4;
// Ten digits hold more than a century of seconds.
constexpr int kMaxSecondDigits = 10;
constexpr qsizetype kMaxNumber = 40;
// The router counts from its CONNECT and sends the DISCONNECT after; we see both a little
// later. More than that over what we measured is no second of this call.
constexpr qint64 kSlackSeconds = 2;

bool digitsOnly(QByteArrayView s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<qint64> whole(QByteArrayView s, int maxDigits) {
    // The digit limit also keeps the sum below from overflowing, and makes the cast of a
    // four-digit id to int exact.
    if (s.isEmpty() || s.size() > maxDigits || !digitsOnly(s))
        return std::nullopt;
    qint64 v = 0;
    for (char c : s)
        v = v * 10 + (c - '0');
    return v;
}

int two(QByteArrayView s, qsizetype at) {
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

// "31.12.26 18:03:07": the router's two-digit year is this century's.
QDateTime routerDate(QByteArrayView s) {
    s = s.trimmed();
    // A '0' in the shape stands for a digit; other characters must match as they are. The fixed
    // length and positions are what allow two() to read at 0, 3, 6, 9, 12 and 15 unchecked.
    static constexpr char kShape[] = "00.00.00 00:00:00";
    if (s.size() != qsizetype(sizeof kShape - 1))
        return {};
    for (qsizetype i = 0; i < s.size(); ++i) {
        const bool digit = s[i] >= '0' && s[i] <= '9';
        if (kShape[i] == '0' ? !digit : s[i] != kShape[i])
            return {};
    }
    const QDate d(2000 + two(s, 6), two(s, 3), two(s, 0));
    const QTime t(two(s, 9), two(s, 12), two(s, 15));
    // The shape lets "31.02.26" through; the calendar check stops it here.
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t);
}

std::optional<QString> number(QByteArrayView s) {
    s = s.trimmed();
    if (s.size() > kMaxNumber)
        return std::nullopt;
    // An empty field passes and gives an empty string, which parse() keeps apart from nullopt, the
    // sign of a malformed number.
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '+' || c == '*' || c == '#'))
            return std::nullopt;
    return QString::fromLatin1(s);
}

} // namespace

std::optional<Event> parse(QByteArrayView line) {
    QList<QByteArrayView> f;
    while (true) {
        const qsizetype semi = line.indexOf(';');
        if (semi < 0) {
            // The line ends with ";"; whatever follows the last one is no field.
            if (!line.trimmed().isEmpty())
                f.append(line);
            break;
        }
        f.append(line.first(semi));
        line = line.sliced(semi + 1);
    }
    // Four is what RING and DISCONNECT need, so f[3] may be read below; CALL and CONNECT check for
    // their further fields themselves. "31.12.26 18:03:07;DISCONNECT;0;125;" gives exactly four.
    if (f.size() < 4)
        return std::nullopt;
    Event e;
    e.when = routerDate(f[0]);
    if (!e.when.isValid())
        return std::nullopt;
    const QByteArrayView kind = f[1].trimmed();
    const std::optional<qint64> id = whole(f[2].trimmed(), kMaxIdDigits);
    if (!id)
        return std::nullopt;
    e.id = int(*id);
    std::optional<QString> n;
    if (kind == "CALL") {
        // id; extension; own number; called number; line
        if (f.size() < 6)
            return std::nullopt;
        e.kind = Kind::Call;
        n = number(f[5]);
    } else if (kind == "RING") {
        // id; caller; own number called; line
        e.kind = Kind::Ring;
        n = number(f[3]);
    } else if (kind == "CONNECT") {
        // id; extension; number
        if (f.size() < 5)
            return std::nullopt;
        e.kind = Kind::Connect;
        n = number(f[4]);
    } else if (kind == "DISCONNECT") {
        e.kind = Kind::Disconnect;
        const std::optional<qint64> s = whole(f[3].trimmed(), kMaxSecondDigits);
        if (!s)
            return std::nullopt;
        e.seconds = *s;
        return e;
    } else {
        return std::nullopt;
    }
    if (!n)
        return std::nullopt;
    e.number = *n;
    return e;
}

std::vector<Action> Matcher::event(const Event& e, const Stamp& now) {
    std::vector<Action> out;
    auto it = calls_.find(e.id);
    switch (e.kind) {
    case Kind::Call:
    case Kind::Ring: {
        // An id still in the map means its DISCONNECT did not arrive. Closing the old call first
        // puts its Stop ahead of the new call's Dialled, and leaves the meter idle so that Dialled
        // is sent at all.
        if (it != calls_.end())
            endUnseen(e.id, now, out);
        Call c;
        c.phase = e.kind == Kind::Call ? Phase::Dialled : Phase::Ringing;
        c.number = e.number;
        calls_[e.id] = c;
        // While a call is measured the number field and the region belong to it.
        if (e.kind == Kind::Call && meter_ == Meter::Idle)
            out.push_back({Do::Dialled, e.id, e.number, -1, {}});
        break;
    }
    case Kind::Connect: {
        if (it == calls_.end())
            break;
        Call& c = it->second;
        // An answered incoming call moves to a phase of its own, so that its DISCONNECT erases the
        // entry without an action.
        if (c.phase == Phase::Ringing) {
            c.phase = Phase::Incoming;
            break;
        }
        // A repeated CONNECT ends here and cannot reset the start time.
        if (c.phase != Phase::Dialled)
            break;
        c.phase = Phase::Connected;
        c.connected = now;
        // The meter already follows another call, so this one is rated beside it and meterId_
        // stays as it is.
        if (meter_ == Meter::Router) {
            c.side = true;
            out.push_back({Do::SideStart, e.id, c.number, -1, now});
            break;
        }
        // Idle: the meter starts now. Started by hand: this is the call it measures.
        if (meter_ == Meter::Idle)
            out.push_back({Do::Start, e.id, c.number, -1, now});
        // Reached from Idle and from Hand alike. In the second case no action goes out, as the
        // meter is already running; it just gets an id whose DISCONNECT can stop it.
        meter_ = Meter::Router;
        meterId_ = e.id;
        break;
    }
    case Kind::Disconnect: {
        if (it == calls_.end())
            break;
        // Copied, since the erase destroys the entry while its number and start are still needed.
        const Call c = it->second;
        calls_.erase(it);
        if (c.phase != Phase::Connected)
            break;
        const qint64 s = boundedSeconds(c, e.seconds, now);
        if (c.side) {
            // Never answered: nothing to log.
            if (s > 0)
                out.push_back({Do::SideEnd, e.id, c.number, s, c.connected});
        } else if (meter_ == Meter::Router && meterId_ == e.id) {
            // Idle before the caller acts on Stop: meterStopped() would otherwise erase the entry
            // under this id once more, and after endUnseen() that entry is already the new call.
            meter_ = Meter::Idle;
            meterId_ = -1;
            out.push_back({Do::Stop, e.id, c.number, s, c.connected});
        }
        break;
    }
    }
    return out;
}

// The id must be in the map; event() checks that before it calls. A call that was not connected
// goes without an action.
void Matcher::endUnseen(int id, const Stamp& now, std::vector<Action>& out) {
    const auto it = calls_.find(id);
    const Call c = it->second;
    calls_.erase(it);
    if (c.phase != Phase::Connected)
        return;
    if (c.side) {
        const qint64 s = std::max<qint64>(0, (now.bootMs - c.connected.bootMs) / 1000);
        if (s > 0)
            out.push_back({Do::SideEnd, id, c.number, s, c.connected});
    } else if (meter_ == Meter::Router && meterId_ == id) {
        meter_ = Meter::Idle;
        meterId_ = -1;
        // -1 tells the receiver to keep the meter's own count, as no router seconds are known.
        out.push_back({Do::Stop, id, c.number, -1, c.connected});
    }
}

qint64 Matcher::boundedSeconds(const Call& c, qint64 seconds, const Stamp& now) const {
    // Measured on the boot clock, so that setting the wall clock does not change it. With 100 s
    // measured, a report of 500 becomes 102, while 98 stays 98.
    const qint64 measured = std::max<qint64>(0, (now.bootMs - c.connected.bootMs) / 1000);
    return std::min(seconds, measured + kSlackSeconds);
}

void Matcher::meterStarted() {
    if (meter_ == Meter::Idle)
        meter_ = Meter::Hand;
}

void Matcher::meterStopped() {
    // A Stop by hand ends the call for the meter: its DISCONNECT is then no news.
    if (meter_ == Meter::Router)
        calls_.erase(meterId_);
    meter_ = Meter::Idle;
    meterId_ = -1;
}

void Matcher::lost() {
    // Calls still dialled or ringing are not marked: they have no running time whose end could be
    // missed.
    for (auto& [id, c] : calls_)
        if (c.phase == Phase::Connected)
            c.unsure = true;
}

// The marks stay after a reconnect, because a DISCONNECT sent in between may be lost for good.
void Matcher::back() {}

bool Matcher::meterUnsure() const {
    if (meter_ != Meter::Router)
        return false;
    const auto it = calls_.find(meterId_);
    return it != calls_.end() && it->second.unsure;
}

void settle(meter::MeterState& s, qint64 seconds, const meter::Rate& rate) {
    if (seconds < 0)
        return;
    const qint64 delta = seconds - s.countedSeconds;
    if (delta > 0) {
        meter::CallMeter(s).catchUp(delta, rate);
    } else {
        // delta is zero or negative here. The clamp keeps the seconds in the unit from going below
        // zero when more is trimmed than the current unit holds.
        s.RatedSeconds += double(delta);
        s.SecondsInUnit = std::max(0.0, s.SecondsInUnit + double(delta));
        s.countedSeconds = seconds;
    }
    if (s.plan.change == meter::ChangeRule::PerStep) {
        // The steps charged so far may lie beyond the router's end: walked again from the
        // first.
        if (delta < 0) {
            s.CallUnits = 1;
            s.stepCharges = s.startRate.firstCharge();
            s.nextStepMs = s.startRate.firstMs();
        }
        return;
    }
    // The floor of one keeps the first unit: 25 s at 60 give 0.42, which rounds to 0 and is
    // charged as 1.
    s.CallUnits = std::max<qint32>(1, meter::unitsFor(s.RatedSeconds, rate.unitSeconds, 1));
}

Charged chargeOf(qint64 seconds, const meter::Rate& rate, const meter::Plan& plan) {
    // A throwaway state run through the same CallMeter as a live call, in its order of start,
    // count and rate, so that no second formula has to be kept in step.
    meter::MeterState s;
    meter::CallMeter m(s);
    m.start(rate, plan);
    m.count(seconds);
    const meter::Rating r = m.rate(rate);
    return {r.units, r.charge};
}

QString describe(const LinkStatus& s, bool unsureCall) {
    QString text;
    switch (s.state) {
    case LinkState::Off:
        text = QStringLiteral("aus");
        break;
    case LinkState::Connecting:
        text = QStringLiteral("verbindet …");
        break;
    case LinkState::Connected:
        text = QStringLiteral("verbunden seit ") + s.since.time().toString(QStringLiteral("HH:mm"));
        break;
    case LinkState::Waiting:
        text = QStringLiteral("nicht erreichbar: ") + s.error;
        if (s.refused)
            text += QStringLiteral(" – Anrufmonitor am Telefon mit #96*5* einschalten");
        break;
    }
    // Added while the link is down, whatever the reason; once it is connected again the remark is
    // dropped.
    if (unsureCall && s.state != LinkState::Connected)
        text += QStringLiteral("; das laufende Gespräch wird bis Stop weiter gemessen");
    return text;
}

} // namespace routercalls
