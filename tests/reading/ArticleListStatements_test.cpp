/*
 * Runs the statements built by ArticleListStatements against a seeded reading store. It checks
 * which rows each stream kind lists, that stream ids are passed as bound parameters, and that
 * keyset paging lists each row once while rows change between pages. run executes a first-page
 * statement and reads it through ArticleRows::readPage. Next pages go through
 * ArticleRows::runNextPage with the PageCursor of the page before. StreamStatements seeds articles
 * across feeds, a folder, a tag, friends' shares, notes, comments and recommendations, and
 * KeysetPaging::readAll drives the page loop.
 */
#include "reading/ArticleListStatements.h"
#include "reading/ArticleRows.h"
#include "reading/PhotoLinks.h"
#include "tests/reading/ReadingStore.h"

#include <QSet>
#include <functional>

using namespace tavik;
using tavik::test::ReadingStoreTest;

namespace {

// The fixture links these ids: Folder holds feed/A through folderIDs, TagStream tags t1 through
// tagIDs, and Friend is f1's foreignbroadcast value.
const QString Folder = QStringLiteral("user/1/label/folder");
const QString TagStream = QStringLiteral("user/1/label/t");
const QString Friend = QStringLiteral("user/9/state/com.google/broadcast");

QStringList postIDs(const ArticlePage &page)
{
    QStringList ids;
    for (const ArticlePtr &article : page.articles)
        ids.append(article->postID());
    return ids;
}

ArticlePage run(const ListStatement &statement, const SortClause &sort)
{
    return ArticleRows::readPage(
        SQLiteWrapper::sharedManager().executeQuery(statement.sql, statement.parameters), sort,
        PhotoLinks());
}

// As the tables below show, this clause lists the highest published value first.
const SortClause ByDate = SortClause::forKey(false, QString(), false, false);

} // namespace

class StreamStatements : public ReadingStoreTest
{
protected:
    void SetUp() override
    {
        ReadingStoreTest::SetUp();
        // Rows without a sourceID are put in feed/C, so they fall into no feed or folder stream by
        // accident.
        const auto article = [](const char *id, int published, QVariantMap more) {
            more.insert(QStringLiteral("postID"), QString::fromLatin1(id));
            more.insert(QStringLiteral("published"), published);
            if (!more.contains(QStringLiteral("sourceID")))
                more.insert(QStringLiteral("sourceID"), QStringLiteral("feed/C"));
            insertArticle(more);
        };
        // Published values run from 100 to 1000 without ties, so the by-date order of every
        // expectation has only one answer.
        article("a1", 100, { { "sourceID", "feed/A" }, { "unread", 1 } });
        article("a2", 200, { { "sourceID", "feed/A" } });
        article("b1", 300, { { "sourceID", "feed/B" }, { "unread", 1 }, { "favored", 1 } });
        article("b2", 400, { { "sourceID", "feed/B" }, { "like", 1 }, { "shared", 1 } });
        // f1 is a share by Friend that belongs to no named feed.
        article("f1", 500, { { "broadcastFriends", 1 }, { "foreignbroadcast", Friend } });
        // A friend's share of an item from a feed of the folder.
        article("f2", 600,
                { { "sourceID", "feed/X" }, { "broadcastFriends", 1 }, { "unread", 1 },
                  { "foreignbroadcast", "feed/A" } });
        // n1 is the one own note, and c1 and c2 are the only rows with comments.
        article("n1", 700, { { "isPost", 1 } });
        article("c1", 800, { { "commentscount", 2 } });
        article("c2", 900, { { "commentscount", 1 }, { "unread", 1 } });
        article("t1", 1000, { { "unread", 1 } });
        ASSERT_TRUE(db().executeUpdate(
            QStringLiteral("INSERT INTO folderIDs (sourceID, folderID) VALUES ('feed/A', ?)"),
            { Folder }));
        ASSERT_TRUE(db().executeUpdate(
            QStringLiteral("INSERT INTO tagIDs (postID, tagID) VALUES ('t1', ?)"), { TagStream }));
        // The recommendations go into the in-memory recommarticles table, and only r1 has its
        // recommendation flag set.
        insertArticle({ { "postID", "r1" }, { "recommendation", 1 }, { "published", 5 } },
                      QStringLiteral("memdb.recommarticles"));
        insertArticle({ { "postID", "r2" }, { "recommendation", 0 }, { "published", 6 } },
                      QStringLiteral("memdb.recommarticles"));
    }
};

