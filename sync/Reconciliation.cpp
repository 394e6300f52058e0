#include "sync/Reconciliation.h"

#include "data/archives/WritesOnTheirWay.h"
#include "data/parsers/ItemIdListParser.h"
#include "data/reader/GoogleConnector.h"
#include "data/reader/ReaderConstants.h"
#include "data/records/LocalStateChanges.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/NotificationCenter.h"
#include "platform/ThreadRegistry.h"
#include "platform/UserDefaults.h"
#include "support/logging/DDLog.h"
#include "sync/ArticleListPort.h"
#include "sync/ItemIdPipeline.h"
#include "sync/ItemIds.h"
#include "sync/JsonList.h"
#include "sync/LocalUnreadQueries.h"
#include "sync/PendingWrites.h"
#include "sync/SyncContext.h"

#include <QCoreApplication>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;

QString tr(const char *text)
{
    return QCoreApplication::translate("Reconciliation", text);
}
} // namespace

namespace tavik {

Reconciliation::Reconciliation(SyncContext &context, ItemIdPipeline &itemIds)
    : m_context(context)
    , m_itemIds(itemIds)
    , m_listFollowed(LocalStateChanges::mark())
{ }

bool Reconciliation::markedAllReadSinceItsList() const
{
    return LocalStateChanges::changedSince(m_listFollowed.load(), QStringLiteral("unread"))
        .everything;
}

QString Reconciliation::cutOff() const
{
    return QString::number(m_context.clock.unixSeconds() - ThirtyDays);
}

bool Reconciliation::recommendationsDue() const
{
    return m_context.clock.unixSeconds()
        - m_context.state.lastUpdateRecommendationsFromGoogle.load()
        >= RecommendationSeconds;
}

bool Reconciliation::isDue() const
{
    return m_context.clock.unixSeconds() - m_context.state.lastUpdateUnreadChangesFromGoogle.load()
        >= ThrottleSeconds;
}

// The lists show the service's state when they were asked for; a write of
// the user's since then has them asked for again (ReadAhead), so the mark
// below still parts older changes from newer ones.
void Reconciliation::sendListsAhead(bool withRecommendations)
{
    if (withRecommendations)
        m_context.readAhead.sendIDsAheadThenToken(RecommendationsQuery, cutOff(),
                                                  RecommendationsNumber);
    const QString cap = QString::number(m_listCap.load());
    m_context.readAhead.sendJSONIDsAhead(UnreadListQuery, cap);
    m_context.readAhead.sendJSONIDsAhead(ReadListQuery, cap);
}

void Reconciliation::updateUnreadChangesFromGoogle()
{
    SyncState &state = m_context.state;
    const qint64 now = m_context.clock.unixSeconds();
    if (now - state.lastUpdateUnreadChangesFromGoogle.load() < ThrottleSeconds)
        return;
    m_context.post(GoogleConnector::NetworkActivityStartNotification);
    const qint64 previous = state.lastUpdateUnreadChangesFromGoogle.exchange(now);
    // A stopped pass has not reconciled: the next one may at once.
    const auto putBackWhenStopped = [&state, previous] {
        if (SyncContext::stopRequested())
            state.lastUpdateUnreadChangesFromGoogle = previous;
    };
    sendListsAhead(false);
    if (now - state.lastUpdateRecommendationsFromGoogle.load() >= RecommendationSeconds)
        loadRecommendations(now);

    m_context.setCachingState(tr("Updating read state"));
    // Whatever the user changes from here on is newer than the list, and so
    // is every write delivered from here on.
    const WritesOnTheirWay::ListRequest listRequest;
    const quint64 listRequested = listRequest.mark();
    const ItemIdListParser::JsonIdList listed
        = ItemIdListParser::readIDsFromJSON(m_context.readAhead.getJSONIDsUtf8ForFeed(
            UnreadListQuery, QString::number(m_listCap.load())));
    QStringList genericIDs;
    genericIDs.reserve(listed.records.size());
    for (const ItemIdRecord &record : listed.records)
        genericIDs.append(record.genericID);
    const QStringList unread = postIDs(genericIDs);
    // An empty list, even one read to its end, is never followed (below):
    // what the counts showed is no more in the store than after a failure.
    m_unreadListMissed = !listed.whole || unread.isEmpty();
    if (unread.isEmpty()) {
        // A failed request must never mark the whole store read.
        putBackWhenStopped();
        m_context.post(GoogleConnector::NetworkActivityStopNotification);
        return;
    }
    if (!isWholeList(unread.size(), m_listCap.load())) {
        DDLogWarn(QStringLiteral("the unread list came back at its cap of %1 ids; articles "
                                 "missing from it are left as they are")
                      .arg(m_listCap.load()));
    }
    followUnreadList(unread, listRequested);
    if (!m_unreadListMissed && !SyncContext::stopRequested())
        m_listFollowed = listRequested;
    m_context.setCachingState(tr("Updating fresh state"));
    clearStaleFresh(unread, listRequested);
    ageOut();
    // The latest-unread list is not written back here: those articles are
    // read from the store without enclosures, comment count and several
    // flags, so rewriting their rows would lose those columns and undo the
    // unread flags this pass has just reconciled.
    putBackWhenStopped();
    m_context.post(GoogleConnector::NetworkActivityStopNotification);
}

void Reconciliation::loadRecommendations(qint64 now)
{
    m_itemIds.loadAllIDsFromGoogleSince(cutOff(), RecommendationsQuery, RecommendationsNumber,
                                        false, ItemIds::RecommendationPass);
    m_itemIds.loadArticlesForNonFetchedIDs({}, ItemIds::RecommendationPass);
    if (!SyncContext::stopRequested())
        m_context.state.lastUpdateRecommendationsFromGoogle = now;
}

QStringList Reconciliation::postIDs(const QStringList &genericIDs)
{
    QStringList ids;
    ids.reserve(genericIDs.size());
    for (const QString &genericID : genericIDs)
        ids.append(ItemIds::postIDFromGenericID(genericID));
    return ids;
}

void Reconciliation::followUnreadList(const QStringList &unread, quint64 listRequested)
{
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    {
        auto batch = db.transaction();
        db.executeUpdate(QStringLiteral("DELETE FROM memdb.unreadIDs"));
    }
    {
        // One statement for the whole list, in list order: the same rows as
        // one insert per id, without tens of thousands of statements.
        auto batch = db.transaction();
        db.executeUpdate(
            QStringLiteral("INSERT INTO memdb.unreadIDs (postID) SELECT value FROM json_each(?)"),
            { JsonList::ofStrings(unread) });
    }
    const PendingWrites::LeftAlone newer = PendingWrites::leftAloneSince("unread", listRequested);
    if (newer.everything)
        return;
    const QString leftAlone = QStringLiteral(" AND ") + newer.condition;
    const QVariantList &leftAloneParameters = newer.parameters;
    QStringList changed;
    {
        auto batch = db.transaction();
        // A list at its cap is not the whole list: what is missing from it may
        // well be unread still.
        if (isWholeList(unread.size(), m_listCap.load()))
            changed += returnedPostIDs(db.executeQuery(
                QStringLiteral("update articles set unread=0 where unread=1 and postID not in "
                               "(select postID from memdb.unreadIDs)")
                    + leftAlone + QStringLiteral(" RETURNING postID"),
                leftAloneParameters));
        // Only from the cut-off on, so that the ageing of the same pass does
        // not turn them back.
        changed += returnedPostIDs(db.executeQuery(
            QStringLiteral("UPDATE articles SET unread = 1 WHERE unread = 0 AND published >= ? "
                           "AND postID IN (SELECT postID FROM memdb.unreadIDs)")
                + leftAlone + QStringLiteral(" RETURNING postID"),
            QVariantList { cutOff().toLongLong() } + leftAloneParameters));
    }
    for (const QString &postID : changed)
        announceUpdate(postID);
}

QStringList Reconciliation::returnedPostIDs(const EGODatabaseResult &result)
{
    QStringList ids;
    ids.reserve(result.count());
    for (const EGODatabaseRow &row : result)
        ids.append(row.stringForColumnIndex(0));
    return ids;
}

void Reconciliation::announceUpdate(const QString &postID)
{
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("updatedArticleWithID"),
                                                         ItemIds::atomicIDFromPostID(postID));
}

