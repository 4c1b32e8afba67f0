/*
 * Turns the phone-book file into one text of CR-ended lines plus a table of entry offsets, and
 * turns entries back into CR LF lines. The three fields of a book share both and differ only in
 * which line of an entry they pick.
 */
#include "phonebook/phonebookfile.h"

#include "platform/cp1252.h"
#include "platform/textreader.h"

#include <cstring>
#include <limits>
#include <new>

namespace phonebookfile {

QString Field::at(qsizetype i) const {
    const char* p = bytes_.constData() + starts_.at(i);
    // Skips the entry's earlier lines: in "Ann\r123\r4\r" part 2 moves from 0 to 4 to 8 and reads
    // "4". The search finds a CR each time because read() ends every line with one.
    for (int part = 0; part < part_; ++part)
        p = static_cast<const char*>(std::memchr(p, '\r', size_t(bytes_.constEnd() - p))) + 1;
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', size_t(bytes_.constEnd() - p)));
    return platform::decode1252(QByteArray::fromRawData(p, cr - p));
}

QStringList Field::toList() const {
    QStringList out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out << at(i);
    return out;
}

Book Book::read(const QByteArray& bytes) {
    platform::TextReader reader(bytes);
    return read(reader);
}

Book Book::read(platform::TextReader& reader) {
    Book book;
    QByteArray text;
    QList<quint32> starts;
    while (!reader.atEof()) {
        // Offsets are 32 bits wide: beyond that the memory would run out first anyway.
        if (text.size() > qsizetype(std::numeric_limits<quint32>::max()) - 3 * 256)
            throw std::bad_alloc();
        starts.append(quint32(text.size()));
        // All three CRs are written even if the input ends within an entry, as at() relies on
        // them.
        for (int part = 0; part < 3; ++part) {
            reader.appendLine(text);
            text.append('\r');
        }
    }
    text.squeeze();
    starts.squeeze();
    int part = 0;
    for (Field* f : {&book.names, &book.numbers, &book.regions}) {
        f->bytes_ = text;
        f->starts_ = starts;
        f->part_ = part++;
    }
    return book;
}

Entries parse(const QByteArray& bytes) {
    const Book book = Book::read(bytes);
    return {book.names.toList(), book.numbers.toList(), book.regions.toList()};
}

void appendEntry(QByteArray& out, const QString& name, const QString& number,
                 const QString& region) {
    // The cut comes before encoding; an empty text still gets its line end, which keeps three
    // lines an entry.
    for (const QString* text : {&name, &number, &region})
        out += platform::encode1252(text->left(255)) + "\r\n";
}

QByteArray serialize(const QStringList& names, const QStringList& numbers,
                     const QStringList& regions) {
    QByteArray out;
    // The names set the count: missing numbers or regions are written as empty lines, surplus ones
    // are left out.
    for (qsizetype i = 0; i < names.size(); ++i)
        appendEntry(out, names[i], numbers.value(i), regions.value(i));
    return out;
}

} // namespace phonebookfile
