#include "sync/ItemIdPipeline.h"

#include "data/archives/WritesOnTheirWay.h"
#include "data/parsers/PostsParser.h"
#include "data/reader/GoogleConnector.h"
#include "data/store/SQLiteWrapper.h"
#include "support/logging/DDLog.h"
#include "sync/ArticleBatch.h"
#include "sync/ArticleRow.h"
#include "sync/InfoStamps.h"
#include "sync/ItemIds.h"
#include "sync/JsonList.h"
#include "sync/NewArticleHandoff.h"
#include "sync/PendingWrites.h"
#include "sync/StampCover.h"
#include "sync/StreamEscaping.h"
#include "sync/SyncContext.h"
#include "sync/SyncState.h"
#include "sync/UnsubscribedFeeds.h"

#include <QCoreApplication>
#include <QSet>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;

QString tr(const char *text)
{
    return QCoreApplication::translate("ItemIdPipeline", text);
}
} // namespace

namespace tavik {

ItemIdPipeline::ItemIdPipeline(SyncContext &context, NewArticleHandoff &handoff)
    : m_context(context)
    , m_handoff(handoff)
{ }

QString ItemIdPipeline::stringWithFixedLength16(const QString &text)
{
    return ItemIds::stringWithFixedLength16(text);
}

bool ItemIdPipeline::replyReachesLength(const QByteArray &utf8, int units)
{
    int counted = 0;
    for (const char c : utf8) {
        if (counted >= units)
            break;
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80)
            counted += byte >= 0xF0 ? 2 : 1;
    }
    return counted >= units;
}

bool ItemIdPipeline::isItemList(const QByteArray &reply)
{
    // The feed element comes after the XML declaration and perhaps a
    // comment. Told by its text, not by the parser: a reply damaged early
    // may break off before libxml2's reader hands over its root, and it is
    // still a reply to the items asked.
    return reply.left(1024).contains("<feed");
}

bool ItemIdPipeline::loadAllIDsFromGoogleSince(const QString &since, const QString &forFeeds,
                                               const QString &number, bool updateTimestamp,
                                               int initial, StampCover *cover)
{
    return listIDsFromGoogleSince(since, forFeeds, number, updateTimestamp, initial, cover).result;
}

ItemIdPipeline::Listing ItemIdPipeline::listIDsFromGoogleSince(const QString &since,
                                                               const QString &forFeeds,
                                                               const QString &number,
                                                               bool updateTimestamp, int initial,
                                                               StampCover *cover)
{
    const qint64 now = m_context.clock.unixSeconds();
    StampCover ownCover;
    StampCover &covered = cover ? *cover : ownCover;
    const QByteArray reply
        = m_context.readAhead.getIDsForFeedAsJSON(forFeeds, since, number, &covered);
    // A stamp vouches for every id up to it: an error's page, or a list that
    // broke off, moves none past what it never listed.
    const ItemIdListParser::JsonIdList listed = ItemIdListParser::readIDsFromJSON(reply);
    if (updateTimestamp && listed.whole
        && InfoStamps::readOrZero(InfoStamps::LastArticlesStateRefresh) == QLatin1String("0"))
        InfoStamps::write(InfoStamps::LastArticlesStateRefresh, now);

    const QList<ItemIdRecord> &rows = listed.records;
    storeIdRows(rows, initial, listed.whole);

    bool result = !rows.isEmpty();
    if (initial == ItemIds::LoadMorePass)
        result = countInState(ItemIds::fetchedStateForPassCode(initial)) > 0;
    if (updateTimestamp && listed.whole && result)
        InfoStamps::write(InfoStamps::LastArticlesIDRefresh, covered.stampAt(now));
    return { listed.whole, result };
}

