/*
 * Checks the stream query's indexed listings against a plain scan of every item, and checks that
 * listings follow edits made inside the service's withState. scanned is the reference: it filters
 * items by membership, sorts them by crawl time and pages by continuation. indexed runs the real
 * query, and queryOf fills a query from its six fields.
 */
#include "tools/ReaderService.h"
#include "tools/ReaderStreamQuery.h"
#include "tools/SampleAccountGenerator.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace tavik;

namespace {

const qint64 Now = 1700000000LL * 1000000;

// The listing as a scan of every item would give it: the reference for the
// stand-in's index.
QList<qint64> scanned(const ReaderAccount &account, const ReaderStreamQuery &query)
{
    struct Listed
    {
        qint64 id;
        qint64 timeUsec;
    };
    QList<Listed> listed;
    for (const SampleItem &item : account.items()) {
        // An item is in a stream only if its membership exists and is not marked removed. The
        // since bound, given in seconds, applies to membership time and only to included streams,
        // never to exclusions.
        const auto inStream = [&](const QString &stream, bool since) {
            const auto member = account.membership(item, stream);
            return member && !member->removed
                && (!since || member->timeUsec >= query.sinceSec * 1000000);
        };
        // Included streams form a union: any one of them admits the item, and any excluded stream
        // rejects it.
        const bool in = std::any_of(query.streams.cbegin(), query.streams.cend(),
                                    [&](const QString &s) { return inStream(s, true); });
        const bool out = std::any_of(query.excluded.cbegin(), query.excluded.cend(),
                                     [&](const QString &s) { return inStream(s, false); });
        if (in && !out)
            listed.append({ item.id, item.crawlUsec });
    }
    // Orders by crawl time, not membership time; stable_sort keeps account order among equal
    // times, so the index must break ties the same way.
    std::stable_sort(listed.begin(), listed.end(), [&](const Listed &a, const Listed &b) {
        return query.oldestFirst ? a.timeUsec < b.timeUsec : a.timeUsec > b.timeUsec;
    });
    // The continuation's first character is dropped and the rest is read in base 36: 'C14' gives
    // 1×36+4 = 40, so with a count of 40 that query lists the second page.
    const qsizetype offset
        = query.continuation.isEmpty() ? 0 : query.continuation.mid(1).toLongLong(nullptr, 36);
    QList<qint64> ids;
    // An offset past the end yields an empty list.
    for (qsizetype i = offset; i < std::min(listed.size(), offset + query.count); ++i)
        ids.append(listed.at(i).id);
    return ids;
}

QList<qint64> indexed(const ReaderAccount &account, const ReaderStreamQuery &query)
{
    QList<qint64> ids;
    for (const ReaderStreamQuery::Entry &entry : query.items(account).entries)
        ids.append(entry.item->id);
    return ids;
}

ReaderStreamQuery queryOf(QStringList streams, QStringList excluded, int count, qint64 sinceSec,
                          QString continuation, bool oldestFirst)
{
    ReaderStreamQuery query;
    query.streams = std::move(streams);
    query.excluded = std::move(excluded);
    query.count = count;
    query.sinceSec = sinceSec;
    query.continuation = std::move(continuation);
    query.oldestFirst = oldestFirst;
    return query;
}

} // namespace

TEST(ReaderStreamQuery, indexedListingsMatchAScanOfEveryItem)
{
    const auto account = SampleAccountGenerator::sampleAccount(Now);
    ASSERT_TRUE(account);
    const QString feed = account->feeds().at(3).streamId;
    const QString folder = QStringLiteral("user/-/label/") + account->labels().first();
    const QString readingList = QStringLiteral("user/-/state/com.google/reading-list");
    const QString read = QStringLiteral("user/-/state/com.google/read");
    const QString starred = QStringLiteral("user/-/state/com.google/starred");
    // midway is the crawl time, in whole seconds, of the item at the middle index of items(); it
    // serves as a since bound.
    const qint64 midway = account->items().at(account->items().size() / 2).crawlUsec / 1000000;
    // The queries cover a large page, an exclusion with a continuation, oldest-first with a since
    // bound, a feed, a folder, a union of three streams, friends' shares, a topic stream and an
    // unknown feed.
    const ReaderStreamQuery queries[] = {
        queryOf({ readingList }, {}, 2500, 0, {}, false),
        queryOf({ readingList }, { read }, 40, 0, QStringLiteral("C14"), false),
        queryOf({ readingList }, {}, 30, midway, {}, true),
        queryOf({ feed }, {}, 50, 0, {}, false),
        queryOf({ folder }, { read }, 100, 0, {}, false),
        queryOf({ starred }, {}, 1000, 0, {}, true),
        queryOf({ starred, read, feed }, {}, 300, midway, {}, false),
        queryOf({ QStringLiteral("user/-/state/com.google/broadcast-friends") }, {}, 20, 0, {},
                false),
        queryOf({ QStringLiteral("pop/topic/top/language/en") }, {}, 20, 0, {}, false),
        queryOf({ QStringLiteral("feed/http://nowhere.example.com/") }, {}, 20, 0, {}, false),
    };
    for (const ReaderStreamQuery &query : queries) {
        const QList<qint64> expected = scanned(*account, query);
        EXPECT_EQ(indexed(*account, query), expected)
            << query.streams.join(QLatin1Char(' ')).toStdString() << " since " << query.sinceSec;
    }
}

// Tests and benchmarks edit the account in place inside withState; the next
// listing must see the edit.
TEST(ReaderStreamQuery, listingsFollowEditsMadeThroughTheService)
{
    ReaderService service(SampleAccountGenerator::sampleAccount(Now));
    const QString feed = QStringLiteral("feed/http://ledger.example.com/");
    QString label;
    qsizetype before = 0;
    service.withState([&](ReaderServiceState &state) {
        ReaderAccount &account = *state.account;
        label = QStringLiteral("user/-/label/") + account.labels().first();
        // The label's listing is counted first; then a feed in that label and item 77 in that feed
        // are added within the same call.
        const ReaderStreamQuery query = queryOf({ label }, {}, 10000, 0, {}, false);
        before = query.items(account).entries.size();
        SampleFeed added;
        added.streamId = feed;
        added.folders = { account.labels().first() };
        account.feeds().append(added);
        SampleItem item;
        item.id = 77;
        item.streamId = feed;
        item.crawlUsec = Now;
        account.addItem(item);
    });
    service.withState([&](ReaderServiceState &state) {
        const ReaderStreamQuery query = queryOf({ label }, {}, 10000, 0, {}, false);
        // The next withState must list one more item; clearing the feed's folders then brings the
        // count back, so folder edits on a feed reach the listing too.
        EXPECT_EQ(query.items(*state.account).entries.size(), before + 1);
        state.account->feed(feed)->folders.clear();
    });
    service.withState([&](ReaderServiceState &state) {
        const ReaderStreamQuery query = queryOf({ label }, {}, 10000, 0, {}, false);
        EXPECT_EQ(query.items(*state.account).entries.size(), before);
    });
}
