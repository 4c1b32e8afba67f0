#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

// Dialling through a home router's dial help (TR-064 over SOAP): the requests, the device
// description, the replies and their errors in words. Plain logic; the network is the
// platform's.
namespace tr64 {

// Replies larger than this are cut off: nothing a router sends for these actions comes near.
inline constexpr qint64 kMaxBody = qint64(1) << 20;
inline constexpr int kHttpPort = 49000;
inline constexpr int kHttpsPort = 49443;
inline constexpr int kTimeoutMs = 5000;

QString voipService();     // "urn:dslforum-org:service:X_VoIP:1"
QString descriptionPath(); // "/tr64desc.xml"

using Args = QList<QPair<QString, QString>>;

// The SOAP request for one action with its arguments, UTF-8, values escaped.
QByteArray envelope(const QString& service, const QString& action, const Args& args);
// The SOAPACTION header's value: "service#action".
QByteArray soapAction(const QString& service, const QString& action);

// The control URL the device description gives for the service: a path on the same host.
// Empty when the description is no XML, lacks the service, or names another host.
QString controlUrl(const QByteArray& description, const QString& service);

enum class Error {
    None,
    Unreachable,  // no connection, a name that does not resolve, a refused port
    Timeout,      // no complete answer within kTimeoutMs
    Unauthorized, // 401 after the digest: user or password wrong
    Redirected,   // a 3xx answer; never followed
    TooLarge,     // the body passed kMaxBody and was cut off
    ContentType,  // not XML
    BrokenXml,    // no well-formed SOAP answer
    NoService,    // the description names no dial help
    Fault,        // a TR-064 fault with its code and description
    HttpStatus,   // another HTTP error without a fault
    Certificate,  // HTTPS: a certificate nobody confirmed yet, or another than the pinned one
};

// What one request came to: the answer's out arguments, or an error.
struct Outcome {
    Error error = Error::None;
    int httpStatus = 0;
    int faultCode = 0;
    QString faultText;
    QString detail; // the transport's own text; for Certificate the new fingerprint
    QMap<QString, QString> values;
    bool ok() const { return error == Error::None; }
};

// True for text/xml and application/xml, whatever parameters follow.
bool isXmlType(const QByteArray& contentType);

// Judges the answer to an action: status, content type and body.
Outcome readAnswer(const QString& action, int status, const QByteArray& contentType,
                   const QByteArray& body);

// The error in German words for the error box; host as the user wrote it.
QString errorText(const Outcome& outcome, const QString& host);

// The number as a router or a tel: link takes it: digits, "*", "#" and a leading "+";
// blanks, dashes, slashes, dots and brackets are dropped. Empty when there is no digit or
// any other character is present.
QString cleanNumber(const QString& typed);

// A SHA-256 digest as the user compares it: upper-case hex pairs joined by ":".
QString fingerprint(const QByteArray& digest);

// "host" or "host:port" as typed; the port is the default for the scheme when none is given.
struct Endpoint {
    QString host;
    int port = 0;
    bool valid = false;
};
Endpoint endpoint(const QString& typed, bool https);

} // namespace tr64
