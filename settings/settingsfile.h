#pragma once

#include <QByteArray>
#include <QString>

namespace platform {
class TextReader;
}

// The settings file dorsval.ini: eleven lines in fixed order, no keys.
namespace settingsfile {

// The eleven settings in file order, with the names the program's handlers share.
struct Record {
    QString ComPortNo;
    QString DialMethod;
    QString ModemInit;
    QString EditorProgram;
    double TotalDM = 0;
    QString LogbookFileName;
    QString PhoneBookFileName;
    QString NoticeOn;
    QString RingOn;
    QString RestTimeOn;
    QString MemoOn;
};

// Reads the eleven settings into the record in file order; a setting read before a failure
// keeps its value. Throws platform::Failure (a bad total: "Ungültige numerische Eingabe").
void parse(Record& s, const QByteArray& bytes);
// The same from a reader: it stops after the eleventh line, whatever follows.
void parse(Record& s, platform::TextReader& reader);

// The eleven lines from memory, each with CR LF. A first run writes its total as "0".
QByteArray serialize(const Record& s, bool firstRun = false);

} // namespace settingsfile
