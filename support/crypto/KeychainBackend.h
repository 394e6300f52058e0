#pragma once

#include <QString>

namespace tavik {

// Status codes of keychain calls, as left in Keychain::error(). The values are
// the ones keychain users have long known, so a logged status reads the same
// on every platform.
enum KeychainStatus : qint32 {
    errSecSuccess = 0,
    errSecItemNotFound = -25300,
    errSecDuplicateItem = -25299,
    errSecAuthFailed = -25293, // the user or the service refused access
    errSecNotAvailable = -25291, // no secret service is reachable
    errSecInternalComponent = -2070, // the secret service reported another failure
};

// What a backend answers to a lookup: a status and, on success, the password.
struct KeychainReadResult
{
    qint32 status = errSecItemNotFound;
    QString password;
};

// The storage behind Keychain. Items are found by service and account; writes
// replace an existing item. Implementations are safe to call from any thread.
class KeychainBackend
{
public:
    virtual ~KeychainBackend() = default;

    virtual KeychainReadResult read(const QString &service, const QString &account) = 0;
    virtual qint32 write(const QString &service, const QString &account, const QString &password)
        = 0;
    virtual qint32 remove(const QString &service, const QString &account) = 0;
};

} // namespace tavik
