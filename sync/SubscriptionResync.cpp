#include "sync/SubscriptionResync.h"

#include "data/archives/ListReplyArchive.h"
#include "data/archives/OfflineWriteQueue.h"
#include "data/parsers/PrefsParser.h"
#include "data/parsers/TagListParser.h"
#include "data/reader/GoogleConnector.h"
#include "data/reader/TagList.h"
#include "data/records/LocalStateChanges.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"
#include "sync/AddedFeeds.h"
#include "sync/ItemIds.h"
#include "sync/ReadAhead.h"
#include "sync/Sidebar.h"
#include "sync/SidebarRowRules.h"
#include "sync/SidebarTreeBuilder.h"
#include "sync/SyncContext.h"

namespace tavik {

namespace {

const QString Folders = QStringLiteral("3");
const QString Tags = QStringLiteral("4");
const QString AddedNumber = QStringLiteral("100");

} // namespace

SubscriptionResync::SubscriptionResync(SyncContext &context, SidebarSyncCalls calls,
                                       SiteIcons *siteIcons, UserDefaults *defaults)
    : m_context(context)
    , m_calls(std::move(calls))
    , m_defaults(defaults != nullptr ? *defaults : UserDefaults::standardUserDefaults())
    , m_listApply(context, m_calls, siteIcons, m_defaults)
{ }

bool SubscriptionResync::isOn(const char *key) const
{
    return m_defaults.boolForKey(QString::fromLatin1(key));
}

void SubscriptionResync::onSidebar(const std::function<void(Sidebar &)> &change) const
{
    MainThread::runSync([this, &change] {
        if (Sidebar *sidebar = m_context.sidebar)
            change(*sidebar);
    });
}

void SubscriptionResync::addRow(Sidebar &sidebar, const QString &parentKey, const QString &key,
                                const QString &caption, const QString &iconName) const
{
    sidebar.addChild(parentKey, key, caption,
                     SidebarIcon::resource(iconName, QStringLiteral("png")),
                     m_calls.rowAction(QStringLiteral("buttonPres:")), m_calls.rowActionTarget);
}

void SubscriptionResync::updateSubscriptions()
{
    const bool hideReadFolders = m_defaults.boolForKey(QStringLiteral("hidereadfolders"));
    // Lists read ahead are asked for again when a write began after they
    // went out; the mark covers the time since.
    const quint64 asked = LocalStateChanges::mark();
    const Replies replies = fetchReplies();
    // Lists older than a change of the user's to the subscriptions (made in
    // the window meanwhile) are not applied over it: they would bring back
    // a feed just unsubscribed from, or drop one just subscribed to. The
    // next pass asks again.
    const SubscriptionListApply::AskedList list { replies.subscriptions, asked,
                                                  replies.subscriptionsAsked };
    const SubscriptionListApply::Applied applied
        = changedSinceLastTime(replies, list, hideReadFolders)
        ? m_listApply.apply(list, AddedNumber)
        : SubscriptionListApply::Applied();
    if (!applied.applied) {
        loadAddedFeeds(m_context.state.allSubscriptions());
        if (m_calls.cacheStateChangesInBackground && !SyncContext::stopRequested())
            m_calls.cacheStateChangesInBackground();
        m_context.post(SidebarTreeBuilder::ReloadSidebarNotification);
        return;
    }
    m_context.state.isUpdatingSubscriptions.store(true);
    loadAddedFeeds(applied.subscriptions, applied.added);

    if (!SyncContext::stopRequested())
        rehangLabels(replies, applied.subscriptions, hideReadFolders, asked);
    if (!SyncContext::stopRequested())
        replaceFolderlessFeeds(applied.subscriptions, hideReadFolders);
    finish(replies, asked, applied.generation);
}

void SubscriptionResync::sendListsAhead(ReadAhead &readAhead)
{
    readAhead.sendListAhead(ListFetcher::definition(ListFetcher::List::TagList));
    readAhead.sendListAhead(GoogleConnector::subscriptionListRead());
    readAhead.sendListAhead(GoogleConnector::foldersOrderRead());
}

SubscriptionResync::Replies SubscriptionResync::fetchReplies()
{
    GoogleConnector &connector = m_context.googleconnector;
    ReadAhead &readAhead = m_context.readAhead;
    Replies replies;
    replies.tags = readAhead.fetchArchivedList(ListFetcher::definition(ListFetcher::List::TagList));
    replies.subscriptions = readAhead.fetchArchivedList(GoogleConnector::subscriptionListRead(),
                                                        &replies.subscriptionsAsked);
    replies.prefs = readAhead.fetchArchivedList(GoogleConnector::foldersOrderRead());
    if (replies.prefs.isEmpty()) {
        if (const auto archive = connector.listReplyArchive())
            replies.prefs = archive->loadReply(QStringLiteral("subscriptionsOrder"));
    }
    return replies;
}

bool SubscriptionResync::changedSinceLastTime(const Replies &replies,
                                              const SubscriptionListApply::AskedList &list,
                                              bool hideReadFolders)
{
    if (replies.subscriptions.isEmpty() || replies.tags.isEmpty() || replies.prefs.isEmpty())
        return true;
    QMutexLocker locker(&m_textsMutex);
    // The same replies are applied again when the store no longer follows
    // the list they were: another pass applied a list since, or the user
    // subscribed or unsubscribed in the window since.
    if (hideReadFolders || m_goneLabelsLeft || replies.subscriptions != m_subscriptionsGoogleText
        || replies.tags != m_tagsGoogleText || replies.prefs != m_prefsGoogleText
        || LocalStateChanges::subscriptionsChangedSince(m_appliedAsked))
        return true;
    // Unchanged, the list is the newest one applied: a list asked for
    // before it and landing later must not be applied over it.
    return !m_listApply.takeAsApplied(list, m_appliedGeneration);
}

void SubscriptionResync::remember(const Replies &replies, quint64 asked, quint64 generation)
{
    if (replies.subscriptions.isEmpty() || replies.tags.isEmpty() || replies.prefs.isEmpty())
        return;
    QMutexLocker locker(&m_textsMutex);
    m_subscriptionsGoogleText = replies.subscriptions;
    m_tagsGoogleText = replies.tags;
    m_prefsGoogleText = replies.prefs;
    m_appliedGeneration = generation;
    m_appliedAsked = asked;
}

void SubscriptionResync::loadAddedFeeds(const QList<SubscriptionObjectPtr> &subscriptions,
                                        const QList<SubscriptionObjectPtr> &justAdded)
{
    loadFeeds(AddedFeeds::toLoad(subscriptions, justAdded, AddedNumber));
}

void SubscriptionResync::loadSubscribedFeed(const QString &streamId)
{
    // Recorded before its list is asked for: the window's list already
    // names it, so no later list finds it added, and a list that fails
    // here would leave its items to none.
    AddedFeeds::record(QStringList { streamId }, AddedNumber);
    loadFeeds({ { streamId, AddedNumber } });
}

void SubscriptionResync::loadFeeds(const QList<AddedFeeds::Feed> &added)
{
    QList<QPair<QString, AddedFeeds::Listing>> listed;
    for (const AddedFeeds::Feed &feed : added) {
        if (SyncContext::stopRequested())
            return;
        if (m_calls.loadAllIDsFromGoogleSince)
            listed.append({ feed.streamId,
                            m_calls.loadAllIDsFromGoogleSince(
                                QStringLiteral("0"), AddedFeeds::fragment(feed.streamId),
                                feed.number, false, ItemIds::IncrementalPass) });
    }
    if (added.isEmpty() || SyncContext::stopRequested())
        return;
    if (m_calls.loadArticlesForNonFetchedIDs)
        m_calls.loadArticlesForNonFetchedIDs({}, ItemIds::IncrementalPass);
    m_context.setCachingState(QString());
    if (!SyncContext::stopRequested())
        AddedFeeds::settle(listed);
}

void SubscriptionResync::rehangLabels(const Replies &replies,
                                      const QList<SubscriptionObjectPtr> &subscriptions,
                                      bool hideReadFolders, quint64 asked)
{
    const QVariantMap expanded = m_defaults.dictionaryForKey(Sidebar::ExpandedDefaultsKey);
    const QString rootSortString
        = PrefsParser().parseXML(replies.prefs, SidebarTreeBuilder::RootOrderingNode);
    TagListParser tagParser;
    const QStringList labels
        = tagParser.parseXML(TagList(&m_context.googleconnector).getTagList(), rootSortString);
    const QSet<QString> oldTags = m_context.state.allTags();
    QSet<QString> oldFolders;
    for (const QString &label : m_context.state.allLabels()) {
        if (!oldTags.contains(label))
            oldFolders.insert(label);
    }
    const QMap<QString, QString> unread = m_context.state.allUnRead();
    const auto byLabel = SidebarRowRules::subscriptionsByLabel(subscriptions);

    QSet<QString> tags;
    QStringList userLabels;
    for (const QString &label : labels) {
        if (!SidebarRowRules::isUserLabel(label))
            continue;
        userLabels.append(label);
        const auto folder = byLabel.constFind(label);
        if (folder != byLabel.cend()) {
            const bool open = expanded.value(label).toString() == QLatin1String("1");
            onSidebar([&](Sidebar &sidebar) {
                rehangFolder(sidebar, label, replies.prefs, folder.value(), unread, hideReadFolders,
                             open);
            });
        } else {
            tags.insert(label);
            onSidebar([&](Sidebar &sidebar) { rehangTag(sidebar, label); });
        }
    }
    // A folder whose label left the account keeps no row.
    const QSet<QString> current(userLabels.cbegin(), userLabels.cend());
    onSidebar([&](Sidebar &sidebar) {
        for (const QString &label : std::as_const(oldFolders)) {
            if (!current.contains(label))
                sidebar.removeItemFromEveryParent(label);
        }
    });
    m_context.state.setAllTags(tags);
    m_context.state.setAllLabels(userLabels);
    dropGoneTags(oldTags, tags, current);
    // A list that could not be read names no label at all; one asked for
    // before a write of the user's reached the service may not name the
    // label the user just put on an item: the next pass drops what is gone.
    if (labels.isEmpty())
        return;
    m_goneLabelsLeft = LocalStateChanges::anyChangeSince(asked);
    if (!m_goneLabelsLeft)
        dropRowsOfGoneLabels(current);
}

void SubscriptionResync::dropRowsOfGoneLabels(const QSet<QString> &labels)
{
    // Taken from the store rather than from the labels the engine knew: a
    // start that built the sidebar from a list newer than the one applied
    // last never knew a folder that left in between, and its rows would
    // stay for good, as no list names the label again.
    // A label the user put on an item while the write waits in the queue is
    // named by no list before it is sent: its rows stay meanwhile.
    const QSet<QString> waiting = OfflineWriteQueue::labelNamesAddedByPending();
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    QStringList gone;
    for (const EGODatabaseRow &row :
         db.executeQuery(QStringLiteral("SELECT DISTINCT tagID FROM tagIDs"))) {
        const QString label = row.stringForColumn(QStringLiteral("tagID"));
        if (SidebarRowRules::isUserLabel(label) && !labels.contains(label)
            && !waiting.contains(label.section(QLatin1Char('/'), 3)))
            gone.append(label);
    }
    for (const QString &label : std::as_const(gone))
        db.executeUpdate(QStringLiteral("DELETE FROM tagIDs where tagID = ?"), { label });
}

void SubscriptionResync::rehangFolder(Sidebar &sidebar, const QString &label, const QString &prefs,
                                      const QList<SubscriptionObjectPtr> &folderSubscriptions,
                                      const QMap<QString, QString> &unread, bool hideReadFolders,
                                      bool expanded)
{
    sidebar.removeItem(label, Tags);
    sidebar.removeItem(label, Folders);
    sidebar.setNodeType(SidebarNode::Folder, label);
    sidebar.setImage(label, SidebarIcon::resource(QStringLiteral("folder"), QStringLiteral("png")));
    const QString sortString
        = PrefsParser().parseXML(prefs, PrefsParser::nodePathForStreamId(label));
    const bool showFolders = isOn("sidebaritems3");
    if (SidebarRowRules::isShown(showFolders, hideReadFolders, unread, label)) {
        addRow(sidebar, Folders, label, SidebarRowRules::labelCaption(label),
               QStringLiteral("folder"));
        if (hideReadFolders && expanded)
            sidebar.expandItem(label);
    }
    // Without a node of the folder its feeds would land at the top level.
    if (!sidebar.nodeForKey(label))
        return;
    for (const SubscriptionObjectPtr &feed :
         SidebarRowRules::feedsInFolderOrder(folderSubscriptions, sortString)) {
        if (SidebarRowRules::isShown(showFolders, hideReadFolders, unread, feed->idname()))
            addRow(sidebar, label, feed->idname(), feed->title(), QStringLiteral("rss"));
    }
}

void SubscriptionResync::rehangTag(Sidebar &sidebar, const QString &label)
{
    sidebar.removeItem(label, Folders);
    sidebar.setNodeType(SidebarNode::Leaf, label);
    sidebar.removeItem(label, Tags);
    sidebar.setImage(label,
                     SidebarIcon::resource(QStringLiteral("labelmenu"), QStringLiteral("png")));
    if (isOn("sidebaritems4"))
        addRow(sidebar, Tags, label, SidebarRowRules::labelCaption(label),
               QStringLiteral("labelmenu"));
}

void SubscriptionResync::dropGoneTags(const QSet<QString> &oldTags, const QSet<QString> &tags,
                                      const QSet<QString> &labels)
{
    QStringList gone;
    QStringList rowsGone;
    for (const QString &tag : oldTags) {
        if (tags.contains(tag))
            continue;
        gone.append(tag);
        // A tag turned folder left TAGS as its folder row was hung, and its
        // node is the folder's now: taken out of TAGS again, it would lose
        // its feed rows, as a removal from a parent empties the node.
        if (!labels.contains(tag))
            rowsGone.append(tag);
    }
    for (const QString &tag : std::as_const(gone))
        SQLiteWrapper::sharedManager().executeUpdate(
            QStringLiteral("DELETE FROM tagIDs where tagID = ?"), { tag });
    onSidebar([&](Sidebar &sidebar) {
        for (const QString &tag : std::as_const(rowsGone))
            sidebar.removeItem(tag, Tags);
    });
}

void SubscriptionResync::replaceFolderlessFeeds(const QList<SubscriptionObjectPtr> &subscriptions,
                                                bool hideReadFolders)
{
    const bool below = isOn("showfeedsbelowfeedsection");
    const bool showFolders = isOn("sidebaritems3");
    const QMap<QString, QString> unread = m_context.state.allUnRead();
    onSidebar([&](Sidebar &sidebar) {
        for (const SubscriptionObjectPtr &feed : subscriptions) {
            sidebar.removeItem(feed->idname(), Folders);
            if (below && feed->cats().isEmpty()
                && SidebarRowRules::isShown(showFolders, hideReadFolders, unread, feed->idname()))
                addRow(sidebar, Folders, feed->idname(), feed->title(), QStringLiteral("rss"));
        }
    });
}

void SubscriptionResync::finish(const Replies &replies, quint64 asked, quint64 generation)
{
    // Only a resync that went to its end may take the replies as applied:
    // after a stop the next one applies them again.
    if (!SyncContext::stopRequested())
        remember(replies, asked, generation);
    if (m_calls.cacheStateChangesInBackground && !SyncContext::stopRequested())
        m_calls.cacheStateChangesInBackground();
    m_context.state.isUpdatingSubscriptions.store(false);
    m_context.post(SidebarTreeBuilder::ReloadSidebarNotification);
}

} // namespace tavik
