/*
 * Exercises GTMHTTPFetcherService and the pieces it coordinates against a local test server. The
 * tests cover the per-host limit that queues extra fetchers, ETag memory that turns a 304 into the
 * cached body, GTMURLCache pruning, and GTMHTTPUploadFetcher's chunked uploads with resumption and
 * stall handling. Fetchers come from the service, so they share its settings and queue. Completion
 * is awaited through the service or by spinning the event loop until a FetchRecord is filled. Two
 * further tests check that a fetcher released from the queue still counts as fetching before it
 * starts, and that a chunk's 308 is never followed as a redirect.
 */
#include "support/http/GTMHTTPFetchHistory.h"
#include "support/http/GTMHTTPFetcherErrors.h"
#include "support/http/GTMHTTPFetcherService.h"
#include "support/http/GTMHTTPUploadFetcher.h"
#include "tests/common/TestSupport.h"
#include "tests/support/http/FetcherTestSupport.h"
#include "tools/TestHttpServer.h"

#include <gtest/gtest.h>

using namespace tavik;
using tavik::test::FetchRecord;
using tavik::test::recordInto;

namespace {

class GTMHTTPFetcherServiceTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_server.start()); }
    TestHttpServer m_server;
};

} // namespace

TEST_F(GTMHTTPFetcherServiceTest, fetchersBeyondTheHostLimitWaitTheirTurn)
{
    TestHttpResponse slow = TestHttpResponse::text(200, "one");
    // Holding the first reply back 100 ms keeps the second fetcher queued while it is inspected.
    slow.delayMs = 100;
    m_server.route("GET", "/first", slow);
    m_server.route("GET", "/second", TestHttpResponse::text(200, "two"));
    GTMHTTPFetcherService service;
    service.setMaxRunningFetchersPerHost(1);
    service.setUserAgent("Tavik-Test");
    auto first = service.fetcherWithURL(m_server.url("/first"));
    auto second = service.fetcherWithURL(m_server.url("/second"));
    FetchRecord firstRecord;
    FetchRecord secondRecord;

    ASSERT_TRUE(first->beginFetchWithCompletionHandler(recordInto(firstRecord)));
    ASSERT_TRUE(second->beginFetchWithCompletionHandler(recordInto(secondRecord)));
    // With one fetcher allowed per host, the second begin succeeds but is delayed, and it already
    // reports itself as fetching.
    EXPECT_TRUE(service.isDelayingFetcher(second.get()));
    EXPECT_TRUE(second->isFetching());
    EXPECT_EQ(service.numberOfRunningFetchers(), 1);
    EXPECT_EQ(service.numberOfDelayedFetchers(), 1);

    ASSERT_TRUE(service.waitForCompletionOfAllFetchersWithTimeout(20));
    // The second callback is awaited separately after the service's fetchers drain.
    ASSERT_TRUE(tavik::test::spinUntil([&] { return secondRecord.calls == 1; }, 20000));
    EXPECT_EQ(firstRecord.data, QByteArray("one"));
    EXPECT_EQ(secondRecord.data, QByteArray("two"));
    const QList<TestHttpRequest> sent = m_server.requests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].path, QByteArray("/first"));
    // The service's user agent is applied to the fetchers it creates.
    EXPECT_EQ(sent[1].header("User-Agent"), QByteArray("Tavik-Test"));
}

TEST_F(GTMHTTPFetcherServiceTest, aRememberedETagTurnsA304IntoTheCachedBody)
{
    // The route answers 304 only when the request names the ETag from the first reply.
    m_server.route("GET", "/feed", [](const TestHttpRequest &request, TestServerState &) {
        if (request.header("If-None-Match") == "\"v1\"")
            return TestHttpResponse::text(304, {});
        return TestHttpResponse::text(200, "payload").withHeader("ETag", "\"v1\"");
    });
    GTMHTTPFetcherService service;
    service.setShouldRememberETags(true);
    service.setShouldCacheETaggedData(true);

    QList<FetchRecord> records(2);
    for (FetchRecord &record : records) {
        auto fetcher = service.fetcherWithURL(m_server.url("/feed"));
        fetcher->beginFetchWithCompletionHandler(recordInto(record));
        ASSERT_TRUE(fetcher->waitForCompletionWithTimeout(20));
    }

    // With both ETag settings on, the 304 reaches the caller as success with the body cached from
    // the first reply.
    EXPECT_TRUE(records[1].error.isNull()) << records[1].error.description().toStdString();
    EXPECT_EQ(records[1].data, QByteArray("payload"));
    const QList<TestHttpRequest> sent = m_server.requests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_FALSE(sent[0].hasHeader("If-None-Match"));
    EXPECT_EQ(sent[1].header("If-None-Match"), QByteArray("\"v1\""));
}

