/*
 * Runs GTMHTTPFetcher against a local test server to check its retry behaviour. The tests cover
 * which statuses and connection failures are retried, how the wait grows between tries, which
 * default minimum and maximum waits are chosen, how a 401 goes back through the authorizer once,
 * and how stopping during a wait ends the fetch. The fixture starts the server before each test.
 * Most fetches run through fetchToEnd, which waits on this thread and returns what the completion
 * handler received. Retry waits are observed either inside the retry block or through the
 * retry-delay notifications on the default notification center.
 */
#include "platform/NotificationCenter.h"
#include "support/http/GTMHTTPFetcher.h"
#include "support/http/GTMHTTPFetcherErrors.h"
#include "support/http/UrlError.h"
#include "tests/common/TestSupport.h"
#include "tests/support/http/FetcherTestSupport.h"
#include "tools/TestHttpServer.h"

#include <QTcpServer>
#include <gtest/gtest.h>

using namespace tavik;
using tavik::test::FakeAuthorizer;
using tavik::test::FetchRecord;
using tavik::test::fetchToEnd;
using tavik::test::recordInto;

namespace {

class GTMHTTPFetcherRetryTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_server.start()); }

    // Retry on, with waits of 1, 2, 4 and 8 ms: four retries, then the
    // next wait would reach the 10 ms maximum.
    std::unique_ptr<GTMHTTPFetcher> quickRetryFetcher(const QUrl &url)
    {
        auto fetcher = GTMHTTPFetcher::fetcherWithURL(url);
        fetcher->setRetryEnabled(true);
        fetcher->setMinRetryInterval(0.001);
        fetcher->setMaxRetryInterval(0.01);
        return fetcher;
    }

    TestHttpServer m_server;
};

} // namespace

TEST_F(GTMHTTPFetcherRetryTest, aPersistentTransientStatusIsRetriedWithDoublingWaits)
{
    m_server.route("GET", "/busy", TestHttpResponse::text(503, "come back later"));
    auto busy = quickRetryFetcher(m_server.url("/busy"));
    QList<double> waits;
    QList<bool> suggestions;
    // The retry block sees each retry the fetcher proposes. Returning the suggestion keeps the
    // fetcher's own choice, and reading nextRetryInterval here records the wait about to be taken.
    busy->setRetryBlock([&](bool suggested, const Error &error) {
        suggestions.append(suggested);
        waits.append(busy->nextRetryInterval());
        EXPECT_EQ(error.code(), 503);
        return suggested;
    });

    const FetchRecord record = fetchToEnd(*busy);

    // Five requests and four retries, but only one callback. The final 503 is reported as a status
    // error carrying the response body under "data".
    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(record.error.domain(), GTMHTTPFetcherErrors::StatusDomain);
    EXPECT_EQ(record.error.code(), 503);
    EXPECT_EQ(record.error.userInfo().value("data").toByteArray(), QByteArray("come back later"));
    EXPECT_EQ(busy->retryCount(), 4u);
    EXPECT_EQ(m_server.requests().size(), 5);
    EXPECT_EQ(suggestions, QList<bool>(4, true));
    ASSERT_EQ(waits.size(), 4);
    // The waits are 1, 2, 4 and 8 ms: the minimum doubled once per retry.
    for (qsizetype i = 0; i < waits.size(); ++i)
        EXPECT_NEAR(waits[i], 0.001 * (1 << i), 1e-9) << i;
}

TEST_F(GTMHTTPFetcherRetryTest, onlyTransientStatusesAreRetried)
{
    struct Case
    {
        int status;
        int requests;
    };
    // The count is requests expected per status: 1 means the status was not retried, 5 means the
    // four quick retries ran out.
    const Case cases[] = { { 503, 5 }, { 504, 5 }, { 408, 5 }, { 500, 1 }, { 404, 1 }, { 502, 1 } };
    for (const Case &c : cases) {
        // The server and its recorded requests are shared across cases, so each case clears the
        // requests and replaces the route.
        m_server.clearRequests();
        m_server.route("GET", "/status", TestHttpResponse::text(c.status, "x"));
        auto fetcher = quickRetryFetcher(m_server.url("/status"));
        const FetchRecord record = fetchToEnd(*fetcher);
        EXPECT_EQ(record.calls, 1) << c.status;
        EXPECT_EQ(record.error.code(), c.status);
        EXPECT_EQ(m_server.requests().size(), c.requests) << c.status;
    }
}

