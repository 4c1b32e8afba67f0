/*
 * Gets a password from the secret store or the user, and calls actions of the router's telephone
 * service. call() first has withControlUrl() find the service's URL in the router's description,
 * which is remembered in controlUrl_, and then sends the action. The reply to either request
 * passes through transportOutcome(), which may record a confirmed certificate in conf_ and have
 * the request repeated. Results arrive through callbacks. password() has to have answered before
 * keepPassword(), because it finds out whether the store works.
 */
#include "dialing/widgets/routersession.h"

#include "dialing/widgets/passworddlg.h"
#include "platform/routerlink.h"
#include "platform/secretstore.h"
#include "platform/widgets/boundary.h"
#include "platform/widgets/messageboxes.h"

#include <QDialog>
#include <QLineEdit>

RouterSession::RouterSession(platform::RouterLink& link, platform::SecretStore& secrets,
                             platform::MessageBoxes& boxes, dialing::DialConf& conf,
                             QObject* parent)
    : QObject(parent), link_(link), secrets_(secrets), boxes_(boxes), conf_(conf) {}

// Calls done with the stored password, or asks the user if the store fails, has no entry or holds
// an empty one. fromUser is true only for a typed password, which lets the caller decide whether
// to pass it to keepPassword().
void RouterSession::password(
    std::function<void(bool ok, const QString& password, bool fromUser)> done) {
    secrets_.read(dialing::secretKey(conf_), this, [this, done](const auto& r) {
        // The callback may run after the caller's own handler has returned, so it needs its own
        // guard for failures.
        platform::guarded(boxes_, [&] {
            storeWorks_ = r.ok;
            if (r.ok && r.found && !r.secret.isEmpty()) {
                done(true, r.secret, false);
                return;
            }
            const QString why =
                r.ok ? QStringLiteral("Für „%1“ am Router „%2“ ist noch kein Passwort im "
                                      "Schlüsselbund des Desktops.")
                           .arg(conf_.user, conf_.host)
                     : QStringLiteral("Kein Schlüsselbund des Desktops erreichbar (%1). Das "
                                      "Passwort wird nicht gespeichert und bei jedem Wählen "
                                      "erfragt.")
                           .arg(r.error);
            TPasswortDlg dlg(why);
            if (boxes_.execDialog(&dlg) != QDialog::Accepted) {
                done(false, QString(), false);
                return;
            }
            done(true, dlg.E_Passwort->text(), true);
        });
    });
}

// The result of the write is ignored: if it fails, password() finds no entry next time and asks
// again.
void RouterSession::keepPassword(const QString& password) {
    if (!storeWorks_)
        return;
    secrets_.write(dialing::secretKey(conf_), password, this, [](const auto&) {});
}

// Translates failures below HTTP into an outcome. Answered leaves it without an error whatever the
// status, which the callers judge themselves. Callers must look at retry first, since the outcome
// still carries the Certificate error when the user has just said yes.
tr64::Outcome RouterSession::transportOutcome(const platform::RouterReply& reply, bool* retry) {
    *retry = false;
    tr64::Outcome o;
    switch (reply.transport) {
    case platform::RouterReply::Answered:
        break;
    case platform::RouterReply::Unreachable:
        o.error = tr64::Error::Unreachable;
        o.detail = reply.detail;
        break;
    case platform::RouterReply::Timeout:
        o.error = tr64::Error::Timeout;
        break;
    case platform::RouterReply::TooLarge:
        o.error = tr64::Error::TooLarge;
        break;
    case platform::RouterReply::Certificate: {
        const QString print = tr64::fingerprint(reply.certSha256);
        o.error = tr64::Error::Certificate;
        o.detail = print;
        // Only a router never confirmed before is asked about; a changed one is refused.
        if (conf_.certificate.isEmpty() &&
            boxes_.question(QStringLiteral("Der Router „%1“ weist sich mit einem selbst "
                                           "ausgestellten Zertifikat aus. Sein SHA-256-"
                                           "Fingerabdruck:\n%2\nStimmt er mit dem überein, "
                                           "den der Router in seiner Oberfläche zeigt? Nur "
                                           "dann mit Ja bestätigen.")
                                .arg(conf_.host, print))) {
            // From now on the certificate is not empty, so if the repeated request fails on it
            // again, it is refused without another question and cannot loop.
            conf_.certificate = print;
            *retry = true;
        }
        break;
    }
    }
    return o;
}

