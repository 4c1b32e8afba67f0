/*
 * Splits a settings file into lines that keep their raw bytes and line end beside the key and
 * value read from them. Lookups use the parsed half, while serialize() joins only the raw half, so
 * parsing and serializing alone gives back the same bytes. A change to an entry must therefore
 * update both halves.
 */
#include "settings/conffile.h"

namespace conffile {

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

} // namespace

Document Document::parse(const QByteArray& bytes) {
    Document d;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', pos);
        Line line;
        if (lf < 0) {
            line.raw = bytes.mid(pos);
            pos = bytes.size();
        } else {
            line.raw = bytes.mid(pos, lf - pos);
            line.end = QByteArrayLiteral("\n");
            pos = lf + 1;
        }
        // The CR moves to the line end: "a = 1\r\n" gives raw "a = 1", end "\r\n", key "a" and
        // value "1".
        if (line.raw.endsWith('\r')) {
            line.raw.chop(1);
            line.end.prepend('\r');
        }
        // A byte order mark is dropped only from this copy, so the first line can hold a key and
        // raw still keeps the mark.
        QByteArray text = line.raw;
        if (d.lines_.isEmpty() && text.startsWith(kBom))
            text.remove(0, kBom.size());
        const QByteArray trimmed = text.trimmed();
        const qsizetype eq = trimmed.indexOf('=');
        // "=5" has no key and stays a plain line; "a=b=c" splits into "a" and "b=c".
        if (!trimmed.startsWith('#') && eq > 0) {
            line.key = QString::fromUtf8(trimmed.left(eq).trimmed());
            line.value = QString::fromUtf8(trimmed.mid(eq + 1).trimmed());
        }
        d.lines_.append(std::move(line));
    }
    return d;
}

QByteArray Document::serialize() const {
    QByteArray out;
    for (const Line& l : lines_)
        out += l.raw + l.end;
    return out;
}

qsizetype Document::find(const QString& key) const {
    // Backwards, so that the last of several equal keys wins.
    for (qsizetype i = lines_.size() - 1; i >= 0; --i)
        if (!lines_[i].key.isEmpty() && lines_[i].key == key)
            return i;
    return -1;
}

QString Document::value(const QString& key, const QString& fallback) const {
    const qsizetype i = find(key);
    return i < 0 ? fallback : lines_[i].value;
}

int Document::lineOf(const QString& key) const {
    return int(find(key) + 1);
}

void Document::setValue(const QString& key, const QString& value) {
    // One line per entry: a line break in a value would start another.
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray raw = key.toUtf8() + '=' + v.toUtf8();
    const qsizetype i = find(key);
    if (i >= 0) {
        lines_[i].raw = raw;
        // Trimmed, as parse() would read it back from raw.
        lines_[i].value = v.trimmed();
        return;
    }
    // New lines end as the file's lines do.
    QByteArray end = QByteArrayLiteral("\n");
    for (const Line& l : lines_)
        if (l.end.endsWith('\n')) {
            end = l.end;
            break;
        }
    // The last line gets its line feed first, also one cut after its CR: else the new entry
    // would read back as part of that line.
    if (!lines_.isEmpty() && !lines_.last().end.endsWith('\n'))
        lines_.last().end = lines_.last().end.isEmpty() ? end : QByteArrayLiteral("\r\n");
    lines_.append(Line{raw, end, key, v.trimmed()});
}

void Document::remove(const QString& key) {
    // Each removal shifts the indexes, so the search starts anew.
    for (qsizetype i = find(key); i >= 0; i = find(key))
        lines_.removeAt(i);
}

} // namespace conffile
