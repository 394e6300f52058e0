/*
 * Checks the sample account generator: the same start moment gives the same account, and the
 * standard account holds every kind of feed, folder, state and social data checked for. The large
 * account has exactly the asked-for size, and items added for a later feed carry friends' acts
 * dated no earlier than the subscription.
 */
#include "tools/ReaderListReplies.h"
#include "tools/SampleAccountGenerator.h"

#include <gtest/gtest.h>

using tavik::SampleAccountGenerator;

namespace {

QList<qint64> idsOf(const tavik::ReaderAccount &account)
{
    QList<qint64> ids;
    for (const tavik::SampleItem &item : account.items())
        ids.append(item.id);
    return ids;
}

} // namespace

TEST(SampleAccount, theSameSeedGivesTheSameAccount)
{
    const qint64 now = 1700000000LL * 1000000;
    const auto first = SampleAccountGenerator::sampleAccount(now);
    const auto second = SampleAccountGenerator::sampleAccount(now);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(idsOf(*first), idsOf(*second));
    // Equal ids alone would not cover item details, so the unread-count and subscription-list
    // replies of both accounts are compared as well.
    EXPECT_EQ(tavik::ReaderListReplies::unreadCounts(*first),
              tavik::ReaderListReplies::unreadCounts(*second));
    EXPECT_EQ(tavik::ReaderListReplies::subscriptionList(*first),
              tavik::ReaderListReplies::subscriptionList(*second));
}

TEST(SampleAccount, holdsARealisticMixOfFeedsFoldersStatesAndSocialItems)
{
    const auto account = SampleAccountGenerator::sampleAccount(1700000000LL * 1000000);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->feeds().size(), 20);
    EXPECT_GE(account->items().size(), 1000);
    int folders = 0, tags = 0;
    // Each label counts as either a folder or a tag.
    for (const QString &label : account->labels())
        (account->isFolder(label) ? folders : tags)++;
    EXPECT_EQ(folders, 3);
    EXPECT_EQ(tags, 2);

    // seen counts items per membership key and per feature present; every kind listed below must
    // reach at least one.
    QHash<QString, int> seen;
    for (const tavik::SampleItem &item : account->items()) {
        for (auto it = item.streams.cbegin(); it != item.streams.cend(); ++it)
            ++seen[it.key()];
        seen[QStringLiteral("comments")] += int(!item.comments.isEmpty());
        seen[QStringLiteral("annotations")] += int(!item.annotations.isEmpty());
        seen[QStringLiteral("likers")] += int(!item.likers.isEmpty());
        seen[QStringLiteral("shares")] += int(!item.shares.isEmpty());
        seen[QStringLiteral("enclosures")] += int(!item.enclosures.isEmpty());
        seen[QStringLiteral("images")] += int(item.body.contains(QLatin1String("/images/")));
        // An image host is detected by its plain http URL appearing in the item body.
        for (const char *service : { "twitpic", "tweetphoto", "yfrog" }) {
            seen[QString::fromLatin1(service)]
                += int(item.body.contains(QStringLiteral("http://%1.com/").arg(service)));
        }
    }
    for (const char *kind :
         { "state/com.google/read", "state/com.google/starred", "state/com.google/broadcast",
           "state/com.google/like", "state/com.google/created", "comments", "annotations", "likers",
           "shares", "enclosures", "images", "twitpic", "tweetphoto", "yfrog" })
        EXPECT_GT(seen.value(QString::fromLatin1(kind)), 0) << kind;
    EXPECT_GT(account->unreadCount(QStringLiteral("user/-/state/com.google/reading-list")), 100);
}

TEST(SampleAccount, makesLargeAccountsForBenchmarks)
{
    const auto account = SampleAccountGenerator::largeAccount(200, 50, 1700000000LL * 1000000);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->feeds().size(), 200);
    // Two hundred feeds of fifty items make 10,000, and the account must hold exactly three more,
    // 10,003.
    EXPECT_EQ(account->items().size(), 200 * 50 + 3);
}

// A friend's list shows the friend's shares whatever the user subscribes to:
// a feed that comes to the stand-in later must not bring shares dated behind
// a friends' list that was taken before it came and never showed them.
TEST(SampleAccount, aNewFeedsOldItemsCarryTheFriendsActsFromWhenItCame)
{
    const qint64 start = 1700000000LL * 1000000;
    // The feed arrives 700 seconds after the account's start moment.
    const qint64 subscribed = start + 700LL * 1000000;
    const auto account = SampleAccountGenerator::sampleAccount(start);
    ASSERT_TRUE(account);
    tavik::SampleFeed feed;
    feed.streamId = QStringLiteral("feed/http://later.example.com/feed");
    feed.title = QStringLiteral("later.example.com");
    feed.htmlUrl = QStringLiteral("http://later.example.com/");
    SampleAccountGenerator::addItemsForNewFeed(*account, feed, 400, subscribed);
    int olderItems = 0, shares = 0;
    for (const tavik::SampleItem &item : account->items()) {
        if (item.streamId != feed.streamId)
            continue;
        // An item crawled more than an hour (3600 × 10^6 µs) before the subscription counts as
        // older.
        olderItems += int(item.crawlUsec < subscribed - 3600LL * 1000000);
        for (const tavik::SampleShare &share : item.shares) {
            ++shares;
            // Every share and comment on the new feed's items must be dated at or after the
            // subscription, even on items crawled long before it.
            EXPECT_GE(share.timeUsec, subscribed) << item.id;
        }
        for (const tavik::SampleComment &comment : item.comments)
            EXPECT_GE(comment.timeUsec, subscribed) << item.id;
    }
    EXPECT_GT(olderItems, 0);
    EXPECT_GT(shares, 0);
}
