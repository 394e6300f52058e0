#include "sync/FolderTagEntries.h"

#include "data/reader/GoogleConnector.h"
#include "data/store/SQLiteWrapper.h"
#include "support/logging/DDLog.h"
#include "sync/InfoStamps.h"
#include "sync/ItemIds.h"
#include "sync/StreamEscaping.h"
#include "sync/SyncContext.h"
#include "sync/UnsubscribedFeeds.h"

#include <QSet>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
} // namespace

namespace tavik {

FolderTagEntries::FolderTagEntries(SyncContext &context)
    : m_context(context)
{ }

bool FolderTagEntries::sameSubscriptions(const QList<SubscriptionObjectPtr> &a,
                                         const QList<SubscriptionObjectPtr> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const SubscriptionObject &x = *a.at(i);
        const SubscriptionObject &y = *b.at(i);
        if (x.idname() != y.idname() || x.title() != y.title() || x.cats() != y.cats()
            || x.sortId() != y.sortId() || x.htmlUrl() != y.htmlUrl()
            || x.lastUpdate() != y.lastUpdate())
            return false;
    }
    return true;
}

QMutex &FolderTagEntries::folderTableMutex()
{
    static QMutex mutex;
    return mutex;
}

void FolderTagEntries::loadFolderTagsEntries(const QList<SubscriptionObjectPtr> &subscriptions)
{
    {
        const QMutexLocker locker(&folderTableMutex());
        // A list applied since the caller took its own (the window's rename
        // applies one while a pass runs) rebuilt the table already.
        const bool stillTheEngines
            = sameSubscriptions(subscriptions, m_context.state.allSubscriptions());
        if (stillTheEngines
            && !sameSubscriptions(subscriptions, m_context.state.allSubscriptionsSaved())) {
            rebuildFolderTable(subscriptions);
            m_context.state.setAllSubscriptionsSaved(subscriptions);
        }
    }
    const qint64 now = m_context.clock.unixSeconds();
    // Every folder's and tag's list is known once the folder table is: they
    // are all sent ahead, and stored one by one in this order.
    const QList<ListRequest> folders = folderRequests();
    const QList<ListRequest> tags = tagRequests(folders);
    sendAhead(folders);
    sendAhead(tags);
    bool replyOk = loadFolders(folders);
    if (!tags.isEmpty())
        replyOk = loadTags(tags);
    if (replyOk)
        InfoStamps::write(InfoStamps::LastFolderTagsRefresh, now);
}

void FolderTagEntries::rebuildFolderTable(const QList<SubscriptionObjectPtr> &subscriptions)
{
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    // One transaction for the whole pass rather than one per subscription: a
    // commit is a file write, and readers then see the old table or the new
    // one, never a mixture.
    auto batch = db.transaction();
    for (const SubscriptionObjectPtr &subscription : subscriptions) {
        db.executeUpdate(QStringLiteral("DELETE FROM folderIDs where sourceID = ?"),
                         { subscription->idname() });
        for (const QString &folder : subscription->cats())
            db.executeUpdate(
                QStringLiteral("INSERT OR IGNORE INTO folderIDs (sourceID, folderID) VALUES (?,?)"),
                { subscription->idname(), folder });
    }
}

QList<FolderTagEntries::ListRequest> FolderTagEntries::folderRequests() const
{
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    QList<ListRequest> requests;
    const QString number = QString::number(m_folderListCap.load());
    for (const EGODatabaseRow &folderRow :
         db.executeQuery(QStringLiteral("SELECT DISTINCT folderID from folderIDs"))) {
        const QString folder = folderRow.stringForColumn(QStringLiteral("folderID"));
        if (folder.isEmpty())
            continue;
        QString excluded;
        for (const EGODatabaseRow &feed : db.executeQuery(
                 QStringLiteral("SELECT DISTINCT sourceID from folderIDs where folderID = ?"),
                 { folder }))
            excluded += QStringLiteral("xt=%1&").arg(StreamEscaping::escapedExcludedStreamId(
                feed.stringForColumn(QStringLiteral("sourceID"))));
        requests.append(
            { folder,
              QStringLiteral("s=%1&%2").arg(StreamEscaping::escapedStreamId(folder), excluded),
              number });
    }
    return requests;
}

QList<FolderTagEntries::ListRequest>
FolderTagEntries::tagRequests(const QList<ListRequest> &folders) const
{
    // The engine may still take a label for a tag that the subscription list
    // now files feeds under (a start that built the sidebar from an older
    // list, a tag list read before the list that made it a folder). Listed
    // as a tag it would have every item of its feeds filed under it, and
    // the item sheet and the folder's list would show them as tagged.
    QSet<QString> folderLabels;
    for (const ListRequest &folder : folders)
        folderLabels.insert(folder.streamId);
    QList<ListRequest> requests;
    const QString number = QString::number(m_tagListCap.load());
    for (const QString &tag : m_context.state.allTags()) {
        if (folderLabels.contains(tag))
            continue;
        requests.append(
            { tag, QStringLiteral("s=%1&").arg(StreamEscaping::escapedStreamId(tag)), number });
    }
    return requests;
}

