#pragma once

#include "platform/watchedfile.h"
#include "settings/conffile.h"

#include <QList>
#include <QString>

// How "&Wählen" dials, and the router it dials through: the dorsval.conf keys
// waehlen.ueber, router.benutzer, router.https and router.zertifikat. router.host is the
// call monitor's too, so the window reads and writes it and fills `host` in. The router's
// password is never among them: it lives in the desktop's secret store.
namespace dialing {

enum class Via { Modem, Router, Desktop };

struct DialConf {
    Via via = Via::Modem;
    QString host = QStringLiteral("fritz.box");
    QString user;
    bool https = false;
    QString certificate; // the confirmed SHA-256 fingerprint of the router's HTTPS certificate
    bool operator==(const DialConf&) const = default;
};

QString viaCode(Via via); // "modem", "router", "desktop"

// Reads the keys present; a value that cannot be read keeps its default and is reported.
DialConf readDialConf(const conffile::Document& doc, QList<platform::LineError>* errors);

// Writes the values that differ from `loaded` (what the file held) into the document.
void writeDialConf(conffile::Document& doc, const DialConf& now, const DialConf& loaded);

// The secret store's key for the router's password: user and host, so that another router
// or user never gets this one.
QString secretKey(const DialConf& conf);

} // namespace dialing
