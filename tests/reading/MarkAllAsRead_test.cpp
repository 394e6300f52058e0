/*
 * Tests marking a stream read through the service, and what then changes locally. It also covers
 * the confirmation rule and the label, completion and likers helpers. The MarkingAllRead fixture
 * signs in and builds a News folder holding feeds A and B, plus a third feed outside it. Each feed
 * has one unread stored row, a badge of 1 and an unread in-memory article; the folder badge is 2
 * and the all-items badge 3. Two observers record each marked feed id and count unread-timer
 * fires; TearDown removes them before the store goes.
 */
#include "data/reader/ReaderConstants.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "reading/ArticleSheets.h"
#include "reading/BadgeCorrection.h"
#include "reading/MarkAllAsRead.h"
#include "sync/Sidebar.h"
#include "tests/reading/ReaderStoreFixture.h"
#include "tests/reading/ReadingStore.h"

using namespace tavik;

namespace {

const QString kNewsFolder = QStringLiteral("user/-/label/News");
const QString kFeedA = QStringLiteral("feed/http://a.example/rss");
const QString kFeedB = QStringLiteral("feed/http://b.example/rss");
const QString kElsewhere = QStringLiteral("feed/http://c.example/rss");

// A folder with two feeds and a feed outside it, each with one unread
// stored article and a badge, and a live copy of each article.
class MarkingAllRead : public test::ReaderStoreTest
{
protected:
    void SetUp() override
    {
        ReaderStoreTest::SetUp();
        signIn();
        m_sidebar.addSection(QStringLiteral("3"), QStringLiteral("Folders"));
        m_sidebar.addChild(QStringLiteral("3"), kNewsFolder, QStringLiteral("News"), SidebarIcon());
        // n numbers the three articles 1 to 3, so each postID is the item prefix plus a
        // zero-padded number ending in n. The same id is reused as feedID.
        int n = 0;
        for (const QString &feed : { kFeedA, kFeedB, kElsewhere }) {
            // Feeds A and B go under the News folder; the third feed sits directly under section
            // 3.
            m_sidebar.addChild(feed == kElsewhere ? QStringLiteral("3") : kNewsFolder, feed, feed,
                               SidebarIcon());
            m_sidebar.setBadgeFromMain(feed, 1);
            const QString postID = kItemIdPrefix + QStringLiteral("000000000000000%1").arg(++n);
            test::insertStoredArticle({ { "postID", postID },
                                        { "unread", 1 },
                                        { "fresh", 1 },
                                        { "sourceID", feed },
                                        { "feedID", postID } });
            ArticlePtr article = Article::create();
            article->setPostID(postID);
            article->setSourceID(feed);
            article->setUnread(true);
            // Kept apart from the stored rows, so a test can check that marking also clears
            // articles already held in memory.
            m_live.insert(feed, article);
        }
        m_sidebar.setBadgeFromMain(kNewsFolder, 2);
        m_sidebar.setBadgeFromMain(allItemsKeys()[0], 3);
        m_tokens.append(NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("markedAllAsReadNotification"), {}, [this](const Notification &note) {
                m_marked.append(note.userInfo.value(QStringLiteral("feedID")).toString());
            }));
        m_tokens.append(NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("fireunreadtimer"), {}, [this](const Notification &) { ++m_fired; }));
    }
    void TearDown() override
    {
        for (const auto &token : m_tokens)
            NotificationCenter::defaultCenter().removeObserver(token);
        ReaderStoreTest::TearDown();
    }
    // Counts unread rows straight from the store. count(*) always yields one row, read as text and
    // converted.
    static int unreadRows()
    {
        return SQLiteWrapper::sharedManager()
            .executeQuery(QStringLiteral("SELECT count(*) FROM articles WHERE unread = 1"))
            .rowAtIndex(0)
            .stringForColumnIndex(0)
            .toInt();
    }

    Sidebar m_sidebar;
    QHash<QString, ArticlePtr> m_live;
    QStringList m_marked;
    int m_fired = 0;
    QList<NotificationCenter::ObserverToken> m_tokens;
};

} // namespace

