#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {
class TextReader;
}

// The settings file dorsval.ini: eleven lines in fixed order, no keys.
namespace settingsfile {

// A switch or a choice of dorsval.ini, held as its value. A line whose text the program does
// not know (a switch read as "True", a port "3") gives the value the program uses for it (off,
// COM1, tone dialling) and is written back as it was until the setting is set.
template <typename T> class Setting {
public:
    explicit Setting(T value) : value_(value) {}

    T value() const { return value_; }
    void set(T value) {
        value_ = value;
        unknown_.reset();
    }
    // The file's text when it was none the program knows.
    const std::optional<QString>& unknownText() const { return unknown_; }
    void setUnknown(T value, const QString& text) {
        value_ = value;
        unknown_ = text;
    }

private:
    T value_;
    std::optional<QString> unknown_;
};

enum class Port { Com1, Com2 };    // "1", "2"
enum class Method { Tone, Pulse }; // "Tone", "Pulse"
using Switch = Setting<bool>;      // "true", "false"

// The eleven settings in file order, with the names the program's handlers share.
struct Record {
    Setting<Port> ComPortNo{Port::Com2};
    Setting<Method> DialMethod{Method::Pulse};
    QString ModemInit;
    QString EditorProgram;
    double TotalDM = 0;
    QString LogbookFileName;
    QString PhoneBookFileName;
    Switch NoticeOn{false};
    Switch RingOn{false};
    Switch RestTimeOn{false};
    Switch MemoOn{false};
};

// Reads the eleven settings into the record in file order; a setting read before a failure
// keeps its value. Throws platform::Failure (a bad total: "Ungültige numerische Eingabe").
void parse(Record& s, const QByteArray& bytes);
// The same from a reader: it stops after the eleventh line, whatever follows.
void parse(Record& s, platform::TextReader& reader);

// The eleven lines from memory, each with CR LF. A first run writes its total as "0".
QByteArray serialize(const Record& s, bool firstRun = false);

// The text a setting's line holds.
QString text(const Setting<Port>& s);
QString text(const Setting<Method>& s);
QString text(const Switch& s);

} // namespace settingsfile