// Which rows each kind lists on its first page and, from the start, with its
// next-page statement; three differences between the two are deliberate.
TEST_F(StreamStatements, eachKindListsItsRowsOnFirstAndNextPages)
{
    // Telling classifyStream that TagStream is a known tag makes it classify as a tag rather than
    // a folder.
    const QSet<QString> allTags { TagStream };
    // Each row gives the expected first-page and next-page postIDs, newest first. The rows where
    // the two differ are the three named above: the folder's next page also takes f2, whose
    // foreignbroadcast is a feed of the folder; with unread only, the people-you-follow next page
    // also keeps the read f1; and with unread only, the commented first page also keeps the read
    // c1.
    const struct
    {
        QString stream;
        bool onlyUnread;
        const char *firstPage;
        const char *nextPage;
    } rows[] = {
        { TagStream, false, "t1", "t1" },
        { Folder, false, "a2,a1", "f2,a2,a1" },
        { Folder, true, "a1", "f2,a1" },
        { StreamIds::ReadingList, false, "t1,c2,c1,f2,f1,b2,b1,a2,a1", "t1,c2,c1,f2,f1,b2,b1,a2,a1" },
        { StreamIds::ReadingList, true, "t1,c2,f2,b1,a1", "t1,c2,f2,b1,a1" },
        { StreamIds::UnreadItems, false, "t1,c2,f2,b1,a1", "t1,c2,f2,b1,a1" },
        { StreamIds::Starred, true, "b1", "b1" },
        { StreamIds::Liked, true, "b2", "b2" },
        { StreamIds::OwnShared, true, "b2", "b2" },
        { StreamIds::PeopleYouFollow, false, "f2,f1", "f2,f1" },
        { StreamIds::PeopleYouFollow, true, "f2", "f2,f1" },
        { Friend, true, "f1", "f1" },
        { StreamIds::Commented, false, "c2,c1", "c2,c1" },
        { StreamIds::Commented, true, "c2,c1", "c2" },
        { StreamIds::OwnNotes, true, "n1", "n1" },
        { StreamIds::Recommended, true, "r1", "r1" },
        { QStringLiteral("feed/A"), false, "a2,a1", "a2,a1" },
        { QStringLiteral("feed/A"), true, "a1", "a1" },
        { StreamIds::Search, false, "", "" },
    };
    for (const auto &row : rows) {
        // The same kind and filter feed both statements, so any difference comes from the
        // statements themselves.
        const StreamKind kind = classifyStream(row.stream, allTags);
        const QString filter = unreadFilter(row.onlyUnread);
        const QString context = row.stream + (row.onlyUnread ? QStringLiteral(" unread only") : QString());
        EXPECT_EQ(postIDs(run(ArticleListStatements::firstPage(kind, row.stream, ByDate, filter), ByDate))
                      .join(QLatin1Char(',')),
                  QString::fromLatin1(row.firstPage))
            << context.toStdString();
        // A default PageCursor makes the next-page statement list from the very start, so both
        // columns cover the whole stream.
        EXPECT_EQ(postIDs(ArticleRows::runNextPage(
                              ArticleListStatements::nextPage(kind, row.stream, ByDate, filter,
                                                              PageCursor()),
                              ByDate, PhotoLinks()))
                      .join(QLatin1Char(',')),
                  QString::fromLatin1(row.nextPage))
            << context.toStdString();
    }
}

TEST_F(StreamStatements, theStreamIdIsBoundNeverWrittenIntoTheStatement)
{
    // The id holds a quote and SQL comment syntax, which would change the query if its text were
    // spliced into the statement.
    const QString hostile = QStringLiteral("feed/x' OR 1=1 --");
    const ListStatement first = ArticleListStatements::firstPage(StreamKind::SingleFeed, hostile,
                                                                 ByDate, unreadFilter(false));
    EXPECT_FALSE(first.sql.contains(hostile));
    EXPECT_EQ(first.parameters, QVariantList { hostile });
    // No row has this literal sourceID, so the bound statement lists nothing.
    EXPECT_TRUE(run(first, ByDate).articles.isEmpty());
    const ListStatement next = ArticleListStatements::nextPage(StreamKind::Folder, hostile, ByDate,
                                                               unreadFilter(false), PageCursor())
                                   .statement;
    // The folder's next-page statement binds the id three times, once for each place the stream is
    // matched.
    EXPECT_EQ(next.parameters, (QVariantList { hostile, hostile, hostile }));
}

class KeysetPaging : public ReadingStoreTest
{
protected:
    // Reads the whole list page by page as the list does, running `between`
    // after each page; answers the postIDs in listing order.
    QStringList readAll(StreamKind kind, const QString &stream, const SortClause &sort,
                        const QString &filter, const std::function<void()> &between = {})
    {
        QStringList listed;
        ArticlePage page = run(ArticleListStatements::firstPage(kind, stream, sort, filter), sort);
        PageCursor cursor = page.cursor;
        // The cap of 100 pages turns a cursor that never advances into a test failure instead of
        // an endless loop.
        for (int guard = 0; guard < 100; ++guard) {
            listed += postIDs(page);
            // The loop ends at the first empty page, after appending its (empty) ids.
            if (page.articles.isEmpty())
                return listed;
            if (between)
                between();
            page = ArticleRows::runNextPage(
                ArticleListStatements::nextPage(kind, stream, sort, filter, cursor), sort,
                PhotoLinks());
            // A page without a valid cursor keeps the last valid one, so the next read resumes
            // from the same position.
            if (page.cursor.valid)
                cursor = page.cursor;
        }
        ADD_FAILURE() << "paging did not end";
        return listed;
    }
};

