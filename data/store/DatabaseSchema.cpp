/*
 * Holds the SQL text that builds the account database, each list or string built once on first use
 * and returned by reference. Statements that appear in more than one list are defined once in the
 * anonymous namespace, so every list gets the same words. ArticlesTable serves mainTables and,
 * renamed, memoryDatabase; QueueTable serves mainTables and queueTable; the six article indexes
 * serve both indexes and indexesAddedIn09241. DatabaseMigration::forVersion turns the count of
 * version rows, and the last version as a number, into the steps an opening must take.
 */
#include "data/store/DatabaseSchema.h"

namespace tavik {

namespace {

// UNIQUE(postID) makes a plain second insert of the same postID fail in SQLite. memoryDatabase
// copies this text for memdb.recommarticles, so any edit here changes both tables.
const QString ArticlesTable = QStringLiteral(
    "CREATE TABLE articles (unread BOOL, favored BOOL, shared BOOL, broadcastFriends BOOL, "
    "isLink BOOL, isPost BOOL, fresh BOOL, like BOOL, hasEnclosures BOOL, lastLocalUpdate "
    "DATETIME, subscriptionID VARCHAR, author VARCHAR, feed VARCHAR NOT NULL , feedID VARCHAR, "
    "postID VARCHAR , sourceID VARCHAR, title VARCHAR, summary VARCHAR, content VARCHAR, "
    "published DATETIME, updated DATETIME, linkurl VARCHAR, contid VARCHAR, shockwaveEncl "
    "VARCHAR, enclosures TEXT, comments TEXT, annotations TEXT, commentscount INT, "
    "foreignbroadcast VARCHAR, recommendation BOOL DEFAULT 0, modified DATETIME DEFAULT "
    "CURRENT_TIMESTAMP, UNIQUE(postID))");

// Shared by mainTables and queueTable, so a database that gains the queue by migration gets the
// same table as a new one.
const QString QueueTable = QStringLiteral(
    "CREATE TABLE gReaderActionCache (url VARCHAR, body VARCHAR, retry INT DEFAULT 0, done INT "
    "DEFAULT 0, timestamp BIGINT, modified DATETIME DEFAULT CURRENT_TIMESTAMP)");

// These six are named constants because indexes() and indexesAddedIn09241() both list them; an
// upgraded database thus gets indexes identical to a new one's.
const QString AuthorIndex = QStringLiteral("CREATE INDEX articlesAuthor ON articles (author)");
const QString FavoredIndex = QStringLiteral("CREATE INDEX articlesFavored ON articles (favored)");
const QString FeedIndex = QStringLiteral("CREATE INDEX articlesFeed ON articles (feed)");
const QString LikeIndex = QStringLiteral("CREATE INDEX articlesLike ON articles (like)");
const QString SharedIndex = QStringLiteral("CREATE INDEX articlesShared ON articles (shared)");
const QString TitleIndex = QStringLiteral("CREATE INDEX articlesTitle ON articles (title)");

} // namespace

const QStringList &DatabaseSchema::mainTables()
{
    // A function-local static, so C++ builds it once, even under concurrent first calls, and the
    // returned reference stays valid for the program's life. The info table is deliberately absent
    // and comes from infoTable().
    static const QStringList statements {
        QStringLiteral("CREATE TABLE articleIDs (genericID BIGINT, atomicID TEXT, timestamp "
                       "BIGINT, fetched INT, modified DATETIME DEFAULT CURRENT_TIMESTAMP,  UNIQUE "
                       "(atomicID))"),
        ArticlesTable,
        QStringLiteral("CREATE TABLE folderIDs (sourceID VARCHAR, folderID VARCHAR, modified "
                       "DATETIME DEFAULT CURRENT_TIMESTAMP, UNIQUE (sourceID,folderID))"),
        QStringLiteral("CREATE TABLE stateChanges (genericID BIGINT, atomicID VARCHAR, action "
                       "VARCHAR, deleted BOOLEAN, timestamp BIGINT, modified DATETIME DEFAULT "
                       "CURRENT_TIMESTAMP, UNIQUE (genericID, atomicID, action, deleted))"),
        QStringLiteral("CREATE TABLE tagIDs (postID VARCHAR, tagID VARCHAR, modified DATETIME "
                       "DEFAULT CURRENT_TIMESTAMP, UNIQUE (postID, tagID))"),
        QueueTable,
    };
    return statements;
}

const QString &DatabaseSchema::infoTable()
{
    // UNIQUE(type) keeps at most one info row per type.
    static const QString statement
        = QStringLiteral("CREATE TABLE info (info VARCHAR, type VARCHAR, UNIQUE (type))");
    return statement;
}

const QString &DatabaseSchema::queueTable()
{
    return QueueTable;
}

const QStringList &DatabaseSchema::indexes()
{
    // Plain CREATE INDEX without IF NOT EXISTS: run against a database that already has any of
    // these, that statement fails, so the list suits only a freshly made database.
    static const QStringList statements {
        QStringLiteral("CREATE INDEX articleIDsA ON articleIDs (atomicID)"),
        QStringLiteral("CREATE INDEX articleIDsG ON articleIDs (genericID)"),
        AuthorIndex,
        FavoredIndex,
        FeedIndex,
        QStringLiteral("CREATE INDEX articlesFresh ON articles (fresh)"),
        LikeIndex,
        QStringLiteral("CREATE INDEX articlesPostID ON articles (postID)"),
        QStringLiteral("CREATE INDEX articlesPublished ON articles (published)"),
        SharedIndex,
        QStringLiteral("CREATE INDEX articlesSourceID ON articles (sourceID)"),
        TitleIndex,
        QStringLiteral("CREATE INDEX articlesUnread ON articles (unread)"),
        QStringLiteral("CREATE INDEX folderIDsFolderID on folderIDs (folderID)"),
        QStringLiteral("CREATE INDEX folderIDsSourceID on folderIDs (sourceID)"),
        QStringLiteral("CREATE INDEX stateChangesG ON stateChanges (genericID)"),
    };
    return statements;
}

const QStringList &DatabaseSchema::indexesAddedIn09241()
{
    // The same six constants as in indexes(), in the same relative order.
    static const QStringList statements { AuthorIndex, FavoredIndex, FeedIndex,
                                          LikeIndex,   SharedIndex,  TitleIndex };
    return statements;
}

const QStringList &DatabaseSchema::memoryDatabase()
{
    // The ATTACH must run first, because the three CREATE statements name memdb tables that exist
    // only once it is attached. An in-memory SQLite database lives only as long as its connection,
    // so these tables hold nothing across a close. The recommarticles statement is built from a
    // copy of ArticlesTable, leaving the constant itself unchanged.
    static const QStringList statements {
        QStringLiteral("ATTACH DATABASE \":memory:\" AS memdb"),
        QStringLiteral("CREATE TABLE memdb.unreadIDs (postID VARCHAR)"),
        QStringLiteral("CREATE TABLE memdb.freshIDs (postID VARCHAR)"),
        // The user's item-state writes not yet delivered (WritesOnTheirWay).
        QStringLiteral("CREATE TABLE memdb.writesOnTheirWay (id INTEGER PRIMARY KEY, itemID "
                       "VARCHAR, flag VARCHAR, value INT, deliveredAt INT)"),
        // Same columns as articles so that rows move between the two with "SELECT *".
        QString(ArticlesTable)
            .replace(QStringLiteral("CREATE TABLE articles "),
                     QStringLiteral("CREATE TABLE memdb.recommarticles ")),
    };
    return statements;
}

const QStringList &DatabaseSchema::queryIndexes()
{
    // IF NOT EXISTS makes each statement a no-op once its index exists, so repeating the whole
    // list on every opening does no harm.
    static const QStringList statements {
        QStringLiteral("CREATE INDEX IF NOT EXISTS articleIDsFetchedTimestamp ON articleIDs "
                       "(fetched, timestamp)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS tagIDsTagID ON tagIDs (tagID)"),
        // A feed's page of the article list sorts by date; without this the
        // sort reads every row of the feed, bodies included.
        QStringLiteral("CREATE INDEX IF NOT EXISTS articlesSourcePublished ON articles "
                       "(sourceID, published)"),
    };
    return statements;
}

const QStringList &DatabaseSchema::syncTables()
{
    // As with queryIndexes, IF NOT EXISTS lets this list run on every opening without failing on
    // tables already made.
    static const QStringList statements {
        // Feeds found added at the service whose first items are not yet
        // stored, with how many of their ids to ask for and how many passes
        // their list came empty in.
        QStringLiteral("CREATE TABLE IF NOT EXISTS addedFeeds (streamID VARCHAR, number INT, "
                       "emptyListings INT DEFAULT 0, UNIQUE (streamID))"),
        // Feeds unsubscribed from whose items may still wait to be loaded:
        // loaded, they go as the unsubscribe's own did.
        QStringLiteral("CREATE TABLE IF NOT EXISTS unsubscribedFeeds (streamID VARCHAR, "
                       "UNIQUE (streamID))"),
    };
    return statements;
}

DatabaseMigration DatabaseMigration::forVersion(qsizetype versionRows, int version)
{
    // Worked cases: versionRows 0 gives only createSchema, whatever version says. Version 9000
    // sets addQueueTable and dropRecommendations. Version 10110 sets only dropRecommendations.
    // Version 10111 sets neither.
    DatabaseMigration migration;
    // With no version row, the whole schema gets created, so the upgrade flags stay false and
    // version is not looked at.
    if (versionRows == 0) {
        migration.createSchema = true;
        return migration;
    }
    migration.addQueueTable = version < 9241;
    migration.dropRecommendations = version <= 10110;
    return migration;
}

} // namespace tavik
