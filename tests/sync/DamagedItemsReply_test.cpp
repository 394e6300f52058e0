#include "tests/sync/StoreSnapshot.h"
#include "tests/sync/SyncEngineFixture.h"
#include "tools/FormFields.h"
#include "tools/ReaderItemId.h"

#include <QMutex>
#include <QSet>
#include <optional>

namespace tavik::test {

namespace {

enum class Damage {
    // One old item's title holds characters XML forbids, in every reply:
    // control characters (U+0001, NUL, escape), U+FFFE and U+FFFF.
    ForbiddenCharacters,
    // Bytes that are not UTF-8 there: an encoded surrogate and a lone lead
    // byte.
    BytesNotUtf8,
    // Every reply holding one old item is cut just before its entry.
    CutBeforeOneEntry,
    // Every items reply is cut at 60 % of its bytes.
    EveryReplyCutAt60,
    // Every items reply breaks before its first entry: a damaged head, or a
    // limit on reply sizes below one entry.
    EveryReplyBrokenBeforeItsFirstEntry,
    // Every items reply is cut at 10 % of its bytes.
    EveryReplyCutAt10,
    // The friends' shared items: every reply holding one of them is cut
    // just before its entry.
    FriendsCutBeforeOneEntry,
    // Every reply of the friends' shared items is cut at half its bytes.
    FriendsReplyCutAtHalf,
    // An entity the reply leaves undefined ("&nbsp;", as a feed passing
    // HTML through writes it) in the titles of old items, in every reply:
    // the reply comes whole and its reader stops at that entry. One item;
    // two and five that the loader asks for side by side; five apart.
    UndefinedEntityInOne,
    UndefinedEntityInTwoSideBySide,
    UndefinedEntityInFiveSideBySide,
    UndefinedEntityInFiveApart,
    // Two of the friends' shared items side by side.
    FriendsUndefinedEntityInTwo,
    // Every items reply is cut at 4,096 bytes, after an entry or two: a
    // cap on reply sizes.
    EveryReplyCappedAt4kB,
};

bool damagesFriends(Damage damage)
{
    return damage == Damage::FriendsCutBeforeOneEntry || damage == Damage::FriendsReplyCutAtHalf
        || damage == Damage::FriendsUndefinedEntityInTwo;
}

// How many items an undefined entity damages, and how far apart they are in
// the order the loader asks for them.
struct DamagedItems
{
    int count = 1;
    int apart = 1;
};

DamagedItems damagedItems(Damage damage)
{
    switch (damage) {
    case Damage::UndefinedEntityInTwoSideBySide:
    case Damage::FriendsUndefinedEntityInTwo:
        return { 2, 1 };
    case Damage::UndefinedEntityInFiveSideBySide:
        return { 5, 1 };
    case Damage::UndefinedEntityInFiveApart:
        return { 5, 40 };
    default:
        return {};
    }
}

struct DamageRow
{
    Damage damage;
    bool readAhead;
};

std::string damageRowName(const DamageRow &row)
{
    static const char *const names[] = { "forbiddenCharacters",
                                         "bytesNotUtf8",
                                         "cutBeforeOneEntry",
                                         "everyReplyCutAt60",
                                         "everyReplyBrokenBeforeItsFirstEntry",
                                         "everyReplyCutAt10",
                                         "friendsCutBeforeOneEntry",
                                         "friendsReplyCutAtHalf",
                                         "undefinedEntityInOne",
                                         "undefinedEntityInTwoSideBySide",
                                         "undefinedEntityInFiveSideBySide",
                                         "undefinedEntityInFiveApart",
                                         "friendsUndefinedEntityInTwo",
                                         "everyReplyCappedAt4kB" };
    return std::string(names[int(row.damage)]) + (row.readAhead ? "ReadingAhead" : "OneAtATime");
}

void PrintTo(const DamageRow &row, std::ostream *out)
{
    *out << damageRowName(row);
}

QList<DamageRow> damageRows()
{
    QList<DamageRow> rows;
    for (int damage = 0; damage <= int(Damage::EveryReplyCappedAt4kB); ++damage) {
        for (const bool readAhead : { false, true })
            rows.append({ Damage(damage), readAhead });
    }
    return rows;
}

const QByteArray ForbiddenCharacters("\x01\x00\x1b\xef\xbf\xbe\xef\xbf\xbf", 9);
const QByteArray BytesNotUtf8("\xed\xa0\x80\xc3");

// The items loaded by id, not the friends' shared items, whose reply names
// their stream in its self link.
bool isLoadedItemsReply(const QByteArray &body)
{
    return body.contains("/reader/api/0/stream/items/contents\"");
}

bool isFriendsItemsReply(const QByteArray &body)
{
    return body.contains("/reader/atom/user/-/state/com.google/broadcast-friends\"");
}

// Where the entry of item `id` begins in `body`, or -1.
qsizetype entryOf(const QByteArray &body, qint64 id)
{
    const qsizetype at = body.indexOf(ReaderItemId::atomId(id).toUtf8() + "</id>");
    return at < 0 ? -1 : body.lastIndexOf("<entry", at);
}

// The post ids of the entries that end within the first `length` bytes.
QStringList entriesWholeWithin(const QByteArray &body, qsizetype length)
{
    static const QByteArray itemPrefix = ReaderItemId::Prefix.toUtf8();
    QStringList postIDs;
    for (qsizetype at = body.indexOf("<entry"); at >= 0; at = body.indexOf("<entry", at + 1)) {
        const qsizetype end = body.indexOf("</entry>", at);
        if (end < 0 || end + 8 > length)
            break;
        const qsizetype id = body.indexOf(itemPrefix, at);
        postIDs.append(QString::fromUtf8(body.mid(id, itemPrefix.size() + 16)));
    }
    return postIDs;
}

// The items every damaged reply held whole, gathered on the server's thread.
class WholeEntries
{
public:
    void add(const QStringList &postIDs)
    {
        QMutexLocker locker(&m_mutex);
        for (const QString &postID : postIDs)
            m_postIDs.insert(postID);
    }
    QSet<QString> postIDs()
    {
        QMutexLocker locker(&m_mutex);
        return m_postIDs;
    }

private:
    QMutex m_mutex;
    QSet<QString> m_postIDs;
};

} // namespace

// The item loader and the friends' shares load against items replies that
// come damaged, each still framed as a whole HTTP reply, over a small
// account (two batches and a part of a third, eleven shared items).
class DamagedItemsReplyTest : public SyncEngineTest, public testing::WithParamInterface<DamageRow>
{
protected:
    std::unique_ptr<ReaderAccount> makeAccount() override { return sampleAccountOf(30); }

