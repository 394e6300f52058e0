/*
 * Carries out the read, star, like and share changes of an article across the store, the open
 * list, the undo stack, the sidebar badges and the reading service. A change runs on the change
 * queue: it writes the store row, posts "updatedArticleWithID", registers undo on the main thread,
 * and then hands the connector call to the service queue. The state table pairs each change with
 * its inverse, column, value, undo name and connector method. Main-thread work reaches the object
 * only through a weak pointer, which the destructor drops before it waits for both queues.
 */
#include "reading/ArticleStateActions.h"

#include "data/archives/WritesOnTheirWay.h"
#include "data/reader/GoogleConnector.h"
#include "data/reader/ReaderConstants.h"
#include "data/records/LocalStateChanges.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/OperationQueue.h"
#include "reading/ArticleListModel.h"
#include "reading/BadgeCorrection.h"
#include "sync/Sidebar.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <array>

namespace tavik {

namespace {

// The star is registered for undo before it is announced; every other
// change is announced first.
const std::array<ArticleStateChangeRow, 8> kStateChanges { {
    { ArticleStateChange::Read, ArticleStateChange::UnRead, "unread", false, false, "Read",
      &GoogleConnector::setRead },
    { ArticleStateChange::UnRead, ArticleStateChange::Read, "unread", true, false, "Read",
      &GoogleConnector::setUnRead },
    { ArticleStateChange::Favor, ArticleStateChange::UnFavor, "favored", true, true, "Favored",
      &GoogleConnector::setFavor },
    { ArticleStateChange::UnFavor, ArticleStateChange::Favor, "favored", false, true, "Favored",
      &GoogleConnector::setUnFavor },
    { ArticleStateChange::Like, ArticleStateChange::UnLike, "like", true, false, "Liked",
      &GoogleConnector::setLike },
    { ArticleStateChange::UnLike, ArticleStateChange::Like, "like", false, false, "Liked",
      &GoogleConnector::setUnLike },
    { ArticleStateChange::Share, ArticleStateChange::UnShare, "shared", true, false, "Shared",
      &GoogleConnector::setShare },
    { ArticleStateChange::UnShare, ArticleStateChange::Share, "shared", false, false, "Shared",
      &GoogleConnector::setUnShare },
} };

// Records the local change before writing, then sets the column to `value` on the postID's row. A
// null article writes and records nothing. The column is spliced into the SQL, while the value and
// the postID are bound.
void writeFlag(const char *column, const ArticlePtr &article, bool value)
{
    if (!article)
        return;
    LocalStateChanges::record(QLatin1String(column), article->postID());
    // The column comes from the fixed table above, never from outside.
    SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral("UPDATE articles SET %1 = ? where postID = ?").arg(QLatin1String(column)),
        { value, article->postID() });
}

bool storedAsUnread(const QString &postID)
{
    const EGODatabaseResult result = SQLiteWrapper::sharedManager().executeQuery(
        QStringLiteral("SELECT unread FROM articles WHERE postID = ? LIMIT 1"), { postID });
    // Returns false both when the row says read and when no row has the postID.
    return result.count() > 0 && result.rowAtIndex(0).boolForColumnIndex(0);
}

void announce(const ArticlePtr &article)
{
    // The payload is the id with the item prefix removed, or a null QVariant for a null postID.
    // The article itself must not be null.
    const QString postID = article->postID();
    NotificationCenter::defaultCenter().postNotification(
        QStringLiteral("updatedArticleWithID"),
        postID.isNull() ? QVariant() : QVariant(ArticleStateActions::shortItemId(postID)));
}

} // namespace

const ArticleStateChangeRow &articleStateChangeRow(ArticleStateChange change)
{
    // The table is indexed by the enum's value, so its rows must stay in the enum's order: Read at
    // 0, UnRead at 1, and so on.
    return kStateChanges[static_cast<size_t>(change)];
}

// m_self holds a pointer to this object and m_weakSelf watches it. Closures that outlive a call
// lock the weak pointer, so once the destructor resets m_self they do nothing.
ArticleStateActions::ArticleStateActions(std::shared_ptr<GoogleConnector> connector)
    : m_connector(std::move(connector))
    , m_self(std::make_shared<ArticleStateActions *>(this))
    , m_weakSelf(m_self)
    , m_changes(std::make_unique<OperationQueue>(1))
    , m_serviceWrites(std::make_unique<OperationQueue>(1))
{ }

