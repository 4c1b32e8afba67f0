#include "phonebook/phonebookfile.h"

#include "platform/cp1252.h"
#include "platform/textreader.h"

namespace phonebookfile {

Entries parse(const QByteArray& bytes) {
    Entries e;
    platform::TextReader r(bytes);
    while (!r.atEof()) {
        e.names << platform::decode1252(r.readLine());
        e.numbers << platform::decode1252(r.readLine());
        e.regions << platform::decode1252(r.readLine());
    }
    return e;
}

QByteArray serialize(const QStringList& names, const QStringList& numbers,
                     const QStringList& regions) {
    QByteArray out;
    for (qsizetype i = 0; i < names.size(); ++i) {
        out += platform::encode1252(names[i].left(255)) + "\r\n";
        out += platform::encode1252(numbers.value(i).left(255)) + "\r\n";
        out += platform::encode1252(regions.value(i).left(255)) + "\r\n";
    }
    return out;
}

} // namespace phonebookfile
