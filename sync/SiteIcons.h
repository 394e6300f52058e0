#pragma once

#include "data/records/SubscriptionObject.h"
#include "sync/FaviconStore.h"
#include "sync/SidebarIcon.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <atomic>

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
// Both operations fetch on a worker of their own and hand each row's icon to
// the main thread. The owner keeps this object until its workers are done;
// the destructor cuts their requests short and waits for them.
class SiteIcons
{
public:
    static const QString TimesDefaultsKey; // "faviconstimes"
    static constexpr qint64 ReuseInterval = 432000; // five days
    static constexpr qint64 AssumedAgeWithoutTime = 420000;
    static constexpr qint64 FailedFetchAge = 446400;

    SiteIcons(SyncContext &context, const ImageCodecPort &codec,
              FaviconStore store = FaviconStore(), UserDefaults *defaults = nullptr);
    ~SiteIcons();
    SiteIcons(const SiteIcons &) = delete;
    SiteIcons &operator=(const SiteIcons &) = delete;

    // Runs updateFavicons on a new worker.
    void startUpdateFavicons(const QList<SubscriptionObjectPtr> &subscriptions);
    // The start-up pass; blocking, on a worker.
    void updateFavicons(const QList<SubscriptionObjectPtr> &subscriptions);
    // One new feed's icon ("feed/" + its URL), fetched on a new worker so
    // that the caller (the main thread) never waits for the network.
    void updateFaviconForEntry(const QString &feedId);
    // The single-feed fetch itself; blocking.
    void updateFaviconForEntryInBackground(const QString &feedId);

    bool isLoadingFavIcons() const { return m_isLoadingFavIcons.load(); }
    // Workers of this object still running.
    int runningWorkers() const { return m_running.load(); }

private:
    struct Site
    {
        QString feedId;
        QString host;
        QUrl pageUrl;
    };
    // The feed's host and page: its site address, else its feed URL.
    static bool siteOf(const SubscriptionObjectPtr &subscription, Site *site);
    void startWorker(const QString &name, std::function<void()> work);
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
};

} // namespace tavik
