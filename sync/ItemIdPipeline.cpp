#include "sync/ItemIdPipeline.h"

#include "data/reader/GetPosts.h"
#include "data/reader/GoogleConnector.h"
#include "data/parsers/PostsParser.h"
#include "data/store/SQLiteWrapper.h"
#include "support/logging/DDLog.h"
#include "sync/ArticleBatch.h"
#include "sync/ArticleRow.h"
#include "sync/InfoStamps.h"
#include "sync/ItemIds.h"
#include "sync/NewArticleHandoff.h"
#include "sync/PendingWrites.h"
#include "sync/SyncContext.h"
#include "sync/StreamEscaping.h"
#include "sync/SyncState.h"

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

bool ItemIdPipeline::loadAllIDsFromGoogleSince(const QString &since, const QString &forFeeds,
                                               const QString &number, bool updateTimestamp,
                                               int initial)
{
    const qint64 now = m_context.clock.unixSeconds();
    const QString reply = m_context.googleconnector.getIDsForFeedAsJSON(forFeeds, since, number);
    const bool replied = reply.size() >= 2;
    if (updateTimestamp && replied
        && InfoStamps::readOrZero(InfoStamps::LastArticlesStateRefresh) == QLatin1String("0"))
        InfoStamps::write(InfoStamps::LastArticlesStateRefresh, now);

    const QList<ItemIdRecord> rows = PostsParser().parseIDsFromJSON(reply);
    storeIdRows(rows, initial);

    bool result = !rows.isEmpty();
    if (initial == ItemIds::LoadMorePass)
        result = countInState(ItemIds::fetchedStateForPassCode(initial)) > 0;
    if (updateTimestamp && replied && result)
        InfoStamps::write(InfoStamps::LastArticlesIDRefresh, now);
    return result;
}

void ItemIdPipeline::storeIdRows(const QList<ItemIdRecord> &rows, int initial)
{
    const QString verb = ItemIds::passCodeKeepsKnownIds(initial) ? QStringLiteral("IGNORE")
                                                                 : QStringLiteral("REPLACE");
    const QString sql = QStringLiteral("INSERT OR %1 INTO articleIDs "
                                       "(genericID,atomicID,timestamp,fetched) VALUES (?,?,?,?)")
                            .arg(verb);
    const int fetched = ItemIds::fetchedStateForPassCode(initial);
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    auto batch = db.transaction();
    for (const ItemIdRecord &row : rows) {
        // Stored as integers only: the columns are compared and sorted as numbers.
        const qint64 genericID = ItemIds::genericIDFromAtomicID(
                                     ItemIds::atomicIDFromGenericID(row.genericID))
                                     .toLongLong();
        batch.executeUpdate(sql, { genericID, ItemIds::atomicIDFromGenericID(row.genericID),
                                   row.timestamp.toLongLong(), fetched });
    }
}

int ItemIdPipeline::countInState(int state)
{
    const EGODatabaseResult result = SQLiteWrapper::sharedManager().executeQuery(
        QStringLiteral("SELECT count(1) as nr FROM articleIDs WHERE fetched = ?"), { state });
    return result.count() == 0 ? 0 : result.rowAtIndex(0).intForColumn(QStringLiteral("nr"));
}

void ItemIdPipeline::loadArticlesForNonFetchedIDs(const QStringList &ignored, int initial)
{
    Q_UNUSED(ignored)
    const int state = ItemIds::loadStateForPassCode(initial);
    const bool recommendation = initial == ItemIds::RecommendationPass;
    for (;;) {
        const int waitingBefore = countInState(state);
        const QList<BatchRow> rows = selectBatch(state);
        announceProgress(recommendation);
        if (initial == ItemIds::StartupPass)
            m_context.badgeCheck();
        const QString reply = rows.isEmpty() ? QString() : requestItems(rows);
        const QList<ArticlePtr> items = parseItems(reply, recommendation);
        const StoredBatch stored = storeBatch(rows, reply, items, recommendation);
        handOver(stored.newArticles, initial);
        m_context.post(QStringLiteral("wouldyoureloadsidebarplease"));
        if (rows.isEmpty() || countInState(state) >= waitingBefore
            || SyncContext::stopRequested())
            return;
    }
}

