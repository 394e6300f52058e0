#pragma once

#include "support/http/GTMFetcherAuthorizationProtocol.h"
#include "support/http/GTMHTTPFetcher.h"

#include <QSet>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace tavik::test {

// What one fetch called back with.
struct FetchRecord
{
    int calls = 0;
    QByteArray data;
    Error error;
    QThread *thread = nullptr;
};

inline GTMHTTPFetcher::CompletionHandler recordInto(FetchRecord &record)
{
    return [&record](const QByteArray &data, const Error &error) {
        ++record.calls;
        record.data = data;
        record.error = error;
        record.thread = QThread::currentThread();
    };
}

// Runs one fetch to its end on this thread and answers what it called
// back with.
inline FetchRecord fetchToEnd(GTMHTTPFetcher &fetcher, double timeoutSeconds = 30)
{
    FetchRecord record;
    fetcher.beginFetchWithCompletionHandler(recordInto(record));
    EXPECT_TRUE(fetcher.waitForCompletionWithTimeout(timeoutSeconds));
    return record;
}

// Signs with "Bearer token<n>", n counting the signatures, and answers
// later from the caller's event loop, as the real authorisation does after
// a refresh.
class FakeAuthorizer : public GTMFetcherAuthorizationProtocol
{
public:
    void authorizeRequest(HttpRequest *request, AuthorizationHandler handler) override
    {
        m_waiting.insert(request);
        QTimer::singleShot(0, [this, request, handler] {
            if (!m_waiting.remove(request))
                return;
            if (!failure.isNull()) {
                handler(failure);
                return;
            }
            ++signatures;
            request->headers.set("Authorization", "Bearer token" + QByteArray::number(signatures));
            handler(Error());
        });
    }
    void stopAuthorization() override { m_waiting.clear(); }
    void stopAuthorizationForRequest(const HttpRequest *request) override
    {
        m_waiting.remove(const_cast<HttpRequest *>(request));
    }
    bool isAuthorizingRequest(const HttpRequest *request) const override
    {
        return m_waiting.contains(const_cast<HttpRequest *>(request));
    }
    bool isAuthorizedRequest(const HttpRequest &request) const override
    {
        return !request.headers.value("Authorization").isEmpty();
    }
    QString userEmail() const override { return QStringLiteral("someone@example.com"); }
    bool canAuthorize() const override { return true; }
    bool primeForRefresh() override
    {
        ++primes;
        return canRefresh;
    }

    int signatures = 0;
    int primes = 0;
    bool canRefresh = true;
    Error failure;

private:
    QSet<HttpRequest *> m_waiting;
};

} // namespace tavik::test
