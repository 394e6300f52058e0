#include "sync/Reconciliation.h"

#include "data/reader/GoogleConnector.h"
#include "data/reader/ReaderConstants.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/NotificationCenter.h"
#include "platform/ThreadRegistry.h"
#include "platform/UserDefaults.h"
#include "sync/ArticleListPort.h"
#include "sync/ItemIdPipeline.h"
#include "sync/ItemIds.h"
#include "sync/LocalUnreadQueries.h"
#include "sync/SyncContext.h"

#include <QCoreApplication>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("Reconciliation", text);
}
} // namespace

namespace tavik {

Reconciliation::Reconciliation(SyncContext &context, ItemIdPipeline &itemIds)
    : m_context(context)
    , m_itemIds(itemIds)
{ }

QString Reconciliation::cutOff() const
{
    return QString::number(m_context.clock.unixSeconds() - ThirtyDays);
}

void Reconciliation::updateUnreadChangesFromGoogle()
{
    SyncState &state = m_context.state;
    const qint64 now = m_context.clock.unixSeconds();
    if (now - state.lastUpdateUnreadChangesFromGoogle.load() < ThrottleSeconds)
        return;
    m_context.post(GoogleConnector::NetworkActivityStartNotification);
    state.lastUpdateUnreadChangesFromGoogle = now;
    if (now - state.lastUpdateRecommendationsFromGoogle.load() >= RecommendationSeconds)
        loadRecommendations(now);

    m_context.setCachingState(tr("Updating read state"));
    const QStringList unread = postIDs(m_context.googleconnector.getJSONIDsForFeed(
        QStringLiteral("s=user/-/state/com.google/reading-list&xt=user/-/state/com.google/read&"),
        cutOff(), QStringLiteral("50000")));
    if (unread.isEmpty()) {
        // A failed request must never mark the whole store read.
        m_context.post(GoogleConnector::NetworkActivityStopNotification);
        return;
    }
    markUnlistedRead(unread);
    m_context.setCachingState(tr("Updating fresh state"));
    clearStaleFresh(unread);
    ageOut();
    // The latest-unread list is not written back here: those articles are
    // read from the store without enclosures, comment count and several
    // flags, so rewriting their rows would lose those columns and undo the
    // unread flags this pass has just reconciled.
    m_context.post(GoogleConnector::NetworkActivityStopNotification);
}

void Reconciliation::loadRecommendations(qint64 now)
{
    m_itemIds.loadAllIDsFromGoogleSince(cutOff(), QStringLiteral("s=pop/topic/top/language/en&"),
                                        QStringLiteral("200"), false,
                                        ItemIds::RecommendationPass);
    m_itemIds.loadArticlesForNonFetchedIDs({}, ItemIds::RecommendationPass);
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

void Reconciliation::markUnlistedRead(const QStringList &unread)
{
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    {
        auto batch = db.transaction();
        db.executeUpdate(QStringLiteral("DELETE FROM memdb.unreadIDs"));
    }
    {
        auto batch = db.transaction();
        for (const QString &postID : unread)
            db.executeUpdate(QStringLiteral("INSERT INTO memdb.unreadIDs (postID) VALUES (?)"),
                             { postID });
    }
    auto batch = db.transaction();
    db.executeUpdate(QStringLiteral("update articles set unread=0 where unread=1 and postID not "
                                    "in (select postID from memdb.unreadIDs)"));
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

void Reconciliation::clearStaleFresh(const QStringList &unread)
{
    const QStringList read = postIDs(m_context.googleconnector.getJSONIDsForFeed(
        QStringLiteral("s=user/-/state/com.google/read&"), cutOff(), QStringLiteral("50000")));
    if (read.isEmpty())
        return;
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    QStringList fresh;
    for (const EGODatabaseRow &row : db.executeQuery(
             QStringLiteral("SELECT postID from articles where fresh=1 and published >= ?"),
             { cutOff().toLongLong() }))
        fresh.append(row.stringForColumn(QStringLiteral("postID")));
    const QStringList stale = staleFreshIDs(fresh, QSet<QString>(read.cbegin(), read.cend()),
                                            QSet<QString>(unread.cbegin(), unread.cend()));
    // The first transaction holds 100 updates and every later one 101.
    qsizetype chunk = FreshCommitCounter - 1;
    for (qsizetype index = 0; index < stale.size(); chunk = FreshCommitCounter) {
        auto batch = db.transaction();
        for (const qsizetype end = std::min(stale.size(), index + chunk); index < end; ++index)
            db.executeUpdate(
                QStringLiteral("UPDATE articles set fresh = 0, unread = 0 where postID = ? "),
                { stale.at(index) });
    }
}

void Reconciliation::ageOut()
{
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    const qint64 limit = cutOff().toLongLong();
    {
        auto batch = db.transaction();
        db.executeUpdate(
            QStringLiteral("UPDATE articles set unread = 0 where unread = 1 and published < ?"),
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