TEST(GTMURLCache, prunesTheLeastRecentlyUsedUnreservedEntries)
{
    // The cache holds at most 100 bytes of data.
    GTMURLCache cache(100);
    const auto entry = [](qsizetype size, qint64 age) {
        GTMCachedURLResponse response;
        response.data = QByteArray(size, 'x');
        response.useDate = QDateTime::currentDateTimeUtc().addSecs(-age);
        return response;
    };
    cache.storeCachedResponse(entry(40, 30), QUrl("http://h/old"));
    cache.storeCachedResponse(entry(40, 20), QUrl("http://h/reserved"));
    // A reserved entry survives pruning however long ago it was used.
    cache.setReservation(QUrl("http://h/reserved"), true);
    cache.storeCachedResponse(entry(100, 0), QUrl("http://h/too-big"));
    cache.storeCachedResponse(entry(40, 0), QUrl("http://h/new"));

    // Afterwards only reserved and new remain, 40 bytes each, so the total is 80. The older
    // unreserved entry and the 100-byte one are gone.
    EXPECT_FALSE(cache.cachedResponseForURL(QUrl("http://h/old")));
    EXPECT_FALSE(cache.cachedResponseForURL(QUrl("http://h/too-big")));
    EXPECT_TRUE(cache.cachedResponseForURL(QUrl("http://h/reserved")));
    EXPECT_TRUE(cache.cachedResponseForURL(QUrl("http://h/new")));
    EXPECT_EQ(cache.totalDataSize(), 80);
}

TEST_F(GTMHTTPFetcherServiceTest, anUploadGoesInChunksAndResumesWhereTheServerSays)
{
    m_server.route("POST", "/upload",
                   TestHttpResponse::text(200, {}).withHeader("Location", "/session/1"));
    // The server reports what it holds in the Range header of a 308, and the fetcher resumes from
    // the byte after it.
    m_server.route("PUT", "/session/1", [](const TestHttpRequest &request, TestServerState &) {
        const QByteArray range = request.header("Content-Range");
        if (range.startsWith("bytes 0-"))
            return TestHttpResponse::text(308, {}).withHeader("Range", "bytes=0-9999");
        if (range.startsWith("bytes 10000-"))
            // Only part of the second chunk arrived.
            return TestHttpResponse::text(308, {}).withHeader("Range", "bytes=0-14999");
        return TestHttpResponse::text(200, "stored");
    });
    // A repeating a to z pattern lets the last body be compared byte for byte with the right
    // slice.
    QByteArray data(25000, '\0');
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char('a' + i % 26);
    HttpRequest start;
    start.url = m_server.url("/upload");
    start.method = "POST";
    start.headers.set("User-Agent", "Tavik-Upload");
    // With 10000-byte chunks, 25000 bytes take three chunks when nothing is lost.
    GTMHTTPUploadFetcher upload(start, data, "text/plain", 10000);
    FetchRecord record;

    ASSERT_TRUE(upload.beginFetchWithCompletionHandler(recordInto(record)));
    ASSERT_TRUE(tavik::test::spinUntil([&] { return record.calls > 0; }, 20000));

    EXPECT_EQ(record.calls, 1);
    EXPECT_TRUE(record.error.isNull()) << record.error.description().toStdString();
    EXPECT_EQ(record.data, QByteArray("stored"));
    // The session URL is the announcement's relative Location resolved against the server.
    EXPECT_EQ(upload.locationURL(), m_server.url("/session/1"));
    const QList<TestHttpRequest> sent = m_server.requests();
    // One announcing POST and three PUTs. The third resends from 15000 because the server kept
    // only 5000 bytes of the second chunk.
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent[0].header("X-Upload-Content-Length"), QByteArray("25000"));
    EXPECT_EQ(sent[0].header("X-Upload-Content-Type"), QByteArray("text/plain"));
    const QByteArray ranges[]
        = { "bytes 0-9999/25000", "bytes 10000-19999/25000", "bytes 15000-24999/25000" };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sent[i + 1].header("Content-Range"), ranges[i]);
        // Every chunk carries the start request's User-Agent.
        EXPECT_EQ(sent[i + 1].header("User-Agent"), QByteArray("Tavik-Upload"));
    }
    EXPECT_EQ(sent[3].body, data.mid(15000));
}

