#pragma once

#include "tools/ReaderAccount.h"

#include <QVariantMap>
#include <memory>
#include <optional>

namespace tavik {

// Builds the stand-in's account from a seed description (user, friends,
// tags and feeds with their folders; tools/sample-account/feeds.json), with
// items generated deterministically: the same seed and options give the
// same feeds, ids, states and counts every time. Times are counted back
// from `nowUsec`, so that the account looks recent on the day it is served.
class SampleAccountGenerator
{
public:
    struct Options
    {
        int itemsPerFeed = 50;
        // The days a feed's items are spread over, newest now; items older
        // than a month are read.
        int spanDays = 32;
        // Feeds made up in addition to the seed's (benchmarks: 200 x 50).
        int extraFeeds = 0;
        qint64 nowUsec = 0; // 0: the current time
        quint64 randomSeed = 20110701;
        // The friends' shares and comments are made no earlier than this
        // (0: as the items' ages give them).
        qint64 friendsActFromUsec = 0;
    };

    // The folder shipped in the repository.
    static QString defaultSeedFolder();
    // Nothing when the seed cannot be read.
    static std::unique_ptr<ReaderAccount> fromSeedFolder(const QString &folder,
                                                         const Options &options);
    static std::unique_ptr<ReaderAccount> fromSeed(const QVariantMap &seed, const Options &options);
    // The sample account (the shipped seed, 20 feeds x 50 items).
    static std::unique_ptr<ReaderAccount> sampleAccount(qint64 nowUsec = 0);
    // A large account for benchmarks: the seed's user and friends with
    // `feeds` made-up feeds of `itemsPerFeed` items each.
    static std::unique_ptr<ReaderAccount> largeAccount(int feeds, int itemsPerFeed,
                                                       qint64 nowUsec = 0);
    // Items for a feed subscribed while the stand-in runs; the same feed
    // address and `feedNumber` always give the same items (the number
    // spreads their dates and picks their pictures; without one, the feed's
    // place in the account). Their items may be old, but the friends'
    // shares and comments on them are dated `nowUsec`: a friend's list shows
    // what the friend did whatever the user subscribes to, so a share dated
    // earlier would appear behind a list that covered its time and never
    // showed it, which no service does.
    static void addItemsForNewFeed(ReaderAccount &account, const SampleFeed &feed, int count,
                                   qint64 nowUsec, std::optional<int> feedNumber = std::nullopt);
};

} // namespace tavik
