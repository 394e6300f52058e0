#pragma once

#include "support/crypto/KeychainBackend.h"

#include <QString>
#include <atomic>
#include <memory>

namespace tavik {

// Account passwords and tokens, kept as generic passwords found by service and
// account. Every item of the program uses the service serviceName().
//
// Calls block until the secret service answers and are safe from any thread.
// Failures are reported only through error() and a null result; nothing is
// logged, since the values are secrets.
class Keychain
{
public:
    explicit Keychain(std::shared_ptr<KeychainBackend> backend);

    // "Tavik": the service of every item the program keeps.
    static QString serviceName();

    // The shared instance, created on first use. Its storage is the desktop's
    // secret service, or memory when TAVIK_KEYCHAIN=memory is set or a test
    // asked for it through useMemoryBackend(). Never null: an unreachable
    // secret service shows in error() of each call instead.
    static Keychain *defaultKeychain();

    // Switches the shared instance to a fresh in-memory store (true) or back
    // to the secret service (false). For tests.
    static void useMemoryBackend(bool memory);

    // Stores `password`. An existing item is changed only when replace is set
    // and its password differs; without replace the item stays and error()
    // is errSecDuplicateItem.
    void addGenericPassword(const QString &password, const QString &service, const QString &account,
                            bool replaceExisting);

    // Deletes the item; a missing one is no failure to the caller, error()
    // says errSecItemNotFound.
    void deletePasswordForGenericService(const QString &service, const QString &account);

    // The stored password, or a null string when there is no such item or
    // the secret service refuses (see error()).
    QString passwordForGenericService(const QString &service, const QString &account);

    // The status of the last call on this keychain from any thread; 0 is
    // success (KeychainStatus).
    qint32 error() const { return m_error.load(); }

private:
    std::shared_ptr<KeychainBackend> backend() const;

    std::shared_ptr<KeychainBackend> m_backend;
    std::atomic<qint32> m_error { errSecSuccess };
};

} // namespace tavik
