/*
 * Builds the SOAP text sent to a router and judges what comes back, without touching the network
 * or keeping state between calls. controlUrl() finds where a service is addressed, envelope() and
 * soapAction() make the request for the same service and action, and readAnswer() reduces the
 * reply to an Outcome that errorText() can word. The action name given to readAnswer() must be the
 * one that was sent, because the expected reply element is derived from it. cleanNumber() and
 * endpoint() vet typed input and hand back an empty or invalid result instead of repairing it.
 */
#include "dialing/tr64.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace tr64 {

namespace {

const QString kEnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");

// Reads the text of the current element's children into values; stops at its end.
void readChildren(QXmlStreamReader& xml, QMap<QString, QString>& values) {
    // The reader must stand on the parent's start tag. Each pass consumes one whole child, so the
    // loop ends at the parent's end tag.
    while (xml.readNextStartElement()) {
        const QString name = xml.name().toString();
        // Text inside nested elements is left out, and a repeated name keeps its last value.
        values.insert(name, xml.readElementText(QXmlStreamReader::SkipChildElements));
    }
}

// The fault's code and description, searched anywhere below <Fault>.
void readFault(QXmlStreamReader& xml, Outcome& out) {
    // Counts the open elements, <Fault> itself being the first; its end tag brings the count to 0.
    // readElementText() consumes the end tag of the element it reads, so those branches must not
    // raise the count.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::StartElement) {
            const auto name = xml.name();
            if (name == QLatin1String("errorCode")) {
                bool ok = false;
                const int code = xml.readElementText().trimmed().toInt(&ok);
                // A code that is no number becomes 0, and the fault is still reported.
                out.faultCode = ok ? code : 0;
            } else if (name == QLatin1String("errorDescription")) {
                out.faultText = xml.readElementText().trimmed();
            } else if (name == QLatin1String("faultstring") && out.faultText.isEmpty()) {
                // Only a stand-by: an errorDescription found later overwrites it, and one found
                // earlier keeps it out.
                out.faultText = xml.readElementText().trimmed();
            } else {
                ++depth;
            }
        }
    }
}

// Starts from an empty Outcome, so values or fault text read before the failure was noticed do not
// leak into the result.
Outcome failed(Error e, int status) {
    Outcome out;
    out.error = e;
    out.httpStatus = status;
    return out;
}

} // namespace

QString voipService() {
    return QStringLiteral("urn:dslforum-org:service:X_VoIP:1");
}

QString descriptionPath() {
    return QStringLiteral("/tr64desc.xml");
}

QByteArray envelope(const QString& service, const QString& action, const Args& args) {
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument();
    // Must precede the Envelope's start tag, which then carries the declaration of the prefix "s".
    xml.writeNamespace(kEnvelopeNs, QStringLiteral("s"));
    xml.writeStartElement(kEnvelopeNs, QStringLiteral("Envelope"));
    xml.writeAttribute(kEnvelopeNs, QStringLiteral("encodingStyle"),
                       QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/"));
    xml.writeStartElement(kEnvelopeNs, QStringLiteral("Body"));
    // The action's namespace is declared on the action itself, as routers expect it, and an
    // action without arguments is written with its end tag.
    xml.writeStartElement(QStringLiteral("u:") + action);
    xml.writeAttribute(QStringLiteral("xmlns:u"), service);
    // Writing empty text closes the start tag with ">"; without it an action that has no arguments
    // would end in "/>".
    xml.writeCharacters(QString());
    for (const auto& [name, value] : args)
        xml.writeTextElement(name, value);
    // Closes the action, Body and Envelope, which are all still open here.
    xml.writeEndDocument();
    return bytes;
}

QByteArray soapAction(const QString& service, const QString& action) {
    return (service + QLatin1Char('#') + action).toUtf8();
}

QString controlUrl(const QByteArray& description, const QString& service) {
    QXmlStreamReader xml(description);
    QString found;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("service"))
            continue;
        QMap<QString, QString> fields;
        readChildren(xml, fields);
        // The first match with a URL wins, but the loop runs on to the end so that the error check
        // below covers the whole description.
        if (fields.value(QStringLiteral("serviceType")).trimmed() == service && found.isEmpty())
            found = fields.value(QStringLiteral("controlURL")).trimmed();
    }
    if (xml.hasError())
        return {};
    // Only a path on the router itself: a description may not send the password elsewhere.
    if (!found.startsWith(QLatin1Char('/')) || found.startsWith(QLatin1String("//")))
        return {};
    // Leaves only printable ASCII from 33 to 126 without the backslash, which some URL parsers
    // read as a slash. A blank (32) inside the path refuses it.
    for (const QChar c : found) {
        if (c.unicode() <= 32 || c.unicode() >= 127 || c == QLatin1Char('\\'))
            return {};
    }
    return found;
}

