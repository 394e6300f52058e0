/*
 * Tests the fetcher against a local test HTTP server. Each test routes paths on the server, builds
 * a fetcher for one of them and runs it, mostly through fetchToEnd, which fills a FetchRecord with
 * the call count, data, error and thread of the completion. The test then checks both what the
 * callbacks saw and what the server received. The fixture starts a fresh server and empties the
 * static cookie storage before every test, so a cookie set in one test never reaches another. Two
 * tests drive the download-file helper directly, with no fetcher, to check the mode and link
 * handling of its temporary file.
 */
#include "platform/NotificationCenter.h"
#include "support/http/GTMHTTPFetcher.h"
#include "support/http/GTMHTTPFetcherDownloadFile.h"
#include "support/http/GTMHTTPFetcherErrors.h"
#include "tests/common/TestSupport.h"
#include "tests/support/http/FetcherTestSupport.h"
#include "tools/TestHttpServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tavik;
using tavik::test::FetchRecord;
using tavik::test::fetchToEnd;
using tavik::test::recordInto;

namespace {

// Fixture giving every test its own running server; only the TEST_F cases use it.
class GTMHTTPFetcherTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        // The static storage is shared by every fetcher in the process, so it is cleared here
        // rather than per fetcher.
        GTMHTTPFetcher::staticCookieStorage()->removeAllCookies();
    }

    // Returns an owning pointer so a test can destroy the fetcher while its fetch is still under
    // way.
    std::unique_ptr<GTMHTTPFetcher> fetcher(const QByteArray &path)
    {
        return GTMHTTPFetcher::fetcherWithURL(m_server.url(path));
    }

    TestHttpServer m_server;
};

} // namespace

TEST_F(GTMHTTPFetcherTest, postDataTurnsAnOverriddenGetIntoAPost)
{
    // Only POST is routed, so the "done" body can come back only if the request really went out as
    // POST.
    m_server.route("POST", "/write", TestHttpResponse::text(200, "done"));
    auto writer = fetcher("/write");
    // The override header asks for GET, yet the post data set next is expected to make the method
    // POST, and the header itself is expected to arrive untouched.
    writer->mutableRequest().headers.set("X-HTTP-Method-Override", "GET");
    writer->setPostData("a=1");

    const FetchRecord record = fetchToEnd(*writer);

    EXPECT_TRUE(record.error.isNull()) << record.error.description().toStdString();
    EXPECT_EQ(record.data, QByteArray("done"));
    const TestHttpRequest received = m_server.requests().value(0);
    EXPECT_EQ(received.method, QByteArray("POST"));
    EXPECT_EQ(received.body, QByteArray("a=1"));
    EXPECT_EQ(received.header("X-HTTP-Method-Override"), QByteArray("GET"));
}

TEST_F(GTMHTTPFetcherTest, eachFetchCallsBackOnceAndPostsStartAndStop)
{
    m_server.route("GET", "/ok", TestHttpResponse::text(200, "body").withHeader("X-Kind", "ok"));
    m_server.route("GET", "/missing", TestHttpResponse::text(404, "nope"));
    QStringList posted;
    // An observer with no name and no object gets every notification; the prefix filter keeps only
    // the fetcher's own. It is removed before the checks, so nothing posted later can append to
    // the local list.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        QString(), QVariant(), [&posted](const Notification &n) {
            if (n.name.startsWith(QLatin1String("kGTMHTTPFetcher")))
                posted.append(n.name);
        });

    auto ok = fetcher("/ok");
    FetchRecord delegateRecord;
    QObject delegate;
    FetchRecord record;
    // Both a completion block and a delegate callback are set; the test expects each to be called
    // exactly once for the one fetch.
    ok->setCompletionBlock(recordInto(record));
    EXPECT_TRUE(ok->beginFetchWithDelegate(
        &delegate, [&](GTMHTTPFetcher *f, const QByteArray &data, const Error &error) {
            ++delegateRecord.calls;
            delegateRecord.data = data;
            delegateRecord.error = error;
            EXPECT_EQ(f, ok.get());
        }));
    EXPECT_TRUE(ok->isFetching());
    ASSERT_TRUE(ok->waitForCompletionWithTimeout(20));
    auto missing = fetcher("/missing");
    const FetchRecord failed = fetchToEnd(*missing);
    // Gives a stop notification that is still queued time to arrive before the observer is
    // removed.
    tavik::test::spinFor(50);
    NotificationCenter::defaultCenter().removeObserver(token);

    EXPECT_EQ(delegateRecord.calls, 1);
    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(record.data, QByteArray("body"));
    EXPECT_EQ(ok->statusCode(), 200);
    EXPECT_EQ(ok->responseHeaders().value("x-kind"), QByteArray("ok"));
    EXPECT_EQ(ok->downloadedLength(), 4u);
    EXPECT_FALSE(ok->isFetching());

    EXPECT_EQ(failed.calls, 1);
    // A 404 is reported as an error in the status domain whose code is the status, with the body
    // both under "data" in userInfo and as the fetch's data.
    EXPECT_EQ(failed.error.domain(), GTMHTTPFetcherErrors::StatusDomain);
    EXPECT_EQ(failed.error.code(), 404);
    EXPECT_EQ(failed.error.userInfo().value("data").toByteArray(), QByteArray("nope"));
    EXPECT_EQ(failed.data, QByteArray("nope"));

    const QStringList expected { "kGTMHTTPFetcherStartedNotification",
                                 "kGTMHTTPFetcherStoppedNotification" };
    // Two fetches, each posting started and then stopped, give the four names in that order.
    EXPECT_EQ(posted, expected + expected);
}

