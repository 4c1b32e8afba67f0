#pragma once

#include <QByteArray>
#include <QStringList>

// The phone-book file: three lines an entry (name, number, region), no header.
namespace phonebookfile {

struct Entries {
    QStringList names;
    QStringList numbers;
    QStringList regions;
};

// Reads entries while text is left; a missing line at the end reads as empty text.
Entries parse(const QByteArray& bytes);
QByteArray serialize(const QStringList& names, const QStringList& numbers,
                     const QStringList& regions);

} // namespace phonebookfile
