/*
 * Tests how SQLiteWrapper opens and prepares the store: DatabaseMigration::forVersion maps the
 * number of stamp rows and the version stamp to three flags, a new file is stamped 09241 and
 * reaches 10111 on its next opening, an older file is brought forward, and finished or exhausted
 * queue rows are dropped on opening. Other tests cover the user name recorded once, reloadDB
 * moving every statement to another account's file with an empty memdb, reopening after closeDB,
 * closing under concurrent readers, and account hashes that are refused. The helpers all go
 * through SQLiteWrapper::sharedManager(), which reopen() resets so the next call opens the file
 * afresh.
 */
#include "data/store/DatabaseSchema.h"
#include "data/store/EGODatabase.h"
#include "platform/NotificationCenter.h"
#include "tests/data/StoreTestFixture.h"

#include <QFile>
#include <atomic>
#include <thread>

using namespace tavik;
using tavik::test::StoreTest;

namespace {

// Two account hashes of 32 hexadecimal digits; each gives its own folder below applicationSupport.
const QString HashA = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
const QString HashB = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");

// The names of one object type in the given schema, main or the attached memdb, leaving out
// SQLite's own objects, sorted by name.
QStringList schemaNames(const QString &type, const QString &schema = QStringLiteral("main"))
{
    QStringList names;
    const auto result = SQLiteWrapper::sharedManager().executeQuery(
        QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = ? AND name NOT LIKE "
                       "'sqlite_%' ORDER BY name")
            .arg(schema),
        { type });
    for (const auto &row : result)
        names.append(row.stringForColumn(QStringLiteral("name")));
    return names;
}

// The index name of a CREATE INDEX statement.
QStringList indexNames(const QStringList &statements)
{
    QStringList names;
    // section(' ', -4, -4) takes the fourth word from the end: in "CREATE INDEX x ON t (c)" that
    // is x, after "(c)", t and ON.
    for (const QString &statement : statements)
        names.append(statement.section(QLatin1Char(' '), -4, -4));
    return names;
}

QString version()
{
    const auto result = SQLiteWrapper::sharedManager().executeQuery(
        QStringLiteral("SELECT info FROM info WHERE type = 'DBVERSION'"));
    // The stamp when exactly one DBVERSION row exists, otherwise a marker with the row count, so a
    // wrong number of rows shows in the failure.
    return result.count() == 1 ? result.rowAtIndex(0).stringForColumn(QStringLiteral("info"))
                               : QStringLiteral("<%1 rows>").arg(result.count());
}

void insertArticle(const QString &postID, bool recommendation)
{
    ASSERT_TRUE(SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral("INSERT INTO articles (feed, postID, recommendation) VALUES (?,?,?)"),
        { QStringLiteral("Feed"), postID, recommendation }));
}

QStringList postIDs()
{
    QStringList ids;
    for (const auto &row : SQLiteWrapper::sharedManager().executeQuery(
             QStringLiteral("SELECT postID FROM articles ORDER BY postID")))
        ids.append(row.stringForColumn(QStringLiteral("postID")));
    return ids;
}

void reopen()
{
    // Drops the shared wrapper and makes a new one, which opens the file again and takes the
    // opening steps.
    SQLiteWrapper::resetSharedManagerForTests();
    SQLiteWrapper::sharedManager();
}

} // namespace

TEST(DatabaseMigration, versionDecidesTheSteps)
{
    const struct
    {
        qsizetype rows;
        int version;
        // The three flags forVersion returns, compared as a whole.
        DatabaseMigration expected;
    } cases[] = {
        { 0, 0, { true, false, false } },      { 0, 10111, { true, false, false } },
        { 1, 0, { false, true, true } }, // unreadable stamp
        { 1, 9240, { false, true, true } },    { 1, 9241, { false, false, true } },
        { 1, 10110, { false, false, true } },  { 1, 10111, { false, false, false } },
        { 2, 20000, { false, false, false } },
    };
    // No stamp row gives the first flag alone at any version; one row below 9241, an unreadable 0
    // included, gives the last two; 9241 up to 10110 gives only the last; one row at 10111, or two
    // rows, give none.
    for (const auto &c : cases)
        EXPECT_EQ(DatabaseMigration::forVersion(c.rows, c.version), c.expected)
            << c.rows << " rows, version " << c.version;
}

