#pragma once

#include "data/records/SubscriptionObject.h"
#include "sync/FaviconStore.h"
#include "sync/SidebarIcon.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QThread>
#include <QUrl>
#include <QVariantMap>
#include <atomic>
#include <deque>
#include <functional>

namespace tavik {

class ImageCodecPort;
class SyncContext;
class UserDefaults;

// The site icons of the feed rows. At start-up a low-priority thread shows
// every stored icon at once, then fetches those missing or older than five
// days; a newly subscribed feed gets its icon fetched on its own. Icons are
// kept per host in "favicons.db", the time of each host's last fetch in the
// default "faviconstimes" (a failure is stored in the past, so the next
// start retries it).
//
// The fetches run on a few workers of the engine's thread group, whatever
// the number of feeds: one for the start-up passes, taken one after another
// (each reads and writes the fetch times whole), and a few for single feeds,
// where a feed subscribed to in the window goes before those lists added
// (a large import elsewhere queues a thousand). A worker ends when its queue
// is empty, so none idles. Each row's icon is handed to the main thread.
// The owner keeps this object until its workers are done; stop() (or the
// destructor) drops what is queued, cuts the requests under way short and
// waits for the workers.
class SiteIcons
{
public:
    static const QString TimesDefaultsKey; // "faviconstimes"
    static constexpr qint64 ReuseInterval = 432000; // five days
    static constexpr qint64 AssumedAgeWithoutTime = 420000;
    static constexpr qint64 FailedFetchAge = 446400;
    static constexpr int PassWorkers = 1;
    static constexpr int FeedWorkers = 3;

    SiteIcons(SyncContext &context, const ImageCodecPort &codec,
              FaviconStore store = FaviconStore(), UserDefaults *defaults = nullptr);
    ~SiteIcons();
    SiteIcons(const SiteIcons &) = delete;
    SiteIcons &operator=(const SiteIcons &) = delete;

    // Queues updateFavicons for the pass worker.
    void startUpdateFavicons(const QList<SubscriptionObjectPtr> &subscriptions);
    // The start-up pass; blocking, on a worker.
    void updateFavicons(const QList<SubscriptionObjectPtr> &subscriptions);
    // The icon of a feed subscribed to in the window ("feed/" + its URL),
    // queued before the feeds of lists, so that the caller (the main thread)
    // never waits for the network and the user's feed does not wait behind a
    // large import.
    void updateFaviconForEntry(const QString &feedId);
    // The icons of feeds a subscription list added, queued after the rest.
    void updateFaviconsForEntries(const QList<SubscriptionObjectPtr> &feeds);
    // The single-feed fetch itself, its icon written at once; blocking.
    void updateFaviconForEntryInBackground(const QString &feedId);

    // Nothing more is fetched: the queues are dropped, the requests under
    // way end early, and this returns once no worker runs.
    void stop();

    bool isLoadingFavIcons() const { return m_isLoadingFavIcons.load(); }
    // Workers of this object still running.
    int runningWorkers() const { return m_running.load(); }
    // Passes and feeds waiting for a worker.
    int queuedJobs() const;

private:
    struct Site
    {
        QString feedId;
        QString host;
        QUrl pageUrl;
    };
    struct Lane
    {
        Lane(const QString &name, int width, QThread::Priority priority)
            : name(name)
            , width(width)
            , priority(priority)
        { }

        const QString name;
        const int width;
        const QThread::Priority priority;
        std::deque<std::function<void()>> jobs;
        int running = 0;
    };
    // The feed's host and page: its site address, else its feed URL.
    static bool siteOf(const SubscriptionObjectPtr &subscription, Site *site);
    void queueFeed(const QString &feedId, bool first); // with m_mutex held
    void startWorkers(Lane &lane); // with m_mutex held
    void work(Lane &lane);
    // Fetches a feed's icon and keeps it for the next write of the store.
    void fetchFeedIcon(const QString &feedId);
    void writeKeptIcons();
    void showIcon(const QString &feedId, const SidebarIcon &icon);
    SidebarIcon fallbackIcon() const;
    QDateTime storedTime(const QVariantMap &times, const QString &host, const QDateTime &now) const;
    bool stopping() const;

    SyncContext &m_context;
    const ImageCodecPort &m_codec;
    FaviconStore m_store;
    UserDefaults &m_defaults;
    std::atomic<bool> m_isLoadingFavIcons { false };
    std::atomic<bool> m_cancel { false };
    std::atomic<int> m_running { 0 };

    mutable QMutex m_mutex;
    Lane m_passes { QStringLiteral("updateFavicons"), PassWorkers, QThread::LowestPriority };
    Lane m_feeds { QStringLiteral("updateFaviconForEntry"), FeedWorkers, QThread::InheritPriority };
    // Feeds queued and not yet taken: one fetch each.
    QSet<QString> m_queuedFeeds;
    // Icons of single feeds not yet in the store, and the count at which
    // they are written before the queue runs dry: it doubles after each such
    // write, so that a long queue rewrites the whole store only a few times.
    QMap<QString, QByteArray> m_keptIcons;
    int m_keptIconsWriteAt = FirstKeptIconsWrite;
    static constexpr int FirstKeptIconsWrite = 16;
};

} // namespace tavik
