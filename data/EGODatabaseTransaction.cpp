#include "data/EGODatabaseTransaction.h"

#include "data/EGODatabase.h"

namespace tavik {

EGODatabaseTransaction::EGODatabaseTransaction(std::shared_ptr<EGODatabase> database)
    : m_database(std::move(database))
{
    m_database->m_executeLock.lock();
    m_outermost = m_database->m_transactionDepth++ == 0;
    if (m_outermost)
        m_database->executeUpdate(QStringLiteral("BEGIN TRANSACTION"));
}

EGODatabaseTransaction::~EGODatabaseTransaction()
{
    commit();
}

bool EGODatabaseTransaction::commit()
{
    if (m_finished)
        return true;
    m_finished = true;
    bool ok = true;
    if (m_outermost) {
        ok = m_database->executeUpdate(QStringLiteral("COMMIT TRANSACTION"));
        // A transaction left open would swallow every later statement of
        // every thread; give this batch up instead.
        if (!ok)
            m_database->executeUpdate(QStringLiteral("ROLLBACK TRANSACTION"));
    }
    --m_database->m_transactionDepth;
    m_database->m_executeLock.unlock();
    return ok;
}

} // namespace tavik
