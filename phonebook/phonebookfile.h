#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

// The phone-book file: three lines an entry (name, number, region), no header.
namespace phonebookfile {

// One part (the names, the numbers or the regions) of every entry as the file holds it: a
// text is decoded only when it is asked for, so that a start-up with 100,000 entries costs
// little more than one with none. Copies share the file's bytes.
class Field {
public:
    qsizetype size() const { return starts_.size() / 3; }
    bool isEmpty() const { return starts_.isEmpty(); }
    QString at(qsizetype i) const;
    QStringList toList() const;

private:
    friend struct Book;
    QByteArray bytes_; // the text of the file, up to a Ctrl-Z
    // Where each line of the file begins (the end of the text for a missing line), shared
    // by the three parts: line 3 * i + part_ belongs to entry i.
    QList<qsizetype> starts_;
    int part_ = 0;
};

struct Book {
    Field names;
    Field numbers;
    Field regions;
    // Reads entries while text is left; a missing line at the end reads as empty text.
    static Book read(const QByteArray& bytes);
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

} // namespace phonebookfile
