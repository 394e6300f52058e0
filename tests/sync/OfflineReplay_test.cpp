/*
 * Tests that star, read, like and label writes leave the service holding the user's last action.
 * Each write either fails with an injected 503 and waits in the offline write queue, or reaches
 * the service directly; the queue is then replayed through the engine. The fixture picks one
 * subscribed item per distinct feed as a target, perform makes the write on the worker, serviceHas
 * reads the sample account under withState, and replay sends what is queued. queueRows and
 * restoreQueue snapshot and rewrite the gReaderActionCache table, so a test can act as a program
 * killed after its sends but before its rows were marked. The last test follows a pending star in
 * the local articles table through listings and item reloads until it is sent.
 */
#include "data/archives/OfflineWriteQueue.h"
#include "data/reader/ReaderRequest.h"
#include "data/records/Article.h"
#include "sync/ItemIds.h"
#include "tests/sync/SyncEngineFixture.h"

namespace tavik::test {
namespace {

// Ops come in opposite pairs, and serviceHas maps each one to the stream or folder state it leaves
// at the service.
enum class Op { Star, Unstar, Read, Unread, Like, Unlike, Label, Unlabel };
// Queued makes the write's route answer 503 for the one call, so the write goes to the offline
// queue; Direct lets it reach the service.
enum class Via { Queued, Direct };

struct Step
{
    Op op;
    Via via;
};

// Label writes pass this stream with the target's feed, so the service records them in that feed's
// folders, which serviceHas checks as "Replayed".
const QString LabelStream = QStringLiteral("user/-/label/Replayed");

class OfflineReplayTest : public SyncEngineTest
{
protected:
    // Items of subscribed feeds, one per case, with the feed they come from.
    struct Target
    {
        qint64 id = 0;
        QString feed;
    };
    // Walks the account's items in order and keeps at most `wanted` of them. It returns fewer when
    // there are not enough distinct subscribed feeds, which each caller asserts against.
    QList<Target> targets(qsizetype wanted)
    {
        QList<Target> found;
        QSet<QString> feeds;
        m_service->withState([&](ReaderServiceState &state) {
            ReaderAccount &account = *state.account;
            for (const SampleItem &item : account.items()) {
                // One item per feed, so that each label case has its own
                // subscription.
                if (found.size() < wanted && account.isSubscribed(item.streamId)
                    && !feeds.contains(item.streamId)) {
                    feeds.insert(item.streamId);
                    found.append({ item.id, item.streamId });
                }
            }
        });
        return found;
    }

    void perform(const Target &target, const Step &step)
    {
        const bool labelWrite = step.op == Op::Label || step.op == Op::Unlabel;
        // Label writes edit the subscription and all other ops edit the item's tags, so the
        // failure must go on the route this op uses.
        const QByteArray path
            = labelWrite ? "/reader/api/0/subscription/edit" : "/reader/api/0/edit-tag";
        if (step.via == Via::Queued)
            m_service->injectFailure(path, { 503 });
        const ArticlePtr article = Article::create();
        // The connector finds the item by the feed ID field, set here to the post ID derived from
        // the numeric item id.
        article->setFeedID(ItemIds::postIDFromGenericID(QString::number(target.id)));
        bool answered = false;
        // The write runs on the worker thread, and onWorker returns only once it has finished, so
        // answered is set before it is checked.
        onWorker([&] {
            switch (step.op) {
            case Op::Star:
                answered = m_connector.setFavor(article);
                break;
            case Op::Unstar:
                answered = m_connector.setUnFavor(article);
                break;
            case Op::Read:
                answered = m_connector.setRead(article);
                break;
            case Op::Unread:
                answered = m_connector.setUnRead(article);
                break;
            case Op::Like:
                answered = m_connector.setLike(article);
                break;
            case Op::Unlike:
                answered = m_connector.setUnLike(article);
                break;
            case Op::Label:
                answered = m_connector.setLabel(LabelStream, target.feed);
                break;
            case Op::Unlabel:
                answered = m_connector.unsetLabel(LabelStream, target.feed);
                break;
            }
        });
        // Cleared right after the call so that the next step and the later replay reach the
        // service.
        m_service->clearFailures();
        // Item writes answer NO when queued, label writes YES.
        if (step.via == Via::Direct) {
            EXPECT_TRUE(answered);
        }
    }

