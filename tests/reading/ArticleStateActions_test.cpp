/*
 * Tests how marking an article read, starred, liked or shared moves through the store row, the
 * listed article, the notification and the write to the reading service. ReaderStoreTest supplies
 * a signed-in connector, a fake HTTP server whose routes and recorded requests the tests inspect,
 * and a queue of held writes. StateActions adds one stored article with a live copy in an
 * ArticleListModel and records each registered undo in a plain list. Its tests call an action,
 * wait until the actions are idle, then read the stored flag, the article and the edit-tag bodies.
 */
#include "data/reader/ReaderConstants.h"
#include "platform/NotificationCenter.h"
#include "reading/ArticleListModel.h"
#include "reading/ArticleStateActions.h"
#include "tests/reading/ReaderStoreFixture.h"
#include "tests/reading/ReadingStore.h"

#include <QRegularExpression>

using namespace tavik;

namespace {

// Only names the group; all setup comes from ReaderStoreTest.
class ReadMarking : public test::ReaderStoreTest
{
};

} // namespace

TEST_F(ReadMarking, storeRowAnnouncementThenTheServicesReadWrite)
{
    signIn();
    // The edit-tag route answers 200, so the write succeeds and nothing is left queued.
    m_server.route("POST", "/reader/api/0/edit-tag", TestHttpResponse::text(200, "OK"));
    // A full item id; the announcement below carries only the tail after the prefix.
    const QString postID = kItemIdPrefix + QStringLiteral("00000000000000ab");
    test::insertStoredArticle({ { "postID", postID }, { "unread", 1 }, { "feedID", postID } });
    ArticlePtr article = Article::create();
    article->setPostID(postID);
    article->setFeedID(postID);
    article->setUnread(true);

    // The static setArtRead changes the article object: it clears unread and stamps
    // lastLocalUpdate later than distantPast.
    ArticleStateActions::setArtRead(article);
    EXPECT_FALSE(article->unread());
    EXPECT_GT(article->lastLocalUpdate(), Article::distantPast());

    QStringList announced;
    // The observer is added just before markItemAsRead and removed right after it, so only that
    // call's announcements are collected.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("updatedArticleWithID"), QVariant(),
        [&](const Notification &note) { announced.append(note.object.toString()); });
    ArticleStateActions(connector()).markItemAsRead(article);
    NotificationCenter::defaultCenter().removeObserver(token);

    // The stored unread column is read back as text and must be "0".
    EXPECT_EQ(SQLiteWrapper::sharedManager()
                  .executeQuery(QStringLiteral("SELECT unread FROM articles WHERE postID = ?"),
                                { postID })
                  .rowAtIndex(0)
                  .stringForColumnIndex(0),
              QStringLiteral("0"));
    EXPECT_EQ(announced, QStringList { QStringLiteral("00000000000000ab") });
    const QList<TestHttpRequest> writes = m_server.requestsTo("/reader/api/0/edit-tag");
    ASSERT_EQ(writes.size(), 1);
    // The request body must begin with the action that adds the read state tag.
    EXPECT_TRUE(writes.first().body.startsWith("ac=edit-tags&a=user/-/state/com.google/read"));
    // With the service answering, nothing is left in the queue.
    EXPECT_TRUE(queued().isEmpty());
}

TEST(ArticleStateActions, shortItemIdDropsThePrefixInAnyCase)
{
    // The prefix matches whatever its case; a string without it comes back unchanged, and a null
    // string stays null rather than becoming empty.
    EXPECT_EQ(
        ArticleStateActions::shortItemId(QStringLiteral("TAG:google.com,2005:reader/item/00ff")),
        QStringLiteral("00ff"));
    EXPECT_EQ(ArticleStateActions::shortItemId(QStringLiteral("other")), QStringLiteral("other"));
    EXPECT_TRUE(ArticleStateActions::shortItemId(QString()).isNull());
}

namespace {

// One registered undo: its name and the two closures the actions handed over.
struct UndoEntry
{
    QString name;
    std::function<void()> undo;
    std::function<void()> redo;
};

// The marking with a store row for one article, a live copy of it in the
// shown list, and an undo stack kept as a plain list.
class StateActions : public ReadMarking
{
protected:
    void SetUp() override
    {
        ReadMarking::SetUp();
        signIn();
        m_server.route("POST", "/reader/api/0/edit-tag", TestHttpResponse::text(200, "OK"));
        // The stored row starts read and fresh, and the listed article is fresh too; the unread
        // menu items act only on fresh articles.
        test::insertStoredArticle(
            { { "postID", m_postID }, { "unread", 0 }, { "fresh", 1 }, { "feedID", m_postID } });
        m_article = Article::create();
        m_article->setPostID(m_postID);
        m_article->setFresh(true);
        m_list.setContent({ m_article });
        // The actions are built after the row and the list exist; the context gives them the list
        // to update and a way to register undo.
        m_actions = std::make_unique<ArticleStateActions>(connector());
        ArticleStateContext context;
        context.list = &m_list;
        // Each undo is recorded rather than run, so a test can call undo and redo by hand.
        context.registerUndo
            = [this](const QString &name, std::function<void()> undo, std::function<void()> redo) {
                  m_undo.append({ name, std::move(undo), std::move(redo) });
              };
        m_actions->setContext(std::move(context));
    }
    void TearDown() override
    {
        // The actions are destroyed before the base teardown, while the connector they were given
        // still exists.
        m_actions.reset();
        ReadMarking::TearDown();
    }