    struct Run
    {
        // After the first sync.
        int listed = 0;
        int waiting = 0;
        int damagedItemsStored = 0;
        int damagedItemAsked = 0;
        QSet<QString> arrivedWhole;
        QSet<QString> arrivedWholeNotStored;
        // The shared items' rows.
        QMap<QString, QString> shares;
        // After each of the first sync, a refresh and a full cycle, all
        // damaged.
        QList<int> givenUp;
        QList<int> itemRequests;
        QList<int> friendsRequests;
        // Of the items loaded by id: the ids asked for, the most times one
        // item was (one that is also a recommendation: by the load of each),
        // the most times one damaged item was.
        QList<int> idsAsked;
        QList<int> itemsAsked;
        QList<int> mostAsksOfAnItem;
        QList<int> mostAsksOfADamagedItem;
        // After a refresh and a full cycle undamaged.
        QMap<QString, QStringList> store;
    };

    // A first sync, a refresh and a full cycle with every items reply
    // damaged (none: undamaged), then a refresh and a full cycle with the
    // cuts ended (the forbidden characters stay: they are left out whatever
    // the pass).
    Run run(std::optional<Damage> damage, bool readAhead)
    {
        startOver();
        m_engine->context().readAhead.setEnabled(readAhead);
        nameTags();
        const DamagedItems items = damage ? damagedItems(*damage) : DamagedItems {};
        const QList<qint64> damaged = damage && damagesFriends(*damage)
            ? sharedItemsInTheMiddle(items.count)
            : oldItemsInTheMiddle(items);
        const auto wholeEntries = std::make_shared<WholeEntries>();
        if (damage)
            injectDamage(*damage, damaged, wholeEntries);
        Run result;
        const auto damagedPass = [&](const std::function<void()> &pass) {
            m_service->clearRequests();
            runPass(pass);
            result.givenUp.append(givenUp());
            result.itemRequests.append(int(itemsRequested().size()));
            result.friendsRequests.append(int(m_service->requests(ContentsRoute).size())
                                          - result.itemRequests.last());
            const QHash<QString, int> asks = asksOfEachItem();
            int idsAsked = 0;
            int mostAsks = 0;
            const QSet<QString> recommended = recommendedItems();
            for (auto item = asks.cbegin(); item != asks.cend(); ++item) {
                idsAsked += item.value();
                mostAsks = std::max(mostAsks,
                                    recommended.contains(item.key()) ? (item.value() + 1) / 2
                                                                     : item.value());
            }
            int mostAsksOfADamagedItem = 0;
            for (const qint64 item : damaged)
                mostAsksOfADamagedItem
                    = std::max(mostAsksOfADamagedItem, asks.value(ReaderItemId::decimal(item)));
            result.idsAsked.append(idsAsked);
            result.itemsAsked.append(int(asks.size()));
            result.mostAsksOfAnItem.append(mostAsks);
            result.mostAsksOfADamagedItem.append(mostAsksOfADamagedItem);
        };
        damagedPass([this] { runFullCycle(); });
        result.listed = count(QStringLiteral("SELECT count(1) FROM articleIDs"));
        result.waiting = waiting();
        result.damagedItemsStored = stored(damaged);
        result.damagedItemAsked = result.mostAsksOfADamagedItem.first();
        result.arrivedWhole = wholeEntries->postIDs();
        // A damaged entry comes with its end, but its item cannot be read.
        for (const qint64 item : damaged)
            result.arrivedWhole.remove(postID(item));
        for (const QString &postID : std::as_const(result.arrivedWhole)) {
            if (count(QStringLiteral("SELECT count(1) FROM articles WHERE postID = ?"), { postID })
                == 0)
                result.arrivedWholeNotStored.insert(postID);
        }
        result.shares = sharesAsStored();
        m_clock.advance(700);
        damagedPass([this] { runRefresh(); });
        m_clock.advance(3600);
        damagedPass([this] { runFullCycle(); });

        if (damage != Damage::ForbiddenCharacters && damage != Damage::BytesNotUtf8)
            m_service->withState([](ReaderServiceState &state) { state.failures.clear(); });
        m_clock.advance(700);
        runPass([this] { runRefresh(); });
        m_clock.advance(3600);
        runPass([this] { runFullCycle(); });
        m_service->withState([](ReaderServiceState &state) { state.failures.clear(); });
        result.store = withoutStamps(normalisedStore(m_service->port()));
        return result;
    }