void ItemIdPipeline::storeIdRows(const QList<ItemIdRecord> &rows, int initial, bool answered)
{
    const QString verb = ItemIds::passCodeKeepsKnownIds(initial) ? QStringLiteral("IGNORE")
                                                                 : QStringLiteral("REPLACE");
    QString sql = QStringLiteral("INSERT OR %1 INTO articleIDs "
                                 "(genericID,atomicID,timestamp,fetched) VALUES (?,?,?,?)")
                      .arg(verb);
    // A recommendation is loaded into the recommendations only: an id that
    // waits for its article (listed by a pass whose load failed or was
    // stopped) keeps waiting for it, else the article would never be stored.
    if (initial == ItemIds::RecommendationPass)
        sql = QStringLiteral("INSERT INTO articleIDs (genericID,atomicID,timestamp,fetched) "
                             "VALUES (?,?,?,?) ON CONFLICT (atomicID) DO UPDATE SET genericID = "
                             "excluded.genericID, timestamp = excluded.timestamp, fetched = "
                             "excluded.fetched, modified = CURRENT_TIMESTAMP WHERE "
                             "articleIDs.fetched IN (1, 3)");
    const int fetched = ItemIds::fetchedStateForPassCode(initial);
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    auto batch = db.transaction();
    // The recommendations are those of the last list: the ids an earlier
    // one named whose items never came (their requests failed, or the pass
    // stopped) wait no more, unless this list names them again.
    if (initial == ItemIds::RecommendationPass && answered)
        batch.executeUpdate(QStringLiteral("UPDATE articleIDs SET fetched = 1 WHERE fetched = ?"),
                            { fetched });
    for (const ItemIdRecord &row : rows) {
        // Stored as integers only: the columns are compared and sorted as numbers.
        const qint64 genericID
            = ItemIds::genericIDFromAtomicID(ItemIds::atomicIDFromGenericID(row.genericID))
                  .toLongLong();
        batch.executeUpdate(sql,
                            { genericID, ItemIds::atomicIDFromGenericID(row.genericID),
                              row.timestamp.toLongLong(), fetched });
    }
}

int ItemIdPipeline::countInState(int state)
{
    const EGODatabaseResult result = SQLiteWrapper::sharedManager().executeQuery(
        QStringLiteral("SELECT count(1) as nr FROM articleIDs WHERE fetched = ?"), { state });
    return result.count() == 0 ? 0 : result.rowAtIndex(0).intForColumn(QStringLiteral("nr"));
}

bool ItemIdPipeline::hasWaitingIDs(int initial)
{
    return countInState(ItemIds::loadStateForPassCode(initial)) > 0;
}

void ItemIdPipeline::loadArticlesForNonFetchedIDs(const QStringList &ignored, int initial)
{
    Q_UNUSED(ignored)
    const int state = ItemIds::loadStateForPassCode(initial);
    const bool recommendation = initial == ItemIds::RecommendationPass;
    Load load;
    int failedInARow = 0;
    for (;;) {
        const bool fresh = load.asks.isEmpty();
        const Ask ask
            = fresh ? Ask { selectBatch(state, load.passedOver), false } : load.asks.takeLast();
        if (fresh)
            sendNextBatchesAhead(state, ask.rows.size(), load.passedOver);
        announceProgress(recommendation);
        if (initial == ItemIds::StartupPass)
            m_context.badgeCheck();
        // The items' flags are the service's when they were asked for.
        const WritesOnTheirWay::ListRequest listRequest;
        const QByteArray reply = ask.rows.isEmpty() ? QByteArray() : requestItems(ask.rows);
        const PostsParser::Reading reading = parseItems(reply, recommendation);
        const StoredBatch stored = storeBatch(reading.articles, recommendation, listRequest.mark(),
                                              load.recommendationsReplaced);
        handOver(stored.newArticles, initial);
        m_context.post(QStringLiteral("wouldyoureloadsidebarplease"));
        if (ask.rows.isEmpty() || SyncContext::stopRequested())
            return;
        const QList<BatchRow> unanswered = waitingRows(ask.rows, state);
        const ItemReplyFollowUp next = ItemReplyFollowUp::decide(
            replyKind(reply, reading), ask.rows.size(), unanswered.size(), ask.leftOutBefore);
        // A failed request tells nothing of its rows: they wait for the next
        // load, and the batches behind them are asked for all the same,
        // unless the service looks down.
        if (next.endsLoad(failedInARow))
            return;
        const QList<BatchRow> passedOver = unanswered.first(next.passedOver);
        if (next.giveUpOld)
            giveUpOldRows(passedOver);
        load.passedOver += stillWaiting(passedOver, state);
        if (unanswered.size() > next.passedOver)
            load.asks.append({ unanswered.mid(next.passedOver), next.leftOut });
    }
}

ItemReplyFollowUp::Reply ItemIdPipeline::replyKind(const QByteArray &reply,
                                                   const PostsParser::Reading &reading)
{
    if (reading.whole)
        return ItemReplyFollowUp::Reply::Whole;
    if (!replyReachesLength(reply, 2) || !isItemList(reply))
        return ItemReplyFollowUp::Reply::Failed;
    return ItemReplyFollowUp::Reply::BrokeOff;
}

