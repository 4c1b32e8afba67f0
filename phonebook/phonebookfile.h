#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace platform {
class TextReader;
}

// The phone-book file: three lines an entry (name, number, region), no header.
namespace phonebookfile {

// One part (the names, the numbers or the regions) of every entry as the file holds it: a
// text is decoded only when it is asked for, so that a start-up with 100,000 entries costs
// little more than one with none. Copies share the file's bytes.
class Field {
public:
    qsizetype size() const { return starts_.size(); }
    bool isEmpty() const { return starts_.isEmpty(); }
    QString at(qsizetype i) const;
    QStringList toList() const;

private:
    friend struct Book;
    // The kept text of every line (at most 255 characters, never a CR), each followed by
    // one CR: a file of bare line ends costs about its own size, not a multiple of it.
    QByteArray bytes_;
    // Where each entry's name line begins in bytes_; its number and region lines follow.
    QList<quint32> starts_;
    int part_ = 0;
};

struct Book {
    Field names;
    Field numbers;
    Field regions;
    // Reads entries while text is left; a missing line at the end reads as empty text.
    static Book read(const QByteArray& bytes);
    // The same, pulling the text through the reader (memory bounded by what is kept).
    static Book read(platform::TextReader& reader);
};

struct Entries {
    QStringList names;
    QStringList numbers;
    QStringList regions;
};

// Book::read with every text decoded.
Entries parse(const QByteArray& bytes);
QByteArray serialize(const QStringList& names, const QStringList& numbers,
                     const QStringList& regions);
// One entry's three lines, appended to out.
void appendEntry(QByteArray& out, const QString& name, const QString& number,
                 const QString& region);

} // namespace phonebookfile
