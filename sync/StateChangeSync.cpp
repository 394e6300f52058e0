#include "sync/StateChangeSync.h"

#include "data/archives/OfflineWriteQueue.h"
#include "data/archives/WritesOnTheirWay.h"
#include "data/parsers/PostsParser.h"
#include "data/reader/GoogleConnector.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "support/logging/DDLog.h"
#include "sync/FolderTagEntries.h"
#include "sync/InfoStamps.h"
#include "sync/ItemIdPipeline.h"
#include "sync/ItemIds.h"
#include "sync/JsonList.h"
#include "sync/PendingWrites.h"
#include "sync/Reconciliation.h"
#include "sync/StateChangeStatements.h"
#include "sync/SyncContext.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;

QString tr(const char *text)
{
    return QCoreApplication::translate("StateChangeSync", text);
}

// Every live article of the item re-reads its flags.
void announceUpdate(const QString &atomicID)
{
    tavik::NotificationCenter::defaultCenter().postNotification(
        QStringLiteral("updatedArticleWithID"), atomicID);
}
} // namespace

namespace tavik {

StateChangeSync::StateChangeSync(SyncContext &context, FolderTagEntries &folderTags,
                                 Reconciliation &reconciliation)
    : m_context(context)
    , m_folderTags(folderTags)
    , m_reconciliation(reconciliation)
{ }

void StateChangeSync::checkForUnsendActions()
{
    // One replay at a time: a second caller waits, then finds what is left.
    QMutexLocker replaying(&m_replayMutex);
    if (OfflineWriteQueue::pendingCount() <= 0)
        return;
    m_context.setCachingState(tr("Sending changes..."));
    // Only the user's last word per item and state goes out; rows that an
    // interrupted queuing or an older version left behind it are retired.
    OfflineWriteQueue::retireSuperseded();
    const quint64 pass = m_context.readAhead.passId();
    const QList<OfflineWriteQueue::Entry> pending = OfflineWriteQueue::pending();
    QHash<qint64, quint64> stillPending;
    QList<OfflineWriteQueue::Entry> toSend;
    for (const OfflineWriteQueue::Entry &entry : pending) {
        const auto tried = m_triedInPass.constFind(entry.rowID);
        if (tried != m_triedInPass.cend())
            stillPending.insert(entry.rowID, tried.value());
        // A write the service refused a moment ago is refused again: a
        // second try in the same pass would only spend its tries twice as
        // fast, and give it up after half the time.
        if (pass == 0 || tried == m_triedInPass.cend() || tried.value() != pass)
            toSend.append(entry);
    }
    m_triedInPass = stillPending;
    for (const OfflineWriteQueue::Entry &entry : std::as_const(toSend)) {
        if (SyncContext::stopRequested())
            break;
        replay(entry, pass);
    }
    m_context.setCachingState(tr("Updating labels"));
}

void StateChangeSync::replay(const OfflineWriteQueue::Entry &entry, quint64 pass)
{
    GoogleConnector &connector = m_context.googleconnector;
    const std::optional<QString> url = OfflineWriteQueue::decode(entry.url);
    const std::optional<QString> body = OfflineWriteQueue::decode(entry.body);
    // A row that does not decipher can never be sent: it costs a retry like
    // a failed send, so that it stops being picked up.
    if (!url || !body) {
        countFailedTry(entry, pass);
        return;
    }
    if (!connector.isConnected())
        return;
    // A newer write, queued or delivered meanwhile, may have retired the row
    // since the list was read; the look and the send are one step for it.
    QMutexLocker ordered(&OfflineWriteQueue::writeOrder());
    if (!OfflineWriteQueue::isPending(entry))
        return;
    switch (connector.replaySavedRequest(*url, *body)) {
    case GoogleConnector::ReplayOutcome::Accepted:
        OfflineWriteQueue::markDone(entry);
        break;
    case GoogleConnector::ReplayOutcome::Failed:
        countFailedTry(entry, pass);
        break;
    case GoogleConnector::ReplayOutcome::Refused:
        DDLogWarn(QStringLiteral("a queued write not meant for the reader service was retired "
                                 "unsent"));
        OfflineWriteQueue::retire(entry);
        break;
    case GoogleConnector::ReplayOutcome::Cancelled:
        // The stop or the quit says nothing of the service: the write keeps
        // its tries for the next replay.
        break;
    }
}

void StateChangeSync::countFailedTry(const OfflineWriteQueue::Entry &entry, quint64 pass)
{
    OfflineWriteQueue::countRetry(entry);
    if (entry.retry + 1 >= OfflineWriteQueue::MaxReplays)
        giveUp(entry);
    else if (pass != 0)
        m_triedInPass.insert(entry.rowID, pass);
}

void StateChangeSync::giveUp(const OfflineWriteQueue::Entry &entry)
{
    const OfflineWriteQueue::WriteKey key = OfflineWriteQueue::storedWriteKey(entry);
    DDLogWarn(QStringLiteral("a queued write failed %1 times and is given up")
                  .arg(OfflineWriteQueue::MaxReplays));
    // Otherwise the store would keep the user's change for good while the
    // service, the unread counts and every other client go on without it.
    if (!PendingWrites::undoGivenUpWrite(key.itemID, key.flag, key.value))
        return;
    announceUpdate(ItemIds::atomicIDFromPostID(key.itemID));
    if (key.flag == QLatin1String("unread")) {
        // The state taken back is the one the store had before the user's
        // change; the service's unread list has the last word (another
        // client may have changed the item meanwhile), and the next counts
        // are applied as new, so that it is read.
        m_context.state.lastUpdateUnreadChangesFromGoogle = 0;
        m_context.state.setUnreadGoogleText(QString());
    }
}

void StateChangeSync::updateStateChangesFromGoogleSince(const QString &since,
                                                        const std::function<void()> &afterReplay)
{
    checkForUnsendActions();
    // Before the listing may go out ahead: what changes at the service after
    // it was sent is asked for again next time.
    const qint64 stamp = m_context.clock.unixSeconds();
    // Both lists show the user's writes from here on; the star check comes
    // after the changes are applied, its list is on its way meanwhile.
    ReadAhead &readAhead = m_context.readAhead;
    readAhead.sendObjectIDsAhead(StateChangesQuery, since, StateChangesNumber);
    readAhead.sendObjectIDsAhead(StarredQuery, QStringLiteral("0"),
                                 QString::number(m_starListCap.load()));
    if (afterReplay)
        afterReplay();
    {
        // A write delivered while the listing is on its way is newer than
        // what it lists.
        const WritesOnTheirWay::ListRequest listRequest;
        const QByteArray reply
            = readAhead.getIDsForFeed(StateChangesQuery, since, StateChangesNumber);
        PostsParser parser;
        parser.setGoogcon(&m_context.googleconnector);
        const QList<StateChange> changes = parser.parseStateChanges(reply);
        queueStateChanges(changes);
        if (ItemIdPipeline::replyReachesLength(reply, 2) && !changes.isEmpty())
            InfoStamps::write(InfoStamps::LastArticlesStateRefresh, stamp);
        for (const QString &atomicID : applyStateChanges(listRequest.mark()))
            announceUpdate(atomicID);
    }
    checkStars();
}

void StateChangeSync::queueStateChanges(const QList<StateChange> &changes)
{
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    auto batch = db.transaction();
    for (const StateChange &change : changes) {
        const QString atomicID = ItemIds::atomicIDFromGenericID(change.genericID);
        db.executeUpdate(QStringLiteral("INSERT OR REPLACE INTO stateChanges "
                                        "(genericID,atomicID,action,deleted,timestamp) VALUES "
                                        "(?,?,?,?,?)"),
                         { ItemIds::genericIDFromAtomicID(atomicID).toLongLong(), atomicID,
                           change.action, change.deleted, change.timestamp.toLongLong() });
    }
}

QStringList StateChangeSync::applyStateChanges(quint64 listRequested)
{
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    auto batch = db.transaction();
    // Oldest first, so that the newest change per item and action is the
    // one kept (rows left from earlier passes included).
    const EGODatabaseResult rows = db.executeQuery(
        QStringLiteral("SELECT genericID, atomicID, action,deleted FROM stateChanges ORDER BY "
                       "timestamp ASC, rowid ASC"));
    QList<qint64> order;
    QHash<qint64, QString> atomicIDs;
    QHash<qint64, StateChangeStatements::Newest> newest;
    for (const EGODatabaseRow &row : rows) {
        const qint64 genericID = row.longForColumn(QStringLiteral("genericID"));
        if (!atomicIDs.contains(genericID)) {
            order.append(genericID);
            atomicIDs.insert(genericID, row.stringForColumn(QStringLiteral("atomicID")));
        }
        newest[genericID].insert(row.stringForColumn(QStringLiteral("action")),
                                 row.boolForColumn(QStringLiteral("deleted")));
    }
    // What the listing may not set, per column: the same for every item.
    QHash<QString, PendingWrites::LeftAlone> leftAlone;
    const auto leftAloneFor = [&](const char *column) -> const PendingWrites::LeftAlone & {
        const QString key = QLatin1String(column);
        auto it = leftAlone.find(key);
        if (it == leftAlone.end())
            it = leftAlone.insert(key, PendingWrites::leftAloneSince(column, listRequested));
        return it.value();
    };
    QStringList touched;
    for (const qint64 genericID : order) {
        for (const auto &[action, deleted] :
             StateChangeStatements::effectiveChanges(newest.value(genericID))) {
            const auto statement = StateChangeStatements::statementFor(action, deleted);
            if (!statement)
                continue;
            QVariantList newer;
            if (statement->takesListMark) {
                const PendingWrites::LeftAlone &alone = leftAloneFor(statement->column);
                // The user set every article's flag since (a mark-all).
                if (alone.everything)
                    continue;
                newer = alone.parameters;
            }
            db.executeUpdate(statement->sql,
                             StateChangeStatements::parameters(*statement, genericID, newer));
        }
        touched.append(atomicIDs.value(genericID));
    }
    // Every item read above is done with: its rows go in one statement, as
    // nothing else writes to the table inside this transaction.
    JsonList done;
    for (const qint64 genericID : std::as_const(order))
        done.add(genericID);
    db.executeUpdate(QStringLiteral("DELETE FROM stateChanges WHERE genericID IN (SELECT value "
                                    "FROM json_each(?))"),
                     { done.parameter() });
    return touched;
}

void StateChangeSync::checkStars()
{
    const qsizetype cap = m_starListCap.load();
    // A star delivered while the list is on its way is newer than the list.
    const WritesOnTheirWay::ListRequest listRequest;
    const QByteArray reply = m_context.readAhead.getIDsForFeed(StarredQuery, QStringLiteral("0"),
                                                               QString::number(cap));
    if (!reply.startsWith("<object"))
        return;
    PostsParser parser;
    parser.setGoogcon(&m_context.googleconnector);
    const QList<StateChange> listed = parser.parseStateChanges(reply);
    // A list at its cap may have been cut off: older stars stay.
    if (listed.size() >= cap) {
        DDLogWarn(QStringLiteral("the starred list came back at its cap of %1 ids; local stars "
                                 "are left as they are")
                      .arg(cap));
        return;
    }
    QSet<QString> starred;
    for (const StateChange &change : listed)
        starred.insert(ItemIds::postIDFromGenericID(change.genericID));
    // A star or unstar still waiting in the queue, on its way or delivered
    // since the list was asked for is newer than the listing.
    const PendingWrites::LeftAlone newer
        = PendingWrites::leftAloneSince("favored", listRequest.mark());
    if (newer.everything)
        return;
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    QStringList unstarred;
    for (const EGODatabaseRow &row : db.executeQuery(
             QStringLiteral("select postid as localpostid from articles where favored = 1 AND ")
                 + newer.condition,
             newer.parameters)) {
        const QString postID = row.stringForColumn(QStringLiteral("localpostid"));
        if (!starred.contains(postID))
            unstarred.append(postID);
    }
    {
        // A star begun since the look above is newer than the listing too.
        auto batch = db.transaction();
        for (const QString &postID : unstarred)
            db.executeUpdate(
                QStringLiteral("UPDATE articles SET favored = 0 where favored = 1 and postID = ? "
                               "AND ")
                    + newer.condition,
                QVariantList { postID } + newer.parameters);
    }
    for (const QString &postID : unstarred) {
        if (!postID.isEmpty())
            announceUpdate(ItemIds::atomicIDFromPostID(postID));
    }
}

void StateChangeSync::cacheStateChangesInBackground()
{
    SyncState &state = m_context.state;
    if (state.isCachingAllInBackground.load())
        return;
    if (m_context.clock.unixSeconds() - state.lastUpdateUnreadChangesFromGoogle.load()
        < AfterReconciliationSeconds)
        return;
    m_context.setCachingState(tr("Updating folders/tags"));
    m_folderTags.loadFolderTagsEntries(state.allSubscriptions());
    const QString since = InfoStamps::readOrZero(InfoStamps::LastArticlesStateRefresh);
    m_context.setCachingState(tr("Updating labels"));
    updateStateChangesFromGoogleSince(since);
    m_context.setCachingState(QString());
    MainThread::runSync([this] { m_reconciliation.hideReadArticlesFromUnreadSections(); });
}

QString StateChangeSync::tagID(const QString &tag)
{
    QString user = m_context.googleconnector.selfUserID();
    if (user.isEmpty())
        user = QStringLiteral("-");
    return QStringLiteral("user/%1/label/%2").arg(user, tag);
}

void StateChangeSync::addTagToDB(const QString &tag, const QString &postID)
{
    SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral("INSERT OR REPLACE INTO tagIDs (postID, tagID) VALUES (?,?)"),
        { postID, tagID(tag) });
}

void StateChangeSync::removeTagFromDB(const QString &tag, const QString &postID)
{
    SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral("DELETE FROM tagIDs where postID = ? and tagID = ?"),
        { postID, tagID(tag) });
}

} // namespace tavik