    // Whether the service holds the state that `op` sets.
    bool serviceHas(const Target &target, Op op)
    {
        bool has = false;
        m_service->withState([&](ReaderServiceState &state) {
            ReaderAccount &account = *state.account;
            // Not checked for null, because every target comes from an item of this account.
            const SampleItem &item = *account.item(target.id);
            const auto in
                = [&item](const char *key) { return item.streams.contains(QLatin1String(key)); };
            switch (op) {
            case Op::Star:
                has = in("state/com.google/starred");
                break;
            case Op::Unstar:
                has = !in("state/com.google/starred");
                break;
            case Op::Read:
                has = !account.isUnread(item);
                break;
            case Op::Unread:
                has = account.isUnread(item);
                break;
            case Op::Like:
                has = in("state/com.google/like");
                break;
            case Op::Unlike:
                has = !in("state/com.google/like");
                break;
            case Op::Label:
            case Op::Unlabel:
                // One expression serves both label ops: it is true when the feed's folder
                // membership matches whether the op was Label.
                has = account.feed(target.feed)->folders.contains(QStringLiteral("Replayed"))
                    == (op == Op::Label);
                break;
            }
        });
        return has;
    }

    void replay()
    {
        // Sends what the queue still holds, on the worker thread that the engine's queue work runs
        // on.
        onWorker([this] { m_engine->checkForUnsendActions(); });
    }

