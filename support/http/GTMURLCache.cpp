/*
 * Keeps replies in memory by URL, with a running byte total held next to the map.
 * storeCachedResponse replaces any old entry, refuses bodies at or above the capacity and stamps
 * useDate. pruneLocked then evicts the least recently used entries until the total is within
 * budget, skipping those reserved within the reservation interval. Every public method takes
 * m_lock, and pruneLocked expects it held.
 */
#include "support/http/GTMURLCache.h"

#include <algorithm>

namespace tavik {

GTMURLCache::GTMURLCache(qint64 memoryCapacity)
    : m_memoryCapacity(memoryCapacity)
{ }

void GTMURLCache::storeCachedResponse(GTMCachedURLResponse response, const QUrl &url)
{
    QMutexLocker locker(&m_lock);
    if (const auto old = m_responses.constFind(url); old != m_responses.constEnd()) {
        // The old entry's bytes leave the total even if the new body is then refused, so storing a
        // too large reply drops the URL.
        m_totalDataSize -= old->data.size();
        m_responses.erase(old);
    }
    if (response.data.size() >= m_memoryCapacity)
        return;
    // A useDate supplied by the caller is kept as given.
    if (!response.useDate.isValid())
        response.useDate = QDateTime::currentDateTimeUtc();
    m_totalDataSize += response.data.size();
    m_responses.insert(url, std::move(response));
    pruneLocked();
}

std::optional<GTMCachedURLResponse> GTMURLCache::cachedResponseForURL(const QUrl &url)
{
    QMutexLocker locker(&m_lock);
    const auto found = m_responses.find(url);
    if (found == m_responses.end())
        return std::nullopt;
    // Returns a copy carrying the new use date.
    found->useDate = QDateTime::currentDateTimeUtc();
    return *found;
}

void GTMURLCache::setReservation(const QUrl &url, bool reserved)
{
    QMutexLocker locker(&m_lock);
    const auto found = m_responses.find(url);
    if (found != m_responses.end())
        found->reservationDate = reserved ? QDateTime::currentDateTimeUtc() : QDateTime();
}

void GTMURLCache::removeCachedResponseForURL(const QUrl &url)
{
    QMutexLocker locker(&m_lock);
    if (const auto found = m_responses.constFind(url); found != m_responses.constEnd()) {
        m_totalDataSize -= found->data.size();
        m_responses.erase(found);
    }
}

void GTMURLCache::removeAllCachedResponses()
{
    QMutexLocker locker(&m_lock);
    m_responses.clear();
    m_totalDataSize = 0;
}

qint64 GTMURLCache::totalDataSize() const
{
    QMutexLocker locker(&m_lock);
    return m_totalDataSize;
}

void GTMURLCache::pruneLocked()
{
    if (m_totalDataSize <= m_memoryCapacity)
        return;
    QList<QUrl> byAge = m_responses.keys();
    // Oldest use first. Among equal dates, stable_sort keeps the order in which keys() listed
    // them.
    std::stable_sort(byAge.begin(), byAge.end(), [this](const QUrl &a, const QUrl &b) {
        return m_responses.value(a).useDate < m_responses.value(b).useDate;
    });
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QUrl &url : std::as_const(byAge)) {
        if (m_totalDataSize <= m_memoryCapacity)
            break;
        const GTMCachedURLResponse &entry = m_responses[url];
        const bool reserved = entry.reservationDate.isValid()
            && entry.reservationDate.msecsTo(now) < qint64(m_reservationInterval * 1000);
        if (reserved)
            continue;
        m_totalDataSize -= entry.data.size();
        m_responses.remove(url);
    }
}

} // namespace tavik
