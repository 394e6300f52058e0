/*
 * Marks a stream, or everything, as read: first on the reader service, then in the local article
 * store, the sidebar badges and the record of writes on their way. It posts notifications so that
 * lists and the sidebar refresh. markAllArticlesRead sends the request and, only if it succeeds,
 * runs the local part on the main thread with the same cut-off time. markAllArticlesReadOnMain can
 * also be called alone, taking the current time. needsConfirmation and confirmed read and store
 * the "don't warn" choice.
 */
#include "reading/MarkAllAsRead.h"

#include "data/archives/WritesOnTheirWay.h"
#include "data/reader/GoogleConnector.h"
#include "data/records/MarkedAllRead.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "reading/BadgeCorrection.h"
#include "support/logging/DDLog.h"
#include "sync/Sidebar.h"

#include <QDateTime>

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
    // With the warning enabled, only the launcher menu or one of the all-items keys asks the user;
    // an ordinary stream is marked at once.
    return fromLauncherMenu || allItemsKeys().contains(key);
}

void MarkAllAsRead::confirmed(UserDefaults &defaults, bool dontWarnAgain)
{
    defaults.setBool(kDontWarn, dontWarnAgain);
}

qint64 MarkAllAsRead::cutOffNow()
{
    // Microseconds at whole-second precision: 5 s since the epoch gives 5,000,000.
    return QDateTime::currentSecsSinceEpoch() * 1000000;
}

bool MarkAllAsRead::markAllArticlesRead(const QString &key)
{
    if (key.isNull())
        return false;
    // The store records the very time the service marks up to.
    const qint64 cutOffUsec = cutOffNow();
    // A service failure returns false before any local change, so the store is not marked read for
    // a request the service refused.
    if (!m_connector->markAllAsRead(key, quint64(cutOffUsec)))
        return false;
    MainThread::runSync([this, key, cutOffUsec] { markAllArticlesReadOnMain(key, cutOffUsec); });
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("fireunreadtimer"),
                                                         m_poster);
    return true;
}

void MarkAllAsRead::markStreamRead(const QString &key)
{
    // Articles read already but still fresh (read elsewhere, or by an
    // earlier mark-all the service took though its reply was lost) end
    // their freshness too, as the service ended it.
    {
        // The inner block ends the batch's scope before the notification goes out and the log line
        // is written.
        auto batch = SQLiteWrapper::sharedManager().transaction();
        batch.executeUpdate(QStringLiteral("UPDATE articles SET unread=0, fresh=0 WHERE sourceID "
                                           "= ? AND (unread=1 OR fresh=1)"),
                            { key });
    }
    postMarkedAllAsRead(m_poster, key);
    DDLogInfo(QStringLiteral("UPDATE articles SET unread=0, fresh=0 WHERE sourceID = %1 AND "
                             "(unread=1 OR fresh=1)")
                  .arg(key));
}

void MarkAllAsRead::markAllArticlesReadOnMain(const QString &key, std::optional<qint64> cutOffUsec)
{
    const qint64 cutOff = cutOffUsec.value_or(cutOffNow());
    if (allItemsKeys().contains(key)) {
        if (m_sidebar) {
            // Both all-items badges are cleared, whichever of the two keys was given.
            m_sidebar->unsetBadgeFromMain(allItemsKeys()[1]);
            m_sidebar->unsetBadgeFromMain(allItemsKeys()[0]);
        }
        // The record gets no stream list here, unlike the single-stream branch below, which lists
        // each stream it marks.
        WritesOnTheirWay::markedAllRead(MarkedAllRead({}, cutOff));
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
        // Without a sidebar there are no children, so only the stream itself is recorded and
        // marked.
        const QList<SidebarNodePtr> children
            = m_sidebar ? m_sidebar->getChildrenForNode(key) : QList<SidebarNodePtr>();
        // The rows marked below: the stream's own and its feeds'.
        QStringList streams { key };
        for (const SidebarNodePtr &child : children) {
            if (!child->nodeKey().isNull())
                streams.append(child->nodeKey());
        }
        WritesOnTheirWay::markedAllRead(MarkedAllRead(streams, cutOff));
        markStreamRead(key);
        if (m_sidebar) {
            m_sidebar->unsetBadgeFromMain(key);
            for (const SidebarNodePtr &child : children) {
                const QString childKey = child->nodeKey();
                // Each child is marked after the parent with its own update, notification and log
                // line.
                if (!childKey.isNull())
                    markStreamRead(childKey);
                m_sidebar->unsetBadgeFromMain(childKey);
            }
        }
    }
    // Posted on both branches, and also when the key is null and nothing was marked.
    NotificationCenter::defaultCenter().postNotification(
        QStringLiteral("wouldyoureloadsidebarplease"), m_poster);
}

} // namespace tavik
