#pragma once

#include "support/http/GTMCookieStorage.h"
#include "support/http/GTMURLCache.h"
#include "support/http/HttpRequest.h"
#include "support/http/HttpResult.h"

#include <atomic>
#include <memory>
#include <optional>

namespace tavik {

// What a group of fetchers remembers between fetches: the ETags (and,
// optionally, bodies) of earlier replies, so that a GET asks "If-None-Match"
// and a 304 is answered from memory, and a cookie jar of the group's own.
class GTMHTTPFetchHistory
{
public:
    static constexpr qint64 DefaultMemoryCapacity = 0xF00000;

    // Neither remembers ETags nor caches bodies until told to.
    GTMHTTPFetchHistory();
    // Both switched by `shouldCacheETaggedData`.
    GTMHTTPFetchHistory(qint64 memoryCapacity, bool shouldCacheETaggedData);

    // Adds the remembered ETag of the URL to a GET, unless the caller set
    // "If-None-Match" itself (then the remembered reply is forgotten).
    void updateRequest(HttpRequest &request, bool isHTTPGet);
    // Remembers a successful reply that carries an "Etag"; forgets the URL
    // after any other answer but a 304, which refers to what is remembered.
    void updateFetchHistoryWithRequest(const HttpRequest &request, const HttpReply &response,
                                       const QByteArray &downloadedData);
    void removeCachedDataForRequest(const HttpRequest &request);
    // The remembered body of the request's URL; ends its reservation.
    std::optional<QByteArray> cachedDataForRequest(const HttpRequest &request);

    bool shouldRememberETags() const { return m_shouldRememberETags.load(); }
    void setShouldRememberETags(bool remember);
    bool shouldCacheETaggedData() const { return m_shouldCacheETaggedData.load(); }
    void setShouldCacheETaggedData(bool cache);

    void clearETaggedDataCache();
    void clearHistory();
    void removeAllCookies();

    std::shared_ptr<GTMCookieStorage> cookieStorage() const { return m_cookieStorage; }
    GTMURLCache &etaggedDataCache() { return m_etaggedDataCache; }

private:
    GTMURLCache m_etaggedDataCache;
    std::atomic<bool> m_shouldRememberETags;
    std::atomic<bool> m_shouldCacheETaggedData;
    std::shared_ptr<GTMCookieStorage> m_cookieStorage;
};

} // namespace tavik