TEST_F(GTMHTTPFetcherTest, aFetchWithoutRequestOrBegunTwiceFailsAtOnce)
{
    // A fetcher built with no request at all.
    GTMHTTPFetcher empty;
    FetchRecord record;
    // The refusal is synchronous: the handler has already run once when begin returns false.
    EXPECT_FALSE(empty.beginFetchWithCompletionHandler(recordInto(record)));
    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(record.error.domain(), GTMHTTPFetcherErrors::ErrorDomain);
    EXPECT_EQ(record.error.code(), -1);

    TestHttpResponse slow = TestHttpResponse::text(200, "late");
    // The delay keeps the first fetch running while the second begin is tried.
    slow.delayMs = 200;
    m_server.route("GET", "/slow", slow);
    auto running = fetcher("/slow");
    FetchRecord first;
    FetchRecord second;
    ASSERT_TRUE(running->beginFetchWithCompletionHandler(recordInto(first)));
    EXPECT_FALSE(running->beginFetchWithCompletionHandler(recordInto(second)));
    ASSERT_TRUE(running->waitForCompletionWithTimeout(20));

    // The refused begin does not disturb the fetch under way.
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.error.code(), -1);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(first.data, QByteArray("late"));
}

TEST_F(GTMHTTPFetcherTest, waitForCompletionGivesUpAndStopFetchingCallsNothing)
{
    TestHttpResponse stalled = TestHttpResponse::text(200, "never read");
    stalled.delivery = TestHttpResponse::Delivery::StallAfterHeaders;
    m_server.route("GET", "/stall", stalled);
    auto stuck = fetcher("/stall");
    FetchRecord record;
    ASSERT_TRUE(stuck->beginFetchWithCompletionHandler(recordInto(record)));

    // The stall after the headers means the fetch cannot finish, so a short wait must give up and
    // return false.
    EXPECT_FALSE(stuck->waitForCompletionWithTimeout(0.05));
    stuck->stopFetching();
    EXPECT_FALSE(stuck->isFetching());
    // Spins long enough that a callback queued by the stopped fetch would have arrived and been
    // counted.
    tavik::test::spinFor(100);
    EXPECT_EQ(record.calls, 0);
}

TEST_F(GTMHTTPFetcherTest, aFetcherStoppedOrDestroyedBeforeItsAnswerIsTakenCallsNothing)
{
    m_server.route("GET", "/fast", TestHttpResponse::text(200, "x"));
    TestHttpResponse slow = TestHttpResponse::text(200, "x");
    slow.delayMs = 200;
    m_server.route("GET", "/slow", slow);
    // Crosses whether the answer is already queued with whether the fetcher is stopped or
    // destroyed, giving four cases.
    const struct
    {
        const char *path;
        // Whether the worker has answered (its answer waiting in this
        // thread's queue) or is still waiting for the server.
        bool answered;
        bool destroy;
    } cases[] = {
        { "/fast", true, false },
        { "/fast", true, true },
        { "/slow", false, false },
        { "/slow", false, true },
    };
    // One record serves all twelve runs (four cases, three attempts each), so a single stray
    // callback in any of them makes the final count non-zero.
    FetchRecord record;
    for (const auto &c : cases) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Clears earlier attempts' requests, so the wait below sees only this attempt's
            // request.
            m_server.clearRequests();
            auto going = fetcher(c.path);
            ASSERT_TRUE(going->beginFetchWithCompletionHandler(recordInto(record)));
            if (c.answered) {
                // Blocked, not serving the event loop, so the answer waits
                // in this thread's queue when the fetcher goes.
                const QDeadlineTimer deadline(5000);
                while (m_server.requests().isEmpty() && !deadline.hasExpired())
                    QThread::msleep(1);
                // The extra 50 ms gives the worker time to queue its answer after the server has
                // seen the request.
                QThread::msleep(50);
            }
            if (c.destroy)
                going.reset();
            else
                going->stopFetching();
            // 300 ms outlasts the slow route's 200 ms delay, so an answer that arrives late would
            // still be delivered during the spin; queued answers need only 20 ms.
            tavik::test::spinFor(c.answered ? 20 : 300);
        }
    }
    EXPECT_EQ(record.calls, 0);
}