namespace {

// Built anew for each request, so that a certificate confirmed in between is included.
platform::RouterTarget targetOf(const dialing::DialConf& conf, const QString& password,
                                bool* valid) {
    const tr64::Endpoint e = tr64::endpoint(conf.host, conf.https);
    *valid = e.valid;
    platform::RouterTarget t;
    t.host = e.host;
    t.port = e.port;
    t.https = conf.https;
    t.user = conf.user;
    t.password = password;
    // Turns the readable form back into bytes: "AB:CD:01" becomes the three bytes AB CD 01. An
    // unconfirmed router gives an empty array.
    t.pinnedSha256 = QByteArray::fromHex(conf.certificate.toLatin1().replace(':', QByteArray()));
    return t;
}

} // namespace

void RouterSession::withControlUrl(const QString& password,
                                   std::function<void(const tr64::Outcome&)> go) {
    // The URL is known from an earlier call, so go runs at once, before this method returns, with
    // an outcome free of errors.
    if (!controlUrl_.isEmpty()) {
        go(tr64::Outcome());
        return;
    }
    bool valid = false;
    const platform::RouterTarget target = targetOf(conf_, password, &valid);
    if (!valid) {
        // An address that cannot be parsed is reported like an unreachable router, and no request
        // is sent.
        tr64::Outcome o;
        o.error = tr64::Error::Unreachable;
        o.detail = QStringLiteral("keine gültige Adresse");
        go(o);
        return;
    }
    link_.request(target, tr64::descriptionPath(), {}, {}, this,
                  [this, password, go](const platform::RouterReply& reply) {
                      platform::guarded(boxes_, [&] {
                          bool retry = false;
                          tr64::Outcome o = transportOutcome(reply, &retry);
                          if (retry) {
                              // controlUrl_ is still empty here, so this fetches the description
                              // again, now with the confirmed certificate.
                              withControlUrl(password, go);
                              return;
                          }
                          if (o.ok()) {
                              // The order matters: 401 and 3xx need their own errors before the
                              // general test takes the rest. So 302 gives Redirected, while 404
                              // and also 204 give HttpStatus, as only 200 brings a usable
                              // description.
                              if (reply.status == 401) {
                                  o.error = tr64::Error::Unauthorized;
                              } else if (reply.status >= 300 && reply.status < 400) {
                                  o.error = tr64::Error::Redirected;
                                  o.httpStatus = reply.status;
                              } else if (reply.status != 200) {
                                  o.error = tr64::Error::HttpStatus;
                                  o.httpStatus = reply.status;
                              } else if (!tr64::isXmlType(reply.contentType)) {
                                  o.error = tr64::Error::ContentType;
                                  // The type comes from the other side and can be long, so at most
                                  // 60 bytes go into the message.
                                  o.detail = QString::fromLatin1(reply.contentType.left(60));
                              } else {
                                  // Stays empty if the description lacks the service, so the next
                                  // call fetches it again.
                                  controlUrl_ = tr64::controlUrl(reply.body, tr64::voipService());
                                  if (controlUrl_.isEmpty())
                                      o.error = tr64::Error::NoService;
                              }
                          }
                          go(o);
                      });
                  });
}

void RouterSession::call(const QString& password, const QString& action, const tr64::Args& args,
                         Done done) {
    // Password, action and arguments are captured by value, because the references may be gone by
    // the time the reply arrives.
    withControlUrl(password, [this, password, action, args, done](const tr64::Outcome& found) {
        if (!found.ok()) {
            done(found);
            return;
        }
        bool valid = false;
        const platform::RouterTarget target = targetOf(conf_, password, &valid);
        const QString service = tr64::voipService();
        link_.request(target, controlUrl_, tr64::soapAction(service, action),
                      tr64::envelope(service, action, args), this,
                      [this, password, action, args, done](const platform::RouterReply& reply) {
                          platform::guarded(boxes_, [&] {
                              bool retry = false;
                              tr64::Outcome o = transportOutcome(reply, &retry);
                              if (retry) {
                                  // The control URL is known by now, so the repeat goes straight
                                  // to the action.
                                  call(password, action, args, done);
                                  return;
                              }
                              // Only a delivered reply is parsed; otherwise readAnswer() would
                              // overwrite the transport error.
                              if (o.ok())
                                  o = tr64::readAnswer(action, reply.status, reply.contentType,
                                                       reply.body);
                              done(o);
                          });
                      });
    });
}
