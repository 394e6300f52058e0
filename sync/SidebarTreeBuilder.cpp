#include "sync/SidebarTreeBuilder.h"

#include "data/archives/ListReplyArchive.h"
#include "data/parsers/PrefsParser.h"
#include "data/parsers/SubscriptionParser.h"
#include "data/parsers/TagListParser.h"
#include "data/parsers/UnreadParser.h"
#include "data/reader/GoogleConnector.h"
#include "data/reader/TagList.h"
#include "data/reader/UnreadCounts.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"
#include "sync/LocalUnreadQueries.h"
#include "sync/ShellPort.h"
#include "sync/Sidebar.h"
#include "sync/SidebarRowRules.h"
#include "sync/SiteIcons.h"
#include "sync/SubscriptionListApply.h"
#include "sync/SyncContext.h"
#include "sync/UnsubscribedFeeds.h"

#include <QCoreApplication>
#include <QPointer>

namespace tavik {

const QString SidebarTreeBuilder::ReloadSidebarNotification
    = QStringLiteral("wouldyoureloadsidebarplease");
const QString SidebarTreeBuilder::RootOrderingNode = QStringLiteral("/state/com.google/root");

namespace {

const QString BroadcastFriendsUnread = QStringLiteral(
    "user/-/state/com.google/broadcast-friends?xt=user/-/state/com.google/created");
// Above this the service's reading-list count is a cap, not a count.
constexpr qint64 ServiceCountCap = 1000;

QString caption(const char *english)
{
    return QCoreApplication::translate("Sidebar", english);
}

struct SpecialRow
{
    const char *key;
    const char *caption;
    const char *iconName;
    const char *iconType;
    const char *defaultsKey;
    const char *action;
};

// In display order.
const SpecialRow SpecialRows[] = {
    { "user/-/state/com.google/reading-list", QT_TRANSLATE_NOOP("Sidebar", "All Items"),
      "RSSfolder", "tiff", "sidebaritems11", "buttonPres:" },
    { "user/-/state/com.google/reading-list?xt=user/-/state/com.google/read",
      QT_TRANSLATE_NOOP("Sidebar", "All Unread"), "unread32", "png", "sidebaritems12",
      "buttonPres:" },
    { "user/-/state/com.google/starred", QT_TRANSLATE_NOOP("Sidebar", "Starred Items"), "starred32",
      "png", "sidebaritems13", "buttonPres:" },
    { "pop/topic/top/language/en", QT_TRANSLATE_NOOP("Sidebar", "Recommended Items"), "bookmark",
      "png", "sidebaritems191", "buttonPres:" },
    { "1.5", QT_TRANSLATE_NOOP("Sidebar", "Search"), "Spotlight", "tiff", "sidebaritems19",
      "searchListOpen:" },
};

} // namespace

SidebarTreeBuilder::SidebarTreeBuilder(SyncContext &context, SidebarSyncCalls calls,
                                       SiteIcons *siteIcons, UserDefaults *defaults)
    : m_context(context)
    , m_calls(std::move(calls))
    , m_siteIcons(siteIcons)
    , m_defaults(defaults != nullptr ? *defaults : UserDefaults::standardUserDefaults())
{ }

bool SidebarTreeBuilder::isOn(const char *key) const
{
    return m_defaults.boolForKey(QString::fromLatin1(key));
}

void SidebarTreeBuilder::populateOutlineContents()
{
    if (!m_context.shell.checkIfWeHaveStoredData())
        return;
    m_context.state.isBuildingSidebar.store(true);
    // The worker keeps its own copy: the builder that started it may go
    // before the build ends; what the copy refers to is the engine's.
    const bool started = m_context.threads.startWorker(
        QStringLiteral("Sidebar tree"), [builder = *this]() mutable {
            const TreeData data = builder.buildTreeData();
            MainThread::runSync([&] { builder.handOver(data); });
        });
    if (!started)
        m_context.state.isBuildingSidebar.store(false);
}

SidebarTreeBuilder::TreeData SidebarTreeBuilder::buildTreeData()
{
    TreeData data;
    data.unread = loadUnreadCounts();
    data.subscriptions = loadSubscriptions();
    if (isOn("sidebaritems1"))
        data.rows = specialRows();
    data.latestUnread = LocalUnreadQueries::getLatestUnreadFromDB();
    addLabelRows(data, loadFoldersOrder());
    addFeedRows(data);
    addReadingListBadges(data);
    return data;
}

void SidebarTreeBuilder::handOver(const TreeData &data)
{
    m_context.state.setAllUnRead(data.unread);
    m_context.state.setAllSubscriptions(data.subscriptions);
    m_context.state.setAllLabels(data.labels);
    m_context.state.setAllTags(data.tags);
    m_context.state.setLatestUnreadArticles(data.latestUnread);
    m_context.shell.setLatestUnreadArticles(data.latestUnread);

    addRows(data.rows);
    if (Sidebar *sidebar = m_context.sidebar) {
        // A feed's first parent is FEEDS, wherever else it hangs.
        for (const SubscriptionObjectPtr &feed : data.subscriptions)
            sidebar->setParent(QStringLiteral("2"), feed->idname());
    }
    for (const auto &[key, count] : data.badges)
        m_context.setBadge(key, count);
    for (const int count : data.readingListCounts) {
        m_context.showReadingListCount(count);
        m_context.state.numberOfUnread.store(count);
    }

    // Both would set badges and icons of rows: only once the rows are there.
    if (m_calls.cacheAllFeedsInBackground)
        m_calls.cacheAllFeedsInBackground();
    if (m_siteIcons)
        m_siteIcons->startUpdateFavicons(data.subscriptions);

    expandSidebarItemsOnMain();
    m_context.post(ReloadSidebarNotification);
    if (m_calls.createOperationQueues)
        m_calls.createOperationQueues();
    m_context.state.isBuildingSidebar.store(false);
    m_context.shell.checkForDefault();
}

// --- What the tree is built from ------------------------------------------------------

QMap<QString, QString> SidebarTreeBuilder::loadUnreadCounts()
{
    UnreadParser parser;
    QString archived;
    if (const auto archive = m_context.googleconnector.listReplyArchive())
        archived = archive->loadReply(
            ListFetcher::definition(ListFetcher::List::UnreadCounts).archiveKey);
    QMap<QString, QString> counts = parser.parseXML(archived.isNull() ? QString() : archived);
    if (counts.isEmpty())
        counts = parser.parseXML(UnreadCounts(&m_context.googleconnector).getUnreadCounts());
    return counts;
}

QList<SubscriptionObjectPtr> SidebarTreeBuilder::loadSubscriptions()
{
    const SubscriptionParser parser;
    const auto archive = m_context.googleconnector.listReplyArchive();
    if (archive) {
        const QString archived = archive->loadReply(SubscriptionListApply::ArchiveKey);
        SubscriptionParser::Reading kept = parser.read(archived);
        // An empty list (as an earlier version kept it) is no list.
        if (!archived.isNull() && kept.whole && !kept.subscriptions.isEmpty()) {
            // The kept list is the one last applied: a feed unsubscribed
            // from in the window since is still in it until a list is
            // read again, which may not be at this start.
            const QSet<QString> unsubscribed = UnsubscribedFeeds::recorded();
            kept.subscriptions.removeIf([&unsubscribed](const SubscriptionObjectPtr &feed) {
                return unsubscribed.contains(feed->idname());
            });
            return kept.subscriptions;
        }
    }
    const QString fetched = m_context.googleconnector.getSubscriptionList();
    if (!SubscriptionListApply::isSubscriptionList(fetched))
        return {};
    const SubscriptionParser::Reading reading = parser.read(fetched);
    // With no list kept, this first one is what the engine's list and the
    // sidebar are built from, with nothing before it to compare: it is the
    // list applied, when it was read whole and names a feed (an empty one
    // is applied nowhere).
    if (archive && reading.whole && !reading.subscriptions.isEmpty())
        archive->storeReply(SubscriptionListApply::ArchiveKey, fetched);
    return reading.subscriptions;
}

QString SidebarTreeBuilder::loadFoldersOrder()
{
    QString order;
    if (const auto archive = m_context.googleconnector.listReplyArchive())
        order = archive->loadReply(QStringLiteral("subscriptionsOrder"));
    if (order.isEmpty())
        order = m_context.googleconnector.getFoldersOrder();
    if (order.isEmpty())
        order = m_context.googleconnector.getFoldersOrder();
    return order;
}

QString SidebarTreeBuilder::loadTagList()
{
    QString tags;
    if (const auto archive = m_context.googleconnector.listReplyArchive())
        tags = archive->loadReply(ListFetcher::definition(ListFetcher::List::TagList).archiveKey);
    if (tags.isNull())
        tags = TagList(&m_context.googleconnector).getTagList();
    return tags;
}

// --- Rows --------------------------------------------------------------------------------

void SidebarTreeBuilder::addRows(const QList<Row> &rows)
{
    Sidebar *sidebar = m_context.sidebar;
    if (!sidebar)
        return;
    for (const Row &row : rows)
        sidebar->addChild(row.parentKey, row.key, row.caption,
                          SidebarIcon::resource(row.iconName, row.iconType),
                          m_calls.rowAction(row.actionName), m_calls.rowActionTarget);
}

QList<SidebarTreeBuilder::Row> SidebarTreeBuilder::specialRows() const
{
    QList<Row> rows;
    for (const SpecialRow &row : SpecialRows) {
        if (isOn(row.defaultsKey))
            rows.append({ QStringLiteral("1"), QString::fromLatin1(row.key), caption(row.caption),
                          QString::fromLatin1(row.iconName), QString::fromLatin1(row.iconType),
                          QString::fromLatin1(row.action) });
    }
    return rows;
}

void SidebarTreeBuilder::preferencesYourStuffItemsChanged()
{
    Sidebar *sidebar = m_context.sidebar;
    if (!sidebar)
        return;
    const QString section = QStringLiteral("1");
    if (!isOn("sidebaritems1")) {
        sidebar->removeSection(section);
    } else {
        static const char *const BadgedKeys[] = {
            "user/-/state/com.google/reading-list",
            "user/-/state/com.google/reading-list?xt=user/-/state/com.google/read",
            "user/-/state/com.google/starred",
            "user/-/state/com.google/like",
            "user/-/state/com.google/broadcast",
            "user/-/state/com.google/created",
            "user/-/state/com.google/broadcast-friends-comments?co=true",
            "user/-/state/com.google/broadcast-friends?xt=user/-/state/com.google/created",
            "1.5",
        };
        // The badges are noted before the rows go, and given back once the
        // rows are there again.
        QList<std::pair<QString, qint64>> badges;
        for (const char *key : BadgedKeys)
            badges.append(
                { QString::fromLatin1(key), sidebar->getBadge(QString::fromLatin1(key)) });
        for (const auto &[key, badge] : std::as_const(badges))
            sidebar->removeItem(key);
        sidebar->removeItem(QStringLiteral("pop/topic/top/language/en"));
        sidebar->addSection(section, caption(QT_TRANSLATE_NOOP("Sidebar", "YOUR STUFF")), 0);
        addRows(specialRows());
        for (const auto &[key, badge] : std::as_const(badges))
            sidebar->setBadgeFromMain(key, badge);
    }
    m_context.post(ReloadSidebarNotification);
    // The user's selection stays: no saved row is selected again here.
    expandSavedItems();
}

namespace {

SidebarTreeBuilder::Row feedRow(const QString &parentKey, const SubscriptionObjectPtr &feed)
{
    return { parentKey,
             feed->idname(),
             feed->title(),
             QStringLiteral("rss"),
             QStringLiteral("png"),
             QStringLiteral("buttonPres:") };
}

SidebarTreeBuilder::Row labelRow(const QString &parentKey, const QString &label,
                                 const QString &iconName)
{
    return { parentKey,
             label,
             SidebarRowRules::labelCaption(label),
             iconName,
             QStringLiteral("png"),
             QStringLiteral("buttonPres:") };
}

} // namespace

void SidebarTreeBuilder::addLabelRows(TreeData &data, const QString &ordering)
{
    const QString rootSortString = PrefsParser().parseXML(ordering, RootOrderingNode);
    TagListParser tagParser;
    data.labels = tagParser.parseXML(loadTagList(), rootSortString);

    const auto byLabel = SidebarRowRules::subscriptionsByLabel(data.subscriptions);
    const bool hideReadFolders = m_defaults.boolForKey(QStringLiteral("hidereadfolders"));
    const bool showFolders = isOn("sidebaritems3");
    const bool showTags = isOn("sidebaritems4");
    for (const QString &label : std::as_const(data.labels)) {
        if (!SidebarRowRules::isUserLabel(label))
            continue;
        const auto folder = byLabel.constFind(label);
        if (folder != byLabel.cend()) {
            // A folder without a row of its own keeps its feeds out too:
            // they would otherwise land at the top level of the sidebar.
            if (SidebarRowRules::isShown(showFolders, hideReadFolders, data.unread, label)) {
                data.rows.append(labelRow(QStringLiteral("3"), label, QStringLiteral("folder")));
                addFolderRows(data, label, ordering, folder.value());
            }
        } else {
            // Without a subscription list no label can be told a folder: it
            // shows as a tag until a list says, but the cycle does not list
            // its items as a tag's, which would file a folder's every item
            // under it for good.
            if (!data.subscriptions.isEmpty())
                data.tags.insert(label);
            if (showTags)
                data.rows.append(labelRow(QStringLiteral("4"), label, QStringLiteral("labelmenu")));
        }
        if (data.unread.value(label).toLongLong() > 0)
            data.badges.append({ label, data.unread.value(label).toLongLong() });
    }
}

void SidebarTreeBuilder::addFolderRows(TreeData &data, const QString &label,
                                       const QString &ordering,
                                       const QList<SubscriptionObjectPtr> &folderSubscriptions)
{
    const QString sortString
        = PrefsParser().parseXML(ordering, PrefsParser::nodePathForStreamId(label));
    const bool hideReadFolders = m_defaults.boolForKey(QStringLiteral("hidereadfolders"));
    const bool showFolders = isOn("sidebaritems3");
    for (const SubscriptionObjectPtr &feed :
         SidebarRowRules::feedsInFolderOrder(folderSubscriptions, sortString)) {
        if (SidebarRowRules::isShown(showFolders, hideReadFolders, data.unread, feed->idname()))
            data.rows.append(feedRow(label, feed));
    }
}

void SidebarTreeBuilder::addFeedRows(TreeData &data)
{
    const bool hideReadFolders = m_defaults.boolForKey(QStringLiteral("hidereadfolders"));
    const bool showFolders = isOn("sidebaritems3");
    for (const SubscriptionObjectPtr &feed : std::as_const(data.subscriptions)) {
        if (feed->cats().isEmpty()
            && SidebarRowRules::isShown(showFolders, hideReadFolders, data.unread, feed->idname()))
            data.rows.append(feedRow(QStringLiteral("3"), feed));
    }
    const bool showFeeds = isOn("sidebaritems2");
    for (const SubscriptionObjectPtr &feed : std::as_const(data.subscriptions)) {
        if (showFeeds)
            data.rows.append(feedRow(QStringLiteral("2"), feed));
        const qint64 count = data.unread.value(feed->idname()).toLongLong();
        if (count > 0)
            data.badges.append({ feed->idname(), count });
    }
}

void SidebarTreeBuilder::addReadingListBadges(TreeData &data)
{
    for (auto it = data.unread.cbegin(); it != data.unread.cend(); ++it) {
        if (it.key().contains(QLatin1String("reading"))) {
            qint64 count = it.value().toLongLong();
            if (count >= ServiceCountCap) {
                count = m_defaults.integerForKey(QStringLiteral("dbUnreadCount"));
                if (count < 1)
                    count = LocalUnreadQueries::getUnreadCountFromDB();
                count = qMax<qint64>(count, 0);
            }
            data.readingListCounts.append(
                int(qMin<qint64>(count, std::numeric_limits<int>::max())));
        }
        if (it.key().contains(QLatin1String("com.google/broadcast-friends")))
            data.badges.append({ BroadcastFriendsUnread, it.value().toLongLong() });
    }
}

// --- Expansion and selection --------------------------------------------------------------

void SidebarTreeBuilder::expandSavedItems()
{
    if (Sidebar *sidebar = m_context.sidebar) {
        const QStringList saved = m_defaults.dictionaryForKey(Sidebar::ExpandedDefaultsKey).keys();
        // A second pass opens the nodes whose parent opened only in the first.
        for (int pass = 0; pass < 2; ++pass) {
            for (const QString &key : saved)
                sidebar->expandItem(key);
        }
    }
}

void SidebarTreeBuilder::expandSidebarItemsOnMain()
{
    expandSavedItems();
    m_context.post(ReloadSidebarNotification);
    // The timer must not outlive the sidebar it selects in.
    QPointer<Sidebar> sidebar = m_context.sidebar;
    UserDefaults *defaults = &m_defaults;
    MainThread::postDelayed(SelectionRestoreDelayMs,
                            [sidebar, defaults] { selectSavedRow(sidebar, *defaults); });
}

void SidebarTreeBuilder::selectSavedRow(Sidebar *sidebar, UserDefaults &defaults)
{
    const qint64 index = defaults.integerForKey(QStringLiteral("openedIndex"));
    if (sidebar && index > 0)
        sidebar->selectRow(index);
}

void SidebarTreeBuilder::selectSidebarItemFromSaved()
{
    MainThread::runSync([this] { selectSidebarItemFromSavedOnMain(); });
}

void SidebarTreeBuilder::selectSidebarItemFromSavedOnMain()
{
    selectSavedRow(m_context.sidebar, m_defaults);
}

// --- Bridges ---------------------------------------------------------------------------------

void SidebarTreeBuilder::setSidebarNodeBadge(const QVariantList &keyAndCount)
{
    if (keyAndCount.size() < 2 || !m_context.sidebar)
        return;
    m_context.sidebar->setBadgeFromMain(keyAndCount.at(0).toString(),
                                        keyAndCount.at(1).toLongLong());
}

void SidebarTreeBuilder::unsetSidebarNodeBadge(const QString &key)
{
    if (m_context.sidebar)
        m_context.sidebar->unsetBadgeFromMain(key);
}

void SidebarTreeBuilder::reloadSidebarItem(const QString &key)
{
    if (m_context.sidebar)
        m_context.sidebar->reloadItemWithKey(key);
}

void SidebarTreeBuilder::expandSidebarItem(const QString &key)
{
    if (m_context.sidebar)
        m_context.sidebar->expandItem(key);
}

void SidebarTreeBuilder::sidebarAddChildOnMain(const QVariantMap &child)
{
    if (!m_context.sidebar)
        return;
    m_context.sidebar->addChild(child.value(QStringLiteral("parentKey")).toString(),
                                child.value(QStringLiteral("key")).toString(),
                                child.value(QStringLiteral("caption")).toString(),
                                child.value(QStringLiteral("icon")).value<SidebarIcon>(),
                                child.value(QStringLiteral("data")),
                                m_calls.rowAction(child.value(QStringLiteral("action")).toString()),
                                child.value(QStringLiteral("target")).value<QObject *>());
}

} // namespace tavik
