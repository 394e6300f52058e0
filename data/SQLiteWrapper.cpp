#include "data/SQLiteWrapper.h"

#include "data/AccountFolder.h"
#include "data/DatabasePreparation.h"
#include "platform/UserDefaults.h"
#include "support/logging/DDLog.h"

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
}

namespace tavik {

SQLiteWrapper::SQLiteWrapper() = default;

SQLiteWrapper &SQLiteWrapper::instance()
{
    // Never destroyed: worker threads may still run statements while the
    // process exits.
    static SQLiteWrapper *shared = new SQLiteWrapper;
    return *shared;
}

SQLiteWrapper &SQLiteWrapper::sharedManager()
{
    SQLiteWrapper &wrapper = instance();
    wrapper.prepareOnFirstUse();
    return wrapper;
}

void SQLiteWrapper::prepareOnFirstUse()
{
    if (m_prepared.load(std::memory_order_acquire))
        return;
    std::lock_guard lock(m_prepareMutex);
    // A call from the preparing thread itself (an observer of the migration
    // notice) gets the instance as it stands.
    if (m_prepared.load(std::memory_order_relaxed) || m_preparing)
        return;
    m_preparing = true;
    computePath();
    checkAndCreateDatabase();
    m_preparing = false;
    m_prepared.store(true, std::memory_order_release);
}

void SQLiteWrapper::resetSharedManagerForTests()
{
    SQLiteWrapper &wrapper = instance();
    std::lock_guard lock(wrapper.m_prepareMutex);
    // A new process holds no connection to the file it opens.
    if (const auto previous = wrapper.currentConnection())
        previous->retire();
    {
        std::lock_guard guard(wrapper.m_mutex);
        wrapper.m_database.reset();
        wrapper.m_path.clear();
    }
    wrapper.m_prepared.store(false, std::memory_order_release);
}

void SQLiteWrapper::computePath()
{
    const QString folder = AccountFolder::createdPath();
    const QString path
        = folder.isNull() ? QString() : folder + QLatin1Char('/') + QLatin1String(DatabaseFileName);
    DDLogInfo(QStringLiteral("DB Path: ") + path);
    std::lock_guard guard(m_mutex);
    m_path = path;
}

void SQLiteWrapper::checkAndCreateDatabase()
{
    std::lock_guard lock(m_prepareMutex);
    // Two connections to one file fail each other's writes with SQLITE_BUSY
    // while one of them is in a batch, and the new connection's preparation
    // (the recommendation purge, the version stamp, the queue purge) would
    // fail unseen. So the old connection is retired first; retiring waits
    // for the batch running on it. For the same reason a holder of the old
    // connection must not reopen it later.
    if (const auto previous = currentConnection())
        previous->retire();
    // The new connection is prepared before anyone else sees it, so no other
    // thread runs a statement against a schema that is still being made.
    auto database = EGODatabase::databaseWithPath(databasePath());
    DatabasePreparation::prepare(
        database, UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("googleID")));
    std::lock_guard guard(m_mutex);
    m_database = std::move(database);
}

void SQLiteWrapper::reloadDB()
{
    std::lock_guard lock(m_prepareMutex);
    DDLogInfo(QStringLiteral("reloadingDB"));
    computePath();
    checkAndCreateDatabase();
}

bool SQLiteWrapper::openDB()
{
    const auto current = database();
    return current && current->open();
}

void SQLiteWrapper::closeDB()
{
    if (const auto current = database())
        current->close();
}

EGODatabaseResult SQLiteWrapper::executeQuery(const QString &sql, const QVariantList &parameters)
{
    const auto connection = connectionForThisThread();
    return connection ? connection->executeQuery(sql, parameters) : EGODatabaseResult();
}

bool SQLiteWrapper::executeUpdate(const QString &sql, const QVariantList &parameters)
{
    const auto connection = connectionForThisThread();
    return connection && connection->executeUpdate(sql, parameters);
}

EGODatabaseTransaction SQLiteWrapper::transaction()
{
    return EGODatabaseTransaction(connectionForThisThread());
}

// A batch's statements stay on the connection its scope holds, also when
// the caller goes through the wrapper after the current connection changed.
std::shared_ptr<EGODatabase> SQLiteWrapper::connectionForThisThread() const
{
    if (const EGODatabaseTransaction *held = EGODatabaseTransaction::innermostOnThisThread())
        return held->database();
    return database();
}

std::shared_ptr<EGODatabase> SQLiteWrapper::database() const
{
    auto current = currentConnection();
    if (current && current->isRetired()) {
        // A reload is under way: its new connection is published before the
        // preparing thread lets go of the lock.
        std::lock_guard lock(m_prepareMutex);
        current = currentConnection();
    }
    return current;
}

std::shared_ptr<EGODatabase> SQLiteWrapper::currentConnection() const
{
    std::lock_guard guard(m_mutex);
    return m_database;
}

QString SQLiteWrapper::databasePath() const
{
    std::lock_guard guard(m_mutex);
    return m_path;
}

} // namespace tavik