    // The queue's rows as they are on disk.
    static QList<QVariantList> queueRows()
    {
        // Every column is read as text in rowid order, so restoreQueue can write back the same
        // rows with their rowids.
        QList<QVariantList> rows;
        for (const EGODatabaseRow &row : SQLiteWrapper::sharedManager().executeQuery(
                 QStringLiteral("SELECT rowid, url, body, retry, done, timestamp, itemID, flag, "
                                "value FROM gReaderActionCache ORDER BY rowid"))) {
            QVariantList values;
            for (const QString &text : row.columnData())
                values.append(text);
            rows.append(values);
        }
        return rows;
    }
    static void restoreQueue(const QList<QVariantList> &rows)
    {
        SQLiteWrapper &db = SQLiteWrapper::sharedManager();
        // The table is emptied first, so any row the replay added or retired after the snapshot is
        // gone.
        db.executeUpdate(QStringLiteral("DELETE FROM gReaderActionCache"));
        for (const QVariantList &row : rows)
            db.executeUpdate(QStringLiteral("INSERT INTO gReaderActionCache (rowid, url, body, "
                                            "retry, done, timestamp, itemID, flag, value) VALUES "
                                            "(?,?,?,?,?,?,?,?,?)"),
                             row);
    }
};

// Ten cases, each on its own item, mix queued and direct steps; only each case's last step decides
// what the service must end with.
TEST_F(OfflineReplayTest, theServiceEndsWithTheUsersLastActionHoweverEachWriteWent)
{
    struct Case
    {
        const char *name;
        QList<Step> steps;
    };
    const Case cases[] = {
        { "star queued, unstar queued",
          { { Op::Star, Via::Queued }, { Op::Unstar, Via::Queued } } },
        { "star queued, unstar direct",
          { { Op::Star, Via::Queued }, { Op::Unstar, Via::Direct } } },
        { "star direct, unstar queued",
          { { Op::Star, Via::Direct }, { Op::Unstar, Via::Queued } } },
        { "unstar queued, star direct",
          { { Op::Unstar, Via::Queued }, { Op::Star, Via::Direct } } },
        { "star, unstar, star queued",
          { { Op::Star, Via::Queued }, { Op::Unstar, Via::Queued }, { Op::Star, Via::Queued } } },
        { "read queued, unread direct",
          { { Op::Read, Via::Queued }, { Op::Unread, Via::Direct } } },
        { "unread queued, read queued",
          { { Op::Unread, Via::Queued }, { Op::Read, Via::Queued } } },
        { "like queued, unlike direct",
          { { Op::Like, Via::Queued }, { Op::Unlike, Via::Direct } } },
        { "label queued, unlabel direct",
          { { Op::Label, Via::Queued }, { Op::Unlabel, Via::Direct } } },
        { "unlabel queued, label direct",
          { { Op::Unlabel, Via::Queued }, { Op::Label, Via::Direct } } },
    };
    // One target per case. The assert stops the test early if the account has fewer subscribed
    // feeds than there are cases.
    const QList<Target> items = targets(std::size(cases));
    ASSERT_EQ(items.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < items.size(); ++i) {
        for (const Step &step : cases[i].steps)
            perform(items[i], step);
    }
    // One replay after all cases, so the queued writes of every item are sent together and must
    // not undo direct writes made after them.
    replay();
    // A second replay finds nothing left to send.
    m_service->clearRequests();
    replay();
    // Only the edit-tag route is checked here.
    EXPECT_TRUE(m_service->requests("/reader/api/0/edit-tag").isEmpty());
    for (qsizetype i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // For example, "unstar queued, star direct" must end starred, even though the queued
        // unstar is sent by the replay after the direct star.
        EXPECT_TRUE(serviceHas(items[i], cases[i].steps.last().op));
    }
}

TEST_F(OfflineReplayTest, aKillBetweenTwoSendsNeverLetsAnOlderWriteWin)
{
    const QList<Target> items = targets(2);
    ASSERT_EQ(items.size(), 2);
    const Target &first = items[0];
    const Target &second = items[1];
    // Toggled while the service was down.
    for (Op op : { Op::Star, Op::Unstar, Op::Star })
        perform(first, { op, Via::Queued });
    for (Op op : { Op::Unstar, Op::Star, Op::Unstar })
        perform(second, { op, Via::Queued });
    // Six queued toggles are expected to leave two pending rows, one per item and state.
    EXPECT_EQ(OfflineWriteQueue::pendingCount(), 2);

    // The program dies after the service took the sends and before their
    // marks reached the disk: the restarted replay finds every row as it was.
    const QList<QVariantList> beforeKill = queueRows();
    replay();
    EXPECT_TRUE(serviceHas(first, Op::Star));
    // Puts back the rows as they were before the replay, so the next replay sends them again as a
    // restarted program would.
    restoreQueue(beforeKill);
    // Meanwhile the service lost the second item's state to another client.
    m_service->withState([&](ReaderServiceState &state) {
        // Stars the second item at the service, as another client would; the second replay must
        // still leave it unstarred, its last queued op.
        state.account->addStream(*state.account->item(second.id),
                                 QStringLiteral("state/com.google/starred"), NowSeconds * 1000000);
    });
    replay();
    EXPECT_TRUE(serviceHas(first, Op::Star));
    EXPECT_TRUE(serviceHas(second, Op::Unstar));

    // Rows an interrupted queuing left behind (inserted, the older ones not
    // yet retired): only the newest per item and state is sent.
    m_service->clearRequests();
    // %1 is the edit-tag field, "a" to add the starred tag or "r" to remove it; %2 is the item.
    const QString body = QStringLiteral("ac=edit-tags&%1=user/-/state/com.google/starred&i=%2&T=");
    const QString url
        = ReaderRequest::readerUrl(QStringLiteral("/reader/api/0/edit-tag?client=scroll"))
              .toString(QUrl::FullyEncoded);
    const QString item = ItemIds::postIDFromGenericID(QString::number(first.id));
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    int timestamp = 0;
    // The order remove, add, remove gets timestamps 1, 2 and 3. Only the last is expected to be
    // sent, giving one edit-tag request and an unstarred item.
    for (const char *field : { "r", "a", "r" }) {
        const QString plain = body.arg(QLatin1String(field), item);
        // writeKey gives the item, flag and value columns the inserted rows are stored with; it is
        // asserted valid so those columns are filled.
        const OfflineWriteQueue::WriteKey key = OfflineWriteQueue::writeKey(url, plain);
        ASSERT_TRUE(key.isValid());
        db.executeUpdate(QStringLiteral("INSERT INTO gReaderActionCache (url, body, timestamp, "
                                        "itemID, flag, value) VALUES (?,?,?,?,?,?)"),
                         { OfflineWriteQueue::encode(url), OfflineWriteQueue::encode(plain),
                           ++timestamp, key.itemID, key.flag, key.value });
    }
    replay();
    EXPECT_EQ(m_service->requests("/reader/api/0/edit-tag").size(), 1);
    EXPECT_TRUE(serviceHas(first, Op::Unstar));
}

TEST_F(OfflineReplayTest, aPendingStarSurvivesTheListingTheStarCheckAndARewrittenRow)
{
    // A full cycle first, so the chosen item already has its article row in the store.
    runFullCycle();
    // An item the service has not starred, starred by the user while the
    // service is down.
    qint64 id = 0;
    m_service->withState([&](ReaderServiceState &state) {
        for (const SampleItem &item : state.account->items()) {
            // Takes the first subscribed item the service has not starred that has exactly one
            // article row.
            if (id == 0 && state.account->isSubscribed(item.streamId)
                && !item.streams.contains(QStringLiteral("state/com.google/starred"))
                && count(QStringLiteral("SELECT count(1) FROM articles WHERE postID = ?"),
                         { ItemIds::postIDFromGenericID(QString::number(item.id)) })
                    == 1)
                id = item.id;
        }
    });
    ASSERT_NE(id, 0);
    const QString postID = ItemIds::postIDFromGenericID(QString::number(id));
    // The item is marked favored locally, as the window would, before the star write is queued.
    SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral("UPDATE articles SET favored = 1 WHERE postID = ?"), { postID });
    perform({ id, QString() }, { Op::Star, Via::Queued });
    ASSERT_EQ(OfflineWriteQueue::pendingCount(), 1);
    const auto favored = [&postID] {
        return count(QStringLiteral("SELECT favored FROM articles WHERE postID = ?"), { postID });
    };

