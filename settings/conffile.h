#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// dorsval.conf beside dorsval.ini: the settings the eleven lines have no room for, as UTF-8
// "key=value" lines. Blank lines, "#" comments, unknown keys and lines that are no entry
// are kept byte for byte and written back as they were.
namespace conffile {

inline QString fileName() {
    return QStringLiteral("dorsval.conf");
}

class Document {
public:
    // Any bytes; a missing file is an empty document, which means every default.
    static Document parse(const QByteArray& bytes);
    QByteArray serialize() const;

    bool isEmpty() const { return lines_.isEmpty(); }
    bool contains(const QString& key) const { return find(key) >= 0; }
    // The value of the last line with this key (keys match exactly; blanks around key and
    // value do not count); fallback when there is none.
    QString value(const QString& key, const QString& fallback = QString()) const;
    // 1-based line of that entry, 0 when there is none (for error reports).
    int lineOf(const QString& key) const;
    // Rewrites the key's last line as "key=value", or appends one.
    void setValue(const QString& key, const QString& value);
    // Takes out every line with this key, so that its default holds again.
    void remove(const QString& key);

private:
    struct Line {
        QByteArray raw; // without its line end
        QByteArray end; // "\n", "\r\n" or "" for a last line without one
        QString key;    // empty: not an entry
        QString value;
    };
    qsizetype find(const QString& key) const;

    QList<Line> lines_;
};

} // namespace conffile