QStringList Reconciliation::staleFreshIDs(const QStringList &fresh, const QSet<QString> &readIDs,
                                          const QSet<QString> &unreadIDs)
{
    QStringList stale;
    for (const QString &postID : fresh) {
        if (!readIDs.contains(postID) && !unreadIDs.contains(postID))
            stale.append(postID);
    }
    return stale;
}

void Reconciliation::clearStaleFresh(const QStringList &unread, quint64 listRequested)
{
    const QStringList read = postIDs(
        m_context.readAhead.getJSONIDsForFeed(ReadListQuery, QString::number(m_listCap.load())));
    if (read.isEmpty())
        return;
    // "In neither list" needs both lists whole; the unread list's cap was
    // reported when it came.
    if (!isWholeList(read.size(), m_listCap.load())) {
        DDLogWarn(QStringLiteral("the read list came back at its cap of %1 ids; fresh articles "
                                 "keep their flags")
                      .arg(m_listCap.load()));
        return;
    }
    if (!isWholeList(unread.size(), m_listCap.load()))
        return;
    // An article with a pending read or unread write keeps both flags until
    // the service has heard of it, and so does one whose write reached the
    // service after the unread list was asked for: neither list may show
    // it yet (a keep-unread delivered between the two lists is in neither).
    const PendingWrites::LeftAlone newer = PendingWrites::leftAloneSince("unread", listRequested);
    if (newer.everything)
        return;
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    QStringList fresh;
    for (const EGODatabaseRow &row : db.executeQuery(
             QStringLiteral("SELECT postID from articles where fresh=1 and published >= ? AND ")
                 + newer.condition,
             QVariantList { cutOff().toLongLong() } + newer.parameters))
        fresh.append(row.stringForColumn(QStringLiteral("postID")));
    const QStringList stale = staleFreshIDs(fresh, QSet<QString>(read.cbegin(), read.cend()),
                                            QSet<QString>(unread.cbegin(), unread.cend()));
    // The first transaction holds 100 updates and every later one 101.
    qsizetype chunk = FreshCommitCounter - 1;
    for (qsizetype index = 0; index < stale.size(); chunk = FreshCommitCounter) {
        auto batch = db.transaction();
        for (const qsizetype end = std::min(stale.size(), index + chunk); index < end; ++index)
            db.executeUpdate(
                QStringLiteral("UPDATE articles set fresh = 0, unread = 0 where postID = ? AND ")
                    + newer.condition,
                QVariantList { stale.at(index) } + newer.parameters);
    }
}

