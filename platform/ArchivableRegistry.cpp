#include "platform/ArchivableRegistry.h"

#include <QMutexLocker>

namespace tavik {

ArchivableRegistry &ArchivableRegistry::instance()
{
    // Never destroyed: threads still decoding while the process exits must
    // not find the factories gone.
    static auto *registry = new ArchivableRegistry;
    return *registry;
}

void ArchivableRegistry::registerClass(const QString &className, Factory factory)
{
    const QMutexLocker lock(&m_mutex);
    m_factories.insert(className, std::move(factory));
}

bool ArchivableRegistry::isRegistered(const QString &className) const
{
    const QMutexLocker lock(&m_mutex);
    return m_factories.contains(className);
}

ArchivablePtr ArchivableRegistry::create(const QString &className) const
{
    Factory factory;
    {
        const QMutexLocker lock(&m_mutex);
        factory = m_factories.value(className);
    }
    // The factory runs outside the lock: it may itself look at the registry.
    return factory ? factory() : nullptr;
}

} // namespace tavik
