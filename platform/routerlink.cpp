/*
 * Sends one HTTP or HTTPS request through Qt Network and turns what happens to it into a single
 * RouterReply. request() starts the GET or POST and returns; the handlers it connects then run
 * from the event loop and share one Progress, which notes the certificate digest, the bytes
 * received and why a transfer was cut off. The size limit and the timer both end the request with
 * abort(), so these outcomes too arrive at the finished handler, which classifies them and calls
 * done.
 */
#include "platform/routerlink.h"

#include <QAuthenticator>
#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace platform {

namespace {

// Nothing a router says to these requests comes near this; more is cut off.
constexpr qint64 kMaxBody = qint64(1) << 20;
// The whole request, from the connection to the last byte.
constexpr int kTimeoutMs = 5000;

// Held by a shared_ptr in the handlers' captures, so it outlives request() and goes when the last
// of them does.
struct Progress {
    QByteArray body;
    QByteArray cert;
    int asked = 0;
    bool tooLarge = false;
    bool timedOut = false;
};

} // namespace

void NetworkRouterLink::request(const RouterTarget& target, const QString& path,
                                const QByteArray& soapAction, const QByteArray& body,
                                QObject* context, Done done) {
    // The manager dies with the context, and its replies with it: no answer for a caller
    // that is gone.
    auto* nam = new QNetworkAccessManager(context);
    QUrl url;
    url.setScheme(target.https ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(target.host);
    url.setPort(target.port);
    url.setPath(path);
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::ManualRedirectPolicy);
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QNetworkReply* reply;
    if (soapAction.isEmpty()) {
        reply = nam->get(req);
    } else {
        req.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("text/xml; charset=\"utf-8\""));
        req.setRawHeader("SOAPACTION", soapAction);
        reply = nam->post(req, body);
    }
    auto p = std::make_shared<Progress>();

    // The digest is answered once; a second challenge means the password was wrong, and the
    // reply then ends with the router's 401.
    QObject::connect(
        nam, &QNetworkAccessManager::authenticationRequired, nam,
        [p, user = target.user, password = target.password](QNetworkReply*, QAuthenticator* a) {
            if (p->asked++ == 0) {
                a->setUser(user);
                a->setPassword(password);
            }
        });
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [p, reply, pinned = target.pinnedSha256](const QList<QSslError>&) {
                         // The digest is kept even when it does not match or none is pinned, so
                         // that the finished handler can report it; without ignoreSslErrors() the
                         // handshake then fails.
                         p->cert = reply->sslConfiguration().peerCertificate().digest(
                             QCryptographicHash::Sha256);
                         if (!pinned.isEmpty() && p->cert == pinned)
                             reply->ignoreSslErrors();
                     });
    // A declared length over the limit ends the transfer early; a reply without that header is
    // caught by the count in readyRead.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [p, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxBody) {
            // The flag must be set first: abort() emits finished before it returns.
            p->tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [p, reply] {
        // Reads at most one byte past the limit: with 1048000 bytes held, up to 577 more are
        // taken, and a size of 1048577 proves the excess.
        p->body += reply->read(kMaxBody + 1 - p->body.size());
        if (p->body.size() > kMaxBody) {
            p->tooLarge = true;
            reply->abort();
        }
    });
    QTimer::singleShot(kTimeoutMs, reply, [p, reply] {
        p->timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, nam, [p, reply, nam, done] {
        if (!p->tooLarge && reply->bytesAvailable() > 0)
            p->body += reply->read(kMaxBody + 1 - p->body.size());
        if (p->body.size() > kMaxBody)
            p->tooLarge = true;
        RouterReply r;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Our own cut-offs come first, because an aborted reply may already have a status and its
        // partial body would pass as Answered. After them any status counts as Answered, a 401 or
        // 500 too, although error() is set then.
        if (p->tooLarge) {
            r.transport = RouterReply::TooLarge;
        } else if (p->timedOut || reply->error() == QNetworkReply::TimeoutError) {
            r.transport = RouterReply::Timeout;
        } else if (status > 0) {
            r.transport = RouterReply::Answered;
            r.status = status;
            r.contentType = reply->rawHeader("Content-Type");
            r.body = p->body;
        } else if (!p->cert.isEmpty() && reply->error() == QNetworkReply::SslHandshakeFailedError) {
            r.transport = RouterReply::Certificate;
            r.certSha256 = p->cert;
        } else {
            r.transport = RouterReply::Unreachable;
            r.detail = reply->errorString();
        }
        // Deferred, since this runs inside a signal of reply.
        reply->deleteLater();
        nam->deleteLater();
        done(r);
    });
}

} // namespace platform
