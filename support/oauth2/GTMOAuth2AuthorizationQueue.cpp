/*
 * Keeps one authentication's pending signings behind a single token refresh at a time, and numbers
 * each refresh with a generation counter. Only the caller whose appendWaiting finds no refresh
 * running gets a nonzero number and starts the fetch. adoptFetcher and endRefresh act only for
 * that number, so late answers of a stopped refresh change nothing. The records endRefresh hands
 * out then sit in the completing list until taken back or stopped.
 */
#include "support/oauth2/GTMOAuth2AuthorizationQueue.h"

#include "support/http/GTMHTTPFetcher.h"

#include <algorithm>
#include <utility>

namespace tavik {

// For example, when idle the first call moves the counter from 0 to 1 and answers 1; a second call
// before endRefresh only queues and answers 0.
quint64 GTMOAuth2AuthorizationQueue::appendWaiting(const Args &args)
{
    m_waiting.append(args);
    if (m_isRefreshing)
        return 0;
    m_isRefreshing = true;
    return ++m_generation;
}

bool GTMOAuth2AuthorizationQueue::adoptFetcher(quint64 generation,
                                               const std::shared_ptr<GTMHTTPFetcher> &fetcher)
{
    // A mismatch means stopAll cleared the refresh, and a newer one may have begun since; the
    // fetcher then stays with the caller.
    if (!m_isRefreshing || m_generation != generation)
        return false;
    m_fetcher = fetcher;
    return true;
}

std::optional<QList<GTMOAuth2AuthorizationQueue::Args>>
GTMOAuth2AuthorizationQueue::endRefresh(quint64 generation,
                                        std::shared_ptr<GTMHTTPFetcher> &fetcher)
{
    if (!m_isRefreshing || m_generation != generation)
        return std::nullopt;
    m_isRefreshing = false;
    // Once m_isRefreshing is false, a second endRefresh of the same generation finds nothing and
    // answers nullopt.
    fetcher = std::exchange(m_fetcher, nullptr);
    return std::exchange(m_waiting, {});
}

void GTMOAuth2AuthorizationQueue::markCompleting(const Args &args)
{
    // Pruning on each append keeps m_completing from growing with records whose thread has ended.
    dropEndedThreads();
    m_completing.append(args);
}

void GTMOAuth2AuthorizationQueue::dropEndedThreads()
{
    // Their callbacks were queued to an event loop that will never run them.
    m_completing.removeIf([](const Args &args) { return args->hasThreadEnded(); });
}

bool GTMOAuth2AuthorizationQueue::containsRequest(const HttpRequest *request)
{
    dropEndedThreads();
    const auto isThatRequest = [request](const Args &args) { return args->request == request; };
    return std::any_of(m_waiting.cbegin(), m_waiting.cend(), isThatRequest)
        || std::any_of(m_completing.cbegin(), m_completing.cend(), isThatRequest);
}

GTMOAuth2AuthorizationQueue::Dropped GTMOAuth2AuthorizationQueue::stopAll()
{
    Dropped dropped;
    // m_generation is kept, so the next appendWaiting takes a fresh number and every older
    // generation stays unequal to it.
    dropped.args = std::exchange(m_waiting, {}) + std::exchange(m_completing, {});
    dropped.fetcher = std::exchange(m_fetcher, nullptr);
    // A late answer of the stopped fetch finds no refresh to end.
    m_isRefreshing = false;
    return dropped;
}

QList<GTMOAuth2AuthorizationQueue::Args>
GTMOAuth2AuthorizationQueue::stopRequest(const HttpRequest *request)
{
    QList<Args> dropped;
    const auto isThatRequest = [request](const Args &args) { return args->request == request; };
    // Every matching record in both lists is taken, duplicates included; the refresh under way and
    // its fetcher are left running.
    for (QList<Args> *list : { &m_waiting, &m_completing }) {
        std::copy_if(list->cbegin(), list->cend(), std::back_inserter(dropped), isThatRequest);
        list->removeIf(isThatRequest);
    }
    return dropped;
}

} // namespace tavik