    // Every items reply of the load `damage` is about (the item loader's or
    // the friends' shares') damaged from now on; the items each held whole
    // go to `wholeEntries`.
    void injectDamage(Damage damage, const QList<qint64> &items,
                      const std::shared_ptr<WholeEntries> &wholeEntries)
    {
        InjectedFailure failure;
        failure.damage = [damage, items, wholeEntries](QByteArray &body) {
            if (!(damagesFriends(damage) ? isFriendsItemsReply(body) : isLoadedItemsReply(body)))
                return;
            for (const qint64 item : items)
                damageReply(damage, item, body);
            wholeEntries->add(entriesWholeWithin(body, body.size()));
        };
        m_service->injectFailure(ContentsRoute, failure);
    }

    void injectDamage(Damage damage, qint64 item, const std::shared_ptr<WholeEntries> &wholeEntries)
    {
        injectDamage(damage, QList<qint64> { item }, wholeEntries);
    }

    static void damageReply(Damage damage, qint64 item, QByteArray &body)
    {
        const qsizetype entry = entryOf(body, item);
        switch (damage) {
        case Damage::UndefinedEntityInOne:
        case Damage::UndefinedEntityInTwoSideBySide:
        case Damage::UndefinedEntityInFiveSideBySide:
        case Damage::UndefinedEntityInFiveApart:
        case Damage::FriendsUndefinedEntityInTwo:
            if (entry >= 0) {
                const QByteArray title = "<title type=\"html\">";
                body.insert(body.indexOf(title, entry) + title.size(), "&nbsp;");
            }
            break;
        case Damage::EveryReplyCappedAt4kB:
            body.truncate(4096);
            break;
        case Damage::ForbiddenCharacters:
        case Damage::BytesNotUtf8:
            if (entry >= 0) {
                const QByteArray title = "<title type=\"html\">";
                body.insert(body.indexOf(title, entry) + title.size(),
                            damage == Damage::BytesNotUtf8 ? BytesNotUtf8 : ForbiddenCharacters);
            }
            break;
        case Damage::CutBeforeOneEntry:
        case Damage::FriendsCutBeforeOneEntry:
            if (entry >= 0)
                body.truncate(entry);
            break;
        case Damage::EveryReplyCutAt60:
            body.truncate(body.size() * 6 / 10);
            break;
        case Damage::EveryReplyBrokenBeforeItsFirstEntry:
            if (const qsizetype first = body.indexOf("<entry"); first >= 0)
                body.truncate(first);
            break;
        case Damage::EveryReplyCutAt10:
            body.truncate(body.size() / 10);
            break;
        case Damage::FriendsReplyCutAtHalf:
            body.truncate(body.size() / 2);
            break;
        }
    }