TEST_F(MarkingAllRead, aFolderMarksItselfThenEachChildAndTheirRowsAndBadges)
{
    m_server.route("POST", "/reader/api/0/mark-all-as-read", TestHttpResponse::text(200, "OK"));
    MarkAllAsRead marker(connector(), &m_sidebar);
    EXPECT_TRUE(marker.markAllArticlesRead(kNewsFolder));

    // Marking the folder notifies the folder first, then each child feed in order. The unread
    // timer fires once in total, not once per feed.
    EXPECT_EQ(m_marked, (QStringList { kNewsFolder, kFeedA, kFeedB }));
    EXPECT_EQ(m_fired, 1);
    EXPECT_EQ(unreadRows(), 1); // the feed outside the folder
    EXPECT_FALSE(m_live[kFeedA]->unread());
    EXPECT_FALSE(m_live[kFeedB]->unread());
    EXPECT_TRUE(m_live[kElsewhere]->unread());
    for (const QString &key : { kNewsFolder, kFeedA, kFeedB })
        EXPECT_EQ(m_sidebar.getBadge(key), 0) << key.toStdString();
    EXPECT_EQ(m_sidebar.getBadge(kElsewhere), 1);
}

TEST_F(MarkingAllRead, allItemsClearsEveryRowBadgeAndListedArticle)
{
    m_server.route("POST", "/reader/api/0/mark-all-as-read", TestHttpResponse::text(200, "OK"));
    // Marking all items posts one notification, for the all-items key alone. It still clears every
    // stored row, every badge, and the in-memory article of the feed outside the folder.
    MarkAllAsRead(connector(), &m_sidebar).markAllArticlesRead(allItemsKeys()[0]);
    EXPECT_EQ(unreadRows(), 0);
    for (const SidebarNodePtr &node : m_sidebar.getAllChildbarNodes())
        EXPECT_FALSE(node->hasBadge()) << node->nodeKey().toStdString();
    EXPECT_FALSE(m_live[kElsewhere]->unread());
    EXPECT_EQ(m_marked, QStringList { allItemsKeys()[0] });
}

TEST_F(MarkingAllRead, aRefusingOrAbsentServiceChangesNothing)
{
    // The 500 answer fails the folder mark. With the service down, all items fails too, and a null
    // stream id also returns false. None of these changes rows, badges or notifications, or fires
    // the timer.
    m_server.route("POST", "/reader/api/0/mark-all-as-read", TestHttpResponse::text(500, "no"));
    MarkAllAsRead marker(connector(), &m_sidebar);
    EXPECT_FALSE(marker.markAllArticlesRead(kNewsFolder));
    takeServiceDown();
    EXPECT_FALSE(marker.markAllArticlesRead(allItemsKeys()[0]));
    EXPECT_FALSE(marker.markAllArticlesRead(QString()));
    EXPECT_EQ(unreadRows(), 3);
    EXPECT_EQ(m_sidebar.getBadge(kNewsFolder), 2);
    EXPECT_TRUE(m_marked.isEmpty());
    EXPECT_EQ(m_fired, 0);
    EXPECT_TRUE(queued().isEmpty()); // a stream's mark is not replayed
}

TEST(MarkAllAsReadConfirmation, allItemsAndTheLauncherAskUntilTheUserSaysNoMore)
{
    UserDefaults::resetStandardUserDefaultsForTests();
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // Both all-items keys need confirmation. An ordinary feed needs it only when the second
    // argument is true.
    EXPECT_TRUE(MarkAllAsRead::needsConfirmation(allItemsKeys()[0], false, defaults));
    EXPECT_TRUE(MarkAllAsRead::needsConfirmation(allItemsKeys()[1], false, defaults));
    EXPECT_FALSE(MarkAllAsRead::needsConfirmation(kFeedA, false, defaults));
    EXPECT_TRUE(MarkAllAsRead::needsConfirmation(kFeedA, true, defaults));
    // The answer is stored in defaults; once it is stored, even the all-items key with the flag
    // set no longer needs confirmation.
    MarkAllAsRead::confirmed(defaults, true);
    EXPECT_FALSE(MarkAllAsRead::needsConfirmation(allItemsKeys()[0], true, defaults));
}

