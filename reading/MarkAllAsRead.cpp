#include "reading/MarkAllAsRead.h"

#include "data/reader/GoogleConnector.h"
#include "data/records/LocalStateChanges.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "reading/BadgeCorrection.h"
#include "support/logging/DDLog.h"
#include "sync/Sidebar.h"

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
} // namespace

namespace tavik {

namespace {

const QString kDontWarn = QStringLiteral("dontwarnforallread");

void postMarkedAllAsRead(const QVariant &poster, const QString &key)
{
    NotificationCenter::defaultCenter().postNotification(
        QStringLiteral("markedAllAsReadNotification"), poster,
        QVariantMap { { QStringLiteral("feedID"), key } });
}

} // namespace

MarkAllAsRead::MarkAllAsRead(std::shared_ptr<GoogleConnector> connector, Sidebar *sidebar,
                             QVariant poster)
    : m_connector(std::move(connector))
    , m_sidebar(sidebar)
    , m_poster(std::move(poster))
{ }

bool MarkAllAsRead::needsConfirmation(const QString &key, bool fromLauncherMenu,
                                      const UserDefaults &defaults)
{
    if (defaults.boolForKey(kDontWarn))
        return false;
    return fromLauncherMenu || allItemsKeys().contains(key);
}

void MarkAllAsRead::confirmed(UserDefaults &defaults, bool dontWarnAgain)
{
    defaults.setBool(kDontWarn, dontWarnAgain);
}

bool MarkAllAsRead::markAllArticlesRead(const QString &key)
{
    if (key.isNull())
        return false;
    if (!m_connector->markAllAsRead(key))
        return false;
    MainThread::runSync([this, key] { markAllArticlesReadOnMain(key); });
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("fireunreadtimer"),
                                                         m_poster);
    return true;
}

void MarkAllAsRead::markStreamRead(const QString &key)
{
    LocalStateChanges::recordEverything(QStringLiteral("unread"));
    {
        auto batch = SQLiteWrapper::sharedManager().transaction();
        batch.executeUpdate(
            QStringLiteral("UPDATE articles SET unread=0, fresh=0 WHERE sourceID = ? AND unread=1"),
            { key });
    }
    postMarkedAllAsRead(m_poster, key);
    DDLogInfo(
        QStringLiteral("UPDATE articles SET unread=0, fresh=0 WHERE sourceID = %1 AND unread=1")
            .arg(key));
}

void MarkAllAsRead::markAllArticlesReadOnMain(const QString &key)
{
    if (allItemsKeys().contains(key)) {
        if (m_sidebar) {
            m_sidebar->unsetBadgeFromMain(allItemsKeys()[1]);
            m_sidebar->unsetBadgeFromMain(allItemsKeys()[0]);
        }
        LocalStateChanges::recordEverything(QStringLiteral("unread"));
        {
            auto batch = SQLiteWrapper::sharedManager().transaction();
            batch.executeUpdate(QStringLiteral("UPDATE articles SET unread=0, fresh=0"));
        }
        if (m_sidebar) {
            for (const SidebarNodePtr &node : m_sidebar->getAllChildbarNodes())
                m_sidebar->unsetBadgeFromMain(node->nodeKey());
        }
        // Listed articles turn read as they do for one stream: every live
        // article takes either all-items key as its own.
        postMarkedAllAsRead(m_poster, key);
        DDLogInfo(QStringLiteral("UPDATE articles SET unread=0, fresh=0"));
    } else if (!key.isNull()) {
        markStreamRead(key);
        if (m_sidebar) {
            m_sidebar->unsetBadgeFromMain(key);
            for (const SidebarNodePtr &child : m_sidebar->getChildrenForNode(key)) {
                const QString childKey = child->nodeKey();
                if (!childKey.isNull())
                    markStreamRead(childKey);
                m_sidebar->unsetBadgeFromMain(childKey);
            }
        }
    }
    NotificationCenter::defaultCenter().postNotification(
        QStringLiteral("wouldyoureloadsidebarplease"), m_poster);
}

} // namespace tavik