QList<ItemIdPipeline::BatchRow>
ItemIdPipeline::selectBatch(int state, const QList<qint64> &passedOver, int count, int offset)
{
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    EGODatabaseResult result;
    if (passedOver.isEmpty()) {
        result = db.executeQuery(
            QStringLiteral("SELECT genericID, timestamp FROM articleIDs WHERE fetched = ? ORDER BY "
                           "timestamp DESC LIMIT ? OFFSET ?"),
            { state, count, offset });
    } else {
        JsonList left;
        for (const qint64 genericID : passedOver)
            left.add(genericID);
        result = db.executeQuery(
            QStringLiteral("SELECT genericID, timestamp FROM articleIDs WHERE fetched = ? AND "
                           "genericID NOT IN (SELECT value FROM json_each(?)) ORDER BY timestamp "
                           "DESC LIMIT ? OFFSET ?"),
            { state, left.parameter(), count, offset });
    }
    QList<BatchRow> rows;
    rows.reserve(result.count());
    for (const EGODatabaseRow &row : result)
        rows.append({ row.stringForColumn(QStringLiteral("genericID")),
                      row.stringForColumn(QStringLiteral("timestamp")) });
    return rows;
}

void ItemIdPipeline::announceProgress(bool recommendation)
{
    const EGODatabaseResult result = SQLiteWrapper::sharedManager().executeQuery(
        QStringLiteral("SELECT count(1) as nr FROM articleIDs WHERE fetched != 1"));
    const int pending
        = result.count() == 0 ? 0 : result.rowAtIndex(0).intForColumn(QStringLiteral("nr"));
    if (pending <= 0)
        return;
    m_context.setCachingState(
        (recommendation ? tr("Loading recomm. (%1)") : tr("Loading articles (%1)")).arg(pending));
}

// The batches after this one are those its rows leave when they are all
// stored. A batch whose rows do not all come back selects differently, its
// request differs, and the one sent ahead is not used.
void ItemIdPipeline::sendNextBatchesAhead(int state, qsizetype batchRows,
                                          const QList<qint64> &passedOver)
{
    if (batchRows == BatchSize)
        sendBatchesAhead(state, BatchSize, passedOver);
}

void ItemIdPipeline::sendBatchesAhead(int state, int offset, const QList<qint64> &passedOver)
{
    const int width = m_context.readAhead.aheadWidth();
    if (width == 0)
        return;
    const QList<BatchRow> next = selectBatch(state, passedOver, BatchSize * width, offset);
    for (qsizetype at = 0; at < next.size(); at += BatchSize)
        m_context.readAhead.sendItemsAhead(itemsBody(next.mid(at, BatchSize)));
}

void ItemIdPipeline::sendFirstBatchesAhead(int initial)
{
    sendBatchesAhead(ItemIds::loadStateForPassCode(initial), 0);
}

QString ItemIdPipeline::itemsBody(const QList<BatchRow> &rows)
{
    QString body;
    for (const BatchRow &row : rows)
        body += QStringLiteral("i=%1&").arg(row.genericID);
    for (const BatchRow &row : rows)
        body += QStringLiteral("it=%1&").arg(row.timestamp);
    return body;
}

QByteArray ItemIdPipeline::requestItems(const QList<BatchRow> &rows) const
{
    return m_context.readAhead.getPostsDataForIDs(itemsBody(rows));
}

PostsParser::Reading ItemIdPipeline::parseItems(const QByteArray &reply, bool recommendation) const
{
    if (!replyReachesLength(reply, 2))
        return {};
    PostsParser parser;
    parser.setGoogcon(&m_context.googleconnector);
    parser.setImageCache(m_context.imageCache);
    parser.setNoImageCaching(recommendation);
    return parser.readReply(reply);
}