TEST_F(GTMHTTPFetcherServiceTest, aFetcherLetGoFromTheQueueCountsAsFetchingUntilItStarts)
{
    m_server.route("GET", "/first", TestHttpResponse::text(200, "one"));
    m_server.route("GET", "/second", TestHttpResponse::text(200, "two"));
    GTMHTTPFetcherService service;
    service.setMaxRunningFetchersPerHost(1);
    auto first = service.fetcherWithURL(m_server.url("/first"));
    auto second = service.fetcherWithURL(m_server.url("/second"));
    FetchRecord secondRecord;
    FetchRecord againRecord;
    bool fetchingWhenLetGo = false;
    // Starting true means the later check shows that the second begin really returned false.
    bool beganAgain = true;

    // The first one's callback runs after it has left the service, which
    // has let the second one go but not yet started it.
    ASSERT_TRUE(first->beginFetchWithCompletionHandler([&](const QByteArray &, const Error &) {
        fetchingWhenLetGo = second->isFetching();
        // A begin on a fetcher that has been released but not yet started is refused, and its
        // handler is still called with error code -1.
        beganAgain = second->beginFetchWithCompletionHandler(recordInto(againRecord));
    }));
    ASSERT_TRUE(second->beginFetchWithCompletionHandler(recordInto(secondRecord)));
    ASSERT_TRUE(tavik::test::spinUntil([&] { return secondRecord.calls > 0; }, 20000));
    tavik::test::spinFor(50);

    EXPECT_TRUE(fetchingWhenLetGo);
    EXPECT_FALSE(beganAgain);
    EXPECT_EQ(againRecord.calls, 1);
    EXPECT_EQ(againRecord.error.code(), -1);
    EXPECT_EQ(secondRecord.calls, 1);
    EXPECT_TRUE(secondRecord.error.isNull()) << secondRecord.error.description().toStdString();
    EXPECT_EQ(secondRecord.data, QByteArray("two"));
    // Every fetcher has left the service by now.
    EXPECT_EQ(service.numberOfFetchers(), 0);
}

TEST_F(GTMHTTPFetcherServiceTest, anUploadChunkIsNeverRedirectedAndAStalledUploadEnds)
{
    m_server.route("POST", "/upload",
                   TestHttpResponse::text(200, {}).withHeader("Location", "/session/1"));
    // Takes the first chunk, then never anything more; its 308 also names a
    // Location, which for an upload is no redirect.
    m_server.route("PUT", "/session/1", [](const TestHttpRequest &, TestServerState &) {
        return TestHttpResponse::text(308, {})
            .withHeader("Range", "bytes=0-9999")
            .withHeader("Location", "/elsewhere");
    });
    // Had the fetcher followed the 308's Location, this route would answer and the upload would
    // end with "moved".
    m_server.route(TestHttpServer::AnyMethod, "/elsewhere", TestHttpResponse::text(200, "moved"));
    HttpRequest start;
    start.url = m_server.url("/upload");
    start.method = "POST";
    GTMHTTPUploadFetcher upload(start, QByteArray(25000, 'u'), "text/plain", 10000);
    FetchRecord record;

    ASSERT_TRUE(upload.beginFetchWithCompletionHandler(recordInto(record)));
    ASSERT_TRUE(tavik::test::spinUntil([&] { return record.calls > 0; }, 20000));
    tavik::test::spinFor(50);

    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(record.error.domain(), GTMHTTPFetcherErrors::StatusDomain);
    EXPECT_EQ(record.error.code(), 308);
    const QList<TestHttpRequest> sent = m_server.requests();
    // The announcement, the first chunk, then the second one sent again
    // until the server had its last chance.
    ASSERT_EQ(sent.size(), 2 + GTMHTTPUploadFetcher::MaxChunksWithoutProgress + 1);
    for (qsizetype i = 2; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].path, QByteArray("/session/1"));
        EXPECT_EQ(sent[i].header("Content-Range"), QByteArray("bytes 10000-19999/25000"));
    }
}