TEST_F(GTMHTTPFetcherRetryTest, aConnectionThatCannotBeMadeIsNotRetried)
{
    // Listening and then closing leaves a local port that nothing answers on, so the connection is
    // refused.
    QTcpServer reserved;
    ASSERT_TRUE(reserved.listen(QHostAddress::LocalHost));
    const QUrl closed(QStringLiteral("http://127.0.0.1:%1/").arg(reserved.serverPort()));
    reserved.close();
    int retryWaits = 0;
    // No object is given, so this counts retry-wait starts posted by any fetcher.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        GTMHTTPFetcher::RetryDelayStartedNotification, QVariant(),
        [&](const Notification &) { ++retryWaits; });

    auto refused = quickRetryFetcher(closed);
    const FetchRecord record = fetchToEnd(*refused);
    // The observer captures retryWaits by reference, so it is removed while that local still
    // exists.
    NotificationCenter::defaultCenter().removeObserver(token);

    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(record.error.domain(), UrlError::Domain);
    EXPECT_EQ(record.error.code(), UrlError::CannotConnectToHost);
    // A refused connection is reported once, as a URL error, without any retry wait starting.
    EXPECT_EQ(retryWaits, 0);
}

TEST_F(GTMHTTPFetcherRetryTest, enablingRetryDrawsTheMinimumAndTheBeginPicksTheMaximum)
{
    m_server.setFallback([](const TestHttpRequest &, TestServerState &) {
        return TestHttpResponse::text(200, "ok");
    });
    struct Case
    {
        QByteArray override;
        QByteArray postData;
        double maximum;
    };
    // Only a fetch with no body whose method is GET or HEAD expects 60 s. A body gives 600 s even
    // with a GET override, as does a DELETE override.
    const Case cases[] = { { {}, {}, 60 },
                           { "HEAD", {}, 60 },
                           { {}, "body", 600 },
                           { "DELETE", {}, 600 },
                           { "GET", "body", 600 } };
    for (const Case &c : cases) {
        auto fetcher = GTMHTTPFetcher::fetcherWithURL(m_server.url("/any"));
        // The low 16 bits here are 0x8000, which the rules turn into a 1.5 s minimum, so the drawn
        // minimum is predictable.
        fetcher->setRandomSource([] { return quint32(0xFFFF8000); });
        fetcher->setRetryEnabled(true);
        EXPECT_NEAR(fetcher->minRetryInterval(), 1.5, 0.0001);
        // Before the fetch begins the maximum reads -1. Beginning picks it from the method and
        // body.
        EXPECT_EQ(fetcher->maxRetryInterval(), -1);
        EXPECT_EQ(fetcher->retryFactor(), 2.0);
        if (!c.override.isEmpty())
            fetcher->mutableRequest().headers.set("X-HTTP-Method-Override", c.override);
        fetcher->setPostData(c.postData);
        fetchToEnd(*fetcher);
        EXPECT_EQ(fetcher->maxRetryInterval(), c.maximum) << c.override.constData();
        // The first wait is the minimum.
        EXPECT_NEAR(fetcher->nextRetryInterval(), 1.5, 0.0001);
    }
}