TEST_F(StoreTest, newDatabaseIsStamped09241AndTakesTheRecommendationStepOnItsSecondOpening)
{
    // The first opening creates the file.
    db();
    EXPECT_EQ(db().databasePath(), Paths::applicationSupport() + QStringLiteral("/Tavik.db"));
    EXPECT_TRUE(QFile::exists(db().databasePath()));
    EXPECT_EQ(version(), QStringLiteral("09241"));
    EXPECT_EQ(
        schemaNames(QStringLiteral("table")),
        QStringList({ "addedFeeds", "articleIDs", "articles", "folderIDs", "gReaderActionCache",
                      "info", "stateChanges", "tagIDs", "unsubscribedFeeds" }));
    // The schema's 16 index statements plus three more names that a new file also holds.
    QStringList expectedIndexes = indexNames(DatabaseSchema::indexes())
        + QStringList { "articleIDsFetchedTimestamp", "tagIDsTagID", "articlesSourcePublished" };
    expectedIndexes.sort();
    EXPECT_EQ(DatabaseSchema::indexes().size(), 16);
    EXPECT_EQ(schemaNames(QStringLiteral("index")), expectedIndexes);
    // memdb holds four tables of its own.
    EXPECT_EQ(schemaNames(QStringLiteral("table"), QStringLiteral("memdb")),
              QStringList({ "freshIDs", "recommarticles", "unreadIDs", "writesOnTheirWay" }));
    // memdb.recommarticles takes whole articles rows.
    EXPECT_TRUE(db().executeUpdate(
        QStringLiteral("INSERT INTO articles (feed, postID) VALUES ('f', 'p')")));
    EXPECT_TRUE(db().executeUpdate(
        QStringLiteral("INSERT INTO memdb.recommarticles SELECT * FROM articles")));

    // One recommended and one subscribed article, so the next opening shows which it keeps.
    insertArticle(QStringLiteral("recommended"), true);
    insertArticle(QStringLiteral("subscribed"), false);

    // The second opening moves the stamp to 10111 and deletes the recommended article, keeping p
    // and subscribed.
    reopen();
    EXPECT_EQ(version(), QStringLiteral("10111"));
    EXPECT_EQ(postIDs(), QStringList({ "p", "subscribed" }));

    // At 10111 the step is not taken again: a new recommended article survives the next opening.
    insertArticle(QStringLiteral("recommended"), true);
    reopen();
    EXPECT_EQ(version(), QStringLiteral("10111"));
    EXPECT_EQ(postIDs(), QStringList({ "p", "recommended", "subscribed" }));
}

TEST_F(StoreTest, databaseBefore09241GetsTheQueueTableAndSixIndexes)
{
    {
        QDir().mkpath(Paths::applicationSupport());
        EGODatabase old(Paths::applicationSupport() + QStringLiteral("/Tavik.db"));
        // Only the articles and info tables are made, stamped 09240, with one recommended and one
        // plain article, so the opening has to add everything else.
        ASSERT_TRUE(old.executeUpdate(DatabaseSchema::mainTables().at(1))); // articles
        ASSERT_TRUE(old.executeUpdate(DatabaseSchema::infoTable()));
        ASSERT_TRUE(old.executeUpdate(
            QStringLiteral("INSERT INTO info (info, type) VALUES ('09240', 'DBVERSION')")));
        ASSERT_TRUE(
            old.executeUpdate(QStringLiteral("INSERT INTO articles (feed, postID, recommendation) "
                                             "VALUES ('f', 'r', 1), ('f', 's', 0)")));
    }
    std::atomic<int> notices { 0 };
    std::thread::id noticeThread;
    auto &center = NotificationCenter::defaultCenter();
    const auto token = center.addObserver(QStringLiteral("isUpdatingDB"), QVariant(),
                                          [&](const Notification &notification) {
                                              EXPECT_FALSE(notification.object.isValid());
                                              noticeThread = std::this_thread::get_id();
                                              ++notices;
                                          });
    // Opening posts isUpdatingDB exactly once, with no object, on the thread that opened the
    // store.
    db();
    center.removeObserver(token);

    EXPECT_EQ(notices.load(), 1);
    EXPECT_EQ(noticeThread, std::this_thread::get_id());
    EXPECT_TRUE(
        schemaNames(QStringLiteral("table")).contains(QStringLiteral("gReaderActionCache")));
    // A store made before the added feeds were kept gets their table too.
    EXPECT_TRUE(schemaNames(QStringLiteral("table")).contains(QStringLiteral("addedFeeds")));
    // Each index added in 09241 is now present, and articlesUnread is not.
    const QStringList indexes = schemaNames(QStringLiteral("index"));
    for (const QString &name : indexNames(DatabaseSchema::indexesAddedIn09241()))
        EXPECT_TRUE(indexes.contains(name)) << name.toStdString();
    EXPECT_FALSE(indexes.contains(QStringLiteral("articlesUnread")));
    // The recommended article r is removed and the stamp reaches 10111 in this same opening.
    EXPECT_EQ(postIDs(), QStringList({ "s" }));
    EXPECT_EQ(version(), QStringLiteral("10111"));
}