ArticleStateActions::~ArticleStateActions()
{
    // Pending operations are dropped only when the application is quitting; otherwise every queued
    // change still reaches the store and the service.
    if (MainThread::isQuitting()) {
        m_changes->cancelAllOperations();
        m_serviceWrites->cancelAllOperations();
    }
    // What is still queued runs to its end without the window: no undo
    // entries and no badge corrections into a window that is going.
    m_self.reset();
    m_context = {};
    // The wait comes after the reset and the cleared context. It is needed because queued
    // operations capture this object.
    waitUntilIdle();
}

void ArticleStateActions::setContext(ArticleStateContext context)
{
    m_context = std::move(context);
}

void ArticleStateActions::waitUntilIdle()
{
    // Off the main thread, or without an application, the queues are simply waited on. On the main
    // thread a blocking wait would stall a change that is waiting in MainThread::runSync, so
    // events are pumped in 5 ms slices instead.
    if (!MainThread::isMainThread() || !QCoreApplication::instance()) {
        m_changes->waitUntilAllOperationsAreFinished();
        m_serviceWrites->waitUntilAllOperationsAreFinished();
        return;
    }
    // A change waits for the main thread to register its undo entry.
    while (m_changes->operationCount() > 0 || m_serviceWrites->operationCount() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::yieldCurrentThread();
    }
}

// --- Store writers ----------------------------------------------------------------------------

void ArticleStateActions::setReadStateForArticle(const ArticlePtr &article, bool unread)
{
    // Writes the store row only: nothing is announced, no undo is registered and the service is
    // not told.
    writeFlag("unread", article, unread);
}

void ArticleStateActions::setLikeStateForArticle(const ArticlePtr &article, bool like)
{
    writeFlag("like", article, like);
}

void ArticleStateActions::setStarredStateForArticle(const ArticlePtr &article, bool favored)
{
    writeFlag("favored", article, favored);
}

void ArticleStateActions::setSharedStateForArticle(const ArticlePtr &article, bool shared)
{
    writeFlag("shared", article, shared);
}

// --- In memory --------------------------------------------------------------------------------

void ArticleStateActions::setArtRead(const ArticlePtr &article)
{
    // Changes the article in memory only and stamps its last local update with the current UTC
    // time.
    if (!article)
        return;
    article->setUnread(false);
    article->setLastLocalUpdate(QDateTime::currentDateTimeUtc());
}

void ArticleStateActions::setArtUnRead(const ArticlePtr &article)
{
    if (!article)
        return;
    article->setUnread(true);
    article->setLastLocalUpdate(QDateTime::currentDateTimeUtc());
}

void ArticleStateActions::setListedFlag(const ArticlePtr &article, void (Article::*setter)(bool))
{
    // Sets the flag to true on every listed article with the same postID; these can be several
    // copies, and the list need not hold `article` itself. It never clears a flag, and without a
    // list it does nothing.
    if (!article || !m_context.list)
        return;
    const QString postID = article->postID();
    for (const ArticlePtr &listed : m_context.list->content()) {
        if (listed->postID() == postID)
            ((*listed).*setter)(true);
    }
}

void ArticleStateActions::setItemAsFavor(const ArticlePtr &article)
{
    setListedFlag(article, &Article::setFavored);
}

void ArticleStateActions::setItemAsLike(const ArticlePtr &article)
{
    setListedFlag(article, &Article::setLike);
}

void ArticleStateActions::setItemAsShare(const ArticlePtr &article)
{
    setListedFlag(article, &Article::setShared);
}

QString ArticleStateActions::shortItemId(const QString &postID)
{
    QString id = postID;
    // A null or empty postID comes back unchanged. Otherwise every occurrence of the prefix, in
    // any case, is removed, not only a leading one.
    if (!id.isEmpty())
        id.remove(kItemIdPrefix, Qt::CaseInsensitive);
    return id;
}

// --- Workers ------------------------------------------------------------------------------------

void ArticleStateActions::perform(ArticleStateChange change, const ArticlePtr &article)
{
    enqueueChange(change, article, true);
}

