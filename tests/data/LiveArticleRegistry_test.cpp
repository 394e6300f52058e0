#include "data/records/Article.h"
#include "data/records/LiveArticleRegistry.h"
#include "data/reader/ReaderConstants.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/NotificationCenter.h"
#include "tests/data/StoreTestFixture.h"

#include <array>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace tavik;

namespace {

const QString kItemId = QStringLiteral("1a2b3c4d5e6f7a8b");
const QString kPostID = kItemIdPrefix + kItemId;
const QString kSource = QStringLiteral("feed/http://example.org/feed");

// The eight flags the reload reads, in column order of the query.
using Flags = std::array<bool, 8>;

Flags flagsOf(const Article &article)
{
    return { article.unread(), article.favored(), article.shared(), article.broadcastFriends(),
             article.fresh(),  article.like(),    article.isLink(), article.isPost() };
}

void setFlags(Article &article, const Flags &flags)
{
    article.setUnread(flags[0]);
    article.setFavored(flags[1]);
    article.setShared(flags[2]);
    article.setBroadcastFriends(flags[3]);
    article.setFresh(flags[4]);
    article.setLike(flags[5]);
    article.setIsLink(flags[6]);
    article.setIsPost(flags[7]);
}

ArticlePtr liveArticle(const QString &postID, const QString &sourceID = kSource)
{
    ArticlePtr article = Article::create();
    article->setPostID(postID);
    article->setSourceID(sourceID);
    return article;
}

void postUpdated(const QString &itemId)
{
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("updatedArticleWithID"),
                                                         itemId);
}

void postMarkedAllAsRead(const QString &streamId)
{
    NotificationCenter::defaultCenter().postNotification(
        QStringLiteral("markedAllAsReadNotification"), {},
        { { QStringLiteral("feedID"), streamId } });
}