TEST_F(MarkingAllRead, labelSheetListsFoldersThenLabelsKeepingDuplicates)
{
    // Folder names come from the feed's folderIDs row, then label names from the post's tagIDs.
    // State tags are skipped, and a name found in both places is listed twice.
    auto &db = SQLiteWrapper::sharedManager();
    ASSERT_TRUE(
        db.executeUpdate(QStringLiteral("INSERT INTO folderIDs (sourceID, folderID) VALUES (?, ?)"),
                         { kFeedA, QStringLiteral("user/-/label/News") }));
    ASSERT_TRUE(db.executeUpdate(QStringLiteral("INSERT INTO tagIDs (postID, tagID) VALUES (?, ?)"),
                                 { QStringLiteral("p1"), QStringLiteral("user/123/label/News") }));
    ASSERT_TRUE(db.executeUpdate(
        QStringLiteral("INSERT INTO tagIDs (postID, tagID) VALUES (?, ?)"),
        { QStringLiteral("p1"), QStringLiteral("user/123/state/com.google/starred") }));
    // A name holding "/" is one name.
    ASSERT_TRUE(db.executeUpdate(QStringLiteral("INSERT INTO tagIDs (postID, tagID) VALUES (?, ?)"),
                                 { QStringLiteral("p1"), QStringLiteral("user/123/label/a/b") }));
    const QStringList tags = ArticleSheets::getAllTagsForPost(QStringLiteral("p1"), kFeedA);
    EXPECT_EQ(tags, (QStringList { "News", "News", "a/b" }));
    // tagTokens puts a comma after every name, including the last.
    EXPECT_EQ(ArticleSheets::tagTokens(tags), QStringLiteral("News,News,a/b,"));
    // A null post id yields no tags, even though the feed has a folder.
    EXPECT_TRUE(ArticleSheets::getAllTagsForPost(QString(), kFeedA).isEmpty());
}

TEST(ArticleSheets, completionIgnoresCaseAndDiacritics)
{
    // Matching folds case and accents on the part after "label/". So "eco" finds both "Économie"
    // and "ecology", while "ÉCOL" finds only "ecology". State ids and the bare label prefix never
    // match.
    const QStringList labels { "user/1/label/Économie", "user/1/label/ecology", "user/1/label/Tech",
                               "user/1/state/com.google/starred", "user/1/label" };
    EXPECT_EQ(ArticleSheets::labelCompletions(labels, QStringLiteral("eco")),
              (QStringList { QString::fromUtf8("Économie"), "ecology" }));
    EXPECT_EQ(ArticleSheets::labelCompletions(labels, QStringLiteral("ÉCOL")),
              QStringList { "ecology" });
    EXPECT_TRUE(ArticleSheets::labelCompletions({}, QStringLiteral("e")).isEmpty());
}

TEST(ArticleSheets, likersShowTheWholeCountAndFiftyItems)
{
    // With 51 likers, the text counts all of them but the items stop at fifty, Person 0 through
    // Person 49. An empty list gives no display at all.
    QList<Liker> likers;
    for (int i = 0; i < 51; ++i)
        likers.append({ QString::number(i), QStringLiteral("Person %1").arg(i), QString() });
    const auto display = ArticleSheets::likersDisplay(likers);
    ASSERT_TRUE(display);
    EXPECT_EQ(display->text, QStringLiteral("Liked by 51 persons"));
    EXPECT_EQ(display->items.size(), 50);
    EXPECT_EQ(display->items.last(), QStringLiteral("Person 49"));
    EXPECT_FALSE(ArticleSheets::likersDisplay({}));
}
