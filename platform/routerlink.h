#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

namespace platform {

// One HTTP(S) request to the home router: digest authentication when asked for, a time-out,
// a cap on the answer's size, redirects never followed, and on HTTPS a self-signed
// certificate accepted only when its SHA-256 digest is the pinned one.
struct RouterTarget {
    QString host;
    int port = 0;
    bool https = false;
    QString user;
    QString password;
    QByteArray pinnedSha256; // empty: no certificate confirmed yet
};

struct RouterReply {
    enum Transport { Answered, Unreachable, Timeout, TooLarge, Certificate };
    Transport transport = Unreachable;
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    QString detail;        // the transport's own words for Unreachable
    QByteArray certSha256; // Certificate: the digest of the certificate shown
};

class RouterLink {
public:
    using Done = std::function<void(const RouterReply&)>;
    virtual ~RouterLink() = default;
    // GET when soapAction is empty, else a SOAP POST of body. done runs later on the event
    // loop, never inside this call, and never once context is gone.
    virtual void request(const RouterTarget& target, const QString& path,
                         const QByteArray& soapAction, const QByteArray& body, QObject* context,
                         Done done) = 0;
};

// Qt Network: a fresh access manager for every request, so no credentials are cached.
class NetworkRouterLink : public RouterLink {
public:
    void request(const RouterTarget& target, const QString& path, const QByteArray& soapAction,
                 const QByteArray& body, QObject* context, Done done) override;
};

} // namespace platform