bool isXmlType(const QByteArray& contentType) {
    // "Text/XML; charset=utf-8" becomes "text/xml". An empty header still splits into one empty
    // part, so first() is valid.
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    return type == "text/xml" || type == "application/xml";
}

Outcome readAnswer(const QString& action, int status, const QByteArray& contentType,
                   const QByteArray& body) {
    // 401 and redirects are settled before the content type, since their bodies are often HTML and
    // would otherwise be reported as something else.
    if (status == 401)
        return failed(Error::Unauthorized, status);
    if (status >= 300 && status < 400)
        return failed(Error::Redirected, status);
    if (!isXmlType(contentType)) {
        Outcome out = failed(status == 200 ? Error::ContentType : Error::HttpStatus, status);
        // Cut to 60 bytes because errorText() puts it into the message.
        out.detail = QString::fromLatin1(contentType.left(60));
        return out;
    }

    QXmlStreamReader xml(body);
    Outcome out;
    out.httpStatus = status;
    bool inBody = false;
    bool answered = false;
    while (!xml.atEnd() && !answered) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // Everything up to the SOAP Body, such as a Header, is passed over. The first element
        // inside the Body then decides the answer.
        if (!inBody) {
            inBody = xml.name() == QLatin1String("Body") && xml.namespaceUri() == kEnvelopeNs;
            continue;
        }
        if (xml.name() == QLatin1String("Fault")) {
            readFault(xml, out);
            out.error = Error::Fault;
        } else if (xml.name() == QString(action + QStringLiteral("Response"))) {
            readChildren(xml, out.values);
        } else {
            // Only noted here; the result is returned after the rest has been read.
            out.error = Error::BrokenXml;
        }
        answered = true;
    }
    // Whatever came first, the whole answer must be well-formed.
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError() || !answered) {
        // An unreadable body under an error status says less than the status itself, so a broken
        // 500 is reported as HTTP 500.
        if (status != 200)
            return failed(Error::HttpStatus, status);
        return failed(Error::BrokenXml, status);
    }
    // A fault keeps its code and text whatever the status, as SOAP faults usually arrive with 500.
    // An answer that reads as success counts only with 200.
    if (out.error == Error::None && status != 200)
        return failed(Error::HttpStatus, status);
    if (out.error == Error::BrokenXml)
        return failed(Error::BrokenXml, status);
    return out;
}