ItemIdPipeline::StoredBatch ItemIdPipeline::storeBatch(const QList<ArticlePtr> &items,
                                                       bool recommendation, quint64 listRequested,
                                                       bool &recommendationsReplaced)
{
    StoredBatch stored;
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    auto batch = db.transaction();
    // The recommendations the load brings replace the earlier ones, once:
    // a load that asks for its rows in parts keeps every part.
    if (recommendation && !items.isEmpty() && !recommendationsReplaced) {
        db.executeUpdate(QStringLiteral("DELETE FROM memdb.recommarticles where recommendation = "
                                        "1 AND like = 0 AND favored = 0 AND shared = 0"));
        recommendationsReplaced = true;
    }
    if (!recommendation)
        PendingWrites::keepLocalFlags(items, listRequested);
    stored.newArticles = storeArticles(items, recommendation, true);
    if (!recommendation && !items.isEmpty()) {
        PendingWrites::keepPendingFlags(listRequested);
        stored.newArticles = dropItemsOfUnsubscribedFeeds(items, stored.newArticles);
    }
    batch.commit();
    return stored;
}

QList<ArticlePtr>
ItemIdPipeline::dropItemsOfUnsubscribedFeeds(const QList<ArticlePtr> &stored,
                                             const QList<ArticlePtr> &newArticles)
{
    QStringList postIDs;
    postIDs.reserve(stored.size());
    for (const ArticlePtr &article : stored)
        postIDs.append(article->postID());
    const QSet<QString> dropped = UnsubscribedFeeds::dropItemsOf(postIDs);
    if (dropped.isEmpty())
        return newArticles;
    QList<ArticlePtr> kept;
    for (const ArticlePtr &article : newArticles) {
        if (!dropped.contains(article->postID()))
            kept.append(article);
    }
    return kept;
}

void ItemIdPipeline::giveUpOldRows(const QList<BatchRow> &rows)
{
    const qint64 cutOffUsec = (m_context.clock.unixSeconds() - 120 * 60) * 1000 * 1000;
    JsonList genericIDs;
    for (const BatchRow &row : rows)
        genericIDs.add(row.genericID.toLongLong());
    SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral("UPDATE articleIDs SET fetched = 1 where genericID IN (SELECT value FROM "
                       "json_each(?)) AND timestamp < ? AND fetched != 1"),
        { genericIDs.parameter(), cutOffUsec });
}

QList<qint64> ItemIdPipeline::stillWaiting(const QList<BatchRow> &rows, int state)
{
    QList<qint64> waiting;
    for (const BatchRow &row : waitingRows(rows, state))
        waiting.append(row.genericID.toLongLong());
    return waiting;
}

QList<ItemIdPipeline::BatchRow> ItemIdPipeline::waitingRows(const QList<BatchRow> &rows, int state)
{
    if (rows.isEmpty())
        return {};
    JsonList genericIDs;
    for (const BatchRow &row : rows)
        genericIDs.add(row.genericID.toLongLong());
    QSet<QString> waiting;
    for (const EGODatabaseRow &row : SQLiteWrapper::sharedManager().executeQuery(
             QStringLiteral("SELECT genericID FROM articleIDs WHERE fetched = ? AND genericID IN "
                            "(SELECT value FROM json_each(?))"),
             { state, genericIDs.parameter() }))
        waiting.insert(row.stringForColumn(QStringLiteral("genericID")));
    QList<BatchRow> kept;
    for (const BatchRow &row : rows) {
        if (waiting.contains(row.genericID))
            kept.append(row);
    }
    return kept;
}

// The look-ups of the whole batch (the id rows' dates, the articles already
// stored) and its "fetched" marks are one statement each, not one per row:
// with the rows of one reply in one transaction the results are the same,
// and a first sync stores thousands of rows.
QList<ArticlePtr> ItemIdPipeline::storeArticles(const QList<ArticlePtr> &articles,
                                                bool recommendation, bool checkKnown)
{
    // A reply may hold more entries than were asked for; SQLite takes only so
    // many bound values in one statement.
    constexpr qsizetype RowsPerStatement = 500;
    if (articles.size() > RowsPerStatement) {
        QList<ArticlePtr> newArticles;
        for (qsizetype at = 0; at < articles.size(); at += RowsPerStatement)
            newArticles
                += storeArticles(articles.mid(at, RowsPerStatement), recommendation, checkKnown);
        return newArticles;
    }
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    QStringList atomicIDs;
    QStringList postIDs;
    atomicIDs.reserve(articles.size());
    postIDs.reserve(articles.size());
    for (const ArticlePtr &article : articles) {
        atomicIDs.append(ItemIds::atomicIDFromPostID(article->postID()));
        postIDs.append(article->postID());
    }
    const QHash<QString, QDateTime> dates = ArticleRow::idRowDates(atomicIDs);
    QSet<QString> known;
    if (checkKnown && !recommendation)
        known = storedPostIDs(postIDs);
    if (!recommendation)
        ArticleRow::keepFriendsShares(articles, postIDs);
    const ArticleRow::Store store
        = recommendation ? ArticleRow::Store::Recommendations : ArticleRow::Store::Articles;
    QList<ArticlePtr> newArticles;
    for (qsizetype i = 0; i < articles.size(); ++i) {
        Article &article = *articles.at(i);
        ArticleRow::fillEmptyDefaults(article);
        if (recommendation)
            article.setUnread(false);
        // A postID twice in one reply is new only the first time, as it
        // would be when each row looked itself up.
        else if (checkKnown && !known.contains(postIDs.at(i))) {
            known.insert(postIDs.at(i));
            newArticles.append(articles.at(i));
        }
        db.executeUpdate(ArticleRow::statement(store),
                         ArticleRow::values(article, store, dates.value(atomicIDs.at(i))));
    }
    markDone(atomicIDs);
    return newArticles;
}