    void runPass(const std::function<void()> &pass)
    {
        pass();
        ASSERT_TRUE(spinUntil([this] { return m_engine->isIdle(); }, 120000));
        m_engine->state().isCurrentlyLoading = false;
    }

    // An item of a subscribed feed older than two hours (so that the service's
    // word would give it up), with items before and after it in its batch.
    qint64 oldItemInTheMiddle()
    {
        const qint64 oldUsec = (m_clock.unixSeconds() - 2 * 86400) * 1000000;
        QList<qint64> old;
        m_service->withState([&](ReaderServiceState &state) {
            for (const SampleItem &item : state.account->items()) {
                if (state.account->isSubscribed(item.streamId) && item.crawlUsec < oldUsec)
                    old.append(item.id);
            }
        });
        EXPECT_GT(old.size(), 100);
        return old.value(old.size() / 2);
    }

    // That item alone, or `items.count` old items of subscribed feeds from
    // the middle of the listing, newest first as the loader asks for them,
    // `items.apart` from one to the next.
    QList<qint64> oldItemsInTheMiddle(DamagedItems items)
    {
        if (items.count == 1)
            return { oldItemInTheMiddle() };
        const qint64 oldUsec = (m_clock.unixSeconds() - 2 * 86400) * 1000000;
        QList<std::pair<qint64, qint64>> listed;
        m_service->withState([&](ReaderServiceState &state) {
            for (const SampleItem &item : state.account->items())
                listed.append(
                    { item.crawlUsec, state.account->isSubscribed(item.streamId) ? item.id : 0 });
        });
        std::sort(listed.begin(), listed.end(), std::greater<>());
        // A run of old subscribed items, so that none of another feed the
        // cycle lists (a starred one, say) stands between two of them.
        const qsizetype span = (items.count - 1) * items.apart + 1;
        for (qsizetype first = listed.size() / 2; first + span <= listed.size(); ++first) {
            if (listed.at(first).first >= oldUsec)
                continue;
            QList<qint64> run;
            for (qsizetype at = first; at < first + span && listed.at(at).second != 0; ++at)
                run.append(listed.at(at).second);
            if (run.size() < span)
                continue;
            QList<qint64> picked;
            for (qsizetype at = 0; at < span; at += items.apart)
                picked.append(run.at(at));
            return picked;
        }
        ADD_FAILURE() << "no run of " << span << " old items";
        return {};
    }

