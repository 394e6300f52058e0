/*
 * Brings an opened connection to the program's schema in a fixed order. It attaches the in-memory
 * database, reads the DBVERSION row, runs the migration steps that DatabaseMigration picks, and
 * then runs the steps that happen on every start. The steps share only the connection, and none
 * checks whether the one before it succeeded.
 */
#include "data/store/DatabasePreparation.h"

#include "data/archives/OfflineWriteQueue.h"
#include "data/store/DatabaseSchema.h"
#include "data/store/EGODatabase.h"
#include "data/store/EGODatabaseTransaction.h"
#include "platform/NotificationCenter.h"

namespace tavik {

namespace {

// Runs the statements in list order and ignores each result, so one failing statement does not
// stop the rest.
void runAll(EGODatabase &database, const QStringList &statements)
{
    for (const QString &statement : statements)
        database.executeQuery(statement);
}

} // namespace

void DatabasePreparation::prepare(const std::shared_ptr<EGODatabase> &connection,
                                  const QString &userName)
{
    EGODatabase &database = *connection;
    database.open();
    attachMemoryDatabase(database);

    const EGODatabaseResult versionRows
        = database.executeQuery(QStringLiteral("SELECT info FROM info WHERE type = 'DBVERSION'"));
    // With several DBVERSION rows the last one returned decides; with none the version is 0.
    const int version = versionRows.count() > 0
        ? versionRows.rows().last().intForColumn(QStringLiteral("info"))
        : 0;
    // The row count is passed along with the version, so a missing row and a stored version of 0
    // reach the choice as different inputs.
    const DatabaseMigration migration = DatabaseMigration::forVersion(versionRows.count(), version);
    if (migration.createSchema)
        createSchema(connection);
    if (migration.addQueueTable)
        addQueueTable(database);
    if (migration.dropRecommendations)
        dropRecommendations(database);

    // These steps run on every start, after any migration, so they see the tables it created.
    purgeFinishedQueueRows(database);
    OfflineWriteQueue::addWriteKeyColumns(database);
    recordUserName(database, userName);
    applySettings(database);
    addQueryIndexes(database);
    addSyncTables(database);
}

void DatabasePreparation::attachMemoryDatabase(EGODatabase &database)
{
    runAll(database, DatabaseSchema::memoryDatabase());
}

void DatabasePreparation::createSchema(const std::shared_ptr<EGODatabase> &connection)
{
    // One transaction: the settings that stop syncing come last, so every
    // statement on its own would wait for the disk. A statement that fails
    // inside it fails alone, as it would outside.
    EGODatabaseTransaction batch(connection);
    EGODatabase &database = *connection;
    runAll(database, DatabaseSchema::mainTables());
    runAll(database, DatabaseSchema::indexes());
    database.executeQuery(DatabaseSchema::infoTable());
    // Stamps a freshly created schema as 09241, the same version addQueueTable would bring an
    // older store to.
    database.executeQuery(
        QStringLiteral("INSERT OR IGNORE INTO info (info,type) VALUES ('09241','DBVERSION')"));
}

void DatabasePreparation::addQueueTable(EGODatabase &database)
{
    // Observers show that a longer start is under way; posted on this thread.
    NotificationCenter::defaultCenter().postNotification(QLatin1String(UpdatingNotification));
    database.executeQuery(DatabaseSchema::queueTable());
    runAll(database, DatabaseSchema::indexesAddedIn09241());
    // The version is stamped last, after the table and its indexes have been run.
    database.executeQuery(
        QStringLiteral("UPDATE info SET info = '09241' where type = 'DBVERSION'"));
}

void DatabasePreparation::dropRecommendations(EGODatabase &database)
{
    database.executeQuery(QStringLiteral("DELETE FROM articles where recommendation = 1"));
    database.executeQuery(
        QStringLiteral("UPDATE info SET info = '10111' where type = 'DBVERSION'"));
}

void DatabasePreparation::purgeFinishedQueueRows(EGODatabase &database)
{
    OfflineWriteQueue::removeFinished(database);
}

void DatabasePreparation::recordUserName(EGODatabase &database, const QString &userName)
{
    const EGODatabaseResult existing
        = database.executeQuery(QStringLiteral("SELECT info FROM info WHERE type = 'USERNAME'"));
    // An existing USERNAME row is kept, so a different userName passed later does not replace the
    // first one recorded.
    if (existing.count() > 0)
        return;
    // Without an account the statement finds no parameter to bind and stores nothing.
    const QVariantList parameters = userName.isNull() ? QVariantList() : QVariantList { userName };
    database.executeQuery(
        QStringLiteral("INSERT OR REPLACE INTO info (info,type) VALUES (?,'USERNAME')"),
        parameters);
}

void DatabasePreparation::applySettings(EGODatabase &database)
{
    // synchronous = 0 stops SQLite from waiting for the disk after each write, trading durability
    // for speed.
    database.executeQuery(QStringLiteral("PRAGMA synchronous = 0"));
    database.executeQuery(QStringLiteral("PRAGMA cache_size=4000"));
    database.executeQuery(QStringLiteral("PRAGMA default_cache_size=4000"));
}

void DatabasePreparation::addQueryIndexes(EGODatabase &database)
{
    runAll(database, DatabaseSchema::queryIndexes());
}

void DatabasePreparation::addSyncTables(EGODatabase &database)
{
    runAll(database, DatabaseSchema::syncTables());
    // A store whose added feeds were kept before their empty lists were
    // counted.
    bool countsEmptyListings = false;
    // table_info returns one row per column of addedFeeds; finding emptyListings there keeps the
    // ALTER from running on a store that already has it.
    for (const EGODatabaseRow &row :
         database.executeQuery(QStringLiteral("PRAGMA table_info(addedFeeds)"))) {
        if (row.stringForColumn(QStringLiteral("name")) == QLatin1String("emptyListings"))
            countsEmptyListings = true;
    }
    if (!countsEmptyListings)
        database.executeQuery(
            QStringLiteral("ALTER TABLE addedFeeds ADD COLUMN emptyListings INT DEFAULT 0"));
}

} // namespace tavik
