#pragma once

#include "platform/textreader.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Files named relative to the working directory, matched ignoring letter case. Every
// function throws platform::Failure with the errno's text.
//
// Every open of a program file goes through here. The entry is looked at before it is
// opened: one that is not a regular file (a FIFO, socket, device, or a link to one) is
// refused with "Dateizugriff verweigert" and never opened, renamed over, truncated or
// written, so nothing blocks and no device is touched. A link to a regular file works as
// the file. A dangling link counts as no file; where the program creates the file, it is
// created where the link points (the link stays a link), and a link into a missing
// directory gives "Datei nicht gefunden".
namespace platform::files {

// The existing directory entry whose name equals name ignoring case (exact match first);
// otherwise name as written.
QString resolve(const QString& name);

// A regular file of that name exists (a symbolic link to one counts).
bool isPresent(const QString& name);

// The limit of a file read whole: far above any real one, so that a wrong file (a sparse
// giant, a log) is refused at once instead of filling the memory.
inline constexpr qint64 kMaxReadWhole = qint64(1) << 20;
// "Datei größer als 1 MiB": a file refused by the limit.
QString tooLargeText(qint64 maxBytes = kMaxReadWhole);

// A regular file of at most maxBytes, read whole; a larger one is refused before it is
// read (Failure(tooLargeText)).
QByteArray readAll(const QString& name, qint64 maxBytes = kMaxReadWhole);

// What a name stands for: nothing, a regular file (a link to one counts), or an entry the
// program does not open (a FIFO, socket, device, directory or dangling link).
enum class Entry { Missing, Regular, Odd };
Entry entryOf(const QString& name);
// The error text of an odd entry: "Datei nicht gefunden" for a dangling link, otherwise
// "Dateizugriff verweigert".
QString oddEntryText(const QString& name);

// An existing regular file opened for reading; the caller closes the descriptor.
int openForReading(const QString& name);

// An existing regular file read as text in chunks through its reader, so memory stays
// bounded whatever its size, and the holes of a sparse file are skipped where only a line
// end is looked for. Read errors throw from the reader's calls.
class TextFile {
public:
    explicit TextFile(const QString& name);
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    TextReader& reader() { return reader_; }
    // Closes now and throws the errno of a failed close.
    void close();

private:
    int fd_;
    TextReader reader_;
};

// Writes .NAME.XXXXXX beside the target (old mode, after resolving case and links), fsync,
// rename over, sync the directory. Removes the new file on every failure and stale ones of
// the target. Where the directory refuses a new file but the file is writable, rewrites the
// file in place. A write-protected file is refused ("Dateizugriff verweigert") and kept.
void atomicSave(const QString& name, const QByteArray& bytes);

// Creates the file, or empties an existing one.
void createEmpty(const QString& name);

// Appends each line followed by CR LF. A failure part-way cuts the file back to its length
// before this call plus the whole lines completed.
void appendLines(const QString& name, const QList<QByteArray>& lines);

} // namespace platform::files
