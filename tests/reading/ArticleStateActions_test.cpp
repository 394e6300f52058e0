#include "data/reader/ReaderConstants.h"
#include "platform/NotificationCenter.h"
#include "reading/ArticleStateActions.h"
#include "tests/data/ReaderClientFixture.h"
#include "tests/reading/ReadingStore.h"

using namespace tavik;

namespace {

class ReadMarking : public test::ReaderClientTest
{
protected:
    void SetUp() override
    {
        ReaderClientTest::SetUp();
        SQLiteWrapper::resetSharedManagerForTests();
        UserDefaults::standardUserDefaults().setString(
            QStringLiteral("googleIDHash"), QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    }
    void TearDown() override
    {
        SQLiteWrapper::resetSharedManagerForTests();
        ReaderClientTest::TearDown();
    }
};

} // namespace

TEST_F(ReadMarking, storeRowAnnouncementThenTheServicesReadWrite)
{
    signIn();
    m_server.route("POST", "/reader/api/0/edit-tag", TestHttpResponse::text(200, "OK"));
    const QString postID = kItemIdPrefix + QStringLiteral("00000000000000ab");
    test::insertStoredArticle({ { "postID", postID }, { "unread", 1 }, { "feedID", postID } });
    ArticlePtr article = Article::create();
    article->setPostID(postID);
    article->setFeedID(postID);
    article->setUnread(true);

    ArticleStateActions::setArtRead(article);
    EXPECT_FALSE(article->unread());
    EXPECT_GT(article->lastLocalUpdate(), Article::distantPast());

    QStringList announced;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("updatedArticleWithID"), QVariant(),
        [&](const Notification &note) { announced.append(note.object.toString()); });
    auto connector = std::shared_ptr<GoogleConnector>(&m_connector, [](GoogleConnector *) { });
    ArticleStateActions(connector).markItemAsRead(article);
    NotificationCenter::defaultCenter().removeObserver(token);

    EXPECT_EQ(SQLiteWrapper::sharedManager()
                  .executeQuery(QStringLiteral("SELECT unread FROM articles WHERE postID = ?"), { postID })
                  .rowAtIndex(0)
                  .stringForColumnIndex(0),
              QStringLiteral("0"));
    EXPECT_EQ(announced, QStringList { QStringLiteral("00000000000000ab") });
    const QList<TestHttpRequest> writes = m_server.requestsTo("/reader/api/0/edit-tag");
    ASSERT_EQ(writes.size(), 1);
    EXPECT_TRUE(writes.first().body.startsWith("ac=edit-tags&a=user/-/state/com.google/read"));
    EXPECT_TRUE(queued().isEmpty());
}

TEST(ArticleStateActions, shortItemIdDropsThePrefixInAnyCase)
{
    EXPECT_EQ(ArticleStateActions::shortItemId(QStringLiteral("TAG:google.com,2005:reader/item/00ff")),
              QStringLiteral("00ff"));
    EXPECT_EQ(ArticleStateActions::shortItemId(QStringLiteral("other")), QStringLiteral("other"));
    EXPECT_TRUE(ArticleStateActions::shortItemId(QString()).isNull());
}