TEST_F(GTMHTTPFetcherRetryTest, a401IsRetriedOnceThroughTheAuthorizer)
{
    std::atomic<int> answered { 0 };
    m_server.route("GET", "/once", [&](const TestHttpRequest &, TestServerState &) {
        // Only the first request gets 401, so /once succeeds on its resend while /never fails
        // again.
        return answered++ == 0 ? TestHttpResponse::text(401, "expired")
                               : TestHttpResponse::text(200, "welcome");
    });
    m_server.route("GET", "/never", TestHttpResponse::text(401, "still expired"));

    struct Case
    {
        QByteArray path;
        QByteArray body;
        int errorCode;
    };
    const Case cases[] = { { "/once", "welcome", 0 }, { "/never", "still expired", 401 } };
    for (const Case &c : cases) {
        m_server.clearRequests();
        // A fresh authorizer for each case makes token numbering start at 1 again.
        auto authorizer = std::make_shared<FakeAuthorizer>();
        auto fetcher = GTMHTTPFetcher::fetcherWithURL(m_server.url(c.path));
        fetcher->setAuthorizer(authorizer);

        const FetchRecord record = fetchToEnd(*fetcher);

        EXPECT_EQ(record.calls, 1) << c.path.constData();
        EXPECT_EQ(record.data, c.body);
        EXPECT_EQ(int(record.error.code()), c.errorCode);
        // The 401 primes the authorizer once, and the request is re-signed and resent once. The
        // second 401 on /never is reported rather than retried again.
        EXPECT_EQ(authorizer->primes, 1);
        const QList<TestHttpRequest> sent = m_server.requests();
        ASSERT_EQ(sent.size(), 2) << c.path.constData();
        EXPECT_EQ(sent[0].header("Authorization"), QByteArray("Bearer token1"));
        EXPECT_EQ(sent[1].header("Authorization"), QByteArray("Bearer token2"));
    }
}

TEST_F(GTMHTTPFetcherRetryTest, anAuthorizerErrorIsReportedUnchanged)
{
    m_server.route("GET", "/private", TestHttpResponse::text(200, "secret"));
    auto authorizer = std::make_shared<FakeAuthorizer>();
    // With this set, the authorizer calls back with the error instead of signing.
    authorizer->failure = Error(QStringLiteral("com.example.OAuth2"), -1001);
    auto fetcher = GTMHTTPFetcher::fetcherWithURL(m_server.url("/private"));
    fetcher->setAuthorizer(authorizer);

    const FetchRecord record = fetchToEnd(*fetcher);

    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(record.error.domain(), QString("com.example.OAuth2"));
    EXPECT_EQ(record.error.code(), -1001);
    // Authorization fails before anything is sent, and the callback gets the authorizer's own
    // domain and code.
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(GTMHTTPFetcherRetryTest, stopFetchingDuringARetryWaitEndsItWithoutCallback)
{
    m_server.route("GET", "/busy", TestHttpResponse::text(503, "busy"));
    auto fetcher = GTMHTTPFetcher::fetcherWithURL(m_server.url("/busy"));
    fetcher->setRetryEnabled(true);
    // A 30 s wait leaves ample time to stop the fetcher while it is still waiting.
    fetcher->setMinRetryInterval(30);
    QStringList posted;
    // Observers are bound to this fetcher, so notifications from other fetchers are not counted.
    const QVariant self = QVariant::fromValue(fetcher.get());
    QList<NotificationCenter::ObserverToken> tokens;
    for (const QString &name : { GTMHTTPFetcher::RetryDelayStartedNotification,
                                 GTMHTTPFetcher::RetryDelayStoppedNotification })
        tokens.append(NotificationCenter::defaultCenter().addObserver(
            name, self, [&posted](const Notification &n) { posted.append(n.name); }));

    FetchRecord record;
    ASSERT_TRUE(fetcher->beginFetchWithCompletionHandler(recordInto(record)));
    // The first notification is the retry delay starting after the first 503.
    ASSERT_TRUE(tavik::test::spinUntil([&] { return !posted.isEmpty(); }, 20000));
    EXPECT_TRUE(fetcher->isFetching());
    // Stopping during the wait posts the delay-stopped notification and never calls the completion
    // handler.
    fetcher->stopFetching();
    EXPECT_FALSE(fetcher->isFetching());
    // Spinning a while lets any queued callback or second request show up before the asserts.
    tavik::test::spinFor(100);
    for (const auto token : tokens)
        NotificationCenter::defaultCenter().removeObserver(token);

    EXPECT_EQ(record.calls, 0);
    EXPECT_EQ(posted,
              (QStringList { GTMHTTPFetcher::RetryDelayStartedNotification,
                             GTMHTTPFetcher::RetryDelayStoppedNotification }));
    EXPECT_EQ(m_server.requests().size(), 1);
}
