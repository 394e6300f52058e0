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
#include <algorithm>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;

QString tr(const char *text)
{
    return QCoreApplication::translate("ItemIdPipeline", text);
}
} // namespace

namespace tavik {

namespace {

// Ends a load however it returns.
class LoadEnd
{
public:
    LoadEnd(ReplyBreaks &breaks, quint64 pass)
        : m_breaks(breaks)
        , m_pass(pass)
    { }
    ~LoadEnd() { m_breaks.endLoad(m_pass); }
    LoadEnd(const LoadEnd &) = delete;
    LoadEnd &operator=(const LoadEnd &) = delete;

private:
    ReplyBreaks &m_breaks;
    const quint64 m_pass;
};

} // namespace

ItemIdPipeline::ItemIdPipeline(SyncContext &context, NewArticleHandoff &handoff)
    : m_context(context)
    , m_handoff(handoff)
{
    m_breaks.setPassOpen([this](quint64 pass) { return m_context.readAhead.isOpen(pass); });
}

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

ItemIdPipeline::Queued ItemIdPipeline::queueItemsNotStored(const QString &since,
                                                           const QString &forFeeds,
                                                           const QString &number, StampCover *cover)
{
    const QByteArray reply
        = m_context.readAhead.getIDsForFeedAsJSON(forFeeds, since, number, cover);
    const ItemIdListParser::JsonIdList listed = ItemIdListParser::readIDsFromJSON(reply);
    // An article that is stored keeps its row as it is: loading it again
    // would only write over it. An id that waits as a recommendation waits
    // for its article instead: the recommendations' load stores it among
    // the recommendations only, and the article would wait for another
    // cycle (or, recommended again, for good).
    const QString sql = QStringLiteral(
        "INSERT INTO articleIDs (genericID,atomicID,timestamp,fetched) SELECT ?,?,?,? WHERE NOT "
        "EXISTS (SELECT 1 FROM articles WHERE postID = ?) ON CONFLICT (atomicID) DO UPDATE SET "
        "fetched = excluded.fetched, modified = CURRENT_TIMESTAMP WHERE articleIDs.fetched IN "
        "(1, 3)");
    const int fetched = ItemIds::loadStateForPassCode(ItemIds::StartupPass);
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    auto batch = db.transaction();
    QStringList postIDs;
    for (const ItemIdRecord &row : listed.records)
        postIDs.append(ItemIds::postIDFromGenericID(row.genericID));
    QSet<QString> stored;
    for (const EGODatabaseRow &row :
         db.executeQuery(QStringLiteral("SELECT postID FROM articles WHERE postID IN (SELECT "
                                        "value FROM json_each(?))"),
                         { JsonList::ofStrings(postIDs) }))
        stored.insert(row.stringForColumnIndex(0));
    Queued queued { listed.whole, 0 };
    for (qsizetype i = 0; i < listed.records.size(); ++i) {
        if (stored.contains(postIDs.at(i)))
            continue;
        ++queued.missing;
        const QString atomicID = ItemIds::atomicIDFromGenericID(listed.records.at(i).genericID);
        batch.executeUpdate(sql,
                            { ItemIds::genericIDFromAtomicID(atomicID).toLongLong(), atomicID,
                              listed.records.at(i).timestamp.toLongLong(), fetched,
                              postIDs.at(i) });
    }
    return queued;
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
    forgetLoadedRowsSetAside();
    Load load;
    load.pass = m_breaks.beginLoad(m_context.readAhead.passId());
    const LoadEnd loadEnd(m_breaks, load.pass);
    load.counted = asksOf(initial);
    for (;;) {
        const Ask ask = nextAsk(load, state);
        announceProgress(recommendation);
        if (initial == ItemIds::StartupPass)
            m_context.badgeCheck();
        // The items' flags are the service's when they were asked for.
        const WritesOnTheirWay::ListRequest listRequest;
        StoredBatch stored;
        QByteArray reply;
        PostsParser::Reading reading;
        {
            // Other loads leave the rows until they are stored, or wait.
            const ReplyBreaks::InFlight inFlight(m_breaks, load.counted, load.pass,
                                                 genericIDsOf(ask.rows));
            reply = ask.rows.isEmpty() ? QByteArray() : requestItems(ask.rows);
            reading = parseItems(reply, recommendation);
            stored = storeBatch(reading.articles, recommendation, listRequest.mark(),
                                load.recommendationsReplaced);
        }
        handOver(stored.newArticles, initial);
        m_context.post(QStringLiteral("wouldyoureloadsidebarplease"));
        if (SyncContext::stopRequested())
            return;
        if (ask.rows.isEmpty()) {
            storeBatchesAhead(load, initial);
            return;
        }
        const QList<BatchRow> unanswered = waitingRows(ask.rows, state);
        const ItemReplyFollowUp::Reply kind = replyKind(reply, reading);
        const ItemReplyFollowUp next = ItemReplyFollowUp::decide(
            kind, ask.rows.size(), unanswered.size(), ask.leftOutBefore,
            ask.rows.constFirst().genericID == load.brokeAt, load.asking);
        load.asking = next.next;
        const bool brokeAfterEntries = !unanswered.isEmpty() && unanswered.size() < ask.rows.size()
            && (kind == ItemReplyFollowUp::Reply::Cut
                || kind == ItemReplyFollowUp::Reply::BrokeOff);
        load.brokeAt = brokeAfterEntries ? unanswered.constFirst().genericID : QString();
        const QList<BatchRow> passedOver = unanswered.first(next.passedOver);
        if (next.giveUpOld)
            giveUpOldRows(passedOver);
        if (next.setAside)
            m_breaks.setAside(ReplyBreaks::Rows::Items, stillWaiting(passedOver, state), load.pass);
        else
            load.passedOver += stillWaiting(passedOver, state);
        // A failed request tells nothing of its rows: they wait for the next
        // load, and the rows after them are asked for all the same, unless
        // the service looks down.
        int brokenInARow = m_breaks.brokenInARow(load.pass);
        const bool ends = next.endsLoad(load.failedInARow, brokenInARow);
        m_breaks.setBrokenInARow(load.pass, brokenInARow);
        if (ends) {
            storeBatchesAhead(load, initial);
            return;
        }
        if (unanswered.size() > next.passedOver)
            load.asks.append({ unanswered.mid(next.passedOver), next.leftOut });
    }
}

ItemIdPipeline::Ask ItemIdPipeline::nextAsk(Load &load, int state)
{
    const qsizetype most = load.asking.rows(BatchSize);
    Ask ask;
    // Rows the pass asks no more for are passed over: those asked for as
    // often as a pass asks, and those another load has on their way. Each
    // round takes rows of the asks waiting, or selects without those rows,
    // so it ends.
    for (;;) {
        ask = load.asks.isEmpty() ? askNextBatch(load, state, most)
                                  : askWaitingRows(load, state, most);
        const QList<qint64> notToAsk = m_breaks.notToAsk(load.counted, load.pass);
        if (notToAsk.isEmpty() || ask.rows.isEmpty())
            break;
        const QSet<qint64> left(notToAsk.cbegin(), notToAsk.cend());
        ask.rows.removeIf(
            [&left](const BatchRow &row) { return left.contains(row.genericID.toLongLong()); });
        if (!ask.rows.isEmpty())
            break;
    }
    const qsizetype rows
        = load.asking.rowsOf(m_breaks.timesAsked(load.counted, load.pass, genericIDsOf(ask.rows)));
    if (rows < ask.rows.size()) {
        load.asks.append({ ask.rows.mid(rows), ask.leftOutBefore });
        ask.rows.resize(rows);
    }
    // A batch sent ahead was counted when it went out.
    if (!ask.rows.isEmpty() && !m_context.readAhead.hasItemsAhead(itemsBody(ask.rows)))
        m_breaks.countAsks(load.counted, load.pass, genericIDsOf(ask.rows));
    return ask;
}

ReplyBreaks::Asks ItemIdPipeline::asksOf(int initial)
{
    return initial == ItemIds::RecommendationPass ? ReplyBreaks::Asks::Recommendations
                                                  : ReplyBreaks::Asks::Articles;
}

QList<qint64> ItemIdPipeline::genericIDsOf(const QList<BatchRow> &rows)
{
    QList<qint64> genericIDs;
    genericIDs.reserve(rows.size());
    for (const BatchRow &row : rows)
        genericIDs.append(row.genericID.toLongLong());
    return genericIDs;
}

ItemIdPipeline::Ask ItemIdPipeline::askNextBatch(Load &load, int state, qsizetype most)
{
    const Selection selection = selectionOf(load);
    Ask ask { selectBatch(state, selection), false };
    // A batch sent ahead costs no request of its own, whatever the limit.
    if (ask.rows.size() > most && !m_context.readAhead.hasItemsAhead(itemsBody(ask.rows)))
        ask.rows.resize(most);
    // Only while every reply lately came whole: after a break the next
    // requests differ from the batches sent ahead.
    else if (most == BatchSize && load.failedInARow == 0 && m_breaks.brokenInARow(load.pass) == 0)
        load.sentAhead
            += sendNextBatchesAhead(state, ask.rows.size(), selection, load.counted, load.pass);
    return ask;
}

ItemIdPipeline::Ask ItemIdPipeline::askWaitingRows(Load &load, int state, qsizetype most)
{
    Ask ask { {}, load.asks.constLast().leftOutBefore };
    // The asks waiting are in the order their rows were asked, the last
    // first: those of a kind go on in one request.
    while (!load.asks.isEmpty() && ask.rows.size() < most
           && load.asks.constLast().leftOutBefore == ask.leftOutBefore) {
        Ask &last = load.asks.last();
        const qsizetype taken = std::min(most - ask.rows.size(), last.rows.size());
        ask.rows += last.rows.first(taken);
        last.rows.remove(0, taken);
        if (last.rows.isEmpty())
            load.asks.removeLast();
    }
    // With a limit, the rows after come in the same request, so that what
    // the reply leaves goes first in the next; but not a batch sent ahead.
    if (load.asks.isEmpty() && !ask.leftOutBefore && load.asking.limit > 0
        && ask.rows.size() < most) {
        Selection selection = selectionOf(load);
        for (const BatchRow &row : std::as_const(ask.rows))
            selection.leftOut.append(row.genericID.toLongLong());
        const QList<BatchRow> after = selectBatch(state, selection);
        if (!m_context.readAhead.hasItemsAhead(itemsBody(after)))
            ask.rows += after.first(std::min(most - ask.rows.size(), after.size()));
    }
    return ask;
}

ItemIdPipeline::Selection ItemIdPipeline::selectionOf(const Load &load) const
{
    const ReplyBreaks::SetAside setAside = m_breaks.setAside(ReplyBreaks::Rows::Items, load.pass);
    return { load.passedOver + setAside.inPass + m_breaks.notToAsk(load.counted, load.pass),
             setAside.before };
}

void ItemIdPipeline::forgetLoadedRowsSetAside()
{
    const QList<qint64> setAside = m_breaks.allSetAside(ReplyBreaks::Rows::Items);
    if (setAside.isEmpty())
        return;
    JsonList genericIDs;
    for (const qint64 genericID : setAside)
        genericIDs.add(genericID);
    QSet<qint64> waiting;
    for (const EGODatabaseRow &row : SQLiteWrapper::sharedManager().executeQuery(
             QStringLiteral("SELECT genericID FROM articleIDs WHERE fetched != 1 AND genericID IN "
                            "(SELECT value FROM json_each(?))"),
             { genericIDs.parameter() }))
        waiting.insert(row.stringForColumn(QStringLiteral("genericID")).toLongLong());
    m_breaks.keepOnly(ReplyBreaks::Rows::Items, waiting);
}

ItemReplyFollowUp::Reply ItemIdPipeline::replyKind(const QByteArray &reply,
                                                   const PostsParser::Reading &reading)
{
    if (reading.whole)
        return ItemReplyFollowUp::Reply::Whole;
    if (!replyReachesLength(reply, 2) || !isItemList(reply))
        return ItemReplyFollowUp::Reply::Failed;
    return endsItsDocument(reply) ? ItemReplyFollowUp::Reply::BrokeOff
                                  : ItemReplyFollowUp::Reply::Cut;
}

bool ItemIdPipeline::endsItsDocument(const QByteArray &reply)
{
    // Told by its last bytes, as a reply's kind is by its first: whatever
    // broke the reader, a reply whose feed element closes came to its end.
    return reply.right(64).trimmed().endsWith("</feed>");
}

QList<ItemIdPipeline::BatchRow> ItemIdPipeline::selectBatch(int state, const Selection &selection,
                                                            qsizetype count, qsizetype offset)
{
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    const auto rowsOf = [](const EGODatabaseResult &result) {
        QList<BatchRow> rows;
        rows.reserve(result.count());
        for (const EGODatabaseRow &row : result)
            rows.append({ row.stringForColumn(QStringLiteral("genericID")),
                          row.stringForColumn(QStringLiteral("timestamp")) });
        return rows;
    };
    if (selection.leftOut.isEmpty() && selection.last.isEmpty())
        return rowsOf(db.executeQuery(
            QStringLiteral("SELECT genericID, timestamp FROM articleIDs WHERE fetched = ? ORDER BY "
                           "timestamp DESC LIMIT ? OFFSET ?"),
            { state, count, offset }));
    JsonList notFirst;
    for (const QList<qint64> *ids : { &selection.leftOut, &selection.last }) {
        for (const qint64 genericID : *ids)
            notFirst.add(genericID);
    }
    QList<BatchRow> rows = rowsOf(db.executeQuery(
        QStringLiteral("SELECT genericID, timestamp FROM articleIDs WHERE fetched = ? AND "
                       "genericID NOT IN (SELECT value FROM json_each(?)) ORDER BY timestamp "
                       "DESC LIMIT ? OFFSET ?"),
        { state, notFirst.parameter(), count, offset }));
    if (rows.size() == count || selection.last.isEmpty())
        return rows;
    // The rows taken last follow all others: past the end of those, the
    // offset goes on into them.
    qsizetype lastOffset = 0;
    if (rows.isEmpty() && offset > 0) {
        const EGODatabaseResult others = db.executeQuery(
            QStringLiteral("SELECT count(1) AS nr FROM articleIDs WHERE fetched = ? AND genericID "
                           "NOT IN (SELECT value FROM json_each(?))"),
            { state, notFirst.parameter() });
        const qsizetype before
            = others.count() == 0 ? 0 : others.rowAtIndex(0).intForColumn(QStringLiteral("nr"));
        lastOffset = std::max<qsizetype>(0, offset - before);
    }
    JsonList last;
    for (const qint64 genericID : selection.last)
        last.add(genericID);
    JsonList leftOut;
    for (const qint64 genericID : selection.leftOut)
        leftOut.add(genericID);
    rows += rowsOf(db.executeQuery(
        QStringLiteral(
            "SELECT genericID, timestamp FROM articleIDs WHERE fetched = ? AND genericID "
            "IN (SELECT value FROM json_each(?)) AND genericID NOT IN (SELECT value FROM "
            "json_each(?)) ORDER BY timestamp DESC LIMIT ? OFFSET ?"),
        { state, last.parameter(), leftOut.parameter(), count - rows.size(), lastOffset }));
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
QStringList ItemIdPipeline::sendNextBatchesAhead(int state, qsizetype batchRows,
                                                 const Selection &selection, ReplyBreaks::Asks asks,
                                                 quint64 pass)
{
    if (batchRows != BatchSize)
        return {};
    return sendBatchesAhead(state, BatchSize, selection, asks, pass);
}

QStringList ItemIdPipeline::sendBatchesAhead(int state, qsizetype offset,
                                             const Selection &selection, ReplyBreaks::Asks asks,
                                             quint64 pass)
{
    const int width = m_context.readAhead.aheadWidth();
    if (width == 0)
        return {};
    const QList<BatchRow> next = selectBatch(state, selection, BatchSize * width, offset);
    QStringList bodies;
    for (qsizetype at = 0; at < next.size(); at += BatchSize) {
        const QList<BatchRow> batch = next.mid(at, BatchSize);
        bodies.append(itemsBody(batch));
        // A batch already on its way is not sent again.
        if (!m_context.readAhead.hasItemsAhead(bodies.constLast()))
            m_breaks.countAsks(asks, pass, genericIDsOf(batch));
        m_context.readAhead.sendItemsAhead(bodies.constLast());
    }
    return bodies;
}

// A load that ends before it comes to a batch it sent ahead still has the
// reply on its way, or in: what it holds whole costs no request more.
void ItemIdPipeline::storeBatchesAhead(Load &load, int initial)
{
    const bool recommendation = initial == ItemIds::RecommendationPass;
    for (const QString &body : std::as_const(load.sentAhead)) {
        if (SyncContext::stopRequested())
            return;
        const WritesOnTheirWay::ListRequest listRequest;
        const std::optional<QByteArray> reply = m_context.readAhead.takeItemsAhead(body);
        if (!reply)
            continue;
        const PostsParser::Reading reading = parseItems(*reply, recommendation);
        if (reading.articles.isEmpty())
            continue;
        const StoredBatch stored = storeBatch(reading.articles, recommendation, listRequest.mark(),
                                              load.recommendationsReplaced);
        handOver(stored.newArticles, initial);
        m_context.post(QStringLiteral("wouldyoureloadsidebarplease"));
    }
    load.sentAhead.clear();
}

void ItemIdPipeline::sendFirstBatchesAhead(int initial)
{
    // As the load will select them, in the pass open here (with none,
    // nothing is sent ahead).
    const quint64 pass = m_context.readAhead.passId();
    if (pass == 0)
        return;
    const ReplyBreaks::Asks asks = asksOf(initial);
    const ReplyBreaks::SetAside setAside = m_breaks.setAside(ReplyBreaks::Rows::Items, pass);
    sendBatchesAhead(ItemIds::loadStateForPassCode(initial), 0,
                     { setAside.inPass + m_breaks.notToAsk(asks, pass), setAside.before }, asks,
                     pass);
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
    return readItemsReply(parser, reply);
}

PostsParser::Reading ItemIdPipeline::readItemsReply(PostsParser &parser, const QByteArray &reply)
{
    parser.setStopRequested(&SyncContext::stopRequested);
    // A reply that came to its end but broke at an entry it cannot read
    // still holds the entries after that one. A damaged item then holds up
    // only itself; asked again with the rows behind it, each further damaged
    // item in a batch would cost every row behind it one more ask. Each
    // damaged entry passed over costs a read of the reply's prolog: as many
    // as a request asks rows, and one more, are passed over at the most.
    const int mostBreaks = endsItsDocument(reply) ? BatchSize + 1 : 0;
    return parser.readReplyPastBreaks(reply, mostBreaks);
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

QList<ArticlePtr> ItemIdPipeline::dropItemsOfUnsubscribedFeeds(const QList<ArticlePtr> &stored,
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
    markDone(atomicIDs,
             recommendation ? ItemIds::loadStateForPassCode(ItemIds::RecommendationPass)
                            : AnyState);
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

void ItemIdPipeline::markDone(const QStringList &atomicIDs, int onlyInState)
{
    if (atomicIDs.isEmpty())
        return;
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    QVariantList genericIDs;
    genericIDs.reserve(atomicIDs.size());
    for (const QString &atomicID : atomicIDs)
        genericIDs.append(ItemIds::genericIDFromAtomicID(atomicID).toLongLong());
    const QString marks = ArticleRow::placeholders(atomicIDs.size());
    const QString inState = onlyInState == AnyState
        ? QString()
        : QStringLiteral(" AND fetched = %1").arg(onlyInState);
    db.executeUpdate(QStringLiteral("UPDATE articleIDs SET fetched = 1 where atomicID IN (%1)%2")
                         .arg(marks, inState),
                     QVariantList(atomicIDs.cbegin(), atomicIDs.cend()));
    // Rows the first statement marked are left as they are: writing the same
    // value again would only cost their index entries.
    db.executeUpdate(QStringLiteral("UPDATE articleIDs SET fetched = 1 where genericID IN (%1) "
                                    "AND fetched != 1%2")
                         .arg(marks, inState),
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
        FriendsFragment, since, number, [this](const QByteArray &idReply) {
            return friendsItemsBody(sharesInAskOrder(PostsParser().parseIDsFromJSON(idReply)));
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
    // Shares no longer listed are none of the load's business.
    QSet<qint64> named;
    for (const ItemIdRecord &row : listed.records)
        named.insert(row.genericID.toLongLong());
    m_breaks.keepOnly(ReplyBreaks::Rows::Shares, named);
    // Not past shares whose items never came, nor past shares the list did
    // not name: it failed, broke off or was a page of another kind. A first
    // list that names nothing vouches for nothing either until it has come
    // so in a few passes: it may be a service's glitch, and past its stamp
    // the shares made before it would never be listed again.
    const bool emptyFirst = since == QLatin1String("0") && listed.records.isEmpty();
    if (!loadFriendsShares(sharesInAskOrder(listed.records)) || !listed.whole)
        return;
    // A later list that names nothing leaves the stamp where it was, as the
    // reading list's does: the next list asks from it again and costs no
    // more, while a glitch's empty list would leave the shares made since
    // unlisted for good (no full cycle lists them from the beginning).
    if (listed.records.isEmpty() && !emptyFirst)
        return;
    if (emptyFirst) {
        const int before = InfoStamps::readOrZero(EmptyFirstFriendsLists).toInt();
        if (before + 1 < MostEmptyFirstFriendsLists) {
            InfoStamps::write(EmptyFirstFriendsLists, before + 1);
            return;
        }
    }
    InfoStamps::write(InfoStamps::LastFriendsShareRefresh, cover.stampAt(now));
}

QList<ItemIdRecord> ItemIdPipeline::sharesInAskOrder(const QList<ItemIdRecord> &rows) const
{
    const QList<qint64> setAside = m_breaks.allSetAside(ReplyBreaks::Rows::Shares);
    if (setAside.isEmpty())
        return rows;
    const QSet<qint64> last(setAside.cbegin(), setAside.cend());
    QList<ItemIdRecord> first;
    QList<ItemIdRecord> after;
    for (const ItemIdRecord &row : rows)
        (last.contains(row.genericID.toLongLong()) ? after : first).append(row);
    return first + after;
}

bool ItemIdPipeline::loadFriendsShares(const QList<ItemIdRecord> &rows)
{
    const quint64 pass = m_breaks.beginLoad(m_context.readAhead.passId());
    const LoadEnd loadEnd(m_breaks, pass);
    QList<ItemIdRecord> left = rows;
    ItemReplyFollowUp::Asking asking;
    QString brokeAt;
    bool everyRowAnswered = true;
    int failedInARow = 0;
    // Also when there are no rows: the service's reply is asked for as it
    // always was.
    do {
        // A short list asked for at once: rows that would make a last
        // request of their own of half a limit or less go with the rest, as
        // a reply cut at a part of its length brings fewer whole of fewer.
        qsizetype count = asking.rows(left.size());
        if (asking.limit > 0 && left.size() - count <= count / 2)
            count = left.size();
        const QList<ItemIdRecord> asked = left.first(count);
        // The items' flags are the service's when they were asked for.
        const WritesOnTheirWay::ListRequest listRequest;
        const QByteArray reply = m_context.readAhead.getPostsDataForIDs(friendsItemsBody(asked));
        const PostsParser::Reading reading = parseItems(reply, false);
        storeFriendsShares(reading.articles, listRequest.mark());
        QList<qint64> brought;
        for (const ArticlePtr &article : reading.articles)
            brought.append(
                ItemIds::genericIDFromAtomicID(ItemIds::atomicIDFromPostID(article->postID()))
                    .toLongLong());
        m_breaks.forgetEmptyReplies(ReplyBreaks::Rows::Shares, brought);
        if (asked.isEmpty())
            return everyRowAnswered;
        // Read no further for a stop, it tells nothing of the rows it did
        // not come to: they are no damaged rows to set aside.
        if (reading.stopped)
            return false;
        ItemReplyFollowUp::Reply kind = replyKind(reply, reading);
        // A reply read whole speaks for every share it was asked: the
        // service leaves out an item no longer shared, the parser one
        // without its via link. But one that holds none of several shares
        // asked is a glitch, not the service's word on each: taken at it,
        // the stamp would move past shares never stored.
        if (kind == ItemReplyFollowUp::Reply::Whole && reading.articles.isEmpty()
            && asked.size() > 1)
            kind = ItemReplyFollowUp::Reply::Failed;
        // Nor is one that holds none of one share, until it has come so in a
        // few passes (ReplyBreaks::MostEmptyReplies): the next pass lists it
        // again, from the same stamp. It is not asked again in this pass: a
        // glitch does not pass within one.
        if (kind == ItemReplyFollowUp::Reply::Whole && reading.articles.isEmpty()
            && m_breaks.countEmptyReply(ReplyBreaks::Rows::Shares,
                                        asked.constFirst().genericID.toLongLong(), pass)
                < ReplyBreaks::MostEmptyReplies)
            everyRowAnswered = false;
        const QList<ItemIdRecord> unanswered = kind == ItemReplyFollowUp::Reply::Whole
            ? QList<ItemIdRecord>()
            : rowsWithout(asked, reading.articles);
        const ItemReplyFollowUp next
            = ItemReplyFollowUp::decide(kind, asked.size(), unanswered.size(), false,
                                        asked.constFirst().genericID == brokeAt, asking);
        asking = next.next;
        brokeAt = !unanswered.isEmpty() && unanswered.size() < asked.size()
                && kind != ItemReplyFollowUp::Reply::Whole
            ? unanswered.constFirst().genericID
            : QString();
        // Those passed over are asked for by the next load, from the same
        // stamp.
        if (next.failure || next.passedOver > 0)
            everyRowAnswered = false;
        if (next.setAside) {
            QList<qint64> setAside;
            for (const ItemIdRecord &row : unanswered.first(next.passedOver))
                setAside.append(row.genericID.toLongLong());
            m_breaks.setAside(ReplyBreaks::Rows::Shares, setAside, pass);
        }
        int brokenInARow = m_breaks.brokenInARow(pass);
        const bool ends = next.endsLoad(failedInARow, brokenInARow);
        m_breaks.setBrokenInARow(pass, brokenInARow);
        if (ends || SyncContext::stopRequested())
            return false;
        left = unanswered.mid(next.passedOver) + left.mid(asked.size());
    } while (!left.isEmpty());
    return everyRowAnswered;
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
