// SPDX-License-Identifier: GPL-3.0-or-later
// dorsval.conf on any bytes: read and written back unchanged it is the same bytes; with one
// setting changed (as Ende writes it) every other line stays byte for byte, the changed or
// appended line reads back as the new value, and every other key keeps its value.
#include "settings/conffile.h"

#include <QByteArrayList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "conffile: %s\n", what);
    std::abort();
}

// The keys the program writes, and one it does not know.
const char* const kKeys[] = {"feiertage.automatisch", "feiertage.bundesland", "gesamt.waehrung",
                             "unbekannt"};

// The file's lines, each with its line end.
QByteArrayList linesOf(const QByteArray& bytes) {
    QByteArrayList out;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', pos);
        const qsizetype end = lf < 0 ? bytes.size() : lf + 1;
        out.append(bytes.mid(pos, end - pos));
        pos = end;
    }
    return out;
}

QByteArray withoutEnd(QByteArray line) {
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // The first byte chooses the key; a value may follow after a NUL, the rest is the file.
    const QString key = QString::fromLatin1(kKeys[data[0] % 4]);
    QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    QString value = QStringLiteral("BY");
    if (const qsizetype nul = rest.indexOf('\0'); nul >= 0 && (data[0] & 4)) {
        // Without U+FEFF: Qt's UTF-8 decoder drops one at a value's start as a byte-order
        // mark, and the program writes no such value.
        value = QString::fromUtf8(rest.left(nul)).remove(QChar(0xFEFF));
        rest.remove(0, nul + 1);
    }

    conffile::Document doc = conffile::Document::parse(rest);
    if (doc.serialize() != rest)
        fail("read and written back, the bytes changed");
    const QByteArrayList before = linesOf(rest);
    QList<QString> others;
    for (const char* k : kKeys)
        others.append(doc.value(QString::fromLatin1(k), QStringLiteral("\x01")));
    const int changed = doc.lineOf(key); // 0: appended

    doc.setValue(key, value);
    const QByteArray out = doc.serialize();
    const QByteArrayList after = linesOf(out);
    if (changed > 0) {
        if (after.size() != before.size())
            fail("a changed setting added or dropped a line");
        for (qsizetype i = 0; i < before.size(); ++i) {
            if (i == changed - 1) {
                // The same line end, whatever the line holds now.
                if (after[i].size() - withoutEnd(after[i]).size() !=
                    before[i].size() - withoutEnd(before[i]).size())
                    fail("the changed line lost its line end");
            } else if (after[i] != before[i]) {
                fail("an unchanged line changed");
            }
        }
    } else {
        if (after.size() != before.size() + 1)
            fail("a new setting is not one line more");
        for (qsizetype i = 0; i + 1 < before.size(); ++i)
            if (after[i] != before[i])
                fail("an unchanged line changed");
        // The last line keeps its bytes; only a missing line end is added before the new one.
        if (!before.isEmpty() && withoutEnd(after[before.size() - 1]) != withoutEnd(before.last()))
            fail("the last line changed");
    }

    const conffile::Document back = conffile::Document::parse(out);
    if (back.serialize() != out)
        fail("the written file does not read back as itself");
    QString expected = value;
    expected.replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (back.value(key) != expected.trimmed())
        fail("the new value does not read back");
    for (int i = 0; i < 4; ++i) {
        const QString k = QString::fromLatin1(kKeys[i]);
        if (k != key && back.value(k, QStringLiteral("\x01")) != others[i])
            fail("another key's value changed");
    }
    return 0;
}
