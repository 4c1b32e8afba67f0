/*
 * Turns errno values and unusable number text into the German messages that a Failure carries.
 * throwIo wraps the wording chosen by ioErrorText, and toInteger throws as soon as its input
 * cannot be a number. Nothing here reads errno itself, so callers must pass it on before another
 * call overwrites it.
 */
#include "platform/errors.h"

#include <cerrno>

namespace platform {

QString ioErrorText(int err) {
    switch (err) {
    case ENOENT:
        return QStringLiteral("Datei nicht gefunden");
    case ENOTDIR:
    case ENAMETOOLONG:
    // The file functions also pass EINVAL themselves for an empty name or one holding a NUL.
    case EINVAL:
        return QStringLiteral("Ungültiger Dateiname");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Zu viele Dateien geöffnet");
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return QStringLiteral("Dateizugriff verweigert");
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return QStringLiteral("Kapazität des Datenträgers erschöpft");
    default:
        return QStringLiteral("I/O-Fehler %1").arg(err);
    }
}

void throwIo(int err) {
    throw Failure(ioErrorText(err));
}

QString badNumberText() {
    return QStringLiteral("Ungültige numerische Eingabe");
}

QString notAnIntegerText(const QString& text) {
    return QStringLiteral("'%1' ist kein gültiger Integerwert").arg(text);
}

int toInteger(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    }
    // Blanks, a sign or "$" with nothing after them end here, so "", "-" and "$" fail.
    if (i >= n)
        throw Failure(notAnIntegerText(text));
    qint64 value = 0;
    for (; i < n; ++i) {
        // isDigit also accepts digits of other scripts, for which subtracting '0' gives no digit
        // value; hence the ASCII test.
        const int digit = QChar(text[i]).isDigit() && text[i].unicode() < 128
                              ? text[i].unicode() - '0'
                          : base == 16 && text[i].toLower() >= QLatin1Char('a') &&
                                  text[i].toLower() <= QLatin1Char('f')
                              ? text[i].toLower().unicode() - 'a' + 10
                              : -1;
        if (digit < 0)
            throw Failure(notAnIntegerText(text));
        value = value * base + digit;
        // Checked after each digit, so long input cannot overflow the 64-bit value.
        if (value > qint64(1) << 32)
            throw Failure(notAnIntegerText(text));
    }
    if (negative)
        value = -value;
    if (base == 16 && value > 0xFFFFFFFFLL)
        throw Failure(notAnIntegerText(text));
    // Hex names a 32-bit pattern: "$FFFFFFFF" gives -1.
    if (base == 16)
        return int(quint32(value));
    // The sign is already applied, so "-2147483648" passes while "2147483648" fails.
    if (value < INT32_MIN || value > INT32_MAX)
        throw Failure(notAnIntegerText(text));
    return int(value);
}

} // namespace platform