    QString storedFlag(const char *column) const
    {
        // The column name is pasted into the SQL text, and the post id is bound as a parameter.
        return SQLiteWrapper::sharedManager()
            .executeQuery(QStringLiteral("SELECT %1 FROM articles WHERE postID = ?")
                              .arg(QLatin1String(column)),
                          { m_postID })
            .rowAtIndex(0)
            .stringForColumnIndex(0);
    }
    // The tag each edit-tag request added ("+") or removed ("-"), in order.
    QStringList editTags()
    {
        QStringList tags;
        for (const TestHttpRequest &request : m_server.requestsTo("/reader/api/0/edit-tag")) {
            const QString body = QString::fromUtf8(request.body);
            // Each body is matched for its first a= or r= field that names a state tag. An a=
            // field ending in /starred gives "+starred", while r gives "-". A body with no such
            // field adds a lone "-".
            const QRegularExpressionMatch m
                = QRegularExpression(QStringLiteral("(?:^|&)([ar])=user/-/state/com.google/(\\w+)"))
                      .match(body);
            tags.append(
                (m.captured(1) == QLatin1String("a") ? QStringLiteral("+") : QStringLiteral("-"))
                + m.captured(2));
        }
        return tags;
    }

    const QString m_postID = kItemIdPrefix + QStringLiteral("00000000000000cd");
    ArticlePtr m_article;
    ArticleListModel m_list;
    QList<UndoEntry> m_undo;
    std::unique_ptr<ArticleStateActions> m_actions;
};

} // namespace

TEST_F(StateActions, starUndoRedoMoveRowListAndServiceUnderOneName)
{
    m_actions->toggleFavor(m_article);
    // Each check comes after waitUntilIdle, so the store and the requests are read only once the
    // action's work is done.
    m_actions->waitUntilIdle();
    EXPECT_EQ(storedFlag("favored"), QStringLiteral("1"));
    EXPECT_TRUE(m_article->favored());
    ASSERT_EQ(m_undo.size(), 1);
    EXPECT_EQ(m_undo[0].name, QStringLiteral("Favored"));

    // The recorded undo clears the star in the store and on the article and sends a removal,
    // without registering a new entry.
    m_undo[0].undo();
    m_actions->waitUntilIdle();
    EXPECT_EQ(storedFlag("favored"), QStringLiteral("0"));
    EXPECT_FALSE(m_article->favored());

    m_undo[0].redo();
    m_actions->waitUntilIdle();
    EXPECT_EQ(storedFlag("favored"), QStringLiteral("1"));
    EXPECT_TRUE(m_article->favored());
    // Undo and redo flip the one entry; they add none of their own.
    EXPECT_EQ(m_undo.size(), 1);
    // Three edit-tag writes in order: add, remove, add.
    EXPECT_EQ(editTags(), (QStringList { "+starred", "-starred", "+starred" }));
}

TEST_F(StateActions, eachFamilyWritesItsColumnAndNamesItsUndo)
{
    // A member pointer to the action, the column it must set to 1, the undo name it registers and
    // the last tag it sends.
    struct Row
    {
        void (ArticleStateActions::*toggle)(const ArticlePtr &);
        const char *column;
        const char *name;
        const char *tag;
    };
    const Row rows[] = {
        { &ArticleStateActions::toggleLike, "like", "Liked", "+like" },
        { &ArticleStateActions::toggleShare, "shared", "Shared", "+broadcast" },
        { &ArticleStateActions::mainMenuArticlesUnreadAction, "unread", "Read", "-read" },
    };
    for (const Row &row : rows) {
        // Cleared each turn so the entry checked is the current action's; editTags keeps every
        // request, so only the last tag is compared.
        m_undo.clear();
        (m_actions.get()->*row.toggle)(m_article);
        m_actions->waitUntilIdle();
        EXPECT_EQ(storedFlag(row.column), QStringLiteral("1")) << row.column;
        ASSERT_EQ(m_undo.size(), 1) << row.column;
        EXPECT_EQ(m_undo[0].name, QString::fromLatin1(row.name));
        EXPECT_EQ(editTags().last(), QString::fromLatin1(row.tag));
    }
}

