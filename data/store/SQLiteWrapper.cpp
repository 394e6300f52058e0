#include "data/store/SQLiteWrapper.h"

#include "data/archives/AccountFolder.h"
#include "data/store/DatabasePreparation.h"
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
    replaceConnection();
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

bool SQLiteWrapper::refusedInsideBatch(const char *operation)
{
    if (!EGODatabaseTransaction::innermostOnThisThread())
        return false;
    DDLogWarn(QStringLiteral("%1 refused: the calling thread holds a batch")
                  .arg(QLatin1String(operation)));
    return true;
}

void SQLiteWrapper::checkAndCreateDatabase()
{
    if (refusedInsideBatch("checkAndCreateDatabase"))
        return;
    replaceConnection();
}

void SQLiteWrapper::replaceConnection()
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
    if (refusedInsideBatch("reloadDB"))
        return;
    std::lock_guard lock(m_prepareMutex);
    DDLogInfo(QStringLiteral("reloadingDB"));
    computePath();
    replaceConnection();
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
    if (const auto held = heldConnection())
        return held->executeQuery(sql, parameters);
    EGODatabaseResult result;
    runOnCurrentConnection(sql, [&](EGODatabase &connection) {
        bool refused = false;
        result = connection.executeQuery(sql, parameters, &refused);
        return refused;
    });
    return result;
}

EGODatabaseResult SQLiteWrapper::executeQueryRows(const QString &sql,
                                                  const QVariantList &parameters,
                                                  const EGODatabaseRowVisitor &visit)
{
    if (const auto held = heldConnection())
        return held->executeQueryRows(sql, parameters, visit);
    EGODatabaseResult result;
    runOnCurrentConnection(sql, [&](EGODatabase &connection) {
        bool refused = false;
        result = connection.executeQueryRows(sql, parameters, visit, &refused);
        return refused;
    });
    return result;
}

bool SQLiteWrapper::executeUpdate(const QString &sql, const QVariantList &parameters)
{
    if (const auto held = heldConnection())
        return held->executeUpdate(sql, parameters);
    bool ok = false;
    runOnCurrentConnection(sql, [&](EGODatabase &connection) {
        bool refused = false;
        ok = connection.executeUpdate(sql, parameters, &refused);
        return refused;
    });
    return ok;
}

// A connection found current may be retired by a reload before the statement
// gets its lock; the statement did not run then, and would be lost unseen.
void SQLiteWrapper::runOnCurrentConnection(const QString &sql,
                                           const std::function<bool(EGODatabase &)> &statement)
{
    std::shared_ptr<EGODatabase> refusing;
    for (int attempt = 0; attempt < MaxStatementAttempts; ++attempt) {
        auto connection = database();
        // No connection, or the same one again: nothing replaces it for
        // this thread (the preparing thread itself sees the retired one).
        if (!connection || connection == refusing)
            break;
        if (!statement(*connection))
            return;
        refusing = std::move(connection);
    }
    if (refusing)
        DDLogWarn(QStringLiteral("Statement not run, its connection was retired: \"%1\"")
                      .arg(sql.left(200)));
}

EGODatabaseTransaction SQLiteWrapper::transaction()
{
    if (const auto held = heldConnection())
        return EGODatabaseTransaction(held);
    return EGODatabaseTransaction([this] { return database(); });
}

// A batch's statements stay on the connection its scope holds, also when
// the caller goes through the wrapper. A scope on a connection the wrapper
// did not make (or one a finished reload replaced) does not catch them: they
// belong to the account's database.
std::shared_ptr<EGODatabase> SQLiteWrapper::heldConnection() const
{
    const EGODatabaseTransaction *held = EGODatabaseTransaction::innermostOnThisThread();
    if (!held || !held->database())
        return nullptr;
    // The current connection stays published while a reload retires it, so
    // this covers the retiring one as well.
    return held->database() == currentConnection() ? held->database() : nullptr;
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
