#pragma once

#include "metering/callmeter.h"
#include "platform/callmonitor.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <map>
#include <optional>
#include <vector>

// The router's call monitor: its event lines, and which of the calls they report the meter
// follows. No sockets and no controls here.
namespace routercalls {

// A line longer than this is no event of the router's: it is dropped up to its end.
constexpr qsizetype kMaxLine = 4096;

// Cuts the stream into lines at LF (a CR before it goes too). Holds at most kMaxLine bytes
// of an unfinished line.
class LineSplitter {
public:
    // Calls f(QByteArrayView) for every line the bytes finish, without its line end.
    template <typename F> void feed(QByteArrayView bytes, F&& f) {
        while (!bytes.isEmpty()) {
            const qsizetype lf = bytes.indexOf('\n');
            const QByteArrayView piece = lf < 0 ? bytes : bytes.first(lf);
            if (!skipping_ && partial_.size() + piece.size() > kMaxLine + 1) {
                partial_.clear();
                skipping_ = true;
            }
            if (!skipping_)
                partial_.append(piece);
            if (lf < 0)
                return;
            bytes = bytes.sliced(lf + 1);
            if (!skipping_) {
                QByteArrayView line(partial_);
                if (line.endsWith('\r'))
                    line.chop(1);
                if (line.size() <= kMaxLine)
                    f(line);
            }
            partial_.clear();
            skipping_ = false;
        }
    }
    // A new connection: what the last one left unfinished is gone.
    void reset() {
        partial_.clear();
        skipping_ = false;
    }

private:
    QByteArray partial_;
    bool skipping_ = false;
};

enum class Kind { Call, Ring, Connect, Disconnect };

struct Event {
    Kind kind = Kind::Call;
    QDateTime when; // the router's local time
    int id = 0;
    QString number;     // Call: the number called; Ring: the caller; Connect: the other side
    qint64 seconds = 0; // Disconnect: seconds connected, 0 when never answered
};

// One line without its line end. Empty for anything that is not a whole event: an unknown
// kind, missing fields, a date that is no date, an id or a count that is no number in
// range, a number with characters no number has. Fields after the known ones are ignored.
std::optional<Event> parse(QByteArrayView line);

// A moment on the program's own clocks.
struct Stamp {
    QDateTime wall;
    qint64 bootMs = 0; // the time since boot, which calls are measured on
    bool operator==(const Stamp&) const = default;
};

// What the window is to do for an event.
enum class Do {
    Dialled,   // an outgoing call: its number into the number field, its region chosen
    Start,     // press Start for this call
    Stop,      // press Stop; seconds: the call's length, -1: as the meter counted it
    SideStart, // a second call connected while the meter runs: rate it from now
    SideEnd,   // that call ended: log it with seconds (-1: measured from its start to now)
};

struct Action {
    Do what = Do::Dialled;
    int id = 0;
    QString number;
    qint64 seconds = -1;
    Stamp start; // Start, SideStart, SideEnd: when the router said the call connected
    bool operator==(const Action&) const = default;
};

// Follows the calls on the line and ties at most one of them to the meter. Outgoing calls
// only; incoming ones are followed so that their ids are known, never metered.
//
// - A CONNECT of a dialled call starts the meter when it is idle, is taken as the call a
//   Start by hand is measuring, and is a side call while the meter measures another.
// - The DISCONNECT of the meter's call stops it with the router's seconds (never more than
//   measured since its CONNECT, and a little slack); one that comes after a Stop by hand, for
//   an id never seen connected, or twice, does nothing.
// - An id used again ends the call it had (its DISCONNECT was missed while the router was
//   away): the meter stops with its own count, a side call is logged as measured.
class Matcher {
public:
    std::vector<Action> event(const Event& e, const Stamp& now);

    // The meter started or stopped, by hand, by the dial flow or for an action of ours.
    void meterStarted();
    void meterStopped();

    // The connection to the router was lost or is back. Calls go on as they were.
    void lost();
    void back();

    // The meter is measuring a call the router reported connected.
    bool meterFollowsRouter() const { return meter_ == Meter::Router; }
    // ... and the router was lost since that call connected: its end may come late or never.
    bool meterUnsure() const;

private:
    enum class Phase { Dialled, Ringing, Connected, Incoming };
    struct Call {
        Phase phase = Phase::Dialled;
        QString number;
        bool side = false;
        bool unsure = false; // connected when the router was lost
        Stamp connected;
    };
    void endUnseen(int id, const Stamp& now, std::vector<Action>& out);
    qint64 boundedSeconds(const Call& c, qint64 seconds, const Stamp& now) const;

    std::map<int, Call> calls_;
    enum class Meter { Idle, Hand, Router } meter_ = Meter::Idle;
    int meterId_ = -1;
};

// The meter's count set to the router's seconds at Stop: caught up, or trimmed where it ran
// ahead. Units, never below the first, as the meter rates them; steps are rated again by
// Stop from the seconds.
void settle(meter::MeterState& s, qint64 seconds, const meter::Rate& rate);

// The units and the exact charge (kChargeScale, fees and minimum included, not rounded) of
// a call of that many seconds at one rate, as the meter counts them.
struct Charged {
    qint32 units = 0;
    qint64 charge = 0;
};
Charged chargeOf(qint64 seconds, const meter::Rate& rate, const meter::Plan& plan = {});

// The connection to the router as the program tells it.
using LinkState = platform::CallMonitor::State;
struct LinkStatus {
    LinkState state = LinkState::Off;
    QDateTime since;      // Connected: since when
    QString error;        // Waiting: why the last try failed
    bool refused = false; // Waiting: the router refused, as it does with its monitor off
};

// In words: "verbunden seit 18:00", "nicht erreichbar: Verbindung abgelehnt – …".
QString describe(const LinkStatus& s, bool unsureCall);

} // namespace routercalls
