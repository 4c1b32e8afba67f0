#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace platform {

// The desktop's secret store (Secret Service: GNOME Keyring, KeePassXC, KWallet). Secrets
// never go into a file of the program's.
class SecretStore {
public:
    struct Result {
        bool ok = false;    // the store answered
        bool found = false; // read: a secret was there
        QString secret;
        QString error; // !ok: the store's words
    };
    using Done = std::function<void(const Result&)>;
    virtual ~SecretStore() = default;
    // done runs later on the event loop, never once context is gone.
    virtual void read(const QString& key, QObject* context, Done done) = 0;
    virtual void write(const QString& key, const QString& secret, QObject* context, Done done) = 0;
};

// Qt Keychain without its fallback to a plain file.
class KeychainSecretStore : public SecretStore {
public:
    void read(const QString& key, QObject* context, Done done) override;
    void write(const QString& key, const QString& secret, QObject* context, Done done) override;
};

} // namespace platform
