// SPDX-License-Identifier: GPL-3.0-or-later
// The router's call monitor on any bytes: the stream cut into pieces anywhere gives exactly
// the lines a plain split gives, none longer than the limit; every event parsed is a whole
// one; and the matcher, driven as the window drives it, logs only calls whose ids were seen
// connected, never more than one per CONNECT, one meter call at a time, and never more
// seconds than measured since its CONNECT and the slack.
//
// The input's lines starting with '@' are the harness's, not the router's: "@s" a Start
// by hand, "@t" a Stop by hand, "@l" the router lost, "@b" it back, "@+N" N seconds pass.
// Every other line, with its line end, is the router's stream; the first byte chooses the
// size of the pieces it arrives in.
#include "metering/routercalls.h"

#include <QByteArrayList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "routercalls: %s\n", what);
    std::abort();
}

using routercalls::Action;
using routercalls::Do;
using routercalls::Kind;

// The lines as a plain split reads them: each LF-ended line without its LF and one CR
// before it, dropped when longer than the limit.
QByteArrayList plainLines(const QByteArray& stream) {
    QByteArrayList out;
    qsizetype pos = 0;
    while (true) {
        const qsizetype lf = stream.indexOf('\n', pos);
        if (lf < 0)
            break;
        QByteArray line = stream.mid(pos, lf - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() <= routercalls::kMaxLine)
            out.append(line);
        pos = lf + 1;
    }
    return out;
}

bool numberShaped(const QString& n) {
    if (n.size() > 40)
        return false;
    for (QChar c : n)
        if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('+') && c != QLatin1Char('*') &&
            c != QLatin1Char('#'))
            return false;
    return true;
}

struct Harness {
    routercalls::Matcher matcher;
    routercalls::Stamp now{QDateTime(QDate(2026, 12, 31), QTime(18, 0)), 1000};
    bool meterRuns = false;
    // Per id, for its current call: a CONNECT came, when, and what the matcher made of it.
    struct Seen {
        bool connected = false;
        routercalls::Stamp at;
        bool started = false; // Start or SideStart given
        bool side = false;
    };
    std::map<int, Seen> seen;

    void advance(qint64 seconds) {
        now.bootMs += seconds * 1000;
        now.wall = now.wall.addSecs(seconds);
    }

    void check(const Action& a, const routercalls::Event& e) {
        Seen& s = seen[a.id];
        switch (a.what) {
        case Do::Dialled:
            if (e.kind != Kind::Call || a.id != e.id || a.number != e.number || meterRuns)
                fail("a number shown that is no idle CALL's");
            break;
        case Do::Start:
        case Do::SideStart:
            if (e.kind != Kind::Connect || a.id != e.id || !(a.start == now))
                fail("a call started by no CONNECT of its own");
            if ((a.what == Do::Start) == meterRuns)
                fail("a Start while the meter runs, or a side call while it is idle");
            if (s.started)
                fail("two starts for one CONNECT");
            s.started = true;
            s.side = a.what == Do::SideStart;
            if (a.what == Do::Start) {
                meterRuns = true;
                matcher.meterStarted();
            }
            break;
        case Do::Stop:
        case Do::SideEnd: {
            if (!s.connected)
                fail("a call logged whose id was not seen connected since its last one");
            if (!(a.start == s.at))
                fail("a call logged from another moment than its CONNECT");
            const qint64 measured = (now.bootMs - s.at.bootMs) / 1000;
            if (a.seconds < -1 || a.seconds > measured + 2 ||
                (a.what == Do::SideEnd && a.seconds <= 0))
                fail("a call's seconds beyond what was measured");
            if (a.what == Do::Stop) {
                if (!meterRuns || s.side)
                    fail("a Stop for a call the meter does not measure");
                meterRuns = false;
                matcher.meterStopped();
            } else if (!s.side) {
                fail("a side call ended that never started");
            }
            s = Seen{}; // one call logged per CONNECT
            break;
        }
        }
    }

    void line(QByteArrayView l) {
        if (l.size() > routercalls::kMaxLine || l.contains('\n'))
            fail("a line beyond the limit or with a line end");
        const std::optional<routercalls::Event> e = routercalls::parse(l);
        if (!e)
            return;
        if (e->id < 0 || e->id > 9999 || !e->when.isValid() || e->when.date().year() < 2000 ||
            e->when.date().year() > 2099 || e->seconds < 0 || !numberShaped(e->number))
            fail("an event that is not whole");
        if (e->kind == Kind::Connect && !seen[e->id].connected) {
            // A second CONNECT of the same call is no new one.
            seen[e->id].connected = true;
            seen[e->id].at = now;
        }
        for (const Action& a : matcher.event(*e, now))
            check(a, *e);
        // A DISCONNECT ends the id's call, a CALL or RING under it begins another.
        if (e->kind != Kind::Connect)
            seen.erase(e->id);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const qsizetype piece = 1 + data[0] % 64;
    const QByteArray input(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));

    Harness h;
    routercalls::LineSplitter splitter;
    QByteArray stream, pending;
    QByteArrayList got;
    auto deliver = [&] {
        for (qsizetype at = 0; at < pending.size(); at += piece)
            splitter.feed(QByteArrayView(pending).sliced(at, std::min(piece, pending.size() - at)),
                          [&](QByteArrayView l) {
                              got.append(l.toByteArray());
                              h.line(l);
                          });
        stream += pending;
        pending.clear();
    };
    qsizetype pos = 0;
    while (pos < input.size()) {
        qsizetype lf = input.indexOf('\n', pos);
        const qsizetype end = lf < 0 ? input.size() : lf + 1;
        const QByteArray line = input.mid(pos, end - pos);
        pos = end;
        if (!line.startsWith('@')) {
            pending += line;
            continue;
        }
        deliver();
        const QByteArray cmd = line.trimmed();
        if (cmd == "@s" && !h.meterRuns) {
            h.meterRuns = true;
            h.matcher.meterStarted();
        } else if (cmd == "@t" && h.meterRuns) {
            h.meterRuns = false;
            h.matcher.meterStopped();
        } else if (cmd == "@l") {
            h.matcher.lost();
        } else if (cmd == "@b") {
            h.matcher.back();
        } else if (cmd.startsWith("@+")) {
            bool ok = false;
            const int s = cmd.mid(2, 6).toInt(&ok);
            if (ok && s > 0)
                h.advance(s);
        }
    }
    deliver();
    if (got != plainLines(stream))
        fail("pieces split into other lines than the plain split");
    return 0;
}
