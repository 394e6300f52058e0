#pragma once

#include "support/crypto/KeychainBackend.h"

#include <QHash>
#include <QMutex>
#include <QPair>

namespace tavik {

// Keeps items in memory for the life of the object; for tests and for runs
// that must not touch the user's secret service (TAVIK_KEYCHAIN=memory).
class MemoryKeychainBackend : public KeychainBackend
{
public:
    KeychainReadResult read(const QString &service, const QString &account) override;
    qint32 write(const QString &service, const QString &account, const QString &password) override;
    qint32 remove(const QString &service, const QString &account) override;

    // How many times write() stored something; lets tests see that an
    // unchanged password leaves the item alone.
    int writeCount() const;

private:
    mutable QMutex m_mutex;
    QHash<QPair<QString, QString>, QString> m_items;
    int m_writeCount = 0;
};

} // namespace tavik
