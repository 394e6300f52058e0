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
    // The new connection is prepared before anyone else sees it, so no other
    // thread runs a statement against a schema that is still being made.
    // The old connection closes once its last user (a running statement or
    // batch) lets go of it.
    auto database = EGODatabase::databaseWithPath(databasePath());
    DatabasePreparation::prepare(
        *database, UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("googleID")));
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
    const auto current = database();
    return current ? current->executeQuery(sql, parameters) : EGODatabaseResult();
}

bool SQLiteWrapper::executeUpdate(const QString &sql, const QVariantList &parameters)
{
    const auto current = database();
    return current && current->executeUpdate(sql, parameters);
}

std::shared_ptr<EGODatabase> SQLiteWrapper::database() const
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
