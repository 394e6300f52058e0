/*
 * Tests the engine's local-store helpers on the SyncEngineTest fixture's database and clock. The
 * unread queries count and list from the articles table and keep the count in user defaults. Renew
 * dates are kept per stream in a file readable only by its owner. A batch of new articles is
 * turned into notices for the shell. A folder rename moves rows in folderIDs and tagIDs, and
 * SyncState renames a label across its subscriptions, labels, tags and unread counts.
 */
#include "sync/FolderTagEntries.h"
#include "sync/LocalUnreadQueries.h"
#include "sync/ProgressStatus.h"
#include "sync/RenewDates.h"
#include "sync/SyncState.h"
#include "tests/sync/SyncEngineFixture.h"

#include <QFile>

namespace tavik::test {
namespace {

// Fills only the columns these queries read; the feed is left empty.
void insertArticle(const QString &postID, bool unread, qint64 published)
{
    SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral("INSERT INTO articles (postID, unread, feed, published) VALUES (?,?,'',?)"),
        { postID, unread, published });
}

TEST_F(SyncEngineTest, localUnreadQueriesCountAndListOnlyTheNewestUnread)
{
    // The stored count is preset to 7 so the next two checks show that an empty table yields 0 and
    // leaves the stored value as it was.
    UserDefaults::standardUserDefaults().setInteger(QStringLiteral("dbUnreadCount"), 7);
    EXPECT_EQ(LocalUnreadQueries::getUnreadCountFromDB(), 0);
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("dbUnreadCount")),
              7);

    insertArticle(QStringLiteral("old-unread"), true, 1000);
    // Of these 25, every fifth (i = 0, 5, 10, 15, 20) is unread, so together with the old article
    // the count is 6, and that count is then stored.
    for (int i = 0; i < 25; ++i)
        insertArticle(QStringLiteral("new-%1").arg(i), i % 5 == 0, 2000 + i);
    EXPECT_EQ(LocalUnreadQueries::getUnreadCountFromDB(), 6);
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("dbUnreadCount")),
              6);
    // The unread articles among the newest come back newest first, published 2020 down to 2000.
    QStringList latest;
    for (const ArticlePtr &article : LocalUnreadQueries::getLatestUnreadFromDB())
        latest.append(article->postID());
    // The old unread article is not among the 25 newest.
    EXPECT_EQ(
        latest,
        (QStringList { QStringLiteral("new-20"), QStringLiteral("new-15"), QStringLiteral("new-10"),
                       QStringLiteral("new-5"), QStringLiteral("new-0") }));
}

TEST_F(SyncEngineTest, renewDatesIgnoreFarFutureDatesAndStayTheOwnersOwn)
{
    const QString stream = QStringLiteral("feed/a");
    // A stream with no stored date reads as Article::distantPast().
    EXPECT_EQ(RenewDates::getLastRenewDate(stream, m_clock), Article::distantPast());
    const QDateTime hourAhead = m_clock.now().addSecs(3600);
    RenewDates::setLastRenewDate(hourAhead, stream);
    // A date an hour ahead is kept, while a date a day ahead for another stream reads back as
    // distantPast.
    RenewDates::setLastRenewDate(m_clock.now().addDays(1), QStringLiteral("feed/b"));
    EXPECT_EQ(RenewDates::getLastRenewDate(stream, m_clock), hourAhead);
    EXPECT_EQ(RenewDates::getLastRenewDate(QStringLiteral("feed/b"), m_clock),
              Article::distantPast());
    // The file holding the dates must be readable by its owner and neither readable nor writable
    // by group or others.
    const QFileDevice::Permissions permissions = QFile::permissions(RenewDates::path());
    EXPECT_TRUE(permissions.testFlag(QFileDevice::ReadOwner));
    EXPECT_EQ(permissions
                  & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                     | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // The hash is compared as fixed uppercase hex text.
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
    // Seven new articles give four single notices and one summary notice, five in all.
    ASSERT_EQ(m_shell.notices.size(), 5);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m_shell.notices[i].sequence, i);
        // Each single notice reads as the title, a blank line, then the feed.
        EXPECT_EQ(m_shell.notices[i].description, QStringLiteral("T%1\n\nF").arg(i));
    }
    // The summary counts the articles without a notice of their own: 7 - 4 = 3. It takes the next
    // sequence number and carries no context.
    EXPECT_EQ(m_shell.notices[4].description, QStringLiteral("...and 3 more."));
    EXPECT_EQ(m_shell.notices[4].sequence, 4);
    EXPECT_TRUE(m_shell.notices[4].context.isEmpty());
    // The whole batch posts one sidebar reload.
    EXPECT_EQ(posted(QStringLiteral("wouldyoureloadsidebarplease")), 1);
}