QSet<QString> ItemIdPipeline::storedPostIDs(const QStringList &postIDs)
{
    QSet<QString> stored;
    if (postIDs.isEmpty())
        return stored;
    const EGODatabaseResult result = SQLiteWrapper::sharedManager().executeQuery(
        QStringLiteral("SELECT postID FROM articles WHERE postID IN (%1) and recommendation = 0")
            .arg(ArticleRow::placeholders(postIDs.size())),
        QVariantList(postIDs.cbegin(), postIDs.cend()));
    for (const EGODatabaseRow &row : result)
        stored.insert(row.stringForColumn(QStringLiteral("postID")));
    return stored;
}

void ItemIdPipeline::markDone(const QStringList &atomicIDs)
{
    if (atomicIDs.isEmpty())
        return;
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    QVariantList genericIDs;
    genericIDs.reserve(atomicIDs.size());
    for (const QString &atomicID : atomicIDs)
        genericIDs.append(ItemIds::genericIDFromAtomicID(atomicID).toLongLong());
    const QString marks = ArticleRow::placeholders(atomicIDs.size());
    db.executeUpdate(
        QStringLiteral("UPDATE articleIDs SET fetched = 1 where atomicID IN (%1)").arg(marks),
        QVariantList(atomicIDs.cbegin(), atomicIDs.cend()));
    // Rows the first statement marked are left as they are: writing the same
    // value again would only cost their index entries.
    db.executeUpdate(QStringLiteral("UPDATE articleIDs SET fetched = 1 where genericID IN (%1) "
                                    "AND fetched != 1")
                         .arg(marks),
                     genericIDs);
}

void ItemIdPipeline::handOver(const QList<ArticlePtr> &newArticles, int initial)
{
    if (newArticles.isEmpty())
        return;
    if (initial == ItemIds::StartupPass) {
        DDLogVerbose(QStringLiteral("addedNewArticlesOnStartup"));
        m_context.post(QStringLiteral("addedNewArticlesOnStartup"),
                       ArticleBatch::userInfo(newArticles));
        m_handoff.handOverOnStartup(newArticles);
    } else if (initial == ItemIds::IncrementalPass) {
        m_context.post(QStringLiteral("addedNewArticles"), ArticleBatch::userInfo(newArticles));
        m_handoff.handOver(newArticles);
    }
}

void ItemIdPipeline::addArticlesFromArray(const QList<ArticlePtr> &articles)
{
    // One batch: a write ending between the rows and their flags would leave
    // the service's older flag in its row.
    auto batch = SQLiteWrapper::sharedManager().transaction();
    storeArticles(articles, false, false);
    if (!articles.isEmpty()) {
        PendingWrites::keepPendingFlags();
        dropItemsOfUnsubscribedFeeds(articles, {});
    }
}

QString ItemIdPipeline::friendsItemsBody(const QList<ItemIdRecord> &rows)
{
    QStringList streams;
    QHash<QString, int> streamIndex;
    for (const ItemIdRecord &row : rows) {
        if (!streamIndex.contains(row.directStreamId)) {
            streamIndex.insert(row.directStreamId, int(streams.size()));
            streams.append(row.directStreamId);
        }
    }
    QString body;
    for (const QString &stream : streams)
        body += QStringLiteral("s=%1&").arg(StreamEscaping::escapedStreamId(stream));
    for (const ItemIdRecord &row : rows)
        body += QStringLiteral("i=%1&it=%2&indexes=%3&")
                    .arg(QString::number(row.genericID.toLongLong()),
                         QString::number(row.timestamp.toLongLong()))
                    .arg(streamIndex.value(row.directStreamId));
    body += QStringLiteral("rs=user/-/state/com.google/broadcast-friends&");
    return body;
}