void FolderTagEntries::sendAhead(const QList<ListRequest> &requests)
{
    for (const ListRequest &request : requests)
        m_context.readAhead.sendIDsAhead(request.query, QStringLiteral("0"), request.number);
}

// Answers the reply-ok flag of the last request made (false when none was).
bool FolderTagEntries::loadLists(const QList<ListRequest> &requests, const StoreList &store)
{
    bool replyOk = false;
    for (const ListRequest &request : requests) {
        if (SyncContext::stopRequested())
            break;
        const QByteArray reply = m_context.readAhead.getIDsForFeedAsJSON(
            request.query, QStringLiteral("0"), request.number);
        DDLogVerbose(QStringLiteral("start postsParse"));
        const ItemIdListParser::JsonIdList listed = ItemIdListParser::readIDsFromJSON(reply);
        DDLogVerbose(QStringLiteral("end postsParse"));
        replyOk = listed.whole;
        if (replyOk)
            store(request, listed.records);
    }
    return replyOk;
}

bool FolderTagEntries::loadFolders(const QList<ListRequest> &requests)
{
    // A list read whole replaces the folder's rows even when it lists
    // nothing: the rows a tag's listing left under the label before it
    // became a folder (its feeds' every item) would otherwise stay for good,
    // since a folder's list leaves its own feeds out and so mostly lists nothing.
    return loadLists(requests, [this](const ListRequest &request, const QList<ItemIdRecord> &rows) {
        QStringList postIDs;
        for (const ItemIdRecord &row : rows) {
            if (row.directStreamId.size() < 2
                || !row.directStreamId.startsWith(QLatin1String("user/"))
                || row.genericID.isEmpty())
                continue;
            postIDs.append(ItemIds::postIDFromGenericID(row.genericID));
        }
        storeTagRows(request.streamId, postIDs, rows.size() >= m_folderListCap.load());
    });
}

bool FolderTagEntries::loadTags(const QList<ListRequest> &requests)
{
    return loadLists(requests, [this](const ListRequest &request, const QList<ItemIdRecord> &rows) {
        QStringList postIDs;
        postIDs.reserve(rows.size());
        for (const ItemIdRecord &row : rows)
            postIDs.append(ItemIds::postIDFromGenericID(row.genericID));
        storeTagRows(request.streamId, postIDs, rows.size() >= m_tagListCap.load());
    });
}

void FolderTagEntries::storeTagRows(const QString &tagID, const QStringList &postIDs, bool cutOff)
{
    if (cutOff)
        DDLogWarn(QStringLiteral("the item list of %1 came back at its cap; its older rows are "
                                 "kept")
                      .arg(tagID));
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    // One scope per list: readers never see it half rebuilt.
    auto batch = db.transaction();
    if (!cutOff)
        db.executeUpdate(QStringLiteral("DELETE FROM tagIDs WHERE  tagID = ?"), { tagID });
    for (const QString &postID : postIDs)
        db.executeUpdate(
            QStringLiteral("INSERT OR REPLACE INTO tagIDs (tagID, postID) VALUES (?,?)"),
            { tagID, postID });
}

bool FolderTagEntries::unsubscribedFromFeedAtGoogle(const QString &streamId)
{
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    // Recorded in the same batch: items a pass stores afterwards go too.
    auto batch = db.transaction();
    UnsubscribedFeeds::record(streamId);
    db.executeUpdate(QStringLiteral("DELETE FROM articles where sourceID = ? and ")
                         + UnsubscribedFeeds::Dropped,
                     { streamId });
    db.executeUpdate(QStringLiteral("DELETE FROM folderIDs where sourceID = ?"), { streamId });
    return true;
}

void FolderTagEntries::folderRenamedAtGoogle(const QString &oldLabel, const QString &newLabel)
{
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    // Readers see the folder under its old label or its new one, never
    // split between the two.
    auto batch = db.transaction();
    db.executeUpdate(
        QStringLiteral("UPDATE OR IGNORE folderIDs SET folderID = ? WHERE folderID = ?"),
        { newLabel, oldLabel });
    db.executeUpdate(QStringLiteral("DELETE FROM folderIDs WHERE folderID = ?"), { oldLabel });
    db.executeUpdate(QStringLiteral("UPDATE OR IGNORE tagIDs SET tagID = ? WHERE tagID = ?"),
                     { newLabel, oldLabel });
    db.executeUpdate(QStringLiteral("DELETE FROM tagIDs WHERE tagID = ?"), { oldLabel });
}

} // namespace tavik