QList<ItemIdPipeline::BatchRow> ItemIdPipeline::selectBatch(int state) const
{
    const EGODatabaseResult result = SQLiteWrapper::sharedManager().executeQuery(
        QStringLiteral("SELECT genericID, timestamp FROM articleIDs WHERE fetched = ? ORDER BY "
                       "timestamp DESC LIMIT %1")
            .arg(BatchSize),
        { state });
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

QString ItemIdPipeline::requestItems(const QList<BatchRow> &rows) const
{
    QString body;
    for (const BatchRow &row : rows)
        body += QStringLiteral("i=%1&").arg(row.genericID);
    for (const BatchRow &row : rows)
        body += QStringLiteral("it=%1&").arg(row.timestamp);
    GetPosts getPosts;
    getPosts.setGoogcon(&m_context.googleconnector);
    return getPosts.getPostsDataForIDs(body);
}

QList<ArticlePtr> ItemIdPipeline::parseItems(const QString &reply, bool recommendation) const
{
    if (reply.size() < 2)
        return {};
    PostsParser parser;
    parser.setGoogcon(&m_context.googleconnector);
    parser.setImageCache(m_context.imageCache);
    parser.setNoImageCaching(recommendation);
    return parser.parseXML(reply);
}

ItemIdPipeline::StoredBatch ItemIdPipeline::storeBatch(const QList<BatchRow> &rows,
                                                       const QString &reply,
                                                       const QList<ArticlePtr> &items,
                                                       bool recommendation)
{
    StoredBatch stored;
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    auto batch = db.transaction();
    if (items.isEmpty() && reply.size() >= 4)
        giveUpOldRows(rows);
    if (recommendation && !items.isEmpty())
        db.executeUpdate(QStringLiteral("DELETE FROM memdb.recommarticles where recommendation = "
                                        "1 AND like = 0 AND favored = 0 AND shared = 0"));
    for (const ArticlePtr &article : items) {
        if (storeArticle(article, recommendation, true))
            stored.newArticles.append(article);
    }
    if (!recommendation && !items.isEmpty())
        PendingWrites::keepPendingFlags();
    batch.commit();
    return stored;
}

void ItemIdPipeline::giveUpOldRows(const QList<BatchRow> &rows)
{
    const qint64 cutOffUsec = (m_context.clock.unixSeconds() - 120 * 60) * 1000 * 1000;
    for (const BatchRow &row : rows)
        SQLiteWrapper::sharedManager().executeUpdate(
            QStringLiteral("UPDATE articleIDs SET fetched = 1 where genericID = ? AND timestamp < ?"),
            { row.genericID.toLongLong(), cutOffUsec });
}

bool ItemIdPipeline::storeArticle(const ArticlePtr &article, bool recommendation, bool checkKnown)
{
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    const QString atomicID = ItemIds::atomicIDFromPostID(article->postID());
    const QDateTime date = ArticleRow::idRowDate(atomicID);
    ArticleRow::fillEmptyDefaults(*article);
    bool isNew = false;
    if (recommendation) {
        article->setUnread(false);
        db.executeUpdate(ArticleRow::statement(ArticleRow::Store::Recommendations),
                         ArticleRow::values(*article, ArticleRow::Store::Recommendations, date));
    } else {
        if (checkKnown)
            isNew = db.executeQuery(QStringLiteral("SELECT postID FROM articles WHERE postID = ? "
                                                   "and recommendation = 0"),
                                    { article->postID() })
                        .count()
                == 0;
        db.executeUpdate(ArticleRow::statement(ArticleRow::Store::Articles),
                         ArticleRow::values(*article, ArticleRow::Store::Articles, date));
    }
    markDone(atomicID);
    return isNew;
}

void ItemIdPipeline::markDone(const QString &atomicID)
{
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    db.executeUpdate(QStringLiteral("UPDATE articleIDs SET fetched = 1 where atomicID = ?"),
                     { atomicID });
    db.executeUpdate(QStringLiteral("UPDATE articleIDs SET fetched = 1 where genericID = ?"),
                     { ItemIds::genericIDFromAtomicID(atomicID).toLongLong() });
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
    for (const ArticlePtr &article : articles)
        storeArticle(article, false, false);
    if (!articles.isEmpty())
        PendingWrites::keepPendingFlags();
}

void ItemIdPipeline::loadFriendsSharedArticlesFromGoogleSince(const QString &since,
                                                              const QString &number)
{
    const qint64 now = m_context.clock.unixSeconds();
    const QString idReply = m_context.googleconnector.getIDsForFeedAsJSON(
        QStringLiteral("s=user/-/state/com.google/broadcast-friends&"), since, number);
    const QList<ItemIdRecord> rows = PostsParser().parseIDsFromJSON(idReply);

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
    GetPosts getPosts;
    getPosts.setGoogcon(&m_context.googleconnector);
    const QString reply = getPosts.getPostsDataForIDs(body);
    const QList<ArticlePtr> items = parseItems(reply, false);

    {
        SQLiteWrapper &db = SQLiteWrapper::sharedManager();
        auto batch = db.transaction();
        for (const ArticlePtr &article : items) {
            ArticleRow::fillEmptyDefaults(*article);
            db.executeUpdate(ArticleRow::statement(ArticleRow::Store::FriendsShares),
                             ArticleRow::values(*article, ArticleRow::Store::FriendsShares));
            markDone(ItemIds::atomicIDFromPostID(article->postID()));
        }
        if (!items.isEmpty())
            PendingWrites::keepPendingFlags();
    }
    if (idReply.size() >= 2)
        InfoStamps::write(InfoStamps::LastFriendsShareRefresh, now);
}

} // namespace tavik
