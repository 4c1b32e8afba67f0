#pragma once

#include "platform/secretstore.h"

#include <QMap>
#include <QTimer>

// A secret store in memory: answers later on the event loop, as the desktop's does. With
// `broken` set every request fails as a desktop without a store does.
class FakeSecretStore : public platform::SecretStore {
public:
    QMap<QString, QString> secrets;
    bool broken = false;
    int writes = 0;

    void read(const QString& key, QObject* context, Done done) override {
        Result r;
        r.ok = !broken;
        r.error = broken ? QStringLiteral("No such interface") : QString();
        r.found = r.ok && secrets.contains(key);
        r.secret = secrets.value(key);
        QTimer::singleShot(0, context, [done, r] { done(r); });
    }
    void write(const QString& key, const QString& secret, QObject* context, Done done) override {
        Result r;
        r.ok = !broken;
        if (r.ok) {
            secrets.insert(key, secret);
            ++writes;
        }
        QTimer::singleShot(0, context, [done, r] { done(r); });
    }
};
