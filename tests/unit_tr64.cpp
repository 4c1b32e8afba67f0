// The router's dial help without a network: requests, the device description, answers and
// their errors, the number as dialled, and the dial settings in dorsval.conf.
#include "dialing/dialconf.h"
#include "dialing/tr64.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

using tr64::Error;

// Reads the envelope back with an XML parser instead of comparing bytes, so the prefix and the way
// characters are escaped stay free. The argument holds <, & and a quote as well as a non-ASCII
// letter. An unescaped < or & would break the parse or change the value.
TEST(Tr64, EnvelopeCarriesTheActionAndEscapedArguments) {
    const QByteArray e = tr64::envelope(
        tr64::voipService(), QStringLiteral("X_AVM-DE_DialNumber"),
        {{QStringLiteral("NewX_AVM-DE_PhoneNumber"), QStringLiteral("<0301234>&\"ü")}});
    QXmlStreamReader xml(e);
    QString action, ns, value;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("X_AVM-DE_DialNumber")) {
            action = xml.name().toString();
            ns = xml.namespaceUri().toString();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("NewX_AVM-DE_PhoneNumber")) {
            // readElementText resolves the entities, so the value compares with the plain text
            // that went in. It also moves the reader on to the element's end tag.
            value = xml.readElementText();
        }
    }
    // atEnd() is also true after a parse error, so the loop above ends on broken XML too; only
    // this check tells the two apart.
    EXPECT_FALSE(xml.hasError()) << e.constData();
    EXPECT_EQ(action, QStringLiteral("X_AVM-DE_DialNumber"));
    EXPECT_EQ(ns, tr64::voipService());
    EXPECT_EQ(value, QStringLiteral("<0301234>&\"ü"));
    // The header value is the service type, a # and the action, expected here without quotes
    // around it.
    EXPECT_EQ(tr64::soapAction(tr64::voipService(), QStringLiteral("X_AVM-DE_DialHangup")),
              QByteArray("urn:dslforum-org:service:X_VoIP:1#X_AVM-DE_DialHangup"));
}

