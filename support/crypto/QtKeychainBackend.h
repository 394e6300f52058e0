#pragma once

#include "support/crypto/KeychainBackend.h"

#include <chrono>

namespace tavik {

// The desktop's secret service (Secret Service or KWallet) through QtKeychain.
//
// QtKeychain jobs are asynchronous and need an event loop, so every job runs
// on one process-wide keychain thread while the caller blocks until the job
// answers or the timeout passes. The calls are therefore safe from any
// thread, the main thread included, and never spin an event loop on the
// caller's thread.
//
// There is no plaintext fallback: when no secret service is reachable the
// call fails with errSecNotAvailable and nothing is written to disk.
class QtKeychainBackend : public KeychainBackend
{
public:
    // `timeout` bounds each call; a secret service that does not answer in
    // time counts as unreachable. The default leaves the user time to answer
    // an unlock prompt. Once quitting has begun (MainThread::isQuitting), a
    // waiting call gives up within about two seconds whatever the timeout.
    // A service that is not there at all fails at once, not on the timeout:
    // the session bus answers for it.
    explicit QtKeychainBackend(std::chrono::milliseconds timeout = defaultTimeout);

    static constexpr std::chrono::milliseconds defaultTimeout { std::chrono::minutes(5) };

    KeychainReadResult read(const QString &service, const QString &account) override;
    qint32 write(const QString &service, const QString &account, const QString &password) override;
    qint32 remove(const QString &service, const QString &account) override;

private:
    std::chrono::milliseconds m_timeout;
};

} // namespace tavik