void ArticleStateActions::markStoredUnreadItemAsRead(const ArticlePtr &article)
{
    if (!article)
        return;
    // Asked on the change queue, behind the reads already queued that the
    // store does not show yet.
    m_changes->addOperation([this, article](const Operation &) {
        // The store is read when the operation runs, so reads queued earlier are already written.
        // Only an article the store still shows as unread is marked read, with undo.
        if (storedAsUnread(article->postID()))
            runChange(ArticleStateChange::Read, article, true);
    });
}

void ArticleStateActions::enqueueChange(ArticleStateChange change, const ArticlePtr &article,
                                        bool registerUndo)
{
    if (!article)
        return;
    m_changes->addOperation([this, change, article, registerUndo](const Operation &) {
        runChange(change, article, registerUndo);
    });
}

void ArticleStateActions::enqueueService(std::function<void()> call)
{
    m_serviceWrites->addOperation([call = std::move(call)](const Operation &) { call(); });
}

void ArticleStateActions::runChange(ArticleStateChange change, const ArticlePtr &article,
                                    bool withUndo)
{
    const ArticleStateChangeRow &row = articleStateChangeRow(change);
    // Registered before the store row is written and kept until the service
    // or the offline queue has the write: until then the service lists the
    // old state, and a pass must not bring it back.
    const auto onItsWay
        = std::make_shared<WritesOnTheirWay::Write>(article->postID(), row.column, row.value);
    writeFlag(row.column, article, row.value);
    // Replays from undo and redo pass withUndo false, so they never add entries of their own.
    if (withUndo && row.undoBeforeNotice)
        registerUndo(row, article);
    announce(article);
    if (withUndo && !row.undoBeforeNotice)
        registerUndo(row, article);
    // Only read and unread changes correct the sidebar, and they do so later on the main thread,
    // only while this object is alive.
    if (change == ArticleStateChange::Read)
        postToMain(
            [article](ArticleStateActions &self) { self.markItemAsReadSetSidebar(article); });
    else if (change == ArticleStateChange::UnRead)
        postToMain(
            [article](ArticleStateActions &self) { self.markItemAsUnReadSetSidebar(article); });
    // The service gets its own copy of the shared pointer; the write is
    // queued by the client for a later replay when it fails, before the
    // call returns.
    const auto connector = m_connector;
    const auto call = row.serviceCall;
    // The member pointer picks the connector method from the table, and the method's result goes
    // to the pending write's finish.
    enqueueService(
        [connector, call, article, onItsWay] { onItsWay->finish(((*connector).*call)(article)); });
}

void ArticleStateActions::registerUndo(const ArticleStateChangeRow &row, const ArticlePtr &article)
{
    const std::weak_ptr<ArticleStateActions *> self = m_weakSelf;
    const ArticleStateChange forward = row.change;
    const ArticleStateChange inverse = row.inverse;
    // Undo and redo replay a change without adding an entry of their own:
    // the stack's entry stays the one that flips both ways.
    auto replay = [self](ArticleStateChange change, const ArticlePtr &article) {
        // Undoing after this object is gone does nothing, because the closures hold only a weak
        // pointer.
        if (const auto alive = self.lock())
            (*alive)->enqueueChange(change, article, false);
    };
    const QString name = QCoreApplication::translate("ArticleStateActions", row.undoName);
    // The context belongs to the main thread; it is read there.
    MainThread::runSync([&] {
        if (m_context.registerUndo)
            m_context.registerUndo(
                name, [replay, inverse, article] { replay(inverse, article); },
                [replay, forward, article] { replay(forward, article); });
    });
}

void ArticleStateActions::postToMain(std::function<void(ArticleStateActions &)> fn)
{
    const std::weak_ptr<ArticleStateActions *> self = m_weakSelf;
    MainThread::post([self, fn = std::move(fn)] {
        // fn is dropped unrun when the object is gone by the time the main thread reaches it.
        if (const auto alive = self.lock())
            fn(**alive);
    });
}

void ArticleStateActions::markItemAsShareWithNote(const ArticlePtr &article, const QString &note)
{
    if (!article)
        return;
    const auto connector = m_connector;
    // Goes to the service queue only: the store, undo and the announcement are untouched. The
    // in-memory shared flag is set only when the service returns true.
    enqueueService([connector, article, note] {
        if (connector->setShareWithNote(article, note))
            article->setShared(true);
    });
}