TEST_F(StoreTest, openingDropsFinishedAndExhaustedQueueRows)
{
    const struct
    {
        int done;
        int retry;
        bool stays;
    } rows[] = {
        { 1, 0, false },  { 0, 11, false }, { 1, 11, false },
        { 0, 12, false }, { 0, 10, true },  { 0, 0, true },
    };
    // Rows that are done or have retry above 10 go on the next opening; rows with done 0 and retry
    // up to 10 stay, as the done/retry pairs below show.
    for (const auto &row : rows)
        ASSERT_TRUE(db().executeUpdate(
            QStringLiteral(
                "INSERT INTO gReaderActionCache (url, body, done, retry) VALUES (?,?,?,?)"),
            { QStringLiteral("u"), QStringLiteral("b"), row.done, row.retry }));
    reopen();

    QStringList left;
    for (const auto &row : db().executeQuery(
             QStringLiteral("SELECT done, retry FROM gReaderActionCache ORDER BY retry")))
        left.append(row.stringForColumn("done") + QLatin1Char('/') + row.stringForColumn("retry"));
    // Ordered by retry, the rows left are 0/0 and 0/10.
    EXPECT_EQ(left, QStringList({ "0/0", "0/10" }));
}

TEST_F(StoreTest, userNameIsRecordedOnceAndNeverReplaced)
{
    db();
    EXPECT_EQ(single(QStringLiteral("SELECT count(*) FROM info WHERE type = 'USERNAME'")), "0");

    // The name set before the next opening is written into info.
    setAccount(QString(), QStringLiteral("first@example.com"));
    reopen();
    EXPECT_EQ(single(QStringLiteral("SELECT info FROM info WHERE type = 'USERNAME'")),
              QStringLiteral("first@example.com"));

    // A later name does not replace the one recorded.
    setAccount(QString(), QStringLiteral("second@example.com"));
    reopen();
    EXPECT_EQ(single(QStringLiteral("SELECT info FROM info WHERE type = 'USERNAME'")),
              QStringLiteral("first@example.com"));
}

TEST_F(StoreTest, reloadDBMovesEveryStatementToTheNewAccountWithAFreshMemdb)
{
    // One memdb row and one tagIDs row written under HashA.
    setAccount(HashA, QStringLiteral("a@example.com"));
    ASSERT_TRUE(db().executeUpdate(QStringLiteral("INSERT INTO memdb.unreadIDs VALUES ('x')")));
    ASSERT_TRUE(
        db().executeUpdate(QStringLiteral("INSERT INTO tagIDs (postID, tagID) VALUES ('a', 't')")));
    const auto oldConnection = db().database();

    setAccount(HashB, QStringLiteral("b@example.com"));
    // After the account changes, reloadDB opens HashB's file with an empty memdb and records the
    // new user name.
    db().reloadDB();

    const QString pathB = Paths::applicationSupport() + QLatin1Char('/') + HashB + "/Tavik.db";
    EXPECT_EQ(db().databasePath(), pathB);
    EXPECT_NE(db().database(), oldConnection);
    EXPECT_EQ(single(QStringLiteral("SELECT count(*) FROM memdb.unreadIDs")), "0");
    EXPECT_EQ(single(QStringLiteral("SELECT count(*) FROM tagIDs")), "0");
    EXPECT_EQ(single(QStringLiteral("SELECT info FROM info WHERE type = 'USERNAME'")),
              QStringLiteral("b@example.com"));
    ASSERT_TRUE(
        db().executeUpdate(QStringLiteral("INSERT INTO tagIDs (postID, tagID) VALUES ('b', 't')")));

    // Opening both files directly shows each row stayed in its own account's file.
    EGODatabase fileA(Paths::applicationSupport() + QLatin1Char('/') + HashA + "/Tavik.db");
    EGODatabase fileB(pathB);
    const QString tags = QStringLiteral("SELECT group_concat(postID) AS ids FROM tagIDs");
    EXPECT_EQ(fileA.executeQuery(tags).rowAtIndex(0).stringForColumn("ids"), "a");
    EXPECT_EQ(fileB.executeQuery(tags).rowAtIndex(0).stringForColumn("ids"), "b");
}