void ItemIdPipeline::sendFriendsAhead(const QString &since, const QString &number)
{
    m_context.readAhead.sendIDsAheadThenItems(
        FriendsFragment, since, number, [](const QByteArray &idReply) {
            return friendsItemsBody(PostsParser().parseIDsFromJSON(idReply));
        });
}

void ItemIdPipeline::loadFriendsSharedArticlesFromGoogleSince(const QString &since,
                                                              const QString &number)
{
    const qint64 now = m_context.clock.unixSeconds();
    StampCover cover;
    const QByteArray idReply
        = m_context.readAhead.getIDsForFeedAsJSON(FriendsFragment, since, number, &cover);
    const ItemIdListParser::JsonIdList listed = ItemIdListParser::readIDsFromJSON(idReply);
    // Not past shares whose items never came, nor past shares the list did
    // not name: it failed, broke off or was a page of another kind.
    if (loadFriendsShares(listed.records) && listed.whole)
        InfoStamps::write(InfoStamps::LastFriendsShareRefresh, cover.stampAt(now));
}

bool ItemIdPipeline::loadFriendsShares(const QList<ItemIdRecord> &rows)
{
    QList<ItemIdRecord> asked = rows;
    bool everyRowAnswered = true;
    int failedInARow = 0;
    for (;;) {
        // The items' flags are the service's when they were asked for.
        const WritesOnTheirWay::ListRequest listRequest;
        const QByteArray reply = m_context.readAhead.getPostsDataForIDs(friendsItemsBody(asked));
        const PostsParser::Reading reading = parseItems(reply, false);
        storeFriendsShares(reading.articles, listRequest.mark());
        const ItemReplyFollowUp::Reply kind = replyKind(reply, reading);
        // A reply read whole speaks for every share it was asked: the
        // service leaves out an item no longer shared, the parser one
        // without its via link.
        const QList<ItemIdRecord> unanswered = kind == ItemReplyFollowUp::Reply::Whole
            ? QList<ItemIdRecord>()
            : rowsWithout(asked, reading.articles);
        const ItemReplyFollowUp next
            = ItemReplyFollowUp::decide(kind, asked.size(), unanswered.size(), false);
        if (next.endsLoad(failedInARow))
            return false;
        // Those passed over are asked for by the next load, from the same
        // stamp.
        if (next.failure || next.passedOver > 0)
            everyRowAnswered = false;
        if (unanswered.size() == next.passedOver)
            return everyRowAnswered;
        if (SyncContext::stopRequested())
            return false;
        asked = unanswered.mid(next.passedOver);
    }
}

QList<ItemIdRecord> ItemIdPipeline::rowsWithout(const QList<ItemIdRecord> &rows,
                                                const QList<ArticlePtr> &articles)
{
    QSet<QString> came;
    for (const ArticlePtr &article : articles)
        came.insert(ItemIds::atomicIDFromPostID(article->postID()));
    QList<ItemIdRecord> left;
    for (const ItemIdRecord &row : rows) {
        if (!came.contains(ItemIds::atomicIDFromGenericID(row.genericID)))
            left.append(row);
    }
    return left;
}

void ItemIdPipeline::storeFriendsShares(const QList<ArticlePtr> &items, quint64 listRequested)
{
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    auto batch = db.transaction();
    PendingWrites::keepLocalFlags(items, listRequested);
    QStringList atomicIDs;
    for (const ArticlePtr &article : items) {
        ArticleRow::fillEmptyDefaults(*article);
        db.executeUpdate(ArticleRow::statement(ArticleRow::Store::FriendsShares),
                         ArticleRow::values(*article, ArticleRow::Store::FriendsShares));
        atomicIDs.append(ItemIds::atomicIDFromPostID(article->postID()));
    }
    markDone(atomicIDs);
    if (!items.isEmpty())
        PendingWrites::keepPendingFlags(listRequested);
}

} // namespace tavik
