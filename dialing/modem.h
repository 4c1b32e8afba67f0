#pragma once

#include <QByteArray>
#include <QString>

// The Hayes command lines the dialer writes and the replies it watches for.
namespace dialing {

// "COM1" to "COM4" for the port ordinals 0 to 3.
QString deviceName(int ordinal);

// The init string followed by CR LF.
QByteArray initLine(const QString& initStr);

// "ATDT" (tone) or "ATDP" (pulse), the number as it stands, CR LF. Nothing is checked or
// cleaned and there is no length limit.
QByteArray dialLine(bool pulse, const QString& number);

// "ATH" CR LF.
QByteArray hangUpLine();

enum class Reply { None, NoDialtone, Busy };

// Judges one read by itself, in any letter case: "DIALTONE" wins over "BUSY".
Reply classifyReply(const QByteArray& read);

// "No Dialtone", "Line is busy"; empty for Reply::None.
QString replyText(Reply reply);

} // namespace dialing
