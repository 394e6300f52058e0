#pragma once

#include "support/http/HttpRequest.h"
#include "support/oauth2/GTMOAuth2AuthorizationArgs.h"

#include <QList>
#include <QRecursiveMutex>
#include <memory>
#include <optional>

namespace tavik {

class GTMHTTPFetcher;

// The signings that wait for a token refresh, the refresh under way, and the
// one lock of an authentication. Whoever holds lock() may read and change
// the authentication's state and this queue; every other method expects it
// held. Things handed back for release (records, the fetcher) must be
// released after the lock is given up, since releasing a fetcher stops it.
class GTMOAuth2AuthorizationQueue
{
public:
    using Args = std::shared_ptr<GTMOAuth2AuthorizationArgs>;

    // Re-entrant, so that a callback made on a thread that holds it can
    // still call in.
    QRecursiveMutex &lock() const { return m_lock; }

    // Queues a signing behind the refresh. Answers the number of the refresh
    // this record must start, or 0 when one is under way already.
    quint64 appendWaiting(const Args &args);
    // Keeps the fetcher of refresh `generation`; false (the caller releases
    // it) when that refresh was stopped meanwhile.
    bool adoptFetcher(quint64 generation, const std::shared_ptr<GTMHTTPFetcher> &fetcher);
    // Ends refresh `generation` and hands out its waiting records in order,
    // with its fetcher in `fetcher`. Nothing when that refresh is no longer
    // the one under way (stopped, or already ended).
    std::optional<QList<Args>> endRefresh(quint64 generation,
                                          std::shared_ptr<GTMHTTPFetcher> &fetcher);
    bool isRefreshing() const { return m_isRefreshing; }
    bool isCurrentRefresh(quint64 generation) const
    {
        return m_isRefreshing && m_generation == generation;
    }

    // Decided records handed to their threads; a record taken back here is
    // completed, one that is gone was stopped. Records whose thread ended
    // before it could take them back are dropped as they are found.
    void markCompleting(const Args &args);
    bool takeCompleting(const Args &args) { return m_completing.removeOne(args); }

    // Whether this very request waits or is being handed back.
    bool containsRequest(const HttpRequest *request);

    struct Dropped
    {
        QList<Args> args;
        std::shared_ptr<GTMHTTPFetcher> fetcher;
    };
    Dropped stopAll();
    QList<Args> stopRequest(const HttpRequest *request);

private:
    void dropEndedThreads();

    mutable QRecursiveMutex m_lock;
    // Waiting for the refresh under way, in order of arrival.
    QList<Args> m_waiting;
    QList<Args> m_completing;
    bool m_isRefreshing = false;
    quint64 m_generation = 0;
    std::shared_ptr<GTMHTTPFetcher> m_fetcher;
};

} // namespace tavik