void ArticleStateActions::markItemAsClicked(const ArticlePtr &article)
{
    if (!article)
        return;
    const auto connector = m_connector;
    enqueueService([connector, article] { connector->setClicked(article); });
}

// --- The user's toggles -----------------------------------------------------------------------

void ArticleStateActions::toggleFavor(const ArticlePtr &article)
{
    // The direction comes from the in-memory flag at call time: a favored article gets UnFavor,
    // any other gets Favor.
    if (article)
        perform(article->favored() ? ArticleStateChange::UnFavor : ArticleStateChange::Favor,
                article);
}

void ArticleStateActions::toggleLike(const ArticlePtr &article)
{
    if (article)
        perform(article->like() ? ArticleStateChange::UnLike : ArticleStateChange::Like, article);
}

void ArticleStateActions::toggleShare(const ArticlePtr &article)
{
    if (article)
        perform(article->shared() ? ArticleStateChange::UnShare : ArticleStateChange::Share,
                article);
}

void ArticleStateActions::articlesTableMenuUnreadAction(const ArticlePtr &article)
{
    // Acts only on an article that is read and fresh; any other is left alone.
    if (article && !article->unread() && article->fresh())
        markItemAsUnRead(article);
}

void ArticleStateActions::mainMenuArticlesUnreadAction(const ArticlePtr &article)
{
    // Flips the read state with undo: an unread article is marked read, a read one unread.
    if (article)
        perform(article->unread() ? ArticleStateChange::Read : ArticleStateChange::UnRead, article);
}

void ArticleStateActions::doTableClick(const QString &columnIdentifier, const ArticlePtr &article)
{
    if (columnIdentifier == QLatin1String("articletabunread"))
        articlesTableMenuUnreadAction(article);
    else if (columnIdentifier == QLatin1String("articletabfav"))
        toggleFavor(article);
}

// --- Badges -------------------------------------------------------------------------------------

BadgeCorrectionInput ArticleStateActions::badgeInput(const ArticlePtr &article) const
{
    BadgeCorrectionInput input;
    input.shownKey = m_context.currentFeed ? m_context.currentFeed() : QString();
    input.articleSourceID = article->sourceID();
    input.articleListed = m_context.list && m_context.list->containsPostID(article->postID());
    // Folders are appended per idname, so subscriptions sharing an idname get one merged list.
    // Null subscriptions are skipped.
    if (m_context.allSubscriptions) {
        for (const SubscriptionObjectPtr &subscription : m_context.allSubscriptions()) {
            if (subscription)
                input.foldersOfSubscription[subscription->idname()] += subscription->cats();
        }
    }
    Sidebar *sidebar = m_context.sidebar;
    // Without a sidebar, the input carries only the shown key, the source id, the listed flag and
    // the folders.
    if (!sidebar)
        return input;
    if (const SidebarNodePtr selected = sidebar->selectedNode())
        input.selectedNodeKey = selected->nodeKey();
    for (const SidebarNodePtr &node : sidebar->getAllChildbarNodes()) {
        input.allNodeKeys.append(node->nodeKey());
        if (node->hasBadge())
            input.badges.insert(node->nodeKey(), node->badgeValue());
    }
    for (const SidebarNodePtr &child : sidebar->getChildrenForNode(input.shownKey))
        input.childrenOfShownKey.append(child->nodeKey());
    return input;
}

void ArticleStateActions::correctSidebar(const ArticlePtr &article, bool read)
{
    if (!article)
        return;
    const BadgeCorrection correction = correctBadges(badgeInput(article), read);
    if (Sidebar *sidebar = m_context.sidebar) {
        for (const BadgeChange &change : correction.changes) {
            // A count above zero sets the badge; zero or below removes it.
            if (change.count > 0)
                sidebar->setBadgeFromMain(change.key, change.count);
            else
                sidebar->unsetBadgeFromMain(change.key);
        }
    }
    // The icon and title change only when the correction carries a count and the callback is set.
    if (correction.unreadOnIconAndTitle && m_context.showUnreadOnIconAndTitle)
        m_context.showUnreadOnIconAndTitle(int(*correction.unreadOnIconAndTitle));
    // Posted every time, with or without a sidebar or any badge change.
    NotificationCenter::defaultCenter().postNotification(
        QStringLiteral("wouldyoureloadsidebarplease"), m_context.reloadSidebarObject);
}

} // namespace tavik