void Reconciliation::ageOut()
{
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    const qint64 limit = cutOff().toLongLong();
    {
        auto batch = db.transaction();
        db.executeUpdate(
            QStringLiteral("UPDATE articles set unread = 0 where unread = 1 and published < ? AND ")
                + PendingWrites::notPending("unread"),
            { limit });
    }
    auto batch = db.transaction();
    db.executeUpdate(
        QStringLiteral("UPDATE articles set fresh = 0 where fresh = 1 and published < ?"),
        { limit });
}

void Reconciliation::handleUpdateOnArticle(const Notification &notification)
{
    if (!notification.object.isValid())
        return;
    const QString postID = kItemIdPrefix + notification.object.toString();
    for (const ArticlePtr &article : m_context.articleList.content()) {
        if (article->postID() == postID)
            ThreadRegistry::instance().startWorker(
                QStringLiteral("updateArticleEntry"),
                [article, postID] { updateArticleEntryInBackground(article, postID); });
    }
}

void Reconciliation::updateArticleEntryInBackground(const ArticlePtr &article,
                                                    const QString &postID)
{
    const EGODatabaseResult result = SQLiteWrapper::sharedManager().executeQuery(
        QStringLiteral("SELECT unread, favored, shared, fresh, like FROM articles WHERE postID = ? "
                       "LIMIT 1"),
        { postID });
    if (result.count() == 0)
        return;
    const EGODatabaseRow row = result.rowAtIndex(0);
    article->setUnread(row.boolForColumn(QStringLiteral("unread")));
    article->setFavored(row.boolForColumn(QStringLiteral("favored")));
    article->setShared(row.boolForColumn(QStringLiteral("shared")));
    article->setFresh(row.boolForColumn(QStringLiteral("fresh")));
    article->setLike(row.boolForColumn(QStringLiteral("like")));
}

void Reconciliation::hideReadArticlesFromUnreadSections()
{
    const bool onlyUnread
        = UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("showonlyunread"));
    if (!onlyUnread && m_context.state.currentFeed() != SyncContext::AllUnread)
        return;
    ArticleListPort &list = m_context.articleList;
    const QList<ArticlePtr> content = list.content();
    const ArticlePtr selected = list.firstSelection();
    for (const ArticlePtr &article : content) {
        if (!article->unread() && article != selected)
            list.removeObject(article);
    }
    if (selected)
        list.scrollToSelection();
}

} // namespace tavik
