/*
 * Keeps, per URL, the ETag and optionally the body of the last successful reply, and uses them to
 * turn a later GET into a conditional one. A GET passes through updateRequest before it is sent,
 * which adds "If-None-Match" and marks the cached entry reserved. The reply then goes through
 * updateFetchHistoryWithRequest, and on a 304 cachedDataForRequest hands back the remembered body
 * and clears the mark. The two switches are atomics read at each call, and the cookie jar is made
 * once here and handed to whoever asks for it.
 */
#include "support/http/GTMHTTPFetchHistory.h"

namespace tavik {

GTMHTTPFetchHistory::GTMHTTPFetchHistory()
    : GTMHTTPFetchHistory(DefaultMemoryCapacity, false)
{ }

GTMHTTPFetchHistory::GTMHTTPFetchHistory(qint64 memoryCapacity, bool shouldCacheETaggedData)
    : m_etaggedDataCache(memoryCapacity)
    , m_shouldRememberETags(shouldCacheETaggedData)
    , m_shouldCacheETaggedData(shouldCacheETaggedData)
    , m_cookieStorage(std::make_shared<GTMCookieStorage>())
{ }

void GTMHTTPFetchHistory::updateRequest(HttpRequest &request, bool isHTTPGet)
{
    if (!shouldRememberETags() || !isHTTPGet)
        return;
    // With the caller's own condition the header is left as it is, and since the entry is gone, a
    // 304 for this URL later finds nothing to answer from.
    if (request.headers.contains("If-None-Match")) {
        m_etaggedDataCache.removeCachedResponseForURL(request.url);
        return;
    }
    const std::optional<GTMCachedURLResponse> cached
        = m_etaggedDataCache.cachedResponseForURL(request.url);
    if (!cached)
        return;
    const QByteArray etag = cached->response.headers.value("Etag");
    if (etag.isEmpty())
        return;
    request.headers.set("If-None-Match", etag);
    // The mark stays until cachedDataForRequest clears it on the 304 path.
    m_etaggedDataCache.setReservation(request.url, true);
}

void GTMHTTPFetchHistory::updateFetchHistoryWithRequest(const HttpRequest &request,
                                                        const HttpReply &response,
                                                        const QByteArray &downloadedData)
{
    // Returning before the Etag check keeps the entry that the fetcher reads right after a 304.
    if (!shouldRememberETags() || response.statusCode == 304)
        return;
    const QByteArray etag = response.headers.value("Etag");
    // A 200 without an Etag and a 404 with one both drop the URL.
    if (etag.isEmpty() || response.statusCode >= 300) {
        m_etaggedDataCache.removeCachedResponseForURL(request.url);
        return;
    }
    GTMCachedURLResponse cached;
    cached.response = response;
    // The stored reply keeps status and headers only. The bytes kept come from downloadedData, and
    // only if body caching is on at this moment. With ETags remembered but bodies not cached, the
    // entry holds the validator alone.
    cached.response.body.clear();
    if (shouldCacheETaggedData())
        cached.data = downloadedData;
    m_etaggedDataCache.storeCachedResponse(std::move(cached), request.url);
}

void GTMHTTPFetchHistory::removeCachedDataForRequest(const HttpRequest &request)
{
    m_etaggedDataCache.removeCachedResponseForURL(request.url);
}

std::optional<QByteArray> GTMHTTPFetchHistory::cachedDataForRequest(const HttpRequest &request)
{
    const std::optional<GTMCachedURLResponse> cached
        = m_etaggedDataCache.cachedResponseForURL(request.url);
    if (!cached)
        return std::nullopt;
    m_etaggedDataCache.setReservation(request.url, false);
    return cached->data;
}

void GTMHTTPFetchHistory::setShouldRememberETags(bool remember)
{
    m_shouldRememberETags.store(remember);
}

void GTMHTTPFetchHistory::setShouldCacheETaggedData(bool cache)
{
    m_shouldCacheETaggedData.store(cache);
}

void GTMHTTPFetchHistory::clearETaggedDataCache()
{
    m_etaggedDataCache.removeAllCachedResponses();
}

void GTMHTTPFetchHistory::clearHistory()
{
    clearETaggedDataCache();
    removeAllCookies();
}

void GTMHTTPFetchHistory::removeAllCookies()
{
    m_cookieStorage->removeAllCookies();
}

} // namespace tavik
