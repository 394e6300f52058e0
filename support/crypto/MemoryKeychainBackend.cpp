/*
 * Keeps keychain items in a hash keyed by service and account pair. Each call holds the one mutex,
 * so the items and the write counter stay consistent across threads.
 */
#include "support/crypto/MemoryKeychainBackend.h"

#include <QMutexLocker>

namespace tavik {

KeychainReadResult MemoryKeychainBackend::read(const QString &service, const QString &account)
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_items.constFind({ service, account });
    if (it == m_items.cend())
        return { errSecItemNotFound, QString() };
    return { errSecSuccess, *it };
}

qint32 MemoryKeychainBackend::write(const QString &service, const QString &account,
                                    const QString &password)
{
    QMutexLocker locker(&m_mutex);
    // A stored empty password must read back as empty, not as "no item".
    m_items.insert({ service, account }, password.isNull() ? QStringLiteral("") : password);
    // Counts every write, including those that replace an item, so a caller can see whether
    // Keychain skipped rewriting an unchanged password.
    ++m_writeCount;
    return errSecSuccess;
}

qint32 MemoryKeychainBackend::remove(const QString &service, const QString &account)
{
    QMutexLocker locker(&m_mutex);
    // remove reports whether an entry was there; no entry gives errSecItemNotFound.
    return m_items.remove({ service, account }) ? errSecSuccess : errSecItemNotFound;
}

int MemoryKeychainBackend::writeCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_writeCount;
}

} // namespace tavik
