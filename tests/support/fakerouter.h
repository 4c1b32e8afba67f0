#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The fake TR-064 router (tests/fake_tr064.py) on 127.0.0.1: started with a mode, a user and
// a password, it records every action that passed its digest check.
class FakeRouter {
public:
    struct Options {
        QString mode = QStringLiteral("ok");
        QString user = QStringLiteral("dorsval");
        QString password = QStringLiteral("geheim");
        bool https = false;
        QString certName = QStringLiteral("a"); // HTTPS: another name, another certificate
    };
    explicit FakeRouter(const Options& options);
    FakeRouter() : FakeRouter(Options()) {}
    ~FakeRouter();

    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    // "127.0.0.1:PORT", as router.host takes it.
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
    // The actions that passed the digest, one "ACTION ARGUMENT" each.
    QStringList record() const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};
