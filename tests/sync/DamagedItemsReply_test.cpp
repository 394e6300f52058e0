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
    // The same with bytes that are not UTF-8: an encoded surrogate and a
    // lone lead byte.
    BytesNotUtf8,
    // Every reply holding one old item is cut just before its entry.
    CutBeforeOneEntry,
    // Every items reply is cut at 60 % of its bytes.
    EveryReplyCutAt60,
};

struct DamageRow
{
    Damage damage;
    bool readAhead;
};

std::string damageRowName(const DamageRow &row)
{
    static const char *const names[]
        = { "forbiddenCharacters", "bytesNotUtf8", "cutBeforeOneEntry", "everyReplyCutAt60" };
    return std::string(names[int(row.damage)]) + (row.readAhead ? "ReadingAhead" : "OneAtATime");
}

void PrintTo(const DamageRow &row, std::ostream *out)
{
    *out << damageRowName(row);
}

const QByteArray ForbiddenCharacters("\x01\x00\x1b\xef\xbf\xbe\xef\xbf\xbf", 9);
const QByteArray BytesNotUtf8("\xed\xa0\x80\xc3");

// The items loaded by id, not the friends' shared items, whose reply names
// their stream in its self link.
bool isLoadedItemsReply(const QByteArray &body)
{
    return body.contains("/reader/api/0/stream/items/contents\"");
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

// The item loader against items replies that come damaged, each still
// framed as a whole HTTP reply, over a small account (two batches and a part
// of a third).
class DamagedItemsReplyTest : public SyncEngineTest, public testing::WithParamInterface<DamageRow>
{
protected:
    std::unique_ptr<ReaderAccount> makeAccount() override { return sampleAccountOf(30); }

    struct Run
    {
        // After the first sync.
        int givenUp = 0;
        int waiting = 0;
        int damagedItemStored = 0;
        int damagedItemAsked = 0;
        // Rows left waiting that the pass never asked for by themselves.
        int waitingNotAskedAlone = 0;
        QSet<QString> arrivedWhole;
        QSet<QString> arrivedWholeNotStored;
        // After the refresh and the full cycle.
        QMap<QString, QStringList> store;
    };

    // A first sync with every items reply damaged (none: undamaged), then a
    // refresh and a full cycle, the cuts ended (the forbidden characters
    // stay: they are left out whatever the pass).
    Run run(std::optional<Damage> damage, bool readAhead)
    {
        startOver();
        m_engine->context().readAhead.setEnabled(readAhead);
        nameTags();
        const qint64 damaged = oldItemInTheMiddle();
        const auto wholeEntries = std::make_shared<WholeEntries>();
        if (damage)
            injectDamage(*damage, damaged, wholeEntries);
        m_service->clearRequests();
        runPass([this] { runFullCycle(); });

        Run result;
        result.givenUp = givenUp();
        result.waiting = waiting();
        result.damagedItemStored = stored({ damaged });
        result.damagedItemAsked = timesAskedFor(damaged);
        const QSet<QString> alone = askedAlone();
        for (const EGODatabaseRow &row : SQLiteWrapper::sharedManager().executeQuery(
                 QStringLiteral("SELECT genericID FROM articleIDs WHERE fetched != 1"))) {
            if (!alone.contains(row.stringForColumnIndex(0)))
                ++result.waitingNotAskedAlone;
        }
        result.arrivedWhole = wholeEntries->postIDs();
        for (const QString &postID : std::as_const(result.arrivedWhole)) {
            if (count(QStringLiteral("SELECT count(1) FROM articles WHERE postID = ?"), { postID })
                == 0)
                result.arrivedWholeNotStored.insert(postID);
        }

        if (damage == Damage::CutBeforeOneEntry || damage == Damage::EveryReplyCutAt60)
            m_service->withState([](ReaderServiceState &state) { state.failures.clear(); });
        m_clock.advance(700);
        runPass([this] { runRefresh(); });
        m_clock.advance(3600);
        runPass([this] { runFullCycle(); });
        m_service->withState([](ReaderServiceState &state) { state.failures.clear(); });
        result.store = withoutStamps(normalisedStore(m_service->port()));
        return result;
    }

    // Every items reply damaged from now on; the items each held whole go
    // to `wholeEntries`.
    void injectDamage(Damage damage, qint64 item, const std::shared_ptr<WholeEntries> &wholeEntries)
    {
        InjectedFailure failure;
        failure.damage = [damage, item, wholeEntries](QByteArray &body) {
            if (!isLoadedItemsReply(body))
                return;
            damageReply(damage, item, body);
            wholeEntries->add(entriesWholeWithin(body, body.size()));
        };
        m_service->injectFailure(ContentsRoute, failure);
    }

    static void damageReply(Damage damage, qint64 item, QByteArray &body)
    {
        const qsizetype entry = entryOf(body, item);
        switch (damage) {
        case Damage::ForbiddenCharacters:
        case Damage::BytesNotUtf8:
            if (entry >= 0) {
                const QByteArray title = "<title type=\"html\">";
                body.insert(body.indexOf(title, entry) + title.size(),
                            damage == Damage::BytesNotUtf8 ? BytesNotUtf8 : ForbiddenCharacters);
            }
            break;
        case Damage::CutBeforeOneEntry:
            if (entry >= 0)
                body.truncate(entry);
            break;
        case Damage::EveryReplyCutAt60:
            body.truncate(body.size() * 6 / 10);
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

    QList<QStringList> itemsRequested()
    {
        QList<QStringList> requested;
        for (const TestHttpRequest &request : m_service->requests(ContentsRoute))
            requested.append(
                FormFields::ofRequest(request.query, request.body).values(QStringLiteral("i")));
        return requested;
    }

    int timesAskedFor(qint64 item)
    {
        int asked = 0;
        for (const QStringList &ids : itemsRequested())
            asked += ids.contains(ReaderItemId::decimal(item));
        return asked;
    }

    QSet<QString> askedAlone()
    {
        QSet<QString> alone;
        for (const QStringList &ids : itemsRequested()) {
            if (ids.size() == 1)
                alone.insert(ids.first());
        }
        return alone;
    }

    // Id rows marked done whose item was never stored.
    static int givenUp()
    {
        return count(QStringLiteral("SELECT count(1) FROM articleIDs WHERE fetched = 1 AND "
                                    "atomicID NOT IN (SELECT substr(postID, -16) FROM articles)"));
    }
};

// Nothing is given up on the way, every item a damaged reply held whole is
// stored by the pass it came in, and the store ends as an undamaged run
// leaves it.
TEST_P(DamagedItemsReplyTest, nothingIsGivenUpAndWhatArrivesWholeIsStoredInItsPass)
{
    const DamageRow &row = GetParam();
    const Run undamaged = run(std::nullopt, row.readAhead);
    ASSERT_EQ(undamaged.waiting, 0);
    ASSERT_EQ(undamaged.damagedItemStored, 1);

    const Run damaged = run(row.damage, row.readAhead);
    EXPECT_EQ(damaged.givenUp, undamaged.givenUp);
    EXPECT_FALSE(damaged.arrivedWhole.isEmpty());
    EXPECT_EQ(damaged.arrivedWholeNotStored.size(), 0)
        << "not stored, for one: " << damaged.arrivedWholeNotStored.values().value(0).toStdString();
    // Each item that waits broke off the reply it was asked for in alone:
    // the rest of its batch was asked for until it came whole.
    EXPECT_EQ(damaged.waitingNotAskedAlone, 0);
    switch (row.damage) {
    case Damage::ForbiddenCharacters:
    case Damage::BytesNotUtf8:
        // Read as if the characters were not there.
        EXPECT_EQ(damaged.waiting, 0);
        EXPECT_EQ(damaged.damagedItemStored, 1);
        break;
    case Damage::CutBeforeOneEntry:
        // The damaged item alone waits, asked for again by each load.
        EXPECT_EQ(damaged.waiting, 1);
        EXPECT_EQ(damaged.damagedItemStored, 0);
        EXPECT_GT(damaged.damagedItemAsked, 1);
        break;
    case Damage::EveryReplyCutAt60:
        EXPECT_GT(damaged.waiting, 0);
        break;
    }
    expectSameStore(undamaged.store, damaged.store);
}

INSTANTIATE_TEST_SUITE_P(Rows, DamagedItemsReplyTest,
                         testing::Values(DamageRow { Damage::ForbiddenCharacters, false },
                                         DamageRow { Damage::ForbiddenCharacters, true },
                                         DamageRow { Damage::BytesNotUtf8, false },
                                         DamageRow { Damage::BytesNotUtf8, true },
                                         DamageRow { Damage::CutBeforeOneEntry, false },
                                         DamageRow { Damage::CutBeforeOneEntry, true },
                                         DamageRow { Damage::EveryReplyCutAt60, false },
                                         DamageRow { Damage::EveryReplyCutAt60, true }),
                         [](const testing::TestParamInfo<DamageRow> &info) {
                             return damageRowName(info.param);
                         });

// One load over the listed ids, every reply holding one item cut just before
// it: each ask that holds the item is at most half the one before, so the
// load asks for it once per halving of a batch at the most, and stores the
// rest of the batch.
TEST_F(DamagedItemsReplyTest, aLoadAsksForADamagedItemOncePerHalvingAtTheMost)
{
    m_engine->context().readAhead.setEnabled(false);
    const qint64 damaged = oldItemInTheMiddle();
    injectDamage(Damage::CutBeforeOneEntry, damaged, std::make_shared<WholeEntries>());
    onWorker([this] {
        m_engine->itemIds().loadAllIDsFromGoogleSince(
            QStringLiteral("0"), QStringLiteral("s=user/-/state/com.google/reading-list&"),
            QStringLiteral("10000"), false, ItemIds::IncrementalPass);
    });
    ASSERT_GT(waiting(), ItemIdPipeline::BatchSize);
    m_service->clearRequests();
    onWorker(
        [this] { m_engine->itemIds().loadArticlesForNonFetchedIDs({}, ItemIds::IncrementalPass); });
    // 250, 125, 63, 32, 16, 8, 4, 2, 1.
    EXPECT_LE(timesAskedFor(damaged), 9);
    EXPECT_GE(timesAskedFor(damaged), 2);
    EXPECT_EQ(waiting(), 1);
    EXPECT_EQ(givenUp(), 0);
}

} // namespace tavik::test
