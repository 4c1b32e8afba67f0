// The router's call monitor: the event lines and which calls the meter follows.
#include "metering/routercalls.h"

#include <QStringList>
#include <gtest/gtest.h>

using routercalls::Action;
using routercalls::Do;
using routercalls::Kind;

namespace {

// Fields after ok default to the values of a line without number or length. A refused line needs
// only the first three, since the others are not compared for it.
struct ParseCase {
    const char* name;
    QByteArray line;
    bool ok;
    Kind kind = Kind::Call;
    int id = 0;
    const char* number = "";
    qint64 seconds = 0;
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

// Feeds one line to parse and compares the result with its row. The ASSERT on has_value must come
// first: it ends the test on a mismatch, so the optional is not dereferenced while empty.
TEST_P(ParseTest, Line) {
    const ParseCase& c = GetParam();
    const auto e = routercalls::parse(c.line);
    ASSERT_EQ(e.has_value(), c.ok);
    if (!c.ok)
        return;
    EXPECT_EQ(e->kind, c.kind);
    EXPECT_EQ(e->id, c.id);
    EXPECT_EQ(e->number, QString::fromLatin1(c.number));
    EXPECT_EQ(e->seconds, c.seconds);
    // One constant is enough because the accepted rows all carry 31.12.26 18:03:07. The two-digit
    // year 26 has to come out as 2026.
    EXPECT_EQ(e->when, QDateTime(QDate(2026, 12, 31), QTime(18, 3, 7)));
}

// The number sits in a different field for each kind: the sixth for CALL, the fifth for CONNECT,
// the fourth for RING, where it is the caller's and may be empty. DISCONNECT has its seconds in
// the fourth, so "DISCONNECT;0;141;" gives 141. Extra fields at the end and a missing last
// semicolon are accepted. The Binary row passes a length because its text contains a NUL, at which
// a plain C string would end.
const ParseCase kParseCases[] = {
    {"Call", "31.12.26 18:03:07;CALL;0;10;0891234567;01701234567;SIP1;", true, Kind::Call, 0,
     "01701234567"},
    {"Connect", "31.12.26 18:03:07;CONNECT;0;10;01701234567;", true, Kind::Connect, 0,
     "01701234567"},
    {"Disconnect", "31.12.26 18:03:07;DISCONNECT;0;141;", true, Kind::Disconnect, 0, "", 141},
    {"Ring", "31.12.26 18:03:07;RING;1;0301234567;0891234567;SIP1;", true, Kind::Ring, 1,
     "0301234567"},
    {"SuppressedCaller", "31.12.26 18:03:07;RING;2;;0891234567;SIP1;", true, Kind::Ring, 2, ""},
    {"LaterFirmwareFields", "31.12.26 18:03:07;DISCONNECT;3;7;x;y;z;", true, Kind::Disconnect, 3,
     "", 7},
    {"NoTrailingSemicolon", "31.12.26 18:03:07;DISCONNECT;0;9", true, Kind::Disconnect, 0, "", 9},
    {"UnknownKind", "31.12.26 18:03:07;HOLD;0;10;", false},
    {"Empty", "", false},
    {"OnlyDate", "31.12.26 18:03:07;", false},
    {"BadDate", "32.12.26 18:03:07;DISCONNECT;0;141;", false},
    {"BadTime", "31.12.26 25:03:07;DISCONNECT;0;141;", false},
    {"DateShape", "31.12.2026 18:03:07;DISCONNECT;0;141;", false},
    {"FebruaryThirtieth", "30.02.26 18:03:07;DISCONNECT;0;1;", false},
    {"IdNotNumber", "31.12.26 18:03:07;CONNECT;x;10;0170;", false},
    {"IdNegative", "31.12.26 18:03:07;CONNECT;-1;10;0170;", false},
    {"IdTooLong", "31.12.26 18:03:07;CONNECT;123456;10;0170;", false},
    {"SecondsNotNumber", "31.12.26 18:03:07;DISCONNECT;0;1e9;", false},
    {"SecondsHuge", "31.12.26 18:03:07;DISCONNECT;0;99999999999999999999;", false},
    {"CallTooShort", "31.12.26 18:03:07;CALL;0;10;0891234567;", false},
    {"NumberWithLetters", "31.12.26 18:03:07;CALL;0;10;089;0170ABC;SIP1;", false},
    {"Binary", QByteArray("31.12.26 18:03:07;CALL;0;10;089;0\x00\xff\x01;SIP1;", 41), false},
};

// The row's name becomes the end of the test name, as in RouterCalls/ParseTest.Line/Ring.
// GoogleTest therefore needs names that are unique within the table and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(RouterCalls, ParseTest, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The stream mixes both line endings, a line far too long, one exactly at the limit and an
// unfinished rest. Feeding single bytes also splits between \r and \n, so a splitter that looks
// for the pair within one block would fail here.
TEST(RouterCallsSplitter, LinesBoundedAndSplitAnywhere) {
    routercalls::LineSplitter sp;
    QStringList got;
    auto take = [&](QByteArrayView l) { got << QString::fromLatin1(l.toByteArray()); };
    const QByteArray stream = "a;\r\nb;\n" + QByteArray(5000, 'x') + "\nc;\r\n" +
                              QByteArray(routercalls::kMaxLine, 'y') + "\r\nd";
    // Byte by byte and all at once give the same lines.
    for (char ch : stream)
        sp.feed(QByteArrayView(&ch, 1), take);
    const QStringList one = got;
    got.clear();
    // Drops the "d" left over from the first pass. Otherwise the second pass would begin with
    // "da;" and the lists would differ.
    sp.reset();
    sp.feed(stream, take);
    EXPECT_EQ(got, one);
    // Five lines are complete in the stream, but the 5000 x are dropped whole, neither cut short
    // nor handed on, and the "c;" after them arrives intact.
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(got[0], "a;");
    EXPECT_EQ(got[1], "b;");
    EXPECT_EQ(got[2], "c;");
    EXPECT_EQ(got[3].size(), routercalls::kMaxLine); // exactly at the bound: kept
    // The unfinished "d" waits; a new connection drops it.
    sp.reset();
    got.clear();
    sp.feed("e;\n", take);
    EXPECT_EQ(got, QStringList{"e;"});
}

// Sends 64 blocks of 1 MiB without a line end. The first "\n" only closes that oversized line, so
// the callback must not run for it, and "ok;" right behind it must come through.
TEST(RouterCallsSplitter, EndlessLineHoldsLittle) {
    routercalls::LineSplitter sp;
    int lines = 0;
    const QByteArray junk(1 << 20, 'z');
    for (int i = 0; i < 64; ++i)
        sp.feed(junk, [&](QByteArrayView) { ++lines; });
    sp.feed("\nok;\n", [&](QByteArrayView l) {
        ++lines;
        EXPECT_EQ(l, "ok;");
    });
    // The counter is shared by both callbacks, so a piece of the junk delivered at any point would
    // raise it above 1.
    EXPECT_EQ(lines, 1);
}

// A played sequence: router lines ("@5" moves the clock to 5 s), "start" and "stop" by hand,
// "lost" and "back"; and the actions it must give.
struct Step {
    const char* in;
    // Left out where a step must give no action. Clock, hand and link steps can't give one, since
    // only router lines fill the list it is compared with.
    std::vector<Action> out = {};
};

struct MatchCase {
    const char* name;
    std::vector<Step> steps;
};

// Builds the same moment twice, as wall time counted from 18:00 and as milliseconds: at(8) is
// 18:00:08 and 8000.
routercalls::Stamp at(qint64 s) {
    return {QDateTime(QDate(2026, 12, 31), QTime(18, 0)).addSecs(s), s * 1000};
}

// No length and no time are known at dialling, hence -1 and an empty stamp.
Action dialled(int id, const char* n) {
    return {Do::Dialled, id, n, -1, {}};
}
Action start(int id, const char* n, qint64 t) {
    return {Do::Start, id, n, -1, at(t)};
}
// The stamp t is when the call connected, not when it ended. In "Answered" the DISCONNECT comes at
// 149 s, yet the action carries 141 seconds and at(8).
Action stop(int id, const char* n, qint64 secs, qint64 t) {
    return {Do::Stop, id, n, secs, at(t)};
}
// Expected for an outgoing call that connects while the meter is busy with another one.
Action sideStart(int id, const char* n, qint64 t) {
    return {Do::SideStart, id, n, -1, at(t)};
}
// Like stop, it carries the connect time: a side call connected at 12 s and ended at 100 s gives
// 88 seconds and at(12).
Action sideEnd(int id, const char* n, qint64 secs, qint64 t) {
    return {Do::SideEnd, id, n, secs, at(t)};
}

class MatchTest : public ::testing::TestWithParam<MatchCase> {};

// Plays the steps against one Matcher, so what it remembers of earlier lines carries over to later
// ones.
TEST_P(MatchTest, Sequence) {
    routercalls::Matcher m;
    qint64 now = 0;
    int n = 0;
    for (const Step& s : GetParam().steps) {
        ++n;
        const QByteArray in(s.in);
        std::vector<Action> got;
        if (in.startsWith('@')) {
            // The value is absolute, not added to the clock: "@8" followed by "@149" leaves it at
            // 149.
            now = in.mid(1).toLongLong();
        } else if (in == "start") {
            m.meterStarted();
        } else if (in == "stop") {
            m.meterStopped();
        } else if (in == "lost") {
            m.lost();
        } else if (in == "back") {
            m.back();
        } else {
            // The date in front only satisfies parse. It is the same for all steps, so the time of
            // an event comes from at(now).
            const auto e = routercalls::parse("31.12.26 18:00:00;" + in);
            ASSERT_TRUE(e) << in.constData();
            got = m.event(*e, at(now));
            // What the window does with them, as it tells the matcher.
            for (const Action& a : got) {
                // Feeds the matcher's own decisions back through the same calls that a start or
                // stop by hand uses. Side actions are not reported, as they leave the meter alone.
                if (a.what == Do::Start)
                    m.meterStarted();
                if (a.what == Do::Stop)
                    m.meterStopped();
            }
        }
        // The step number tells equal inputs apart, such as the two CONNECT lines of
        // "ConnectTwiceStartsOnce".
        EXPECT_EQ(got, s.out) << "step " << n << ": " << s.in;
    }
}

// Some results are not obvious. A meter started by hand at 0 s adopts the call that connects at 5
// s, without a second Start, and its Stop carries at(5). An id seen again in CALL or RING proves
// that its old call ended unnoticed: the metered call then stops with -1, length unknown, ahead of
// the new Dialled, while a side call gets the measured time, 64 - 4 = 60. A router claiming 3600
// seconds after 10 measured ones yields 12. An answered side call of 0 seconds gives no SideEnd.
const MatchCase kMatchCases[] = {
    {"Answered",
     {{"CALL;0;10;089;0170;SIP1;", {dialled(0, "0170")}},
      {"@8"},
      {"CONNECT;0;10;0170;", {start(0, "0170", 8)}},
      {"@149"},
      {"DISCONNECT;0;141;", {stop(0, "0170", 141, 8)}},
      {"DISCONNECT;0;141;"}}},
    {"Unanswered",
     {{"CALL;0;10;089;0170;SIP1;", {dialled(0, "0170")}},
      {"@30"},
      {"DISCONNECT;0;0;"},
      {"CONNECT;0;10;0170;"}}},
    {"IncomingNeverMetered",
     {{"RING;1;0301;089;SIP1;"}, {"CONNECT;1;10;0301;"}, {"@60"}, {"DISCONNECT;1;60;"}}},
    {"TwoAtOnce",
     {{"CALL;0;10;089;0170;SIP1;", {dialled(0, "0170")}},
      {"CONNECT;0;10;0170;", {start(0, "0170", 0)}},
      {"@10"},
      {"CALL;1;11;089;0301;SIP2;"},
      {"@12"},
      {"CONNECT;1;11;0301;", {sideStart(1, "0301", 12)}},
      {"@50"},
      {"DISCONNECT;0;50;", {stop(0, "0170", 50, 0)}},
      {"@100"},
      {"DISCONNECT;1;88;", {sideEnd(1, "0301", 88, 12)}}}},
    {"IdReusedAfterEnd",
     {{"CALL;0;10;089;0170;SIP1;", {dialled(0, "0170")}},
      {"CONNECT;0;10;0170;", {start(0, "0170", 0)}},
      {"@20"},
      {"DISCONNECT;0;20;", {stop(0, "0170", 20, 0)}},
      {"CALL;0;10;089;0221;SIP1;", {dialled(0, "0221")}},
      {"@25"},
      {"CONNECT;0;10;0221;", {start(0, "0221", 25)}},
      {"@30"},
      {"DISCONNECT;0;5;", {stop(0, "0221", 5, 25)}}}},
    {"HandStartBeforeConnectIsOneCall",
     {{"CALL;0;10;089;0170;SIP1;", {dialled(0, "0170")}},
      {"start"},
      {"@5"},
      {"CONNECT;0;10;0170;"},
      {"@65"},
      {"DISCONNECT;0;60;", {stop(0, "0170", 60, 5)}}}},
    {"HandStopThenDisconnectIgnored",
     {{"CALL;0;10;089;0170;SIP1;", {dialled(0, "0170")}},
      {"CONNECT;0;10;0170;", {start(0, "0170", 0)}},
      {"@40"},
      {"stop"},
      {"@50"},
      {"DISCONNECT;0;50;"}}},
    {"HandCallKeepsNumberField", {{"start"}, {"CALL;0;10;089;0170;SIP1;"}, {"CONNECT;0;10;0170;"}}},
    {"UnknownIds",
     {{"CONNECT;7;10;0170;"},
      {"DISCONNECT;7;100;"},
      {"DISCONNECT;8;0;"},
      {"CALL;0;10;089;0170;SIP1;", {dialled(0, "0170")}}}},
    {"RouterLostAndBackThenDisconnect",
     {{"CALL;0;10;089;0170;SIP1;", {dialled(0, "0170")}},
      {"CONNECT;0;10;0170;", {start(0, "0170", 0)}},
      {"lost"},
      {"@30"},
      {"back"},
      {"@90"},
      {"DISCONNECT;0;90;", {stop(0, "0170", 90, 0)}}}},
    {"EndMissedWhileLostIdReused",
     {{"CALL;0;10;089;0170;SIP1;", {dialled(0, "0170")}},
      {"CONNECT;0;10;0170;", {start(0, "0170", 0)}},
      {"lost"},
      {"@300"},
      {"back"},
      {"CALL;0;10;089;0221;SIP1;", {stop(0, "0170", -1, 0), dialled(0, "0221")}}}},
    {"SideCallEndMissedIdReused",
     {{"CALL;0;10;089;0170;SIP1;", {dialled(0, "0170")}},
      {"CONNECT;0;10;0170;", {start(0, "0170", 0)}},
      {"CALL;1;10;089;0301;SIP1;"},
      {"@4"},
      {"CONNECT;1;10;0301;", {sideStart(1, "0301", 4)}},
      {"lost"},
      {"@64"},
      {"RING;1;0800;089;SIP1;", {sideEnd(1, "0301", 60, 4)}}}},
    {"RouterSecondsNeverBeyondMeasured",
     {{"CALL;0;10;089;0170;SIP1;", {dialled(0, "0170")}},
      {"CONNECT;0;10;0170;", {start(0, "0170", 0)}},
      {"@10"},
      {"DISCONNECT;0;3600;", {stop(0, "0170", 12, 0)}}}},
    {"ConnectTwiceStartsOnce",
     {{"CALL;0;10;089;0170;SIP1;", {dialled(0, "0170")}},
      {"CONNECT;0;10;0170;", {start(0, "0170", 0)}},
      {"CONNECT;0;10;0170;"},
      {"@9"},
      {"DISCONNECT;0;9;", {stop(0, "0170", 9, 0)}}}},
    {"SideAnsweredZeroSecondsNotLogged",
     {{"CALL;0;10;089;0170;SIP1;", {dialled(0, "0170")}},
      {"CONNECT;0;10;0170;", {start(0, "0170", 0)}},
      {"CALL;1;10;089;0301;SIP1;"},
      {"CONNECT;1;10;0301;", {sideStart(1, "0301", 0)}},
      {"DISCONNECT;1;0;"}}},
};

INSTANTIATE_TEST_SUITE_P(RouterCalls, MatchTest, ::testing::ValuesIn(kMatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The actions are ignored and meterStarted is not called, so following the router has to result
// from the CONNECT event itself.
TEST(RouterCallsMatcher, UnsureWhileLost) {
    routercalls::Matcher m;
    const auto e1 = routercalls::parse("31.12.26 18:00:00;CALL;0;10;089;0170;SIP1;");
    const auto e2 = routercalls::parse("31.12.26 18:00:00;CONNECT;0;10;0170;");
    m.event(*e1, at(0));
    m.event(*e2, at(0));
    EXPECT_TRUE(m.meterFollowsRouter());
    EXPECT_FALSE(m.meterUnsure());
    m.lost();
    EXPECT_TRUE(m.meterUnsure());
    // Stopping ends the doubt although the link is still lost, because no metered call is left
    // whose end could be missed.
    m.meterStopped();
    EXPECT_FALSE(m.meterUnsure());
}

// The meter's count set to the router's seconds gives the units a call of that length has.
TEST(RouterCallsSettle, CatchUpAndTrim) {
    const meter::Rate city{90, 1200};
    // The pairs put the meter's count below, at and above the router's, so settle has to add units
    // in some and take them back in others: 0 against 400 ends at 5 units, 200 against 5 at 1.
    for (qint64 counted : {0, 50, 95, 200}) {
        for (qint64 router : {0, 5, 89, 90, 179, 180, 400}) {
            // Needs to be fresh for each pair, since the meter and settle both change it.
            meter::MeterState s;
            meter::CallMeter m(s);
            m.start(city);
            m.catchUp(counted, city);
            m.rate(city);
            routercalls::settle(s, router, city);
            EXPECT_EQ(s.countedSeconds, router);
            // One unit counts from the start and another at each full 90 seconds. For 89 the
            // division is 179 / 180 = 0, giving 1 unit; for 90 it is 181 / 180 = 1, giving 2.
            EXPECT_EQ(s.CallUnits, 1 + (router * 2 + 1) / 180)
                << "counted " << counted << " router " << router;
            // The charge worked out from the length alone must agree with the settled meter.
            EXPECT_EQ(s.CallUnits, routercalls::chargeOf(router, city).units);
        }
    }
}

TEST(RouterCallsDescribe, InWords) {
    using routercalls::LinkState;
    routercalls::LinkStatus s;
    s.state = LinkState::Connected;
    s.since = QDateTime(QDate(2026, 12, 31), QTime(18, 0, 42));
    // Seconds are cut off, not rounded: 18:00:42 shows as 18:00.
    EXPECT_EQ(routercalls::describe(s, false), "verbunden seit 18:00");
    s.state = LinkState::Waiting;
    s.error = QStringLiteral("Verbindung abgelehnt");
    // Adds the hint on switching the call monitor on by telephone, which the text for a host that
    // is not found does without.
    s.refused = true;
    EXPECT_EQ(routercalls::describe(s, false),
              "nicht erreichbar: Verbindung abgelehnt – Anrufmonitor am Telefon mit #96*5* "
              "einschalten");
    s.refused = false;
    s.error = QStringLiteral("Rechner nicht gefunden");
    // The true argument stands for a call in progress and appends the note that it is measured on
    // until Stop.
    EXPECT_EQ(routercalls::describe(s, true),
              "nicht erreichbar: Rechner nicht gefunden; das laufende Gespräch wird bis Stop "
              "weiter gemessen");
}

} // namespace