    // Still down: the state-change pass lists "unstarred" and its star
    // check does not find the item; the store keeps the user's star.
    m_service->injectFailure("/reader/api/0/edit-tag", { 503 });
    m_clock.advance(60);
    onWorker([this] {
        m_engine->stateChanges().updateStateChangesFromGoogleSince(QStringLiteral("0"));
    });
    EXPECT_EQ(favored(), 1);
    // The service lists the item again and its row is rewritten.
    onWorker([&] {
        // Lists every reading-list id from 0 and fetches the items not yet fetched, so the item's
        // row may be written again; favored must stay 1.
        m_engine->itemIds().loadAllIDsFromGoogleSince(
            QStringLiteral("0"), QStringLiteral("s=user/-/state/com.google/reading-list&"),
            QStringLiteral("10000"), false, ItemIds::IncrementalPass);
        m_engine->itemIds().loadArticlesForNonFetchedIDs({}, ItemIds::IncrementalPass);
    });
    EXPECT_EQ(favored(), 1);

    // Sent at last: from then on the service's state is the store's again.
    m_service->clearFailures();
    m_clock.advance(60);
    onWorker([this] {
        m_engine->stateChanges().updateStateChangesFromGoogleSince(QStringLiteral("0"));
    });
    // With the failure cleared, this pass is expected to send the pending star, and the local
    // favored value stays 1 after it.
    EXPECT_TRUE(serviceHas({ id, QString() }, Op::Star));
    EXPECT_EQ(favored(), 1);
}

} // namespace
} // namespace tavik::test
