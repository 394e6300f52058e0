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
#include "sync/SyncContext.h"

#include <QCoreApplication>
#include <QPointer>

namespace tavik {

const QString SidebarTreeBuilder::ReloadSidebarNotification
    = QStringLiteral("wouldyoureloadsidebarplease");
const QString SidebarTreeBuilder::RootOrderingNode = QStringLiteral("/state/com.google/root");

namespace {

const QString SubscriptionListPrefix = QStringLiteral("<object><list name=");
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
    const QMap<QString, QString> unread = loadUnreadCounts();
    m_context.state.setAllUnRead(unread);
    const QList<SubscriptionObjectPtr> subscriptions = loadSubscriptions();
    m_context.state.setAllSubscriptions(subscriptions);

    if (m_calls.cacheAllFeedsInBackground)
        m_calls.cacheAllFeedsInBackground();
    if (m_siteIcons)
        m_siteIcons->startUpdateFavicons(subscriptions);

    if (isOn("sidebaritems1"))
        addSpecialRows();
    reloadLatestUnreadArticles();
    addLabelRows(loadFoldersOrder(), subscriptions, unread);
    addFeedRows(subscriptions, unread);
    setReadingListBadges(unread);

    MainThread::runSync([this] { expandSidebarItemsOnMain(); });
    m_context.post(ReloadSidebarNotification);
    if (m_calls.createOperationQueues)
        m_calls.createOperationQueues();
    m_context.shell.checkForDefault();
}

// --- What the tree is built from ------------------------------------------------------

QMap<QString, QString> SidebarTreeBuilder::loadUnreadCounts()
{
    UnreadParser parser;
    QString archived;
    if (const auto archive = m_context.googleconnector.listReplyArchive())
        archived = archive->loadReply(ListFetcher::definition(ListFetcher::List::UnreadCounts).archiveKey);
    QMap<QString, QString> counts = parser.parseXML(archived.isNull() ? QString() : archived);
    if (counts.isEmpty())
        counts = parser.parseXML(UnreadCounts(&m_context.googleconnector).getUnreadCounts());
    return counts;
}

QList<SubscriptionObjectPtr> SidebarTreeBuilder::loadSubscriptions()
{
    const SubscriptionParser parser;
    if (const auto archive = m_context.googleconnector.listReplyArchive()) {
        const QString archived = archive->loadReply(QStringLiteral("allSubscriptions"));
        if (!archived.isNull()) {
            const QList<SubscriptionObjectPtr> list = parser.parseXML(archived);
            if (!list.isEmpty())
                return list;
        }
    }
    const QString fetched = m_context.googleconnector.getSubscriptionList();
    return parser.parseXML(fetched.startsWith(SubscriptionListPrefix) ? fetched : QString());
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

void SidebarTreeBuilder::addRow(const QString &parentKey, const QString &key,
                                const QString &caption, const QString &iconName,
                                const QString &iconType, const QString &actionName)
{
    if (Sidebar *sidebar = m_context.sidebar)
        sidebar->addChild(parentKey, key, caption, SidebarIcon::resource(iconName, iconType),
                          m_calls.rowAction(actionName), m_calls.rowActionTarget);
}

void SidebarTreeBuilder::addSpecialRows()
{
    for (const SpecialRow &row : SpecialRows) {
        if (isOn(row.defaultsKey))
            addRow(QStringLiteral("1"), QString::fromLatin1(row.key), caption(row.caption),
                   QString::fromLatin1(row.iconName), QString::fromLatin1(row.iconType),
                   QString::fromLatin1(row.action));
    }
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
        addSpecialRows();
        for (const auto &[key, badge] : std::as_const(badges))
            sidebar->setBadgeFromMain(key, badge);
    }
    m_context.post(ReloadSidebarNotification);
    // The user's selection stays: no saved row is selected again here.
    expandSavedItems();
}

void SidebarTreeBuilder::reloadLatestUnreadArticles()
{
    const QList<ArticlePtr> latest = LocalUnreadQueries::getLatestUnreadFromDB();
    m_context.state.setLatestUnreadArticles(latest);
    m_context.shell.setLatestUnreadArticles(latest);
}

void SidebarTreeBuilder::addLabelRows(const QString &ordering,
                                      const QList<SubscriptionObjectPtr> &subscriptions,
                                      const QMap<QString, QString> &unread)
{
    const QString rootSortString = PrefsParser().parseXML(ordering, RootOrderingNode);
    TagListParser tagParser;
    const QStringList labels = tagParser.parseXML(loadTagList(), rootSortString);
    m_context.state.setAllLabels(labels);

    const auto byLabel = SidebarRowRules::subscriptionsByLabel(subscriptions);
    const bool hideReadFolders = m_defaults.boolForKey(QStringLiteral("hidereadfolders"));
    const bool showFolders = isOn("sidebaritems3");
    const bool showTags = isOn("sidebaritems4");
    QSet<QString> tags;
    for (const QString &label : labels) {
        if (!SidebarRowRules::isUserLabel(label))
            continue;
        const auto folder = byLabel.constFind(label);
        if (folder != byLabel.cend()) {
            if (SidebarRowRules::isShown(showFolders, hideReadFolders, unread, label))
                addRow(QStringLiteral("3"), label, SidebarRowRules::labelCaption(label),
                       QStringLiteral("folder"), QStringLiteral("png"));
            addFolderRows(label, ordering, folder.value(), unread);
        } else {
            tags.insert(label);
            if (showTags)
                addRow(QStringLiteral("4"), label, SidebarRowRules::labelCaption(label),
                       QStringLiteral("labelmenu"), QStringLiteral("png"));
        }
        if (unread.value(label).toLongLong() > 0)
            m_context.setBadge(label, unread.value(label).toLongLong());
    }
    m_context.state.setAllTags(tags);
}

void SidebarTreeBuilder::addFolderRows(const QString &label, const QString &ordering,
                                       const QList<SubscriptionObjectPtr> &folderSubscriptions,
                                       const QMap<QString, QString> &unread)
{
    const QString sortString
        = PrefsParser().parseXML(ordering, PrefsParser::nodePathForStreamId(label));
    // A folder without a row of its own keeps its feeds out too: they would
    // otherwise land at the top level of the sidebar.
    if (!m_context.sidebar || !m_context.sidebar->nodeForKey(label))
        return;
    const bool hideReadFolders = m_defaults.boolForKey(QStringLiteral("hidereadfolders"));
    const bool showFolders = isOn("sidebaritems3");
    for (const SubscriptionObjectPtr &feed :
         SidebarRowRules::feedsInFolderOrder(folderSubscriptions, sortString)) {
        if (SidebarRowRules::isShown(showFolders, hideReadFolders, unread, feed->idname()))
            addRow(label, feed->idname(), feed->title(), QStringLiteral("rss"),
                   QStringLiteral("png"));
    }
}

void SidebarTreeBuilder::addFeedRows(const QList<SubscriptionObjectPtr> &subscriptions,
                                     const QMap<QString, QString> &unread)
{
    const bool hideReadFolders = m_defaults.boolForKey(QStringLiteral("hidereadfolders"));
    const bool showFolders = isOn("sidebaritems3");
    for (const SubscriptionObjectPtr &feed : subscriptions) {
        if (feed->cats().isEmpty()
            && SidebarRowRules::isShown(showFolders, hideReadFolders, unread, feed->idname()))
            addRow(QStringLiteral("3"), feed->idname(), feed->title(), QStringLiteral("rss"),
                   QStringLiteral("png"));
    }
    const bool showFeeds = isOn("sidebaritems2");
    for (const SubscriptionObjectPtr &feed : subscriptions) {
        if (showFeeds)
            addRow(QStringLiteral("2"), feed->idname(), feed->title(), QStringLiteral("rss"),
                   QStringLiteral("png"));
        if (m_context.sidebar)
            m_context.sidebar->setParent(QStringLiteral("2"), feed->idname());
        const qint64 count = unread.value(feed->idname()).toLongLong();
        if (count > 0)
            m_context.setBadge(feed->idname(), count);
    }
}

void SidebarTreeBuilder::setReadingListBadges(const QMap<QString, QString> &unread)
{
    for (auto it = unread.cbegin(); it != unread.cend(); ++it) {
        if (it.key().contains(QLatin1String("reading"))) {
            qint64 count = it.value().toLongLong();
            if (count >= ServiceCountCap) {
                count = m_defaults.integerForKey(QStringLiteral("dbUnreadCount"));
                if (count < 1)
                    count = LocalUnreadQueries::getUnreadCountFromDB();
                count = qMax<qint64>(count, 0);
            }
            const int shown = int(qMin<qint64>(count, std::numeric_limits<int>::max()));
            m_context.showReadingListCount(shown);
            m_context.state.numberOfUnread.store(shown);
        }
        if (it.key().contains(QLatin1String("com.google/broadcast-friends")))
            m_context.setBadge(BroadcastFriendsUnread, it.value().toLongLong());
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
