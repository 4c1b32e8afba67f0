#pragma once

#include "dialing/dialconf.h"
#include "dialing/tr64.h"

#include <QObject>
#include <QString>
#include <functional>

namespace platform {
class MessageBoxes;
class RouterLink;
class SecretStore;
struct RouterReply;
} // namespace platform

// Talks to the router's dial help for one dial or one visit of the router dialog: finds the
// control URL in the device description, runs actions with the password, and has the user
// confirm a router certificate seen for the first time (then pinned in the settings).
class RouterSession : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const tr64::Outcome&)>;
    RouterSession(platform::RouterLink& link, platform::SecretStore& secrets,
                  platform::MessageBoxes& boxes, dialing::DialConf& conf, QObject* parent);

    // The stored password, or one the user types (saying why it is asked). ok false: the
    // user cancelled. fromUser: typed now, worth keeping once the router took it.
    void password(std::function<void(bool ok, const QString& password, bool fromUser)> done);
    // Puts the password into the secret store; errors only come back at the next read.
    void keepPassword(const QString& password);

    // Runs an X_VoIP action; done gets its answer or its error.
    void call(const QString& password, const QString& action, const tr64::Args& args, Done done);

private:
    void withControlUrl(const QString& password, std::function<void(const tr64::Outcome&)> go);
    tr64::Outcome transportOutcome(const platform::RouterReply& reply, bool* retry);

    platform::RouterLink& link_;
    platform::SecretStore& secrets_;
    platform::MessageBoxes& boxes_;
    dialing::DialConf& conf_;
    QString controlUrl_;
    bool storeWorks_ = false;
};
