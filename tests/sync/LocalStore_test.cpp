#include "sync/LocalUnreadQueries.h"
#include "sync/ProgressStatus.h"
#include "sync/RenewDates.h"
#include "tests/sync/SyncEngineFixture.h"

#include <QFile>

namespace tavik::test {
namespace {

void insertArticle(const QString &postID, bool unread, qint64 published)
{
    SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral("INSERT INTO articles (postID, unread, feed, published) VALUES (?,?,'',?)"),
        { postID, unread, published });
}

TEST_F(SyncEngineTest, localUnreadQueriesCountAndListOnlyTheNewestUnread)
{
    UserDefaults::standardUserDefaults().setInteger(QStringLiteral("dbUnreadCount"), 7);
    EXPECT_EQ(LocalUnreadQueries::getUnreadCountFromDB(), 0);
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("dbUnreadCount")), 7);

    insertArticle(QStringLiteral("old-unread"), true, 1000);
    for (int i = 0; i < 25; ++i)
        insertArticle(QStringLiteral("new-%1").arg(i), i % 5 == 0, 2000 + i);
    EXPECT_EQ(LocalUnreadQueries::getUnreadCountFromDB(), 6);
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("dbUnreadCount")), 6);
    QStringList latest;
    for (const ArticlePtr &article : LocalUnreadQueries::getLatestUnreadFromDB())
        latest.append(article->postID());
    // The old unread article is not among the 25 newest.
    EXPECT_EQ(latest, (QStringList { QStringLiteral("new-20"), QStringLiteral("new-15"),
                                     QStringLiteral("new-10"), QStringLiteral("new-5"),
                                     QStringLiteral("new-0") }));
}

TEST_F(SyncEngineTest, renewDatesIgnoreFarFutureDatesAndStayTheOwnersOwn)
{
    const QString stream = QStringLiteral("feed/a");
    EXPECT_EQ(RenewDates::getLastRenewDate(stream, m_clock), Article::distantPast());
    const QDateTime hourAhead = m_clock.now().addSecs(3600);
    RenewDates::setLastRenewDate(hourAhead, stream);
    RenewDates::setLastRenewDate(m_clock.now().addDays(1), QStringLiteral("feed/b"));
    EXPECT_EQ(RenewDates::getLastRenewDate(stream, m_clock), hourAhead);
    EXPECT_EQ(RenewDates::getLastRenewDate(QStringLiteral("feed/b"), m_clock), Article::distantPast());
    const QFileDevice::Permissions permissions = QFile::permissions(RenewDates::path());
    EXPECT_TRUE(permissions.testFlag(QFileDevice::ReadOwner));
    EXPECT_EQ(permissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup
                             | QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    EXPECT_EQ(ProgressStatus::generateHashForString(QStringLiteral("abc")),
              QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
}

TEST_F(SyncEngineTest, sevenNewArticlesGiveFourNoticesAndASummary)
{
    QList<ArticlePtr> batch;
    for (int i = 0; i < 7; ++i) {
        ArticlePtr article = Article::createDetached();
        article->setPostID(QStringLiteral("p%1").arg(i));
        article->setTitle(QStringLiteral("T%1").arg(i));
        article->setFeed(QStringLiteral("F"));
        batch.append(article);
    }
    m_engine->handoff().addedNewArticlesOnMain(batch);
    ASSERT_EQ(m_shell.notices.size(), 5);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m_shell.notices[i].sequence, i);
        EXPECT_EQ(m_shell.notices[i].description, QStringLiteral("T%1\n\nF").arg(i));
    }
    EXPECT_EQ(m_shell.notices[4].description, QStringLiteral("...and 3 more."));
    EXPECT_EQ(m_shell.notices[4].sequence, 4);
    EXPECT_TRUE(m_shell.notices[4].context.isEmpty());
    EXPECT_EQ(posted(QStringLiteral("wouldyoureloadsidebarplease")), 1);
}

} // namespace
} // namespace tavik::test
