/*
 * Builds fetchers that share the service's history, cookie method and authoriser, and throttles
 * them per host. A fetcher about to start asks fetcherShouldBeginFetching, which files it in its
 * host's running list or, past the limit, in that host's delayed list. When it stops,
 * fetcherDidStop drops it from both, and startDelayedFetchersLocked moves waiting fetchers into
 * free running places, posting each start to the fetcher's own thread. m_promoted covers the gap
 * between that move and the posted start. One mutex guards all three collections, and methods
 * named Locked expect it held.
 */
#include "support/http/GTMHTTPFetcherService.h"

#include "platform/EventLoopWait.h"

#include <algorithm>

namespace tavik {

GTMHTTPFetcherService::GTMHTTPFetcherService()
    : m_fetchHistory(std::make_shared<GTMHTTPFetchHistory>())
{ }

GTMHTTPFetcherService::~GTMHTTPFetcherService() = default;

std::unique_ptr<GTMHTTPFetcher> GTMHTTPFetcherService::fetcherWithRequest(HttpRequest request)
{
    // A User-Agent the request already carries wins over the service's, and an empty service agent
    // adds nothing.
    if (!m_userAgent.isEmpty() && !request.headers.contains("User-Agent"))
        request.headers.set("User-Agent", m_userAgent);
    // A timeout of 0 or less keeps the request's own timeoutInterval.
    if (m_timeout > 0)
        request.timeoutInterval = m_timeout;
    auto fetcher = std::make_unique<GTMHTTPFetcher>(std::move(request));
    fetcher->setFetchHistory(m_fetchHistory);
    fetcher->setCookieStorageMethod(m_cookieStorageMethod);
    fetcher->setAuthorizer(m_authorizer);
    // The fetcher keeps a raw pointer back to the service, which is why the service has to outlive
    // it.
    fetcher->setService(this);
    return fetcher;
}

std::unique_ptr<GTMHTTPFetcher> GTMHTTPFetcherService::fetcherWithURL(const QUrl &url)
{
    HttpRequest request;
    request.url = url;
    return fetcherWithRequest(std::move(request));
}

std::unique_ptr<GTMHTTPFetcher>
GTMHTTPFetcherService::fetcherWithURLString(const QString &urlString)
{
    return fetcherWithURL(QUrl(urlString));
}

bool GTMHTTPFetcherService::fetcherShouldBeginFetching(GTMHTTPFetcher *fetcher)
{
    QMutexLocker locker(&m_lock);
    // A fetcher without a request, or whose URL has no host, is never throttled: it starts at once
    // and is filed in no list.
    const QString host = fetcher->m_request ? fetcher->m_request->url.host() : QString();
    // A fetcher already in its host's running list passes without being appended a second time.
    if (host.isEmpty() || isRunningLocked(fetcher))
        return true;
    // fetcherDidStop, isRunningLocked and isDelayingFetcher find the fetcher by this stored host,
    // not by its request's URL.
    fetcher->m_serviceHost = host;
    FetcherList &running = m_runningHosts[host];
    // A limit of 0 means unlimited. Example: with the default 10 and ten already running against a
    // host, the eleventh is queued, and false tells it to wait.
    if (m_maxRunningFetchersPerHost > 0 && running.size() >= m_maxRunningFetchersPerHost) {
        m_delayedHosts[host].append(fetcher);
        return false;
    }
    running.append(fetcher);
    return true;
}

void GTMHTTPFetcherService::fetcherDidStop(GTMHTTPFetcher *fetcher)
{
    QMutexLocker locker(&m_lock);
    // Copied before it is cleared below. For a fetcher never filed this is empty, both lookups
    // miss and nothing is promoted.
    const QString host = fetcher->m_serviceHost;
    // Both maps are searched because a stopping fetcher may be running or still waiting. A host
    // entry left empty is erased, so an entry's presence means it has fetchers.
    for (QHash<QString, FetcherList> *lists : { &m_runningHosts, &m_delayedHosts }) {
        auto found = lists->find(host);
        if (found == lists->end())
            continue;
        found->removeAll(fetcher);
        if (found->isEmpty())
            lists->erase(found);
    }
    // Dropping it here makes a start already posted for it do nothing.
    m_promoted.remove(fetcher);
    fetcher->m_serviceHost.clear();
    // Its place, if it held one, goes to the next waiting fetcher of the same host.
    startDelayedFetchersLocked(host);
}

// Runs with m_lock held. Each pass promotes one waiting fetcher while the host has a free running
// place. The loop ends when the limit is reached, or when the queue is gone, since the last
// promotion removes the host's delayed entry.
void GTMHTTPFetcherService::startDelayedFetchersLocked(const QString &host)
{
    while (m_delayedHosts.contains(host)) {
        FetcherList &running = m_runningHosts[host];
        if (m_maxRunningFetchersPerHost > 0 && running.size() >= m_maxRunningFetchersPerHost)
            return;
        FetcherList &delayed = m_delayedHosts[host];
        // Picks the smallest servicePriority, and the earliest queued among equals. Example:
        // queued priorities 5, 1, 1 start the first 1, then the second 1, then 5.
        const auto next = std::min_element(delayed.begin(), delayed.end(),
                                           [](GTMHTTPFetcher *a, GTMHTTPFetcher *b) {
                                               return a->servicePriority() < b->servicePriority();
                                           });
        GTMHTTPFetcher *fetcher = *next;
        delayed.erase(next);
        if (delayed.isEmpty())
            m_delayedHosts.remove(host);
        running.append(fetcher);
        // Until its start below has run, the fetcher still counts as
        // fetching, so that nobody begins it a second time meanwhile.
        m_promoted.insert(fetcher);
        // The fetcher belongs to the thread that began it. Posted under the
        // lock, so a fetcher destroyed meanwhile (which first leaves the
        // lists through fetcherDidStop) takes the post with it.
        QMetaObject::invokeMethod(
            fetcher,
            [this, fetcher] {
                bool stillPromoted = false;
                {
                    QMutexLocker locker(&m_lock);
                    // The start goes ahead only if no stop came in between: fetcherDidStop removes
                    // the fetcher both from m_promoted and from the running list.
                    stillPromoted = m_promoted.remove(fetcher) && isRunningLocked(fetcher);
                }
                // Called after the lock is released, so the fetcher can call back into the service
                // without blocking on m_lock.
                if (stillPromoted)
                    fetcher->beginFetchMayDelay(false, true);
            },
            Qt::QueuedConnection);
    }
}

// Caller holds m_lock. A fetcher never filed has an empty m_serviceHost, which is never a key, so
// it is never running.
bool GTMHTTPFetcherService::isRunningLocked(const GTMHTTPFetcher *fetcher) const
{
    const auto found = m_runningHosts.constFind(fetcher->m_serviceHost);
    return found != m_runningHosts.constEnd()
        && found->contains(const_cast<GTMHTTPFetcher *>(fetcher));
}

bool GTMHTTPFetcherService::isDelayingFetcher(const GTMHTTPFetcher *fetcher) const
{
    QMutexLocker locker(&m_lock);
    // A promoted fetcher already sits in a running list but has not started yet, so it still
    // counts as delaying.
    if (m_promoted.contains(const_cast<GTMHTTPFetcher *>(fetcher)))
        return true;
    const auto found = m_delayedHosts.constFind(fetcher->m_serviceHost);
    return found != m_delayedHosts.constEnd()
        && found->contains(const_cast<GTMHTTPFetcher *>(fetcher));
}

void GTMHTTPFetcherService::stopAllFetchers()
{
    // The lists are copied under the lock and stopped outside it, because a stopping fetcher
    // reports back through fetcherDidStop, which takes the same lock.
    FetcherList delayed;
    FetcherList running;
    {
        QMutexLocker locker(&m_lock);
        for (const FetcherList &list : std::as_const(m_delayedHosts))
            delayed += list;
        for (const FetcherList &list : std::as_const(m_runningHosts))
            running += list;
    }
    // Waiting ones first, so that none is promoted in place of a stopped one.
    for (GTMHTTPFetcher *fetcher : std::as_const(delayed))
        fetcher->stopFetching();
    for (GTMHTTPFetcher *fetcher : std::as_const(running))
        fetcher->stopFetching();
}

int GTMHTTPFetcherService::numberOfFetchers() const
{
    return numberOfRunningFetchers() + numberOfDelayedFetchers();
}

int GTMHTTPFetcherService::numberOfRunningFetchers() const
{
    QMutexLocker locker(&m_lock);
    qsizetype count = 0;
    for (const FetcherList &list : m_runningHosts)
        count += list.size();
    return int(count);
}

int GTMHTTPFetcherService::numberOfDelayedFetchers() const
{
    QMutexLocker locker(&m_lock);
    qsizetype count = 0;
    for (const FetcherList &list : m_delayedHosts)
        count += list.size();
    return int(count);
}

bool GTMHTTPFetcherService::waitForCompletionOfAllFetchersWithTimeout(double seconds)
{
    // Keeps the event loop turning until no fetcher is running or waiting, or until the seconds
    // pass, and returns what EventLoopWait::until reports.
    return EventLoopWait::until([this] { return numberOfFetchers() == 0; }, seconds);
}

int GTMHTTPFetcherService::maxRunningFetchersPerHost() const
{
    QMutexLocker locker(&m_lock);
    return m_maxRunningFetchersPerHost;
}

void GTMHTTPFetcherService::setMaxRunningFetchersPerHost(int limit)
{
    QMutexLocker locker(&m_lock);
    // A negative limit becomes 0, meaning no limit. A new limit stops no running fetcher. Raising
    // it promotes no waiting one either, because promotion only happens when a fetcher of that
    // host stops.
    m_maxRunningFetchersPerHost = std::max(0, limit);
}

void GTMHTTPFetcherService::setFetchHistory(std::shared_ptr<GTMHTTPFetchHistory> history)
{
    // A null history is replaced by a fresh one, so m_fetchHistory is never null and the ETag
    // accessors in the header can dereference it.
    m_fetchHistory = history ? std::move(history) : std::make_shared<GTMHTTPFetchHistory>();
}

void GTMHTTPFetcherService::setAuthorizer(
    std::shared_ptr<GTMFetcherAuthorizationProtocol> authorizer)
{
    // Fetchers already made keep the authoriser they were given.
    m_authorizer = std::move(authorizer);
}

} // namespace tavik
