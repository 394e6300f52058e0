/*
 * Shows and stores the site icons of feed rows. Work goes into two lanes: the start-up pass runs
 * on one low-priority worker, and single-feed fetches run on up to three. Workers are started on
 * demand and take jobs under m_mutex until their queue is empty. updateFavicons first shows the
 * stored icons, then fetches each stale host once and writes the store and the fetch times
 * together. Single-feed icons collect in m_keptIcons, which the workers write out in growing
 * batches. m_cancel and m_running tie stop() to the workers, and each icon is handed to the main
 * thread.
 */
#include "sync/SiteIcons.h"

#include "platform/MainThread.h"
#include "platform/UserDefaults.h"
#include "sync/ImageCodecPort.h"
#include "sync/Sidebar.h"
#include "sync/SidebarTreeBuilder.h"
#include "sync/SiteIconFinder.h"
#include "sync/SyncContext.h"

#include <QCoreApplication>
#include <QSet>
#include <QThread>

namespace tavik {

const QString SiteIcons::TimesDefaultsKey = QStringLiteral("faviconstimes");

namespace {

const QString NetworkActivityStart = QStringLiteral("networkActivityStart");
const QString NetworkActivityStop = QStringLiteral("networkActivityStop");
const QString FallbackName = QStringLiteral("rss");
const QString FallbackType = QStringLiteral("png");

} // namespace

SiteIcons::SiteIcons(SyncContext &context, const ImageCodecPort &codec, FaviconStore store,
                     UserDefaults *defaults)
    : m_context(context)
    , m_codec(codec)
    , m_store(std::move(store))
    , m_defaults(defaults != nullptr ? *defaults : UserDefaults::standardUserDefaults())
{ }

SiteIcons::~SiteIcons()
{
    stop();
}

// Setting m_cancel also cuts requests short, because every SiteIconFinder is given &m_cancel.
void SiteIcons::stop()
{
    {
        QMutexLocker locker(&m_mutex);
        m_cancel.store(true);
        m_passes.jobs.clear();
        m_feeds.jobs.clear();
        m_queuedFeeds.clear();
    }
    // A worker may be waiting for the main thread to show an icon.
    while (m_running.load() > 0) {
        // On the main thread, events keep being processed so that a worker blocked in
        // MainThread::runSync can finish; otherwise this wait would never end.
        if (MainThread::isMainThread())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        else
            QThread::msleep(10);
    }
}

bool SiteIcons::stopping() const
{
    return m_cancel.load() || SyncContext::stopRequested();
}

int SiteIcons::queuedJobs() const
{
    QMutexLocker locker(&m_mutex);
    return int(m_passes.jobs.size() + m_feeds.jobs.size());
}

// The number of workers started is the smaller of the queued jobs and the free width; for example,
// 5 jobs with width 3 and 1 running start 2 more.
void SiteIcons::startWorkers(Lane &lane)
{
    // A running worker may be held by a slow site: each job queued may
    // have a worker of its own, up to the lane's width.
    for (size_t queued = lane.jobs.size(); queued > 0 && lane.running < lane.width; --queued) {
        ++lane.running;
        ++m_running;
        // If the thread group refuses a worker, both counts are undone and no more workers are
        // tried.
        if (!m_context.threads.startWorker(lane.name, [this, &lane] { work(lane); })) {
            --lane.running;
            --m_running;
            return;
        }
    }
}

void SiteIcons::work(Lane &lane)
{
    if (lane.priority != QThread::InheritPriority)
        QThread::currentThread()->setPriority(lane.priority);
    for (;;) {
        std::function<void()> job;
        QMap<QString, QByteArray> icons;
        bool ended = false;
        {
            QMutexLocker locker(&m_mutex);
            const bool ending = lane.jobs.empty() || stopping();
            if (!ending) {
                job = std::move(lane.jobs.front());
                lane.jobs.pop_front();
            }
            // Kept icons are written at 16, then 32, then 64, and so on; when the queue ends they
            // are always written and the threshold goes back to 16.
            if (ending || m_keptIcons.size() >= m_keptIconsWriteAt) {
                icons.swap(m_keptIcons);
                m_keptIconsWriteAt = ending ? FirstKeptIconsWrite : m_keptIconsWriteAt * 2;
            }
            // Checked under the same lock as the queue, so that a job
            // queued meanwhile either finds this worker counted or is taken.
            if (ending && icons.isEmpty()) {
                --lane.running;
                ended = true;
            }
        }
        // Last, once the lock is let go: the owner may go as soon as no
        // worker counts.
        if (ended) {
            --m_running;
            return;
        }
        if (!icons.isEmpty())
            m_store.merge(icons);
        // The job runs without the lock, since it blocks on the network and on the main thread.
        if (job)
            job();
    }
}

void SiteIcons::startUpdateFavicons(const QList<SubscriptionObjectPtr> &subscriptions)
{
    QMutexLocker locker(&m_mutex);
    if (m_cancel.load())
        return;
    m_passes.jobs.push_back([this, subscriptions] { updateFavicons(subscriptions); });
    startWorkers(m_passes);
}

void SiteIcons::queueFeed(const QString &feedId, bool first)
{
    // The id is dropped from m_queuedFeeds when its job starts, so a feed asked for again during
    // its own fetch is queued again.
    if (m_queuedFeeds.contains(feedId))
        return;
    m_queuedFeeds.insert(feedId);
    auto job = [this, feedId] {
        {
            QMutexLocker locker(&m_mutex);
            m_queuedFeeds.remove(feedId);
        }
        fetchFeedIcon(feedId);
    };
    // A feed from the window goes to the front of the queue, while list imports go to the back.
    if (first)
        m_feeds.jobs.push_front(std::move(job));
    else
        m_feeds.jobs.push_back(std::move(job));
}

void SiteIcons::updateFaviconForEntry(const QString &feedId)
{
    QMutexLocker locker(&m_mutex);
    if (m_cancel.load())
        return;
    queueFeed(feedId, true);
    startWorkers(m_feeds);
}

void SiteIcons::updateFaviconsForEntries(const QList<SubscriptionObjectPtr> &feeds)
{
    QMutexLocker locker(&m_mutex);
    if (m_cancel.load())
        return;
    for (const SubscriptionObjectPtr &feed : feeds)
        queueFeed(feed->idname(), false);
    startWorkers(m_feeds);
}

bool SiteIcons::siteOf(const SubscriptionObjectPtr &subscription, Site *site)
{
    const QString feedId = subscription->idname();
    // The first five characters are the id's prefix, and mid(5) drops them, so an id of five
    // characters or fewer has no URL.
    if (feedId.size() < 6)
        return false;
    const QString page
        = subscription->htmlUrl().isEmpty() ? feedId.mid(5) : subscription->htmlUrl();
    const QUrl pageUrl(page);
    if (pageUrl.host().isEmpty())
        return false;
    *site = { feedId, pageUrl.host(), pageUrl };
    return true;
}

SidebarIcon SiteIcons::fallbackIcon() const
{
    return SidebarIcon::resource(FallbackName, FallbackType);
}

void SiteIcons::showIcon(const QString &feedId, const SidebarIcon &icon)
{
    // Once stopping, nothing more is sent to the main thread.
    if (stopping())
        return;
    // The lambda captures by reference, which holds only because runSync returns after the lambda
    // has run.
    MainThread::runSync([this, &feedId, &icon] {
        if (Sidebar *sidebar = m_context.sidebar) {
            sidebar->setImage(feedId, icon);
            sidebar->reloadItemWithKey(feedId);
        }
    });
}

QDateTime SiteIcons::storedTime(const QVariantMap &times, const QString &host,
                                const QDateTime &now) const
{
    const QDateTime stored = QDateTime::fromString(times.value(host).toString(), Qt::ISODateWithMs);
    // A host with no readable time counts as 420000 seconds old, which is under ReuseInterval
    // (432000), so its stored image is reused rather than fetched.
    return stored.isValid() ? stored : now.addSecs(-AssumedAgeWithoutTime);
}

void SiteIcons::updateFavicons(const QList<SubscriptionObjectPtr> &subscriptions)
{
    m_context.post(SidebarTreeBuilder::ReloadSidebarNotification);
    m_isLoadingFavIcons.store(true);
    m_context.post(NetworkActivityStart);

    const QMap<QString, QByteArray> stored = m_store.read();
    QVariantMap times = m_defaults.dictionaryForKey(TimesDefaultsKey);
    const QByteArray fallbackData = m_codec.resourceTIFF(FallbackName, FallbackType);
    const auto timeText
        = [](const QDateTime &time) { return time.toUTC().toString(Qt::ISODateWithMs); };

    // First pass: what the store holds shows at once, without a request.
    QList<Site> unfinished;
    QMap<QString, QByteArray> fallbacks;
    for (const SubscriptionObjectPtr &subscription : subscriptions) {
        Site site;
        if (stopping())
            break;
        if (!siteOf(subscription, &site))
            continue;
        const QDateTime now = m_context.clock.now();
        const QByteArray image = stored.value(site.host);
        // Judged by the file as it was read, so that a host's second feed
        // is not taken for fresh because of the stand-in stored for the first.
        if (image.isEmpty() || storedTime(times, site.host, now).secsTo(now) > ReuseInterval)
            unfinished.append(site);
        if (image.isEmpty()) {
            // A host with no image gets a time exactly ReuseInterval in the past; it is already in
            // unfinished and is fetched in the second pass.
            times.insert(site.host, timeText(now.addSecs(-ReuseInterval)));
            if (!fallbackData.isEmpty())
                fallbacks.insert(site.host, fallbackData);
        }
        showIcon(site.feedId, image.isEmpty() ? fallbackIcon() : SidebarIcon::fromData(image));
    }

    // Switching the flag off around this reload lets the sidebar rebuild with the icons of the
    // first pass before the fetching starts.
    m_isLoadingFavIcons.store(false);
    m_context.post(SidebarTreeBuilder::ReloadSidebarNotification);
    m_isLoadingFavIcons.store(true);

    // Second pass: over the network, each host once.
    const SiteIconFinder finder(m_codec, &m_cancel);
    QMap<QString, QByteArray> fetched;
    QSet<QString> tried;
    for (const Site &site : std::as_const(unfinished)) {
        if (stopping())
            break;
        // Feeds that share a host make a single request; later feeds of that host reuse its result
        // from fetched.
        if (!tried.contains(site.host)) {
            tried.insert(site.host);
            const QByteArray icon
                = finder.findIcon(site.host, site.pageUrl, SiteIconFinder::StartupTimeouts);
            const QDateTime now = m_context.clock.now();
            if (icon.isEmpty()) {
                // A failure is stored 446400 seconds back, which is past ReuseInterval, so the
                // next start fetches the host again.
                times.insert(site.host, timeText(now.addSecs(-FailedFetchAge)));
            } else {
                times.insert(site.host, timeText(now));
                fetched.insert(site.host, icon);
            }
        }
        const QByteArray icon = fetched.value(site.host);
        showIcon(site.feedId, icon.isEmpty() ? fallbackIcon() : SidebarIcon::fromData(icon));
    }

    // After a stop, neither the store nor the times are written, so the next start sees the old
    // state.
    if (!stopping()) {
        m_store.merge(fetched, fallbacks);
        m_defaults.setString(QStringLiteral("favicons"), QString());
        m_defaults.setDictionary(TimesDefaultsKey, times);
        m_defaults.synchronize();
    }
    m_context.post(NetworkActivityStop);
    m_isLoadingFavIcons.store(false);
}

void SiteIcons::updateFaviconForEntryInBackground(const QString &feedId)
{
    fetchFeedIcon(feedId);
    // This takes and writes every kept icon, including those kept by workers.
    writeKeptIcons();
}

void SiteIcons::writeKeptIcons()
{
    QMap<QString, QByteArray> icons;
    {
        QMutexLocker locker(&m_mutex);
        icons.swap(m_keptIcons);
    }
    if (!icons.isEmpty())
        m_store.merge(icons);
}

void SiteIcons::fetchFeedIcon(const QString &feedId)
{
    if (feedId.size() < 6)
        return;
    const QString feedUrl = feedId.mid(5);
    const QStringList parts = feedUrl.split(QLatin1Char('/'));
    if (parts.size() < 4)
        return;
    const QString host = parts.at(2);

    m_context.post(NetworkActivityStart);
    const SiteIconFinder finder(m_codec, &m_cancel);
    const QByteArray icon
        = finder.findIcon(host, QUrl(feedUrl), SiteIconFinder::SingleFeedTimeouts);
    // Kept for the worker's next write rather than written at once: each
    // write rewrites the whole store, once per feed of a large list.
    if (!icon.isEmpty() && !stopping()) {
        QMutexLocker locker(&m_mutex);
        m_keptIcons.insert(host, icon);
    }
    showIcon(feedId, icon.isEmpty() ? fallbackIcon() : SidebarIcon::fromData(icon));
    m_context.post(NetworkActivityStop);
}

} // namespace tavik
