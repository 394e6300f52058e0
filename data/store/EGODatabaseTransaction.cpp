/*
 * Ties a transaction to the holding of one connection's execute lock. The constructor takes the
 * lock. begin() sends BEGIN only when the connection's depth counter was zero. commit(), run at
 * the latest by the destructor, sends COMMIT for the outermost scope, lowers the depth and
 * releases the lock. A thread-local pointer chains each thread's live scopes so that
 * innermostOnThisThread() finds the newest one.
 */
#include "data/store/EGODatabaseTransaction.h"

#include "data/store/EGODatabase.h"
#include "support/logging/DDLog.h"

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;

// Each scope saves the previous value in m_outer and restores it in its destructor, so scopes of
// one thread must end in reverse order of creation.
thread_local tavik::EGODatabaseTransaction *innermostScope = nullptr;
} // namespace

namespace tavik {

EGODatabaseTransaction::EGODatabaseTransaction(std::shared_ptr<EGODatabase> database)
    : m_database(std::move(database))
    , m_outer(innermostScope)
{
    innermostScope = this;
    if (m_database)
        m_database->m_executeLock.lock();
    begin();
}

EGODatabaseTransaction::EGODatabaseTransaction(
    const std::function<std::shared_ptr<EGODatabase>()> &nextConnection)
    : m_outer(innermostScope)
{
    innermostScope = this;
    std::shared_ptr<EGODatabase> letGo;
    // For example, if A is answered retired, it is unlocked and remembered. If B comes next and is
    // live, B is kept; if A comes again, A is kept retired. The thirty-second attempt keeps
    // whatever it is given.
    for (int attempt = 1;; ++attempt) {
        auto candidate = nextConnection();
        if (!candidate)
            break;
        // Retiring takes the lock, so a connection found live while held
        // stays live for the whole batch.
        candidate->m_executeLock.lock();
        if (!candidate->isRetired() || candidate == letGo || attempt == MaxConnectionAttempts) {
            m_database = std::move(candidate);
            break;
        }
        // Unlocked before the next request, so that the retiring thread, which takes this lock,
        // can finish.
        candidate->m_executeLock.unlock();
        letGo = std::move(candidate);
    }
    begin();
}

void EGODatabaseTransaction::begin()
{
    if (!m_database) {
        m_finished = true;
        return;
    }
    // Depth lives on the connection. An outer scope takes it from 0 to 1 and sends BEGIN; an inner
    // scope takes it from 1 to 2 and only joins.
    m_outermost = m_database->m_transactionDepth++ == 0;
    if (!m_outermost)
        return;
    m_database->m_transactionBegun = m_database->executeUpdate(QStringLiteral("BEGIN TRANSACTION"));
    if (!m_database->m_transactionBegun)
        DDLogWarn(QStringLiteral("Batch on %1 runs without a transaction of its own: %2")
                      .arg(m_database->databasePath(),
                           m_database->isRetired() ? QStringLiteral("the connection is retired")
                                                   : m_database->lastErrorMessage()));
}

EGODatabaseTransaction::~EGODatabaseTransaction()
{
    commit();
    innermostScope = m_outer;
}

bool EGODatabaseTransaction::commit()
{
    // A second call answers the first result without touching the depth or the lock, so the
    // destructor after an explicit commit() does nothing more.
    if (m_finished)
        return m_committed;
    m_finished = true;
    bool ok = m_database->m_transactionBegun;
    if (m_outermost && ok) {
        ok = m_database->executeUpdate(QStringLiteral("COMMIT TRANSACTION"));
        // A transaction left open would swallow every later statement of
        // every thread; give this batch up instead.
        if (!ok) {
            DDLogWarn(QStringLiteral("Batch on %1 rolled back, its commit failed: %2")
                          .arg(m_database->databasePath(), m_database->lastErrorMessage()));
            m_database->executeUpdate(QStringLiteral("ROLLBACK TRANSACTION"));
        }
    }
    if (m_outermost)
        m_database->m_transactionBegun = false;
    --m_database->m_transactionDepth;
    m_database->m_executeLock.unlock();
    m_committed = ok;
    return ok;
}

EGODatabaseResult EGODatabaseTransaction::executeQuery(const QString &sql,
                                                       const QVariantList &parameters)
{
    return m_database ? m_database->executeQuery(sql, parameters) : EGODatabaseResult();
}

bool EGODatabaseTransaction::executeUpdate(const QString &sql, const QVariantList &parameters)
{
    return m_database && m_database->executeUpdate(sql, parameters);
}

const EGODatabaseTransaction *EGODatabaseTransaction::innermostOnThisThread()
{
    return innermostScope;
}

} // namespace tavik