    // Shared items side by side in the shares' listing (newest share first),
    // with shares listed before and after them.
    QList<qint64> sharedItemsInTheMiddle(int count)
    {
        QList<std::pair<qint64, qint64>> shared;
        m_service->withState([&](ReaderServiceState &state) {
            for (const SampleItem &item : state.account->items()) {
                if (!item.shares.isEmpty())
                    shared.append({ item.shares.last().timeUsec, item.id });
            }
        });
        EXPECT_GT(shared.size(), 10);
        std::sort(shared.begin(), shared.end(), std::greater<>());
        QList<qint64> picked;
        for (qsizetype at = shared.size() / 2; picked.size() < count; ++at)
            picked.append(shared.at(at).second);
        return picked;
    }

    QList<qint64> sharedItems()
    {
        QList<qint64> shared;
        m_service->withState([&](ReaderServiceState &state) {
            for (const SampleItem &item : state.account->items()) {
                if (!item.shares.isEmpty())
                    shared.append(item.id);
            }
        });
        return shared;
    }

    // The stored rows of the shared items, by post id.
    QMap<QString, QString> sharesAsStored()
    {
        QMap<QString, QString> rows;
        const QStringList articles
            = normalisedStore(m_service->port()).value(QStringLiteral("main.articles"));
        for (const qint64 id : sharedItems()) {
            const QString quoted = QLatin1Char('\'') + postID(id) + QLatin1Char('\'');
            for (const QString &row : articles) {
                if (row.contains(quoted))
                    rows.insert(postID(id), row);
            }
        }
        return rows;
    }

    // The item ids of each request for items loaded by id.
    QList<QStringList> itemsRequested()
    {
        QList<QStringList> requested;
        for (const TestHttpRequest &request : m_service->requests(ContentsRoute)) {
            if (isFriendsItems(request))
                continue;
            requested.append(
                FormFields::ofRequest(request.query, request.body).values(QStringLiteral("i")));
        }
        return requested;
    }

    int timesAskedFor(qint64 item)
    {
        int asked = 0;
        for (const QStringList &ids : itemsRequested())
            asked += ids.contains(ReaderItemId::decimal(item));
        return asked;
    }

    // How often each item loaded by id was asked for, by decimal id.
    QHash<QString, int> asksOfEachItem()
    {
        QHash<QString, int> asks;
        for (const QStringList &ids : itemsRequested()) {
            for (const QString &id : ids)
                ++asks[id];
        }
        return asks;
    }

    // The items the recommendations name (liked by two or more), which their
    // own load asks for again.
    QSet<QString> recommendedItems()
    {
        QSet<QString> recommended;
        m_service->withState([&](ReaderServiceState &state) {
            for (const SampleItem &item : state.account->items()) {
                if (item.likers.size() >= 2)
                    recommended.insert(ReaderItemId::decimal(item.id));
            }
        });
        return recommended;
    }

