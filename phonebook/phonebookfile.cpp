#include "phonebook/phonebookfile.h"

#include "platform/cp1252.h"
#include "platform/textreader.h"

#include <cstring>

namespace phonebookfile {

// The text reader's line rules: a line ends at CR, a LF right after it is skipped, Ctrl-Z
// ends the text, at most 255 characters of a line are kept.

QString Field::at(qsizetype i) const {
    const char* text = bytes_.constData();
    const qsizetype end = bytes_.size();
    const qsizetype start = starts_.at(3 * i + part_);
    const qsizetype span = qMin<qsizetype>(end - start, platform::TextReader::kMaxLine);
    const void* cr = std::memchr(text + start, '\r', size_t(span));
    const qsizetype n = cr ? static_cast<const char*>(cr) - (text + start) : span;
    return platform::decode1252(QByteArray::fromRawData(text + start, n));
}

QStringList Field::toList() const {
    QStringList out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out << at(i);
    return out;
}

Book Book::read(const QByteArray& bytes) {
    Book book;
    QByteArray text = bytes;
    const qsizetype z = text.indexOf('\x1a');
    if (z >= 0)
        text.truncate(z);
    const char* p = text.constData();
    const qsizetype end = text.size();
    QList<qsizetype> starts;
    qsizetype pos = 0;
    while (pos < end) {
        for (int part = 0; part < 3; ++part) {
            starts.append(pos);
            const void* cr = std::memchr(p + pos, '\r', size_t(end - pos));
            if (!cr) {
                pos = end;
                continue;
            }
            pos = static_cast<const char*>(cr) - p + 1;
            if (pos < end && p[pos] == '\n')
                ++pos;
        }
    }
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
