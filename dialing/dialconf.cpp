/*
 * Turns the dialling keys of the settings document into a DialConf and back again. Both directions
 * take the words for the dialling way from viaCode(), so reading accepts exactly what writing
 * produces. The host is neither read nor written here, yet secretKey() builds on it, so it must be
 * filled in before that call.
 */
#include "dialing/dialconf.h"

namespace dialing {

namespace {

const QString kVia = QStringLiteral("waehlen.ueber");
const QString kUser = QStringLiteral("router.benutzer");
const QString kHttps = QStringLiteral("router.https");
const QString kCertificate = QStringLiteral("router.zertifikat");

QString boolText(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString viaCode(Via via) {
    switch (via) {
    case Via::Router:
        return QStringLiteral("router");
    case Via::Desktop:
        return QStringLiteral("desktop");
    case Via::Modem:
        break;
    }
    return QStringLiteral("modem");
}

// errors is dereferenced at the first unreadable value, so it must not be null then.
DialConf readDialConf(const conffile::Document& d, QList<platform::LineError>* errors) {
    DialConf c;
    if (d.contains(kVia)) {
        const QString v = d.value(kVia);
        bool known = false;
        for (Via via : {Via::Modem, Via::Router, Via::Desktop}) {
            if (v == viaCode(via)) {
                c.via = via;
                known = true;
            }
        }
        if (!known)
            errors->append(
                {d.lineOf(kVia),
                 QStringLiteral("%1 „%2“ ist weder modem noch router noch desktop").arg(kVia, v)});
    }
    c.user = d.value(kUser);
    if (d.contains(kHttps)) {
        const QString v = d.value(kHttps);
        // The match is exact: "True" or "1" is reported and https stays false.
        if (v == QLatin1String("true") || v == QLatin1String("false"))
            c.https = v == QLatin1String("true");
        else
            errors->append({d.lineOf(kHttps),
                            QStringLiteral("%1 „%2“ ist weder true noch false").arg(kHttps, v)});
    }
    c.certificate = d.value(kCertificate);
    return c;
}

// An unreadable value was loaded as its default, so its line survives until the setting changes:
// "fax" loads as Modem and stays in the file while now.via is Modem.
void writeDialConf(conffile::Document& d, const DialConf& now, const DialConf& loaded) {
    if (now.via != loaded.via)
        d.setValue(kVia, viaCode(now.via));
    if (now.user != loaded.user)
        d.setValue(kUser, now.user);
    if (now.https != loaded.https)
        d.setValue(kHttps, boolText(now.https));
    if (now.certificate != loaded.certificate)
        d.setValue(kCertificate, now.certificate);
}

QString secretKey(const DialConf& conf) {
    return QStringLiteral("router %1@%2").arg(conf.user, conf.host);
}

} // namespace dialing