// A control URL counts only as a path with exactly one leading slash. White space around it is
// trimmed, but a blank inside refuses it. Every refusal gives an empty string.
TEST(Tr64, ControlUrlOnlyAsAPathOnTheRouter) {
    // Puts DeviceInfo ahead of the wanted service, so taking the first controlURL in the list
    // would fail: the URL must come from the service whose type matches.
    auto desc = [](const char* url) {
        return QByteArray("<?xml version=\"1.0\"?><root xmlns=\"urn:dslforum-org:device-1-0\">"
                          "<device><serviceList><service><serviceType>urn:dslforum-org:service:"
                          "DeviceInfo:1</serviceType><controlURL>/upnp/control/deviceinfo"
                          "</controlURL></service><service><serviceType>"
                          "urn:dslforum-org:service:X_VoIP:1</serviceType><controlURL>") +
               url + "</controlURL></service></serviceList></device></root>";
    };
    // The replace() is case-sensitive: it turns the type into X_VoIP_:1 and leaves the x_voip in
    // the path alone, so a match on the type's beginning would show. left(120) ends inside the
    // first serviceType, before the wanted service is reached.
    const struct {
        QByteArray description;
        const char* expected;
    } cases[] = {
        {desc("/upnp/control/x_voip"), "/upnp/control/x_voip"},
        {desc(" /upnp/control/x_voip\n"), "/upnp/control/x_voip"},
        {desc("http://elsewhere.example/steal"), ""}, // the digest would go to another host
        {desc("//elsewhere.example/steal"), ""},
        {desc("upnp/control"), ""},
        {desc("/a b"), ""},
        {desc("/upnp/control/x_voip").replace("X_VoIP", "X_VoIP_"), ""}, // no dial help
        {desc("/upnp/control/x_voip").left(120), ""},                    // cut off
        {QByteArray("not xml at all"), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tr64::controlUrl(c.description, tr64::voipService()),
                  QString::fromUtf8(c.expected))
            << c.description.constData();
}

namespace {

// Declares the prefix s, which the inner XML may use without declaring it again, as the s:Fault
// below does.
QByteArray soap(const QByteArray& inner) {
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/"
           "envelope/\"><s:Body>" +
           inner + "</s:Body></s:Envelope>";
}

// The expected 820 stands in errorCode inside detail; the outer faultcode is only the text
// s:Client.
const QByteArray kFault820 =
    soap("<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
         "<UPnPError xmlns=\"urn:dslforum-org:control-1-0\"><errorCode>820</errorCode>"
         "<errorDescription>Internal Error</errorDescription></UPnPError></detail></s:Fault>");

} // namespace

// Fixes which error wins when several apply. 401 and 302 count before the content type, so their
// text/html gives no ContentType. A readable fault counts with status 500 and 200 alike. Other
// failure statuses give HttpStatus, even when the body is a good answer, as with 404.
TEST(Tr64, AnswersAndTheirErrors) {
    // The answer's element is named after the action with Response appended; a body with another
    // element is BrokenXml.
    const QByteArray ok = soap("<u:X_AVM-DE_DialGetConfigResponse xmlns:u=\"urn:dslforum-org:"
                               "service:X_VoIP:1\"><NewX_AVM-DE_PhoneName>Küche"
                               "</NewX_AVM-DE_PhoneName></u:X_AVM-DE_DialGetConfigResponse>");
    const QByteArray xml = "text/xml; charset=\"utf-8\"";
    // The cut off case drops 20 of the 22 bytes that close Body and Envelope. The response element
    // is then already complete, yet the answer is refused: the XML has to be read to its end
    // before its values count.
    const struct {
        const char* name;
        int status;
        QByteArray type;
        QByteArray body;
        Error error;
        int faultCode;
    } cases[] = {
        {"answer", 200, xml, ok, Error::None, 0},
        {"application/xml", 200, "Application/XML", ok, Error::None, 0},
        {"fault", 500, xml, kFault820, Error::Fault, 820},
        {"fault with 200", 200, xml, kFault820, Error::Fault, 820},
        {"digest refused", 401, "text/html", "<html/>", Error::Unauthorized, 0},
        {"redirect", 302, "text/html", "", Error::Redirected, 0},
        {"login page", 200, "text/html", "<html>Anmeldung</html>", Error::ContentType, 0},
        {"no type", 200, "", ok, Error::ContentType, 0},
        {"cut off", 200, xml, ok.left(ok.size() - 20), Error::BrokenXml, 0},
        {"another action", 200, xml, soap("<u:OtherResponse xmlns:u=\"x\"/>"), Error::BrokenXml, 0},
        {"no body", 200, xml, "<?xml version=\"1.0\"?><a/>", Error::BrokenXml, 0},
        {"server error, no xml", 500, "text/html", "<html>", Error::HttpStatus, 0},
        {"server error, broken xml", 500, xml, "<s:Env", Error::HttpStatus, 0},
        {"not found", 404, xml, ok, Error::HttpStatus, 0},
    };
    for (const auto& c : cases) {
        const tr64::Outcome o =
            tr64::readAnswer(QStringLiteral("X_AVM-DE_DialGetConfig"), c.status, c.type, c.body);
        EXPECT_EQ(o.error, c.error) << c.name;
        EXPECT_EQ(o.faultCode, c.faultCode) << c.name;
        // Each failed outcome must have words for the user; what the text is after a good answer
        // stays open.
        EXPECT_FALSE(tr64::errorText(o, QStringLiteral("fritz.box")).isEmpty() && !o.ok())
            << c.name;
    }
    // The table compares only error codes, so the value itself is checked here, including its
    // non-ASCII letter.
    const tr64::Outcome o =
        tr64::readAnswer(QStringLiteral("X_AVM-DE_DialGetConfig"), 200, xml, ok);
    EXPECT_EQ(o.values.value(QStringLiteral("NewX_AVM-DE_PhoneName")), QStringLiteral("Küche"));
}

TEST(Tr64, ErrorsInWords) {
    tr64::Outcome o;
    o.error = Error::Fault;
    o.faultCode = 820;
    o.faultText = QStringLiteral("Internal Error");
    EXPECT_EQ(tr64::errorText(o, QStringLiteral("fritz.box")),
              QStringLiteral("Der Router „fritz.box“ kann nicht wählen (TR-064-Fehler 820: "
                             "Internal Error). Ist die Wählhilfe eingeschaltet und ein Telefon "
                             "für sie gewählt?"));
    // The error is still Fault; the code alone picks the sentence. 820 gets the question about the
    // dial help, 402 the general wording.
    o.faultCode = 402;
    o.faultText = QStringLiteral("Invalid Args");
    EXPECT_EQ(tr64::errorText(o, QStringLiteral("fritz.box")),
              QStringLiteral("Der Router „fritz.box“ meldet TR-064-Fehler 402: Invalid Args."));
    // A fresh outcome, so that the 402 and its text can't carry over into the next case.
    o = tr64::Outcome();
    o.error = Error::Unauthorized;
    EXPECT_EQ(tr64::errorText(o, QStringLiteral("127.0.0.1")),
              QStringLiteral("Der Router „127.0.0.1“ lehnt Benutzername oder Passwort ab."));
}

// Blanks, hyphens, brackets, slashes and dots are dropped, while * and # stay. A + is kept only in
// front: "+49 (30) 123/45.6" becomes "+4930123456", but "030+1" is refused. One letter refuses the
// whole input instead of being skipped, and so does a lack of digits, as in "--" or "+".
TEST(Tr64, NumbersAsDialled) {
    const struct {
        const char* typed;
        const char* dialled;
    } cases[] = {
        {"030 1234-56", "030123456"},
        {"+49 (30) 123/45.6", "+4930123456"},
        {"**610", "**610"},
        {"#96*5*", "#96*5*"},
        {"Nummer", ""},
        {"0301234a", ""}, // letters: no number
        {"", ""},
        {"--", ""},
        {"030+1", ""},
        {"+", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tr64::cleanNumber(QString::fromUtf8(c.typed)), QString::fromUtf8(c.dialled))
            << c.typed;
}

// Without a typed port, https decides between 49443 and 49000; a typed one replaces the default.
TEST(Tr64, EndpointsAndFingerprints) {
    const struct {
        const char* typed;
        bool https;
        const char* host; // nullptr: refused
        int port;
    } cases[] = {
        {"fritz.box", false, "fritz.box", 49000},
        {"fritz.box", true, "fritz.box", 49443},
        {" 127.0.0.1:4711 ", false, "127.0.0.1", 4711},
        {"host:0", false, nullptr, 0},
        {"host:x", false, nullptr, 0},
        {"", false, nullptr, 0},
        {"a/b", false, nullptr, 0},
        {"user@host", false, nullptr, 0},
    };
    for (const auto& c : cases) {
        const tr64::Endpoint e = tr64::endpoint(QString::fromUtf8(c.typed), c.https);
        EXPECT_EQ(e.valid, c.host != nullptr) << c.typed;
        // For refused input only valid is fixed; host and port are left open.
        if (c.host) {
            EXPECT_EQ(e.host, QString::fromUtf8(c.host)) << c.typed;
            EXPECT_EQ(e.port, c.port) << c.typed;
        }
    }
    // Each byte gives two capital hex digits, so 0a keeps its leading zero.
    EXPECT_EQ(tr64::fingerprint(QByteArray::fromHex("0aff10")), QStringLiteral("0A:FF:10"));
}

TEST(DialConf, ReadWriteOnlyWhatChanged) {
    QList<platform::LineError> errors;
    // "fax" and "ja" are not accepted values: each is reported with its line, and the setting
    // falls back to its default, Modem and false. The good line after them still counts.
    conffile::Document d = conffile::Document::parse("# mine\n"
                                                     "waehlen.ueber=fax\n"
                                                     "router.https=ja\n"
                                                     "router.benutzer=ich\n");
    dialing::DialConf c = dialing::readDialConf(d, &errors);
    EXPECT_EQ(c, (dialing::DialConf{dialing::Via::Modem, QStringLiteral("fritz.box"),
                                    QStringLiteral("ich"), false, QString()}));
    // ASSERT stops the test here, as the indexing below needs both entries. Lines count from 1,
    // the comment line included.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[0].line, 2);
    EXPECT_EQ(errors[1].line, 3);

    dialing::DialConf next = c;
    next.via = dialing::Via::Router;
    next.host = QStringLiteral("127.0.0.1"); // router.host is the window's to write
    next.certificate = QStringLiteral("ab:cd");
    // Compares next with c, the settings as read. The changed via is replaced in its place and the
    // new certificate is appended. https is false in both, so the unreadable "ja" stays as the
    // user typed it.
    dialing::writeDialConf(d, next, c);
    EXPECT_EQ(d.serialize(), QByteArray("# mine\n"
                                        "waehlen.ueber=router\n"
                                        "router.https=ja\n"
                                        "router.benutzer=ich\n"
                                        "router.zertifikat=ab:cd\n"));
    errors.clear();
    EXPECT_EQ(dialing::readDialConf(d, &errors).via, dialing::Via::Router);
    // The key is built from user and host, so a change of either leads to another stored secret.
    EXPECT_EQ(dialing::secretKey(next), QStringLiteral("router ich@127.0.0.1"));
}