// A folder renamed onto another's name: every row of the old label moves,
// and a feed or an item that both folders held keeps one row.
TEST_F(SyncEngineTest, aRenamedFolderMovesItsStoreRowsOnceEach)
{
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    const QString tech = QStringLiteral("user/1/label/Tech");
    const QString news = QStringLiteral("user/1/label/News");
    const QString kitchen = QStringLiteral("user/1/label/Kitchen");
    using Row = std::pair<const char *, QString>;
    const Row folderRows[] = { { "feed/a", tech },
                               { "feed/b", tech },
                               { "feed/b", news },
                               { "feed/c", QStringLiteral("user/1/label/Cooking") } };
    // feed/b is in both Tech and News, so the rename onto News must collapse that pair to one row.
    for (const auto &[feed, folder] : folderRows)
        db.executeUpdate(QStringLiteral("INSERT INTO folderIDs (sourceID, folderID) VALUES (?,?)"),
                         { QString::fromLatin1(feed), folder });
    const Row tagRows[] = { { "p1", tech }, { "p2", tech }, { "p2", news } };
    // p2 carries both tags, so after the rename it must keep a single News row.
    for (const auto &[post, tag] : tagRows)
        db.executeUpdate(QStringLiteral("INSERT INTO tagIDs (postID, tagID) VALUES (?,?)"),
                         { QString::fromLatin1(post), tag });
    const auto rows = [&](const QString &sql) {
        QStringList found;
        for (const EGODatabaseRow &row : db.executeQuery(sql))
            found.append(row.stringForColumnIndex(0) + QLatin1Char(' ')
                         + row.stringForColumnIndex(1));
        found.sort();
        return found;
    };

    FolderTagEntries::folderRenamedAtGoogle(tech, news);
    // Kitchen is a name no row holds yet, so Cooking's rows simply move to it.
    FolderTagEntries::folderRenamedAtGoogle(QStringLiteral("user/1/label/Cooking"), kitchen);
    EXPECT_EQ(rows(QStringLiteral("SELECT sourceID, folderID FROM folderIDs")),
              QStringList({ "feed/a " + news, "feed/b " + news, "feed/c " + kitchen }));
    EXPECT_EQ(rows(QStringLiteral("SELECT postID, tagID FROM tagIDs")),
              QStringList({ "p1 " + news, "p2 " + news }));
}

// The lists of the engine follow a rename the same way: merged onto a
// folder, the label is counted from its feeds; renamed to a free name or
// onto a tag, it keeps its place and its count.
TEST(SyncState, aRenamedLabelLeavesNoTraceOfItsOldId)
{
    const QString tech = QStringLiteral("user/1/label/Tech");
    const QString news = QStringLiteral("user/1/label/News");
    const QString cooking = QStringLiteral("user/1/label/Cooking");
    const QString kitchen = QStringLiteral("user/1/label/Kitchen");
    const QString later = QStringLiteral("user/1/label/Later");
    const auto subscription = [](const char *feed, const QStringList &cats) {
        auto made = std::make_shared<SubscriptionObject>();
        made->setIdname(QString::fromLatin1(feed));
        made->setCats(cats);
        return made;
    };
    SyncState state;
    state.setAllSubscriptions(
        { subscription("feed/a", { tech }), subscription("feed/b", { tech, news }),
          subscription("feed/c", { news }), subscription("feed/d", { cooking }) });
    state.setAllLabels({ news, tech, cooking, later });
    state.setAllTags({ later });
    state.setAllUnRead({ { QStringLiteral("feed/a"), QStringLiteral("3") },
                         { QStringLiteral("feed/b"), QStringLiteral("5") },
                         { QStringLiteral("feed/c"), QStringLiteral("7") },
                         { QStringLiteral("feed/d"), QStringLiteral("2") },
                         { tech, QStringLiteral("8") },
                         { news, QStringLiteral("12") },
                         { cooking, QStringLiteral("2") } });
    const auto cats = [&state] {
        QStringList all;
        for (const SubscriptionObjectPtr &s : state.allSubscriptions())
            all.append(s->idname() + QLatin1Char('=') + s->cats().join(QLatin1Char(',')));
        return all;
    };

    // Merged onto the existing News folder, the count is summed over the feeds now in it: feed/a 3
    // + feed/b 5 + feed/c 7 = 15. feed/b is counted once, and News's stored 12 is replaced.
    EXPECT_EQ(state.renameLabel(tech, news), 15);
    EXPECT_EQ(
        cats(),
        QStringList({ "feed/a=" + news, "feed/b=" + news, "feed/c=" + news, "feed/d=" + cooking }));
    EXPECT_EQ(state.allLabels(), QStringList({ news, cooking, later }));
    EXPECT_FALSE(state.allUnRead().contains(tech));
    EXPECT_EQ(state.allUnRead().value(news), QStringLiteral("15"));

    // Kitchen is a free name, so Cooking's count of 2 moves over unchanged.
    EXPECT_EQ(state.renameLabel(cooking, kitchen), 2);
    EXPECT_EQ(state.allLabels(), QStringList({ news, kitchen, later }));
    EXPECT_EQ(state.allUnRead().value(kitchen), QStringLiteral("2"));
    EXPECT_FALSE(state.allUnRead().contains(cooking));

    // A tag of the new name becomes the folder.
    EXPECT_EQ(state.renameLabel(kitchen, later), 2);
    // Later was both a label and a tag. After the rename it is left only as a label, the tag list
    // is empty, and feed/d is filed under it.
    EXPECT_EQ(state.allLabels(), QStringList({ news, later }));
    EXPECT_TRUE(state.allTags().isEmpty());
    EXPECT_EQ(cats().last(), "feed/d=" + later);
}

} // namespace
} // namespace tavik::test