TEST_F(GTMHTTPFetcherTest, callbacksArriveOnTheThreadThatBegan)
{
    m_server.route("GET", "/where", TestHttpResponse::text(200, "here"));
    auto onMain = fetcher("/where");
    EXPECT_EQ(fetchToEnd(*onMain).thread, QThread::currentThread());

    FetchRecord record;
    const QUrl url = m_server.url("/where");
    // The worker builds its own fetcher and event loop; the completion quits the loop, which ends
    // the thread, so wait() returns once the callback has run.
    std::unique_ptr<QThread> worker(QThread::create([&record, url] {
        HttpRequest request;
        request.url = url;
        GTMHTTPFetcher own(request);
        QEventLoop loop;
        own.beginFetchWithCompletionHandler([&](const QByteArray &data, const Error &error) {
            recordInto(record)(data, error);
            loop.quit();
        });
        loop.exec();
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(20000));
    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(record.data, QByteArray("here"));
    // The recorded thread must be the worker's QThread, not the main thread that started it.
    EXPECT_EQ(record.thread, worker.get());
}

TEST_F(GTMHTTPFetcherTest, aDownloadReplacesTheFileOnlyOnSuccess)
{
    m_server.route("GET", "/file", TestHttpResponse::text(200, "new content"));
    m_server.route("GET", "/gone", TestHttpResponse::text(500, "server trouble"));
    const QDir folder(tavik::test::testHome());
    const QString target = folder.filePath("download.txt");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content");
    }

    // The target already holds old content, so the 500 reply must leave it as it was.
    auto failing = fetcher("/gone");
    failing->setDownloadPath(target);
    const FetchRecord failed = fetchToEnd(*failing);
    EXPECT_EQ(failed.error.code(), 500);
    QFile unchanged(target);
    ASSERT_TRUE(unchanged.open(QIODevice::ReadOnly));
    EXPECT_EQ(unchanged.readAll(), QByteArray("old content"));
    // Only the original file is present, so the failed download left no temporary file in the
    // folder.
    EXPECT_EQ(folder.entryList(QDir::Files), QStringList { "download.txt" });

    auto downloading = fetcher("/file");
    const QString fresh = folder.filePath("fresh.txt");
    downloading->setDownloadPath(fresh);
    const FetchRecord done = fetchToEnd(*downloading);
    EXPECT_TRUE(done.error.isNull()) << done.error.description().toStdString();
    // "new content" is 11 bytes, which is the expected downloaded length.
    EXPECT_EQ(downloading->downloadedLength(), 11u);
    QFile written(fresh);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("new content"));
    EXPECT_EQ(folder.entryList(QDir::Files), (QStringList { "download.txt", "fresh.txt" }));
}

