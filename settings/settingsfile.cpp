/*
 * Maps the record to and from lines that carry no names, so parse() and serialize() must keep the
 * same field order. Text crosses as Windows-1252 through line() and bytes(); the total is the one
 * number and has its own conversion each way.
 */
#include "settings/settingsfile.h"

#include "platform/cp1252.h"
#include "platform/format.h"
#include "platform/textreader.h"

namespace settingsfile {

namespace {
QString line(platform::TextReader& r) {
    return platform::decode1252(r.readLine());
}

QByteArray bytes(const QString& text) {
    // The cut at 255 counts characters before encoding; what lies beyond is not written.
    return platform::encode1252(text.left(255)) + "\r\n";
}
} // namespace

void parse(Record& s, const QByteArray& data) {
    platform::TextReader r(data);
    parse(s, r);
}

void parse(Record& s, platform::TextReader& r) {
    s.ComPortNo = line(r);
    s.DialMethod = line(r);
    s.ModemInit = line(r);
    s.EditorProgram = line(r);
    // Cleared first, so a total that fails to read leaves 0 and not the record's former value.
    s.TotalDM = 0;
    s.TotalDM = r.readNumber();
    s.LogbookFileName = line(r);
    s.PhoneBookFileName = line(r);
    s.NoticeOn = line(r);
    s.RingOn = line(r);
    s.RestTimeOn = line(r);
    s.MemoOn = line(r);
}

QByteArray serialize(const Record& s, bool firstRun) {
    QByteArray out;
    out += bytes(s.ComPortNo);
    out += bytes(s.DialMethod);
    out += bytes(s.ModemInit);
    out += bytes(s.EditorProgram);
    out +=
        (firstRun ? QByteArray("0") : platform::fmt::settingsNumber(s.TotalDM).toLatin1()) + "\r\n";
    out += bytes(s.LogbookFileName);
    out += bytes(s.PhoneBookFileName);
    out += bytes(s.NoticeOn);
    out += bytes(s.RingOn);
    out += bytes(s.RestTimeOn);
    out += bytes(s.MemoOn);
    return out;
}

} // namespace settingsfile
