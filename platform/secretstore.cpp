/*
 * Reads and writes secrets through Qt Keychain jobs. read() and write() each build a job with its
 * key and pass it to finish(), which starts it and later turns its error code into the Result
 * given to done.
 */
#include "platform/secretstore.h"

#include <qt6keychain/keychain.h>

namespace platform {

namespace {

// Entries are filed under this name together with the key; under another name, secrets already
// stored are no longer found.
const QString kService = QStringLiteral("dorsval");

void finish(QKeychain::Job* job, QObject* context, SecretStore::Done done,
            std::function<void(SecretStore::Result&)> fill) {
    // Never a plain file when no store answers.
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, context, [done, fill](QKeychain::Job* j) {
        SecretStore::Result r;
        if (j->error() == QKeychain::NoError) {
            r.ok = true;
            fill(r);
        } else if (j->error() == QKeychain::EntryNotFound) {
            // A missing entry is an answer, not a failure: ok is true while found stays false.
            r.ok = true;
        } else {
            r.error = j->errorString();
        }
        done(r);
    });
    job->start();
}

} // namespace

void KeychainSecretStore::read(const QString& key, QObject* context, Done done) {
    auto* job = new QKeychain::ReadPasswordJob(kService, context);
    job->setKey(key);
    finish(job, context, std::move(done), [job](Result& r) {
        r.found = true;
        r.secret = job->textData();
    });
}

void KeychainSecretStore::write(const QString& key, const QString& secret, QObject* context,
                                Done done) {
    auto* job = new QKeychain::WritePasswordJob(kService, context);
    job->setKey(key);
    job->setTextData(secret);
    finish(job, context, std::move(done), [](Result&) {});
}

} // namespace platform