TEST_F(StateActions, serviceDownKeepsTheStarAndQueuesTheWrite)
{
    // With the service down, the store and the listed article still get the star, and the write is
    // queued instead.
    takeServiceDown();
    m_actions->markItemAsFavor(m_article);
    m_actions->waitUntilIdle();
    EXPECT_EQ(storedFlag("favored"), QStringLiteral("1"));
    EXPECT_TRUE(m_list.content().first()->favored());
    ASSERT_EQ(queued().size(), 1);
    EXPECT_TRUE(
        queued().first().body.contains(QStringLiteral("a=user/-/state/com.google/starred")));
}

TEST_F(StateActions, readThenUnreadInQuickSuccessionEndsUnreadEverywhere)
{
    // Four calls with no wait between them; the last one, markItemAsUnRead, must win in the store,
    // on the article and as the last write.
    m_actions->markItemAsUnRead(m_article);
    m_actions->markItemAsRead(m_article);
    m_actions->mainMenuArticlesUnreadAction(m_article); // still listed unread: reads it again
    m_actions->markItemAsUnRead(m_article);
    m_actions->waitUntilIdle();
    EXPECT_EQ(storedFlag("unread"), QStringLiteral("1"));
    EXPECT_TRUE(m_article->unread());
    EXPECT_EQ(editTags().last(), QStringLiteral("-read"));
}

TEST_F(StateActions, unreadItemsActOnlyOnReadFreshArticles)
{
    m_article->setFresh(false);
    // With fresh cleared, neither the table menu item nor a click on the unread column changes the
    // row or registers undo.
    m_actions->articlesTableMenuUnreadAction(m_article);
    m_actions->doTableClick(QStringLiteral("articletabunread"), m_article);
    m_actions->waitUntilIdle();
    EXPECT_EQ(storedFlag("unread"), QStringLiteral("0"));
    EXPECT_TRUE(m_undo.isEmpty());

    m_article->setFresh(true);
    // Fresh again, the unread column click marks the read article unread.
    m_actions->doTableClick(QStringLiteral("articletabunread"), m_article);
    m_actions->waitUntilIdle();
    EXPECT_EQ(storedFlag("unread"), QStringLiteral("1"));
    // An unread article is not marked read by this item.
    m_actions->articlesTableMenuUnreadAction(m_article);
    m_actions->waitUntilIdle();
    EXPECT_EQ(storedFlag("unread"), QStringLiteral("1"));
}

TEST_F(StateActions, starColumnClickTogglesBothWays)
{
    // Two clicks on the star column from unstarred: the first stars the article, and the second
    // clears the star on the article and in the store.
    m_actions->doTableClick(QStringLiteral("articletabfav"), m_article);
    m_actions->waitUntilIdle();
    EXPECT_TRUE(m_article->favored());
    m_actions->doTableClick(QStringLiteral("articletabfav"), m_article);
    m_actions->waitUntilIdle();
    EXPECT_FALSE(m_article->favored());
    EXPECT_EQ(storedFlag("favored"), QStringLiteral("0"));
}

TEST_F(StateActions, aRefusedNoteShareLeavesTheArticleUnshared)
{
    // A 500 from item/edit leaves the article unshared and queues nothing, so a refused note share
    // is not kept for later.
    m_server.route("POST", "/reader/api/0/item/edit", TestHttpResponse::text(500, "no"));
    m_actions->markItemAsShareWithNote(m_article, QStringLiteral("look"));
    m_actions->waitUntilIdle();
    EXPECT_FALSE(m_article->shared());
    EXPECT_TRUE(queued().isEmpty());

    m_server.route("POST", "/reader/api/0/item/edit", TestHttpResponse::text(200, "OK"));
    // Once the route answers 200, the same call shares the article.
    m_actions->markItemAsShareWithNote(m_article, QStringLiteral("look"));
    m_actions->waitUntilIdle();
    EXPECT_TRUE(m_article->shared());
}

TEST_F(StateActions, droppedArticleSetsTheFlagOnEveryListedCopy)
{
    // A second listed article with the same post id; both must get the flag.
    ArticlePtr copy = Article::create();
    copy->setPostID(m_postID);
    m_list.setContent({ m_article, copy });
    ArticlePtr dropped = Article::createDetached();
    dropped->setPostID(m_postID);
    // The dropped article is detached and not in the list, and no waitUntilIdle follows. The
    // listed copies with its post id must therefore change within the call.
    m_actions->setItemAsLike(dropped);
    EXPECT_TRUE(m_article->like());
    EXPECT_TRUE(copy->like());
}