// Reads the permission bits a file really has.
mode_t permissionBits(const QString &path)
{
    // EXPECT_EQ inside this helper records a failed stat against whichever test called it.
    struct stat info = {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The 07777 mask drops the file-type bits and keeps the permission, setuid, setgid and sticky
    // bits.
    return info.st_mode & 07777;
}

TEST(GTMHTTPFetcherDownloadFile, aSavedFileTakesTheUmaskAndIsNeverExecutable)
{
    const QDir folder(tavik::test::testHome());
    const struct
    {
        mode_t umask;
        mode_t expected;
    } cases[] = { { 022, 0644 }, { 077, 0600 }, { 0, 0666 } };
    for (const auto &c : cases) {
        // The umask goes into the name, so each case writes its own file.
        const QString target = folder.filePath(QStringLiteral("saved-%1.txt").arg(c.umask));
        const mode_t previous = ::umask(c.umask);
        GTMHTTPFetcherDownloadFile file(target);
        const bool created = file.create(1);
        ::umask(previous);
        ASSERT_TRUE(created);
        ASSERT_TRUE(file.write("fresh"));
        ASSERT_TRUE(file.moveIntoPlace());
        EXPECT_EQ(permissionBits(target), c.expected) << std::oct << c.umask;
    }
}

TEST(GTMHTTPFetcherDownloadFile, aLinkSwappedInForTheTemporaryFileReceivesNothing)
{
    const QDir folder(tavik::test::testHome());
    const QString victim = folder.filePath(QStringLiteral("victim.txt"));
    const QString target = folder.filePath(QStringLiteral("saved.txt"));
    {
        QFile precious(victim);
        ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
        precious.write("precious");
    }

    GTMHTTPFetcherDownloadFile file(target);
    ASSERT_TRUE(file.create(7));
    const QString temporary = file.temporaryPath();
    // After create, the temporary file is deleted and replaced by a symbolic link to the victim
    // file.
    ASSERT_TRUE(QFile::remove(temporary));
    ASSERT_TRUE(QFile::link(victim, temporary));

    // Written through the file it created, the bytes never reach the link's
    // target, and the link is not put in the destination's place.
    EXPECT_TRUE(file.write("downloaded bytes"));
    // Writing is still expected to succeed, but moving into place must fail, and the checks below
    // expect the victim untouched, no target and no link left at the temporary path.
    EXPECT_FALSE(file.moveIntoPlace());
    QFile precious(victim);
    ASSERT_TRUE(precious.open(QIODevice::ReadOnly));
    EXPECT_EQ(precious.readAll(), QByteArray("precious"));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(QFileInfo(temporary).isSymLink());
}

TEST_F(GTMHTTPFetcherTest, aRedirectCopiesTheRequestWithinItsOriginAndA303ReadsTheResult)
{
    m_server.route(TestHttpServer::AnyMethod, "/landing", TestHttpResponse::text(200, "home"));
    // Every redirect status is routed for POST only and sets a cookie on the redirect reply
    // itself; /landing answers any method.
    for (const int status : { 301, 302, 303, 307, 308 }) {
        const QByteArray path = "/" + QByteArray::number(status);
        m_server.route(
            "POST", path,
            TestHttpResponse::redirect(status, "/landing").withHeader("Set-Cookie", "hop=1"));
    }

    for (const int status : { 301, 302, 303, 307, 308 }) {
        SCOPED_TRACE(status);
        m_server.clearRequests();
        auto token = fetcher("/" + QByteArray::number(status));
        // The request carries a secret, but the redirect stays on the same server, so it is
        // expected to be followed.
        token->mutableRequest().carriesSecret = true;
        token->mutableRequest().headers.set("Content-Type", "application/x-www-form-urlencoded");
        token->setPostData("refresh_token=r&client_secret=s");
        const FetchRecord record = fetchToEnd(*token);
        EXPECT_EQ(record.data, QByteArray("home"));
        const QList<TestHttpRequest> landed = m_server.requestsTo("/landing");
        ASSERT_EQ(landed.size(), 1);
        // The redirect reply's cookie came back at once.
        EXPECT_EQ(landed[0].header("Cookie"), QByteArray("hop=1"));
        // Only 303 turns the POST into a body-less GET and drops Content-Type; 301, 302, 307 and
        // 308 all keep the POST and its body.
        if (status == 303) {
            EXPECT_EQ(landed[0].method, QByteArray("GET"));
            EXPECT_TRUE(landed[0].body.isEmpty());
            EXPECT_FALSE(landed[0].hasHeader("Content-Type"));
        } else {
            EXPECT_EQ(landed[0].method, QByteArray("POST"));
            EXPECT_EQ(landed[0].body, QByteArray("refresh_token=r&client_secret=s"));
        }
        // After the fetch, the fetcher's request holds the redirected URL.
        EXPECT_EQ(token->mutableRequest().url.path(), QString("/landing"));
    }
}

TEST_F(GTMHTTPFetcherTest, aRequestWithASecretIsNotRedirectedToAnotherServer)
{
    TestHttpServer other;
    ASSERT_TRUE(other.start());
    // The other server answers anything with a token-like body, so any request that reached it
    // would show in its request list.
    other.setFallback([](const TestHttpRequest &, TestServerState &) {
        return TestHttpResponse::text(200, "{\"access_token\":\"theirs\"}");
    });
    m_server.route(TestHttpServer::AnyMethod, "/away",
                   TestHttpResponse::redirect(307, other.url("/landing").toEncoded()));

    auto token = fetcher("/away");
    token->mutableRequest().carriesSecret = true;
    token->setPostData("refresh_token=r&client_secret=s");
    const FetchRecord refused = fetchToEnd(*token);
    EXPECT_EQ(refused.calls, 1);
    // The refused redirect ends the fetch with an error and no data, and the other server is never
    // contacted.
    EXPECT_EQ(refused.error.domain(), QStringLiteral("NSURLErrorDomain"));
    EXPECT_EQ(refused.error.code(), -1022);
    EXPECT_TRUE(refused.data.isEmpty());
    EXPECT_TRUE(other.requests().isEmpty());

    // Signed by an authoriser: the same.
    auto signedFetch = fetcher("/away");
    const auto authorizer = std::make_shared<tavik::test::FakeAuthorizer>();
    // With an authoriser set on the fetcher, the test expects the same refusal code as a request
    // that is marked as carrying a secret.
    signedFetch->setAuthorizer(authorizer);
    EXPECT_EQ(fetchToEnd(*signedFetch).error.code(), -1022);
    EXPECT_TRUE(other.requests().isEmpty());

    // Without a secret the fetch follows, and nothing of the first
    // request's authorisation goes along.
    auto plain = fetcher("/away");
    const FetchRecord followed = fetchToEnd(*plain);
    EXPECT_TRUE(followed.error.isNull()) << followed.error.description().toStdString();
    ASSERT_EQ(other.requests().size(), 1);
    EXPECT_FALSE(other.requests()[0].hasHeader("Authorization"));
}

TEST_F(GTMHTTPFetcherTest, aDripFailsAtTheTimeOutUnlessItGoesToAFile)
{
    // Thirty bytes at 150 ms each take about 4.5 s, longer than the 2 s time-out, while each
    // single pause stays far below it.
    TestHttpResponse drip = TestHttpResponse::text(200, QByteArray(30, 'x'));
    drip.delivery = TestHttpResponse::Delivery::Trickle;
    drip.trickleIntervalMs = 150;
    m_server.route("GET", "/drip", drip);

    auto dripped = fetcher("/drip");
    dripped->mutableRequest().timeoutInterval = 2;
    // Read into memory, the drip is cut at the time-out with -1001 in NSURLErrorDomain.
    const FetchRecord cut = fetchToEnd(*dripped);
    EXPECT_EQ(cut.error.domain(), QStringLiteral("NSURLErrorDomain"));
    EXPECT_EQ(cut.error.code(), -1001);

    const QString path = QDir(tavik::test::testHome()).filePath(QStringLiteral("drip.bin"));
    auto download = fetcher("/drip");
    download->mutableRequest().timeoutInterval = 2;
    // With a download path the same drip is expected to finish and land whole in the file.
    download->setDownloadPath(path);
    const FetchRecord downloaded = fetchToEnd(*download);
    EXPECT_TRUE(downloaded.error.isNull()) << downloaded.error.description().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(30, 'x'));
}

TEST_F(GTMHTTPFetcherTest, cookiesGoBackByStorageMethod)
{
    m_server.route(
        "GET", "/set",
        TestHttpResponse::text(200, "set").withHeader("Set-Cookie", "session=abc; Path=/"));
    m_server.route("GET", "/use", TestHttpResponse::text(200, "use"));
    auto setter = fetcher("/set");
    // The setter keeps the fetcher's default storage method, and the first case expects its cookie
    // to have reached the static storage.
    fetchToEnd(*setter);

    struct Case
    {
        qint64 method;
        QByteArray expectedCookie;
    };
    const Case cases[] = {
        { GTMHTTPFetcher::StaticCookieStorage, "session=abc" },
        { GTMHTTPFetcher::NoCookieStorage, {} },
        { GTMHTTPFetcher::FetchHistoryCookieStorage, {} }, // no history, no jar
    };
    for (const Case &c : cases) {
        m_server.clearRequests();
        auto user = fetcher("/use");
        user->setCookieStorageMethod(c.method);
        fetchToEnd(*user);
        // Streaming the method labels which case failed.
        EXPECT_EQ(m_server.requests().value(0).header("Cookie"), c.expectedCookie) << c.method;
    }
}