// The store fixture: every test starts without an account, whatever the
// tests before it left in the process-wide defaults.
class LiveArticleTest : public test::StoreTest
{
protected:
    static void storeRow(const QString &postID, const Flags &flags)
    {
        QVariantList values { postID };
        for (bool flag : flags)
            values.append(flag);
        ASSERT_TRUE(SQLiteWrapper::sharedManager().executeUpdate(
            QStringLiteral("INSERT OR REPLACE INTO articles (feed, postID, unread, favored, "
                           "shared, broadcastFriends, fresh, like, isLink, isPost, hasEnclosures) "
                           "VALUES ('Feed', ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
            values));
    }
};

TEST_F(LiveArticleTest, liveArticlesAndCopiesReloadTheEightFlagsFromTheirRow)
{
    const ArticlePtr live = liveArticle(kPostID);
    live->setHasEnclosures(true);
    const ArticlePtr copy = live->copy();
    const ArticlePtr detached = Article::createDetached();
    detached->setPostID(kPostID);
    const ArticlePtr decoded = KeyedUnarchiver::unarchiveObjectOfClass<Article>(
        KeyedArchiver::archivedDataWithRootObject(ArchivablePtr(live)),
        { QStringLiteral("Article") });
    ASSERT_TRUE(decoded);
    const ArticlePtr otherItem = liveArticle(kItemIdPrefix + QStringLiteral("00000000000000aa"));

    // Alternating patterns: a column read into the wrong flag shows.
    const Flags patterns[] = { { false, true, false, true, false, true, true, false },
                               { true, false, true, false, true, false, false, true },
                               { true, true, true, true, true, true, true, true } };
    const Flags untouched = flagsOf(*detached);
    for (const Flags &row : patterns) {
        storeRow(kPostID, row);
        postUpdated(kItemId);
        EXPECT_EQ(flagsOf(*live), row);
        EXPECT_EQ(flagsOf(*copy), row);
        EXPECT_EQ(flagsOf(*detached), untouched);
        EXPECT_EQ(flagsOf(*decoded), untouched);
        EXPECT_EQ(flagsOf(*otherItem), untouched);
        // Not among the reloaded flags.
        EXPECT_TRUE(live->hasEnclosures());
    }
}

TEST_F(LiveArticleTest, itemWithoutRowKeepsItsFlags)
{
    const ArticlePtr live = liveArticle(kPostID);
    const Flags set { true, true, false, false, true, false, true, false };
    setFlags(*live, set);
    postUpdated(kItemId);
    EXPECT_EQ(flagsOf(*live), set);
    // The object is the bare id: a full postID names no item.
    storeRow(kPostID, {});
    postUpdated(kPostID);
    EXPECT_EQ(flagsOf(*live), set);
}

TEST_F(LiveArticleTest, articleFollowsItsNewPostIDAndLeavesWhenDestroyed)
{
    const QString otherPostID = kItemIdPrefix + QStringLiteral("ffffffffffffffff");
    LiveArticleRegistry &registry = LiveArticleRegistry::instance();
    ArticlePtr live = liveArticle(kPostID);
    EXPECT_EQ(registry.entryCount(kPostID), 1);

    live->setPostID(otherPostID);
    EXPECT_EQ(registry.entryCount(kPostID), 0);
    EXPECT_EQ(registry.liveArticles(otherPostID), QList<ArticlePtr> { live });

    storeRow(otherPostID, { false, true, false, false, false, false, false, false });
    live->setUnread(true);
    postUpdated(QStringLiteral("ffffffffffffffff"));
    EXPECT_FALSE(live->unread());
    EXPECT_TRUE(live->favored());

    live.reset();
    EXPECT_EQ(registry.entryCount(otherPostID), 0);
}

struct MarkAllCase
{
    const char *streamId;
    bool clears;
};

// Names the case by its stream in test listings.
void PrintTo(const MarkAllCase &c, std::ostream *os)
{
    *os << '"' << c.streamId << '"';
}

class MarkAllAsRead : public testing::TestWithParam<MarkAllCase>
{
};

TEST_P(MarkAllAsRead, clearsUnreadAndFreshOnlyForTheArticlesStreamOrTheReadingList)
{
    const MarkAllCase &c = GetParam();
    const ArticlePtr live = liveArticle(kPostID);
    const ArticlePtr detached = Article::createDetached();
    detached->setPostID(kPostID);
    detached->setSourceID(kSource);
    const ArticlePtr withoutPostID = Article::create();
    withoutPostID->setSourceID(kSource);
    for (const ArticlePtr &article : { live, detached, withoutPostID })
        setFlags(*article, { true, true, true, true, true, true, true, true });

    EXPECT_EQ(markAllAsReadClears(kSource, QString::fromUtf8(c.streamId)), c.clears);
    postMarkedAllAsRead(QString::fromUtf8(c.streamId));

    EXPECT_EQ(live->unread(), !c.clears);
    EXPECT_EQ(live->fresh(), !c.clears);
    EXPECT_TRUE(live->favored() && live->like() && live->shared() && live->isLink());
    EXPECT_TRUE(detached->unread() && detached->fresh());
    EXPECT_TRUE(withoutPostID->unread() && withoutPostID->fresh());
}

INSTANTIATE_TEST_SUITE_P(
    StreamIds, MarkAllAsRead,
    testing::Values(MarkAllCase { "feed/http://example.org/feed", true },
                    MarkAllCase { "user/-/state/com.google/reading-list", true },
                    MarkAllCase { "user/-/state/com.google/reading-list?xt=user/-/state/"
                                  "com.google/read",
                                  true },
                    MarkAllCase { "feed/http://example.org/other", false },
                    MarkAllCase { "user/-/label/News", false },
                    MarkAllCase { "user/-/state/com.google/starred", false },
                    MarkAllCase { "", false }));

// A race stress test: reloads, mark-all-as-read and copies of the article
// run on workers while the main thread reads. Its checks hold in any
// interleaving; races they cannot see (a torn field, a dangling registry
// entry) show when it runs under ThreadSanitizer.
TEST_F(LiveArticleTest, workersPostingWhileTheMainThreadReadsFlags)
{
    // Every row stored here is favored and not a post, and neither flag is
    // one that mark-all-as-read touches: a read that ever sees otherwise saw
    // a value that no row had.
    const Flags rows[] = { { true, true, false, true, true, false, true, false },
                           { false, true, true, false, false, true, false, false } };
    const ArticlePtr live = liveArticle(kPostID);
    storeRow(kPostID, rows[0]);
    postUpdated(kItemId);
    ASSERT_EQ(flagsOf(*live), rows[0]);

    std::atomic<bool> stop { false };
    std::atomic<int> reloads { 0 };
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i) {
        workers.emplace_back([&stop, &reloads, i, &rows] {
            for (int round = 0; !stop.load(); ++round) {
                if (i == 0)
                    storeRow(kPostID, rows[round % 2]);
                postUpdated(kItemId);
                ++reloads;
            }
        });
    }
    // Articles of the same item come and go while the registry is walked;
    // their labels are the live article's own.
    std::atomic<qsizetype> copies { 0 };
    workers.emplace_back([&stop, &live, &copies] {
        while (!stop.load()) {
            ArticlePtr copy = live->copy();
            copy->labels()->append(QStringLiteral("x"));
            ++copies;
            copy->setPostID(QString());
        }
    });
    workers.emplace_back([&stop] {
        while (!stop.load())
            postMarkedAllAsRead(kSource);
    });

    // Reads go on until the workers have done enough to overlap with them.
    qsizetype labelCount = 0;
    int impossibleFlags = 0;
    int shrunkLabels = 0; // labels are only ever added
    for (int i = 0; i < 20000 || reloads.load() < 300 || copies.load() < 300; ++i) {
        impossibleFlags += !live->favored() || live->isPost();
        const qsizetype count = live->labels()->count();
        shrunkLabels += count < labelCount;
        labelCount = count;
    }
    stop.store(true);
    for (std::thread &worker : workers)
        worker.join();
    EXPECT_EQ(impossibleFlags, 0);
    EXPECT_EQ(shrunkLabels, 0);

    // Once the workers are done, one reload brings back the row as stored last.
    const EGODatabaseResult stored = SQLiteWrapper::sharedManager().executeQuery(
        QStringLiteral("SELECT unread FROM articles WHERE postID = ?"), { kPostID });
    ASSERT_EQ(stored.count(), 1);
    const Flags &last
        = stored.rowAtIndex(0).boolForColumn(QStringLiteral("unread")) ? rows[0] : rows[1];
    postUpdated(kItemId);
    EXPECT_EQ(flagsOf(*live), last);
    EXPECT_EQ(live->labels()->count(), copies.load()); // no label lost to the race
}

} // namespace
