#pragma once

#include "support/http/GTMFetcherAuthorizationProtocol.h"
#include "support/http/GTMHTTPFetchHistory.h"
#include "support/http/GTMHTTPFetcher.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <memory>

namespace tavik {

// Makes fetchers that share a history, a cookie jar and an authoriser, and
// lets at most maxRunningFetchersPerHost of them run against one host at a
// time; the others wait in the host's queue, lowest servicePriority first.
// The service must outlive its fetchers.
class GTMHTTPFetcherService
{
public:
    GTMHTTPFetcherService();
    ~GTMHTTPFetcherService();
    GTMHTTPFetcherService(const GTMHTTPFetcherService &) = delete;
    GTMHTTPFetcherService &operator=(const GTMHTTPFetcherService &) = delete;

    std::unique_ptr<GTMHTTPFetcher> fetcherWithRequest(HttpRequest request);
    std::unique_ptr<GTMHTTPFetcher> fetcherWithURL(const QUrl &url);
    std::unique_ptr<GTMHTTPFetcher> fetcherWithURLString(const QString &urlString);

    // Called by the fetcher: false when it has to wait for its host.
    bool fetcherShouldBeginFetching(GTMHTTPFetcher *fetcher);
    // Called by the fetcher when it stops; starts the next waiting fetcher
    // of its host on that fetcher's own thread.
    void fetcherDidStop(GTMHTTPFetcher *fetcher);
    // Waiting in its host's queue, or let go from there but not yet
    // started on its thread.
    bool isDelayingFetcher(const GTMHTTPFetcher *fetcher) const;

    void stopAllFetchers();
    int numberOfFetchers() const;
    int numberOfRunningFetchers() const;
    int numberOfDelayedFetchers() const;
    bool waitForCompletionOfAllFetchersWithTimeout(double seconds);

    // 0 means no limit.
    int maxRunningFetchersPerHost() const;
    void setMaxRunningFetchersPerHost(int limit);

    std::shared_ptr<GTMHTTPFetchHistory> fetchHistory() const { return m_fetchHistory; }
    void setFetchHistory(std::shared_ptr<GTMHTTPFetchHistory> history);
    qint64 cookieStorageMethod() const { return m_cookieStorageMethod; }
    void setCookieStorageMethod(qint64 method) { m_cookieStorageMethod = method; }
    std::shared_ptr<GTMFetcherAuthorizationProtocol> authorizer() const { return m_authorizer; }
    void setAuthorizer(std::shared_ptr<GTMFetcherAuthorizationProtocol> authorizer);
    QByteArray userAgent() const { return m_userAgent; }
    void setUserAgent(const QByteArray &userAgent) { m_userAgent = userAgent; }
    // Seconds; 0 leaves each request's own.
    double timeout() const { return m_timeout; }
    void setTimeout(double seconds) { m_timeout = seconds; }

    bool shouldRememberETags() const { return m_fetchHistory->shouldRememberETags(); }
    void setShouldRememberETags(bool remember) { m_fetchHistory->setShouldRememberETags(remember); }
    bool shouldCacheETaggedData() const { return m_fetchHistory->shouldCacheETaggedData(); }
    void setShouldCacheETaggedData(bool cache) { m_fetchHistory->setShouldCacheETaggedData(cache); }

private:
    using FetcherList = QList<GTMHTTPFetcher *>;
    bool isRunningLocked(const GTMHTTPFetcher *fetcher) const;
    void startDelayedFetchersLocked(const QString &host);

    mutable QMutex m_lock;
    QHash<QString, FetcherList> m_delayedHosts;
    QHash<QString, FetcherList> m_runningHosts;
    // Moved to a running list, their start posted to their thread.
    QSet<GTMHTTPFetcher *> m_promoted;
    int m_maxRunningFetchersPerHost = 10;
    std::shared_ptr<GTMHTTPFetchHistory> m_fetchHistory;
    qint64 m_cookieStorageMethod = GTMHTTPFetcher::FetchHistoryCookieStorage;
    std::shared_ptr<GTMFetcherAuthorizationProtocol> m_authorizer;
    QByteArray m_userAgent;
    double m_timeout = 0;
};

} // namespace tavik