TEST_F(StoreTest, statementAfterCloseDBReopensTheSameFile)
{
    ASSERT_TRUE(db().executeUpdate(
        QStringLiteral("INSERT INTO folderIDs (sourceID, folderID) VALUES ('s', 'f')")));
    const EGODatabaseResult before = db().executeQuery(QStringLiteral("SELECT * FROM folderIDs"));
    db().closeDB();
    // A statement after closeDB opens the same file again, so the row is still found.
    EXPECT_EQ(single(QStringLiteral("SELECT folderID FROM folderIDs")), "f");
    // Results are values of their own: a closed connection does not touch them.
    EXPECT_EQ(before.rowAtIndex(0).stringForColumn("sourceID"), "s");
    // After that statement has reopened it, openDB reports success.
    EXPECT_TRUE(db().openDB());
}

TEST_F(StoreTest, closingAndReloadingWhileOtherThreadsQueryIsSafe)
{
    setAccount(HashA, QString());
    ASSERT_TRUE(db().executeUpdate(
        QStringLiteral("INSERT INTO folderIDs (sourceID, folderID) VALUES ('s', 'f')")));
    std::atomic<bool> stop { false };
    std::atomic<int> answered { 0 };
    std::vector<std::thread> readers;
    // Four threads query without pause, counting each row they read.
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const auto result = SQLiteWrapper::sharedManager().executeQuery(
                    QStringLiteral("SELECT sourceID FROM folderIDs"));
                for (const auto &row : result)
                    if (row.stringForColumn(QStringLiteral("sourceID")) == QLatin1String("s"))
                        ++answered;
            }
        });
    }
    // The readers are under way before the connection starts to change.
    ASSERT_TRUE(test::spinUntil([&] { return answered.load() > 0; }));
    // Thirty closes, with a reload at i = 0, 10 and 20, while the readers keep querying.
    for (int i = 0; i < 30; ++i) {
        db().closeDB();
        if (i % 10 == 0)
            db().reloadDB();
    }
    stop = true;
    for (auto &reader : readers)
        reader.join();
    // The row is intact after all the switching.
    EXPECT_EQ(single(QStringLiteral("SELECT folderID FROM folderIDs")), "f");
    // The reloads prepared their connections although the readers kept the
    // file busy: the second opening's version step took.
    EXPECT_EQ(version(), QStringLiteral("10111"));
}

TEST_F(StoreTest, invalidAccountHashNeverUsesTheSharedFolder)
{
    const QString shared = Paths::applicationSupport();
    // Each hash departs from the 32-hex-digit form HashA has: a path step, three digits, a G, 33
    // digits, and a leading slash.
    for (const QString &hash : { QStringLiteral("../x"), QStringLiteral("ABC"),
                                 QStringLiteral("0123456789ABCDEF0123456789ABCDEG"),
                                 QStringLiteral("0123456789ABCDEF0123456789ABCDEF0"),
                                 QStringLiteral("/0123456789ABCDEF0123456789ABCDE") }) {
        SCOPED_TRACE(hash.toStdString());
        setAccount(hash, QString());
        reopen();
        // With no e-mail, a refused hash leaves nothing to write to and no .db file anywhere under
        // the test home.
        EXPECT_FALSE(
            db().executeUpdate(QStringLiteral("INSERT INTO info (info, type) VALUES ('1', 'x')")));
        EXPECT_EQ(filesBelow(test::testHome()).filter(QStringLiteral(".db")), QStringList());

        // With the e-mail the hash is made again from it.
        setAccount(hash, QStringLiteral("someone@example.com"));
        reopen();
        // With an e-mail the path uses generateHashForString of it, and nothing is made at the top
        // of the shared folder.
        EXPECT_EQ(db().databasePath(),
                  shared + QLatin1Char('/')
                      + generateHashForString(QStringLiteral("someone@example.com")) + "/Tavik.db");
        EXPECT_TRUE(db().executeUpdate(
            QStringLiteral("INSERT OR REPLACE INTO info (info, type) VALUES ('1', 'x')")));
        EXPECT_FALSE(QFile::exists(shared + QStringLiteral("/Tavik.db")));
        // Resets the wrapper and removes the folder, so each hash starts from nothing.
        SQLiteWrapper::resetSharedManagerForTests();
        QDir(shared).removeRecursively();
    }
}