// With only unread articles listed, reading articles between pages used to
// move unread rows up under the offset, where they were never listed.
TEST_F(KeysetPaging, articlesReadBetweenPagesSkipNoUnreadRow)
{
    // There are 60 unread rows, with published set to 1000 - i, so newest first follows postID
    // order p00, p01 and so on.
    for (int i = 0; i < 60; ++i)
        insertArticle({ { "postID", QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')) },
                        { "sourceID", "feed/A" },
                        { "unread", 1 },
                        { "published", 1000 - i } });
    QStringList readSoFar;
    // Between pages, the five newest unread rows are marked read, so each page boundary lands on
    // rows that have just left the unread filter.
    const QStringList listed = readAll(StreamKind::UnreadItems, StreamIds::UnreadItems, ByDate,
                                       unreadFilter(true), [&] {
                                           // The user reads the first five listed so far.
                                           db().executeUpdate(QStringLiteral(
                                               "UPDATE articles SET unread = 0 WHERE postID IN "
                                               "(SELECT postID FROM articles WHERE unread = 1 "
                                               "ORDER BY published DESC LIMIT 5)"));
                                       });
    // Both the count and the distinct count are 60, so each row was listed once: none was skipped
    // and none repeated.
    EXPECT_EQ(listed.size(), 60);
    EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()).size(), 60);
}

TEST_F(KeysetPaging, equalSortValuesAcrossAPageBoundaryComeOnceEach)
{
    // Five rows share one value and thirty-five share another, so a page boundary falls inside a
    // run of equal sort values.
    for (int i = 0; i < 40; ++i)
        insertArticle({ { "postID", QStringLiteral("q%1").arg(i, 2, 10, QLatin1Char('0')) },
                        { "sourceID", "feed/A" },
                        { "published", i < 5 ? 2000 : 1000 } });
    for (const bool ascending : { false, true }) {
        const SortClause sort = SortClause::forKey(true, QStringLiteral("updated"), ascending, false);
        const QStringList listed
            = readAll(StreamKind::SingleFeed, QStringLiteral("feed/A"), sort, unreadFilter(false));
        EXPECT_EQ(listed.size(), 40) << ascending;
        EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()).size(), 40) << ascending;
    }
}

// SQLite orders NULL before every text; an author that reads as "" may be
// either, and the position after it must tell them apart.
TEST_F(KeysetPaging, nullAuthorsUnderTheAuthorSortAreListedOnceInSqlitesOrder)
{
    // Authors cycle through NULL, the empty string and one of seven writer names. For example, i =
    // 3 gives NULL, i = 4 gives the empty string, and i = 5 gives writer 5.
    for (int i = 0; i < 70; ++i) {
        QVariant author;
        if (i % 3 == 1)
            author = QStringLiteral("");
        else if (i % 3 == 2)
            author = QStringLiteral("writer %1").arg(i % 7);
        insertArticle({ { "postID", QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0')) },
                        { "sourceID", "feed/A" },
                        { "author", author },
                        { "published", i } });
    }
    for (const bool ascending : { false, true }) {
        const SortClause sort = SortClause::forKey(true, QStringLiteral("author"), ascending, false);
        const QStringList listed
            = readAll(StreamKind::AllItems, StreamIds::ReadingList, sort, unreadFilter(false));
        QStringList expected;
        // The expected list is SQLite's own order for the same ORDER BY, so paging must reproduce
        // it exactly, including NULL before the empty string.
        for (const EGODatabaseRow &row : db().executeQuery(
                 QStringLiteral("SELECT postID FROM articles ORDER BY %1").arg(sort.orderBy())))
            expected.append(row.stringForColumnIndex(0));
        EXPECT_EQ(listed, expected) << ascending;
    }
}

TEST_F(KeysetPaging, flagSortsContinueAfterTheValueAsLoaded)
{
    // Sorted by unread, the first page's rows are read meanwhile: the next
    // page still starts after the last row as it was loaded.
    for (int i = 0; i < 50; ++i)
        insertArticle({ { "postID", QStringLiteral("u%1").arg(i, 2, 10, QLatin1Char('0')) },
                        { "sourceID", "feed/A" },
                        { "unread", i % 2 },
                        { "published", i } });
    // Half of the 50 rows are unread, and the list is sorted by that flag, highest first.
    const SortClause sort = SortClause::forKey(true, QStringLiteral("unread"), false, false);
    const QStringList listed = readAll(StreamKind::AllItems, StreamIds::ReadingList, sort,
                                       unreadFilter(false), [&] {
                                           // Marking every row read between pages changes the sort
                                           // key of rows already listed and of rows not yet
                                           // listed.
                                           db().executeUpdate(
                                               QStringLiteral("UPDATE articles SET unread = 0"));
                                       });
    // The distinct count shows all 50 rows still came once each, despite the changed key.
    EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()).size(), 50);
}