QString errorText(const Outcome& o, const QString& host) {
    // The host is put in here once; later arg() calls act on the literals added to it, so a "%1"
    // in the host is not replaced.
    const QString router = QStringLiteral("Der Router „%1“").arg(host);
    switch (o.error) {
    case Error::None:
        break;
    case Error::Unreachable:
        return router + QStringLiteral(" ist nicht erreichbar") +
               (o.detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(o.detail)) +
               QStringLiteral(". Stimmen Adresse und HTTPS-Wahl unter „Modem > Router…“?");
    case Error::Timeout:
        return router + QStringLiteral(" antwortet nicht: nach %1 Sekunden abgebrochen.")
                            .arg(kTimeoutMs / 1000);
    case Error::Unauthorized:
        return router + QStringLiteral(" lehnt Benutzername oder Passwort ab.");
    case Error::Redirected:
        return router + QStringLiteral(" leitet die Anfrage um (HTTP %1); der Umleitung folgt "
                                       "das Programm nicht.")
                            .arg(o.httpStatus);
    case Error::TooLarge:
        return router + QStringLiteral(" schickt eine Antwort über 1 MiB; sie wurde abgebrochen.");
    case Error::ContentType:
        return router + QStringLiteral(" antwortet nicht mit XML (Inhaltstyp „%1“).").arg(o.detail);
    case Error::BrokenXml:
        return router + QStringLiteral(" schickt keine lesbare TR-064-Antwort.");
    case Error::NoService:
        return router + QStringLiteral(" bietet keine Wählhilfe an. Ist dort der Zugriff für "
                                       "Anwendungen (TR-064) erlaubt?");
    case Error::Fault:
        // 820 and 606 get advice on what to change in the router; other codes share the general
        // text below.
        if (o.faultCode == 820)
            return router + QStringLiteral(" kann nicht wählen (TR-064-Fehler 820: %1). Ist "
                                           "die Wählhilfe eingeschaltet und ein Telefon für "
                                           "sie gewählt?")
                                .arg(o.faultText);
        if (o.faultCode == 606)
            return router + QStringLiteral(" verweigert die Aktion (TR-064-Fehler 606: %1). "
                                           "Der Router-Benutzer braucht das Recht für die "
                                           "Telefonie.")
                                .arg(o.faultText);
        // The router's own text goes in last, so a "%1" in it is not taken for a place to fill.
        return router +
               QStringLiteral(" meldet TR-064-Fehler %1: %2.")
                   .arg(o.faultCode)
                   .arg(o.faultText.isEmpty() ? QStringLiteral("ohne Beschreibung") : o.faultText);
    case Error::HttpStatus:
        return router + QStringLiteral(" antwortet mit HTTP-Fehler %1.").arg(o.httpStatus);
    case Error::Certificate:
        return router + QStringLiteral(" zeigt ein anderes Zertifikat als das bestätigte "
                                       "(SHA-256 %1). Wurde der Router getauscht, unter "
                                       "„Modem > Router…“ HTTPS aus- und wieder einschalten.")
                            .arg(o.detail);
    }
    return {};
}

// "+49 (30) 12-34" gives "+49301234", while "0+49" gives nothing, because a plus is taken only
// before the first kept character.
QString cleanNumber(const QString& typed) {
    QString out;
    bool digit = false;
    for (const QChar c : typed) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            out += c;
            digit = true;
        } else if (c == QLatin1Char('*') || c == QLatin1Char('#')) {
            out += c;
        } else if (c == QLatin1Char('+') && out.isEmpty()) {
            out += c;
        } else if (!QStringLiteral(" -/.()").contains(c)) {
            return {};
        }
    }
    // "*#" alone is no number.
    return digit ? out : QString();
}

QString fingerprint(const QByteArray& digest) {
    // The bytes 0A FF give "0A:FF".
    return QString::fromLatin1(digest.toHex(':').toUpper());
}

Endpoint endpoint(const QString& typed, bool https) {
    Endpoint e;
    QString host = typed.trimmed();
    int port = https ? kHttpsPort : kHttpPort;
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    // Only a single colon separates a port: "box:8080" gives host "box" and port 8080, while
    // "box:" and "box:70000" are invalid. With several colons, as in an IPv6 address, the text
    // stays whole and the default port holds.
    if (colon >= 0 && host.count(QLatin1Char(':')) == 1) {
        bool ok = false;
        port = host.mid(colon + 1).toInt(&ok);
        if (!ok || port <= 0 || port > 65535)
            return e;
        host.truncate(colon);
    }
    if (host.isEmpty())
        return e;
    // Slashes, "@" and blanks are refused, so the host cannot bring a path or user name along.
    for (const QChar c : host) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') ||
              c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char(':')))
            return e;
    }
    // Filled in only after the last check, so an invalid result has an empty host and port 0.
    e.host = host;
    e.port = port;
    e.valid = true;
    return e;
}

} // namespace tr64
