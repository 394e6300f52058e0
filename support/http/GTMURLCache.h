#pragma once

#include "support/http/HttpResult.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QUrl>
#include <optional>

namespace tavik {

// One remembered reply of the ETag history.
struct GTMCachedURLResponse
{
    HttpReply response;
    QByteArray data;
    // Set when stored and at each lookup; the oldest use is pruned first.
    QDateTime useDate;
    // Set while a request carries this reply's ETag, so that the body the
    // server's 304 refers to is not pruned in the meantime.
    QDateTime reservationDate;
};

// The memory cache behind the ETag history: replies by URL, within a byte
// budget. Thread-safe.
class GTMURLCache
{
public:
    explicit GTMURLCache(qint64 memoryCapacity);

    // Refuses a body not smaller than the capacity; prunes the least
    // recently used unreserved entries while over budget.
    void storeCachedResponse(GTMCachedURLResponse response, const QUrl &url);
    // Marks the entry used now.
    std::optional<GTMCachedURLResponse> cachedResponseForURL(const QUrl &url);
    void setReservation(const QUrl &url, bool reserved);
    void removeCachedResponseForURL(const QUrl &url);
    void removeAllCachedResponses();

    qint64 memoryCapacity() const { return m_memoryCapacity; }
    qint64 totalDataSize() const;
    double reservationInterval() const { return m_reservationInterval; }
    void setReservationInterval(double seconds) { m_reservationInterval = seconds; }

private:
    void pruneLocked();

    mutable QMutex m_lock;
    QHash<QUrl, GTMCachedURLResponse> m_responses;
    qint64 m_memoryCapacity;
    qint64 m_totalDataSize = 0;
    double m_reservationInterval = 60.0;
};

} // namespace tavik
