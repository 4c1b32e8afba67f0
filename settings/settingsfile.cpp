/*
 * Converts settings between a record and lines whose position alone tells which setting they hold,
 * so parse() and serialize() must go through the fields in the same order. Choices and switches
 * pass through text tables shared by both directions. A text missing from its table is kept in the
 * setting, and written() gives it back.
 */
#include "settings/settingsfile.h"

#include "platform/cp1252.h"
#include "platform/format.h"
#include "platform/textreader.h"

#include <initializer_list>
#include <utility>

namespace settingsfile {

namespace {

template <typename T> using Texts = std::initializer_list<std::pair<T, QLatin1String>>;

const Texts<Port> kPorts = {{Port::Com1, QLatin1String("1")}, {Port::Com2, QLatin1String("2")}};
const Texts<Method> kMethods = {{Method::Tone, QLatin1String("Tone")},
                                {Method::Pulse, QLatin1String("Pulse")}};
const Texts<bool> kSwitches = {{true, QLatin1String("true")}, {false, QLatin1String("false")}};

QString line(platform::TextReader& r) {
    return platform::decode1252(r.readLine());
}

// The text is cut to 255 characters before encoding; an empty one still yields its CR LF, so the
// lines after it keep their places.
QByteArray bytes(const QString& text) {
    return platform::encode1252(text.left(255)) + "\r\n";
}

// Texts compare exactly, letter case included; an unknown one stands for `otherwise`.
template <typename T> void read(Setting<T>& s, const QString& text, Texts<T> texts, T otherwise) {
    for (const auto& [value, name] : texts)
        if (text == name) {
            s.set(value);
            return;
        }
    s.setUnknown(otherwise, text);
}

template <typename T> QString written(const Setting<T>& s, Texts<T> texts) {
    // The kept text goes first: for a port read as "3" the value is Com1, and the table would
    // write "1".
    if (s.unknownText())
        return *s.unknownText();
    for (const auto& [value, name] : texts)
        if (value == s.value())
            return name;
    // Reached only for a value its table does not list.
    return {};
}

} // namespace

QString text(const Setting<Port>& s) {
    return written(s, kPorts);
}

QString text(const Setting<Method>& s) {
    return written(s, kMethods);
}

QString text(const Switch& s) {
    return written(s, kSwitches);
}

void parse(Record& s, const QByteArray& data) {
    platform::TextReader r(data);
    parse(s, r);
}

void parse(Record& s, platform::TextReader& r) {
    // The dial takes COM1 and tone dialling for a text it does not know.
    read(s.ComPortNo, line(r), kPorts, Port::Com1);
    read(s.DialMethod, line(r), kMethods, Method::Tone);
    s.ModemInit = line(r);
    s.EditorProgram = line(r);
    // Cleared first, so that a total that fails to read leaves 0 and not the former one; the
    // settings after it then keep their old values.
    s.TotalDM = 0;
    s.TotalDM = r.readNumber();
    s.LogbookFileName = line(r);
    s.PhoneBookFileName = line(r);
    // A switch is on only for "true".
    read(s.NoticeOn, line(r), kSwitches, false);
    read(s.RingOn, line(r), kSwitches, false);
    read(s.RestTimeOn, line(r), kSwitches, false);
    read(s.MemoOn, line(r), kSwitches, false);
}

QByteArray serialize(const Record& s, bool firstRun) {
    QByteArray out;
    out += bytes(text(s.ComPortNo));
    out += bytes(text(s.DialMethod));
    out += bytes(s.ModemInit);
    out += bytes(s.EditorProgram);
    // A first run ignores the record's total here and leaves the record unchanged.
    out +=
        (firstRun ? QByteArray("0") : platform::fmt::settingsNumber(s.TotalDM).toLatin1()) + "\r\n";
    out += bytes(s.LogbookFileName);
    out += bytes(s.PhoneBookFileName);
    out += bytes(text(s.NoticeOn));
    out += bytes(text(s.RingOn));
    out += bytes(text(s.RestTimeOn));
    out += bytes(text(s.MemoOn));
    return out;
}

} // namespace settingsfile
