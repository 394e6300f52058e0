#pragma once

#include "platform/Archivable.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <functional>

namespace tavik {

// The classes that archives may name, each with the factory that makes a
// blank instance for initWithCoder(). The data layer fills the process-wide
// instance at start-up ("Article", "SubscriptionObject", ...); tests may use
// registries of their own. Thread-safe.
class ArchivableRegistry
{
public:
    using Factory = std::function<ArchivablePtr()>;

    // The process-wide registry; never destroyed.
    static ArchivableRegistry &instance();

    // A later registration of the same name replaces the earlier one.
    void registerClass(const QString &className, Factory factory);

    template<class T> void registerClass(const QString &className)
    {
        registerClass(className, [] { return std::make_shared<T>(); });
    }

    bool isRegistered(const QString &className) const;

    // A blank instance, or null for a name nobody registered.
    ArchivablePtr create(const QString &className) const;

private:
    mutable QMutex m_mutex;
    QHash<QString, Factory> m_factories;
};

} // namespace tavik
