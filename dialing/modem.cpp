/*
 * Turns dial settings into the bytes for the modem and the modem's bytes into a message. The
 * functions keep no state: TDialer does the port access, passing each chunk it reads to
 * classifyReply and the result to replyText.
 */
#include "dialing/modem.h"

#include "platform/cp1252.h"

namespace dialing {

QString deviceName(int ordinal) {
    // Adds to one character, so ordinal 3 gives "COM4"; two-digit ports cannot be formed.
    return QStringLiteral("COM") + QChar(u'1' + ordinal);
}

QByteArray initLine(const QString& initStr) {
    return platform::encode1252(initStr) + QByteArrayLiteral("\r\n");
}

QByteArray dialLine(bool pulse, const QString& number) {
    QByteArray line = QByteArrayLiteral("ATDT") + platform::encode1252(number) + "\r\n";
    // Index 3 is the second T of "ATDT".
    if (pulse)
        line[3] = 'P';
    return line;
}

QByteArray hangUpLine() {
    return QByteArrayLiteral("ATH\r\n");
}

Reply classifyReply(const QByteArray& read) {
    // Only a to z are folded: the modem's other bytes (code page letters among them) stay.
    QByteArray text = read;
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    if (text.contains("DIALTONE"))
        return Reply::NoDialtone;
    if (text.contains("BUSY"))
        return Reply::Busy;
    return Reply::None;
}

QString replyText(Reply reply) {
    switch (reply) {
    case Reply::NoDialtone:
        return QStringLiteral("No Dialtone");
    case Reply::Busy:
        return QStringLiteral("Line is busy");
    case Reply::None:
        break;
    }
    return {};
}

} // namespace dialing