    // Id rows marked done whose item was never stored.
    static int givenUp()
    {
        return count(QStringLiteral("SELECT count(1) FROM articleIDs WHERE fetched = 1 AND "
                                    "atomicID NOT IN (SELECT substr(postID, -16) FROM articles)"));
    }
};

// Nothing is given up on the way, every item a damaged reply held whole is
// stored by the pass it came in, no pass asks for items many more times
// than an undamaged one, and the store ends as an undamaged run leaves it.
TEST_P(DamagedItemsReplyTest, nothingIsGivenUpAndWhatArrivesWholeIsStoredInItsPass)
{
    const DamageRow &row = GetParam();
    const Run undamaged = run(std::nullopt, row.readAhead);
    ASSERT_EQ(undamaged.waiting, 0);
    ASSERT_EQ(undamaged.damagedItemsStored, 1);
    ASSERT_GT(undamaged.listed, 2 * ItemIdPipeline::BatchSize);

    const Run damaged = run(row.damage, row.readAhead);
    // The friends' shares whose rows are not those of an undamaged run: not
    // stored as shares (yet).
    int sharesUnlike = 0;
    for (auto share = undamaged.shares.cbegin(); share != undamaged.shares.cend(); ++share)
        sharesUnlike += damaged.shares.value(share.key()) != share.value();
    // What each pass may ask for beyond an undamaged one.
    int moreItemRequests = 0;
    int mostItemRequests = 0;
    int moreFriendsRequests = 0;
    QMap<QString, QStringList> damagedStore = damaged.store;
    switch (row.damage) {
    case Damage::BytesNotUtf8:
        // Read with U+FFFD where the bytes were: no letter vanishes without
        // a trace. Else the store is an undamaged run's.
        EXPECT_EQ(std::count_if(damagedStore.value(QStringLiteral("main.articles")).cbegin(),
                                damagedStore.value(QStringLiteral("main.articles")).cend(),
                                [](const QString &article) {
                                    return article.contains(QChar::ReplacementCharacter);
                                }),
                  1);
        for (QStringList &rows : damagedStore) {
            for (QString &stored : rows)
                stored.remove(QChar::ReplacementCharacter);
            rows.sort();
        }
        Q_FALLTHROUGH();
    case Damage::ForbiddenCharacters:
        // Read as if the characters XML forbids were not there.
        EXPECT_EQ(damaged.waiting, 0);
        EXPECT_EQ(damaged.damagedItemsStored, 1);
        break;
    case Damage::CutBeforeOneEntry:
        // The damaged item alone waits. Its batch takes two requests more:
        // the rest of the batch from the damaged item on, and the rest
        // after it; the later loads of the pass ask for it no more, a later
        // pass asks for it after all others.
        EXPECT_EQ(damaged.waiting, 1);
        EXPECT_EQ(damaged.damagedItemsStored, 0);
        EXPECT_EQ(damaged.damagedItemAsked, 2);
        moreItemRequests = 2;
        break;
    case Damage::UndefinedEntityInOne:
    case Damage::UndefinedEntityInTwoSideBySide:
    case Damage::UndefinedEntityInFiveSideBySide:
    case Damage::UndefinedEntityInFiveApart: {
        // A damaged item holds up only itself: every other item is stored
        // by the pass that lists it, and each damaged one costs two requests
        // of its own a pass at the most: by itself, and the rest after it
        // (or the next row alone, when the rest broke at another damaged
        // one). Side by side, one is asked for three times at the most: in
        // its batch, with the rest after the one before it, by itself.
        // Later passes ask for them after all others.
        const int count = damagedItems(row.damage).count;
        EXPECT_EQ(damaged.waiting, count);
        EXPECT_EQ(damaged.damagedItemsStored, 0);
        if (damagedItems(row.damage).apart == 1) {
            for (qsizetype pass = 0; pass < damaged.mostAsksOfADamagedItem.size(); ++pass)
                EXPECT_LE(damaged.mostAsksOfADamagedItem[pass], count == 1 ? 2 : 3) << pass;
        }
        moreItemRequests = 2 * count;
        break;
    }
    case Damage::EveryReplyCappedAt4kB:
        // Each reply brings an entry or two: a request an item, but no item
        // is asked for more than three times a pass (by each of its loads,
        // for a recommendation), nor more ids than three an item and a
        // batch.
        EXPECT_EQ(damaged.waiting, 0);
        mostItemRequests = damaged.listed + ItemIdPipeline::BatchSize;
        for (qsizetype pass = 0; pass < damaged.idsAsked.size(); ++pass) {
            EXPECT_LE(damaged.mostAsksOfAnItem[pass], 3) << pass;
            EXPECT_LE(damaged.idsAsked[pass],
                      3 * damaged.itemsAsked[pass] + ItemIdPipeline::BatchSize)
                << pass;
        }
        break;
    case Damage::EveryReplyBrokenBeforeItsFirstEntry:
        // Nothing comes: the first load of a pass asks six times (the first
        // rows might each be damaged), sending the three batches after its
        // first ahead, and each later load twice, whatever the number of
        // ids.
        EXPECT_GT(damaged.waiting, 0);
        mostItemRequests = 24;
        break;
    case Damage::EveryReplyCutAt60:
    case Damage::EveryReplyCutAt10:
        // Each reply answers a tenth of its rows at least, down to a few:
        // two requests per five ids listed (400 for the sample account's
        // 1,003) leave room for a few loads.
        EXPECT_GT(damaged.waiting, 0);
        mostItemRequests = damaged.listed * 2 / 5;
        break;
    case Damage::FriendsCutBeforeOneEntry:
        // All but the damaged share are stored as shares in the pass, in
        // three requests: all shares, the rest from the damaged one on (it
        // waits), and the rest after it.
        EXPECT_EQ(damaged.waiting, 0);
        EXPECT_EQ(sharesUnlike, 1);
        moreFriendsRequests = 2;
        break;
    case Damage::FriendsReplyCutAtHalf:
        // Each reply answers some rows, down to the last one or two, whose
        // replies break before their entry; about a halving of the rows per
        // request.
        EXPECT_EQ(damaged.waiting, 0);
        EXPECT_LE(sharesUnlike, 2);
        moreFriendsRequests = 6;
        break;
    case Damage::FriendsUndefinedEntityInTwo:
        // All but the damaged shares are stored as shares in the pass, at
        // two requests of their own each.
        EXPECT_EQ(damaged.waiting, 0);
        EXPECT_EQ(sharesUnlike, 2);
        moreFriendsRequests = 4;
        break;
    }
    if (row.damage != Damage::EveryReplyBrokenBeforeItsFirstEntry) {
        EXPECT_FALSE(damaged.arrivedWhole.isEmpty());
    }
    EXPECT_EQ(damaged.arrivedWholeNotStored.size(), 0)
        << "not stored, for one: " << damaged.arrivedWholeNotStored.values().value(0).toStdString();
    for (qsizetype pass = 0; pass < damaged.givenUp.size(); ++pass) {
        SCOPED_TRACE(QStringLiteral("pass %1").arg(pass).toStdString());
        EXPECT_EQ(damaged.givenUp[pass], undamaged.givenUp[pass]);
        EXPECT_LE(damaged.itemRequests[pass],
                  std::max(mostItemRequests, undamaged.itemRequests[pass] + moreItemRequests));
        EXPECT_LE(damaged.friendsRequests[pass],
                  undamaged.friendsRequests[pass] + moreFriendsRequests);
    }
    expectSameStore(undamaged.store, damagedStore);
}

INSTANTIATE_TEST_SUITE_P(Rows, DamagedItemsReplyTest, testing::ValuesIn(damageRows()),
                         [](const testing::TestParamInfo<DamageRow> &info) {
                             return damageRowName(info.param);
                         });

// One load over the listed ids, every reply holding one item cut just before
// it: the item is asked for in its batch and then once more, as the first of
// the rows its batch's reply left unanswered; it waits for the next load and
// the rest of the batch is stored.
TEST_F(DamagedItemsReplyTest, aLoadAsksForADamagedItemTwiceAndStoresTheRestOfItsBatch)
{
    m_engine->context().readAhead.setEnabled(false);
    const qint64 damaged = oldItemInTheMiddle();
    injectDamage(Damage::CutBeforeOneEntry, damaged, std::make_shared<WholeEntries>());
    onWorker([this] {
        m_engine->itemIds().loadAllIDsFromGoogleSince(
            QStringLiteral("0"), QStringLiteral("s=user/-/state/com.google/reading-list&"),
            QStringLiteral("10000"), false, ItemIds::IncrementalPass);
    });
    const int listed = waiting();
    ASSERT_GT(listed, 2 * ItemIdPipeline::BatchSize);
    m_service->clearRequests();
    onWorker(
        [this] { m_engine->itemIds().loadArticlesForNonFetchedIDs({}, ItemIds::IncrementalPass); });
    EXPECT_EQ(timesAskedFor(damaged), 2);
    // Each batch, and the rest of the damaged item's batch twice.
    const int batches = (listed + ItemIdPipeline::BatchSize - 1) / ItemIdPipeline::BatchSize;
    EXPECT_EQ(itemsRequested().size(), batches + 2);
    EXPECT_EQ(waiting(), 1);
    EXPECT_EQ(givenUp(), 0);
}

// The two newest items damaged, first in the first batch: each row after
// them is asked for by itself until one comes, then the rest in one; the
// load stores all but the two. A later pass (each load here is one) asks
// for them after every other row.
TEST_F(DamagedItemsReplyTest, damagedItemsFirstInABatchHoldUpOnlyThemselvesAndComeLastAfter)
{
    m_engine->context().readAhead.setEnabled(false);
    QList<std::pair<qint64, qint64>> subscribed;
    m_service->withState([&](ReaderServiceState &state) {
        for (const SampleItem &item : state.account->items()) {
            if (state.account->isSubscribed(item.streamId))
                subscribed.append({ item.crawlUsec, item.id });
        }
    });
    std::sort(subscribed.begin(), subscribed.end(), std::greater<>());
    const QList<qint64> damaged { subscribed.at(0).second, subscribed.at(1).second };
    injectDamage(Damage::UndefinedEntityInTwoSideBySide, damaged, std::make_shared<WholeEntries>());
    const auto listEveryId = [this] {
        onWorker([this] {
            m_engine->itemIds().loadAllIDsFromGoogleSince(
                QStringLiteral("0"), QStringLiteral("s=user/-/state/com.google/reading-list&"),
                QStringLiteral("10000"), false, ItemIds::IncrementalPass);
        });
    };
    const auto load = [this] {
        onWorker([this] {
            m_engine->itemIds().loadArticlesForNonFetchedIDs({}, ItemIds::IncrementalPass);
        });
    };
    listEveryId();
    const int listed = waiting();
    ASSERT_GT(listed, 2 * ItemIdPipeline::BatchSize);
    m_service->clearRequests();
    load();
    EXPECT_EQ(waiting(), 2);
    EXPECT_EQ(stored(damaged), 0);
    // The rows behind the damaged ones come with their batch, read on past
    // the breaks; the two damaged ones are asked together once, then the
    // second by itself.
    EXPECT_EQ(timesAskedFor(damaged.at(0)), 2);
    EXPECT_EQ(timesAskedFor(damaged.at(1)), 2);
    const int batches = (listed + ItemIdPipeline::BatchSize - 1) / ItemIdPipeline::BatchSize;
    EXPECT_EQ(itemsRequested().size(), batches + 2);

    // Listed again, every row waits once more.
    listEveryId();
    m_service->clearRequests();
    load();
    const QList<QStringList> requested = itemsRequested();
    const auto firstWith = std::find_if(requested.cbegin(), requested.cend(), [&](const auto &ids) {
        return ids.contains(ReaderItemId::decimal(damaged.at(0)));
    });
    ASSERT_NE(firstWith, requested.cend());
    EXPECT_EQ(firstWith->mid(firstWith->size() - 2),
              QStringList(
                  { ReaderItemId::decimal(damaged.at(0)), ReaderItemId::decimal(damaged.at(1)) }));
    EXPECT_EQ(std::distance(requested.cbegin(), firstWith), batches - 1);
    EXPECT_EQ(waiting(), 2);
    EXPECT_EQ(givenUp(), 0);
}

} // namespace tavik::test
