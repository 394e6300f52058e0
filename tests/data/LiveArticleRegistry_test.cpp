#include "data/Article.h"
#include "data/LiveArticleRegistry.h"
#include "data/ReaderConstants.h"
#include "data/SQLiteWrapper.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/NotificationCenter.h"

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

class LiveArticleTest : public testing::Test
{
protected:
    // Every test has a fresh home; the store follows it there.
    void SetUp() override { SQLiteWrapper::sharedManager().reloadDB(); }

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

TEST_F(LiveArticleTest, workersPostingWhileTheMainThreadReadsFlags)
{
    const ArticlePtr live = liveArticle(kPostID);
    storeRow(kPostID, { true, false, true, false, true, false, true, false });

    std::atomic<bool> stop { false };
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i) {
        workers.emplace_back([&stop] {
            while (!stop.load())
                postUpdated(kItemId);
        });
    }
    // Articles of the same item come and go while the registry is walked.
    workers.emplace_back([&stop, &live] {
        while (!stop.load()) {
            ArticlePtr copy = live->copy();
            copy->labels()->append(QStringLiteral("x"));
            copy->setPostID(QString());
        }
    });
    workers.emplace_back([&stop] {
        while (!stop.load())
            postMarkedAllAsRead(kSource);
    });

    int reads = 0;
    for (int i = 0; i < 20000; ++i)
        reads += live->unread() + live->favored() + int(live->labels()->count() > 0);
    stop.store(true);
    for (std::thread &worker : workers)
        worker.join();
    EXPECT_GE(reads, 0);

    const Flags finalRow { false, true, false, true, false, true, false, true };
    storeRow(kPostID, finalRow);
    postUpdated(kItemId);
    EXPECT_EQ(flagsOf(*live), finalRow);
}

} // namespace
