/*
 * Tests the synchronous HttpTransport::send against a local test server, checking both the request
 * that arrives and the HttpResult that comes back. That result is a reply for any HTTP status, or
 * an error whose code each test compares through errorCode. The fixture starts a server and
 * empties the process-wide cookie jar before each test, and its request helper turns cookie
 * handling off unless a test turns it back on. The file also defines getaddrinfo for the whole
 * test process. Names ending in the stalled suffix block inside the lookup until StalledLookups
 * releases them; every other name goes to the next definition that dlsym finds.
 */
#include "platform/MainThread.h"
#include "support/http/HttpTransport.h"
#include "support/http/ReplyLimits.h"
#include "tools/TestHttpServer.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QThread>
#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <netdb.h>
#include <thread>

using tavik::HttpRequest;
using tavik::HttpResult;
using tavik::HttpTransport;
using tavik::TestHttpRequest;
using tavik::TestHttpResponse;
using tavik::TestHttpServer;
using tavik::TestServerState;

namespace {

class HttpTransportTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        // The jar is process-wide: no test may see another's cookies.
        HttpTransport::removeAllCookies();
    }

    // Builds a request to this test's server with the given time-out and with cookies off, so a
    // test sees the jar only when it asks for it.
    HttpRequest request(const QByteArray &pathAndQuery, double timeout = 10)
    {
        HttpRequest request;
        request.url = m_server.url(pathAndQuery);
        request.timeoutInterval = timeout;
        request.handleCookies = false;
        return request;
    }

    // Sends a GET synchronously; the call returns only once the transfer has finished or failed.
    HttpResult get(const QByteArray &pathAndQuery, double timeout = 10)
    {
        return HttpTransport::send(request(pathAndQuery, timeout));
    }

    TestHttpServer m_server;
};

// Folds a result into one number: 0 for any reply, whatever its status, otherwise the error's
// code, so a table can expect 0 for "came back as a reply".
int errorCode(const HttpResult &result)
{
    return result.hasReply() ? 0 : int(result.error().code());
}

// Names under this one are looked up the way a name server that drops the
// query has them looked up: the lookup answers nothing until the test lets
// that name go. The system resolves every other name.
constexpr char StalledDomain[] = ".stalled-lookup.invalid";

// Shared state between the replaced lookup and the tests; one mutex guards both lists and the
// counter, and one condition variable wakes both holders and waiters.
class StalledLookups
{
public:
    static StalledLookups &instance()
    {
        // Never destroyed: a lookup let go at the end may still be leaving.
        static auto *lookups = new StalledLookups;
        return *lookups;
    }

    // A name no lookup has met yet, so that a test run again in the same
    // process is held again.
    QString newHost(const QString &label)
    {
        std::lock_guard lock(m_mutex);
        // The counter is shared by all labels: the first call with "thread-stopped" gives
        // "thread-stopped-1.stalled-lookup.invalid", and a following "deadline" gives
        // "deadline-2.stalled-lookup.invalid".
        return QStringLiteral("%1-%2%3").arg(label).arg(++m_made).arg(QLatin1String(StalledDomain));
    }

    // Called from inside the lookup: announces the host to waitUntilEntered, then blocks the
    // lookup's thread until release names that host.
    void hold(const QString &host)
    {
        std::unique_lock lock(m_mutex);
        m_entered.append(host);
        m_changed.notify_all();
        // Neither list ever shrinks, so a host released before its lookup arrives is let through
        // at once.
        m_changed.wait(lock, [&] { return m_released.contains(host); });
    }

    // Returns false if no lookup for the host began within 30 s.
    bool waitUntilEntered(const QString &host)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30),
                                  [&] { return m_entered.contains(host); });
    }

    void release(const QString &host)
    {
        std::lock_guard lock(m_mutex);
        m_released.append(host);
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QStringList m_entered;
    QStringList m_released;
    int m_made = 0;
};

} // namespace

// Replaces the system lookup for this process. The length check ensures only names longer than the
// suffix and ending in it are held, and a null node gives length 0 and falls through to the
// system.
extern "C" int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints,
                           struct addrinfo **result)
{
    const size_t length = node ? std::strlen(node) : 0;
    const size_t domain = std::strlen(StalledDomain);
    if (length > domain && std::strcmp(node + length - domain, StalledDomain) == 0) {
        StalledLookups::instance().hold(QString::fromLatin1(node));
        // A held lookup, once released, answers that the name does not exist.
        return EAI_NONAME;
    }
    using Lookup = int (*)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
    // The next definition in the search order is the system lookup; it is looked up once, at the
    // first call that is not held.
    static const auto system = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return system(node, service, hints, result);
}

TEST_F(HttpTransportTest, sendsMethodHeadersAndBodyAndReadsTheWholeReply)
{
    m_server.route("POST", "/echo", [](const TestHttpRequest &received, TestServerState &) {
        return TestHttpResponse::text(200, "got " + received.body).withHeader("X-Reply", "yes");
    });
    // The query, including its encoded space, must reach the server exactly as written.
    HttpRequest post = request("/echo?x=1&y=%20");
    post.method = "POST";
    post.body = "a=b&c=d";
    post.headers.set("Content-Type", "application/x-www-form-urlencoded");
    post.headers.set("User-Agent", "Tavik 0.9/0.9 (gzip)");

    const HttpResult result = HttpTransport::send(post);

    ASSERT_TRUE(result.hasReply()) << result.error().description().toStdString();
    EXPECT_EQ(result.reply().statusCode, 200);
    EXPECT_EQ(result.reply().body, QByteArray("got a=b&c=d"));
    EXPECT_EQ(result.reply().headers.value("x-reply"), QByteArray("yes"));
    // With no redirect, the reply's URL is the request's own.
    EXPECT_EQ(result.reply().url, post.url);
    const TestHttpRequest received = m_server.requests().value(0);
    EXPECT_EQ(received.method, QByteArray("POST"));
    EXPECT_EQ(received.path, QByteArray("/echo"));
    EXPECT_EQ(received.query, QByteArray("x=1&y=%20"));
    EXPECT_EQ(received.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(received.header("User-Agent"), QByteArray("Tavik 0.9/0.9 (gzip)"));
    // The body goes out without an Expect header.
    EXPECT_FALSE(received.hasHeader("Expect"));
}

TEST_F(HttpTransportTest, anErrorStatusIsAReplyWithItsBody)
{
    // A 503 comes back as a reply carrying its body, not as an error.
    m_server.route("GET", "/broken", TestHttpResponse::text(503, "try later"));
    const HttpResult result = get("/broken");
    ASSERT_TRUE(result.hasReply());
    EXPECT_EQ(result.reply().statusCode, 503);
    EXPECT_EQ(result.reply().body, QByteArray("try later"));
}

TEST_F(HttpTransportTest, anEmptyBodyIsAReplyWhileNobodyListeningIsAnError)
{
    m_server.route("GET", "/empty", TestHttpResponse::text(200, ""));
    const HttpResult empty = get("/empty");
    ASSERT_TRUE(empty.hasReply());
    EXPECT_TRUE(empty.reply().body.isEmpty());

    // Listening and then closing gives a local port with nothing behind it, so the connection is
    // expected to be refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    HttpRequest refused;
    refused.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
    closed.close();
    EXPECT_EQ(errorCode(HttpTransport::send(refused)), -1004);
}

TEST_F(HttpTransportTest, aChallengeIsCancelledAuthenticationOnlyOnTheSynchronousPath)
{
    m_server.route("GET", "/challenge",
                   TestHttpResponse::text(401, "login first")
                       .withHeader("WWW-Authenticate", "Bearer realm=\"reader\""));
    m_server.route("GET", "/plain401", TestHttpResponse::text(401, "token expired"));

    struct Case
    {
        const char *path;
        tavik::AuthChallengeHandling handling;
        int expectedError;
        const char *expectedBody;
    };
    // Only a 401 that names a challenge, with FailAsCancelled, becomes an error; a bare 401 stays
    // a reply under either handling, and ReturnStatus always keeps the reply.
    const Case cases[] = {
        { "/challenge", tavik::AuthChallengeHandling::FailAsCancelled, -1012, "" },
        { "/challenge", tavik::AuthChallengeHandling::ReturnStatus, 0, "login first" },
        { "/plain401", tavik::AuthChallengeHandling::FailAsCancelled, 0, "token expired" },
        { "/plain401", tavik::AuthChallengeHandling::ReturnStatus, 0, "token expired" },
    };
    for (const Case &c : cases) {
        HttpRequest challenged = request(c.path);
        challenged.authChallenge = c.handling;
        const HttpResult result = HttpTransport::send(challenged);
        EXPECT_EQ(errorCode(result), c.expectedError) << c.path;
        if (result.hasReply()) {
            EXPECT_EQ(result.reply().statusCode, 401);
            EXPECT_EQ(result.reply().body, QByteArray(c.expectedBody));
        }
    }
}

TEST_F(HttpTransportTest, timesOutOnSilenceAndWhenADripOutlastsTheWholeTimeOut)
{
    TestHttpResponse late = TestHttpResponse::text(200, "late");
    late.delayMs = 5000;
    m_server.route("GET", "/late", late);
    TestHttpResponse stalled = TestHttpResponse::text(200, "never sent");
    stalled.delivery = TestHttpResponse::Delivery::StallAfterHeaders;
    m_server.route("GET", "/stalled", stalled);
    // A byte every 150 ms for 4.5 s: half as long again as the 3 s
    // time-out in total, while each pause is a twentieth of it, so that only
    // the overall deadline can end it, and a busy machine cannot stretch one
    // pause into an idle time-out.
    TestHttpResponse drip = TestHttpResponse::text(200, QByteArray(30, 'x'));
    drip.delivery = TestHttpResponse::Delivery::Trickle;
    drip.trickleIntervalMs = 150;
    m_server.route("GET", "/drip", drip);
    // The deadline covers the redirects on the way too.
    m_server.route("GET", "/to-drip", TestHttpResponse::redirect(302, "/drip"));

    // A 1 s time-out against a 5 s delay, and against a stall after the headers, both end with the
    // time-out code.
    EXPECT_EQ(errorCode(get("/late", 1)), -1001);
    EXPECT_EQ(errorCode(get("/stalled", 1)), -1001);
    EXPECT_EQ(errorCode(get("/drip", 3)), -1001);
    // The redirect's time counts against the same 3 s, so the drip behind it also times out.
    EXPECT_EQ(errorCode(get("/to-drip", 3)), -1001);

    // A transfer streamed to a file keeps only the idle limit.
    HttpRequest streamed = request("/drip", 3);
    // Only the idle limit applies, so the 4.5 s drip completes because no pause reaches 3 s, while
    // a stall after the headers still times out after 1 s of silence.
    streamed.idleTimeoutOnly = true;
    const HttpResult trickled = HttpTransport::send(streamed);
    ASSERT_TRUE(trickled.hasReply()) << trickled.error().description().toStdString();
    EXPECT_EQ(trickled.reply().body, QByteArray(30, 'x'));
    HttpRequest streamedStall = request("/stalled", 1);
    streamedStall.idleTimeoutOnly = true;
    EXPECT_EQ(errorCode(HttpTransport::send(streamedStall)), -1001);
}

TEST_F(HttpTransportTest, aDroppedConnectionIsConnectionLost)
{
    for (const auto delivery :
         { TestHttpResponse::Delivery::DropBeforeReply, TestHttpResponse::Delivery::DropMidBody }) {
        TestHttpResponse dropped = TestHttpResponse::text(200, QByteArray(4000, 'x'));
        dropped.delivery = delivery;
        // Routing /drop again for the second delivery is expected to replace the first route.
        m_server.route("GET", "/drop", dropped);
        // A drop before the reply and a drop in the middle of a 4000-byte body give the same error
        // code.
        EXPECT_EQ(errorCode(get("/drop")), -1005) << int(delivery);
    }
}

TEST_F(HttpTransportTest, aRequestWithASecretFollowsRedirectsOnlyWithinItsOrigin)
{
    TestHttpServer other;
    ASSERT_TRUE(other.start());
    other.setFallback([](const TestHttpRequest &, TestServerState &) {
        return TestHttpResponse::text(200, "OK");
    });
    m_server.route(TestHttpServer::AnyMethod, "/landing", TestHttpResponse::text(200, "OK"));
    m_server.route(TestHttpServer::AnyMethod, "/to-same",
                   TestHttpResponse::redirect(307, "/landing"));
    m_server.route(TestHttpServer::AnyMethod, "/to-other",
                   TestHttpResponse::redirect(307, other.url("/landing").toEncoded()));
    // The same host on another port is another origin.
    QUrl otherHostName = other.url("/landing");
    otherHostName.setHost(QStringLiteral("localhost"));
    m_server.route(TestHttpServer::AnyMethod, "/to-other-name",
                   TestHttpResponse::redirect(302, otherHostName.toEncoded()));

    struct Secret
    {
        const char *name;
        std::function<void(HttpRequest &)> apply;
    };
    // Three ways a request counts as carrying a secret: the flag, a Bearer Authorization header,
    // or a body with a T field.
    const Secret secrets[] = {
        { "marked", [](HttpRequest &r) { r.carriesSecret = true; } },
        { "bearer", [](HttpRequest &r) { r.headers.set("Authorization", "Bearer secret"); } },
        { "edit token", [](HttpRequest &r) { r.body = "a=1&T=edit-token&i=2"; } },
    };
    for (const Secret &secret : secrets) {
        SCOPED_TRACE(secret.name);
        HttpRequest same = request("/to-same");
        same.method = "POST";
        same.body = "a=1";
        secret.apply(same);
        // A 307 within the same origin is followed and keeps the POST body.
        const HttpResult sameResult = HttpTransport::send(same);
        ASSERT_TRUE(sameResult.hasReply());
        EXPECT_EQ(sameResult.reply().url, m_server.url("/landing"));
        EXPECT_EQ(m_server.requests().last().body, same.body);

        for (const char *path : { "/to-other", "/to-other-name" }) {
            HttpRequest cross = request(path);
            cross.method = "POST";
            cross.body = "a=1";
            secret.apply(cross);
            const HttpResult crossResult = HttpTransport::send(cross);
            // Neither the other server's "OK" nor anything else comes back.
            EXPECT_EQ(errorCode(crossResult), -1022) << path;
        }
        // Checked after every secret: the other server has still received nothing.
        EXPECT_TRUE(other.requests().isEmpty());
    }

    // Without a secret the redirect is followed; a token that happens to be
    // in "Authorization" under another scheme does not travel.
    HttpRequest plain = request("/to-other");
    plain.headers.set("Authorization", "GoogleLogin auth=");
    const HttpResult plainResult = HttpTransport::send(plain);
    ASSERT_TRUE(plainResult.hasReply());
    EXPECT_EQ(plainResult.reply().url, other.url("/landing"));
    // The redirect was followed to the other server, yet the request that arrived there has no
    // Authorization header.
    EXPECT_FALSE(other.requests().value(0).hasHeader("Authorization"));
}

TEST_F(HttpTransportTest, aSecretGoesInClearOnlyToLoopback)
{
    // Refused before anything is sent: no connection is even tried.
    HttpRequest remote;
    remote.url = QUrl(QStringLiteral("http://192.0.2.1:9/token"));
    remote.carriesSecret = true;
    // A long time-out means an attempted connection to this address would hold the test, while the
    // expected refusal returns at once.
    remote.timeoutInterval = 30;
    EXPECT_EQ(errorCode(HttpTransport::send(remote)), -1022);

    m_server.route("GET", "/token", TestHttpResponse::text(200, "OK"));
    HttpRequest loopback = request("/token");
    loopback.carriesSecret = true;
    // The same marked request is sent when the target is the loopback server.
    EXPECT_TRUE(HttpTransport::send(loopback).hasReply());
}

TEST_F(HttpTransportTest, a302TurnsAPostIntoAGetWhileA307ResendsIt)
{
    m_server.route(TestHttpServer::AnyMethod, "/landing", TestHttpResponse::text(200, "landed"));
    m_server.route("POST", "/302", TestHttpResponse::redirect(302, "/landing"));
    m_server.route("POST", "/307", TestHttpResponse::redirect(307, "/landing"));

    for (const char *path : { "/302", "/307" }) {
        HttpRequest post = request(path);
        post.method = "POST";
        post.body = "payload";
        ASSERT_TRUE(HttpTransport::send(post).hasReply());
    }
    // The server's log holds POST /302, GET /landing, POST /307 and POST /landing, so indices 1
    // and 3 are the two landings.
    const QList<TestHttpRequest> received = m_server.requests();
    ASSERT_EQ(received.size(), 4);
    EXPECT_EQ(received[1].method, QByteArray("GET"));
    EXPECT_TRUE(received[1].body.isEmpty());
    EXPECT_EQ(received[3].method, QByteArray("POST"));
    EXPECT_EQ(received[3].body, QByteArray("payload"));
}

TEST_F(HttpTransportTest, refusesRedirectsToOtherSchemesAndEndlessRedirects)
{
    m_server.route("GET", "/to-file", TestHttpResponse::redirect(302, "file:///etc/passwd"));
    m_server.route("GET", "/to-ftp", TestHttpResponse::redirect(301, "ftp://127.0.0.1/x"));
    m_server.route("GET", "/loop", TestHttpResponse::redirect(302, "/loop"));

    EXPECT_EQ(errorCode(get("/to-file")), -1002);
    EXPECT_EQ(errorCode(get("/to-ftp")), -1002);
    // /loop redirects to itself until the redirect limit ends it with its own error.
    EXPECT_EQ(errorCode(get("/loop")), -1007);

    HttpRequest file;
    file.url = QUrl(QStringLiteral("file:///etc/passwd"));
    // A file URL sent directly is refused with the same code as a redirect to one.
    EXPECT_EQ(errorCode(HttpTransport::send(file)), -1002);
}

TEST_F(HttpTransportTest, decodesGzipBodies)
{
    // The decoded body is "<feed/>" repeated 100 times, 700 bytes.
    TestHttpResponse zipped = TestHttpResponse::text(200, QByteArray("<feed/>").repeated(100));
    zipped.gzip = true;
    m_server.route("GET", "/zipped", zipped);
    HttpRequest zippedRequest = request("/zipped");
    zippedRequest.headers.set("Accept-Encoding", "gzip");

    const HttpResult result = HttpTransport::send(zippedRequest);
    ASSERT_TRUE(result.hasReply());
    EXPECT_EQ(result.reply().body, QByteArray("<feed/>").repeated(100));
    // The caller's own Accept-Encoding reaches the server unchanged.
    EXPECT_EQ(m_server.requests().value(0).header("Accept-Encoding"), QByteArray("gzip"));
}

TEST_F(HttpTransportTest, requestsOfOneThreadShareTheirConnection)
{
    m_server.route("GET", "/a", TestHttpResponse::text(200, "a"));
    m_server.route("GET", "/b", TestHttpResponse::text(404, "b"));
    ASSERT_TRUE(get("/a").hasReply());
    ASSERT_TRUE(get("/b").hasReply());
    ASSERT_TRUE(get("/a").hasReply());
    // Three requests from one thread, including one that got a 404, reuse one accepted connection.
    EXPECT_EQ(m_server.acceptedConnections(), 1);

    // Another thread has its own connection.
    std::thread([this] { EXPECT_TRUE(get("/a").hasReply()); }).join();
    EXPECT_EQ(m_server.acceptedConnections(), 2);
}

TEST_F(HttpTransportTest, cookiesTravelOnlyWhenSwitchedOn)
{
    m_server.route("GET", "/set",
                   TestHttpResponse::text(200, "").withHeader("Set-Cookie", "sid=42; Path=/"));
    m_server.route("GET", "/read", TestHttpResponse::text(200, ""));

    HttpRequest setWithoutJar = request("/set");
    // A Set-Cookie received with cookies off is not stored, so a later request with cookies on
    // sends nothing.
    ASSERT_TRUE(HttpTransport::send(setWithoutJar).hasReply());
    HttpRequest readWithJar = request("/read");
    readWithJar.handleCookies = true;
    ASSERT_TRUE(HttpTransport::send(readWithJar).hasReply());
    EXPECT_FALSE(m_server.requests().last().hasHeader("Cookie"));

    HttpRequest setWithJar = request("/set");
    setWithJar.handleCookies = true;
    ASSERT_TRUE(HttpTransport::send(setWithJar).hasReply());
    ASSERT_TRUE(HttpTransport::send(readWithJar).hasReply());
    EXPECT_EQ(m_server.requests().last().header("Cookie"), QByteArray("sid=42"));
    // Once stored, the cookie is still left off a request that has cookie handling off.
    ASSERT_TRUE(get("/read").hasReply());
    EXPECT_FALSE(m_server.requests().last().hasHeader("Cookie"));
}

TEST_F(HttpTransportTest, theJarForgetsAllCookiesOrThoseOfOneURL)
{
    m_server.route("GET", "/a/set",
                   TestHttpResponse::text(200, "").withHeader("Set-Cookie", "a=1; Path=/a"));
    m_server.route("GET", "/b/set",
                   TestHttpResponse::text(200, "").withHeader("Set-Cookie", "b=2; Path=/b"));
    m_server.route("GET", "/a/read", TestHttpResponse::text(200, ""));
    m_server.route("GET", "/b/read", TestHttpResponse::text(200, ""));
    // Sends with the jar on and returns the Cookie header the server received, empty if none was
    // sent.
    const auto send = [this](const QByteArray &path) {
        HttpRequest withJar = request(path);
        withJar.handleCookies = true;
        EXPECT_TRUE(HttpTransport::send(withJar).hasReply()) << path.constData();
        return m_server.requests().last().header("Cookie");
    };
    send("/a/set");
    send("/b/set");
    ASSERT_EQ(send("/a/read"), QByteArray("a=1"));
    ASSERT_EQ(send("/b/read"), QByteArray("b=2"));

    // Forgetting the cookies for a URL under /a drops a=1 but leaves b=2, whose path is /b.
    HttpTransport::deleteCookiesForURL(m_server.url("/a/read"));
    EXPECT_EQ(send("/a/read"), QByteArray());
    EXPECT_EQ(send("/b/read"), QByteArray("b=2"));

    send("/a/set");
    HttpTransport::removeAllCookies();
    EXPECT_EQ(send("/a/read"), QByteArray());
    EXPECT_EQ(send("/b/read"), QByteArray());
}

TEST_F(HttpTransportTest, aReplyLargerThanItsKindAllowsIsRefusedWithItsLimit)
{
    const qint64 iconLimit = tavik::ReplyLimits::maximumBytes(tavik::ReplyKind::Icon);
    const qint64 pageLimit = tavik::ReplyLimits::maximumBytes(tavik::ReplyKind::Page);
    // The icon limit is 1 MiB (1048576 bytes) and the page limit 2 MiB; the body is one byte over
    // the icon limit.
    ASSERT_EQ(iconLimit, 1024 * 1024);
    ASSERT_EQ(pageLimit, 2 * 1024 * 1024);
    const QByteArray body(iconLimit + 1, 'x');
    TestHttpResponse plain = TestHttpResponse::text(200, body);
    m_server.route("GET", "/plain", plain);
    // Small on the wire, large once decoded: only the body's own count
    // catches it.
    TestHttpResponse zipped = TestHttpResponse::text(200, body);
    zipped.gzip = true;
    m_server.route("GET", "/zipped", zipped);
    // Exactly the limit, gzipped, must still pass, so the limit itself is allowed.
    TestHttpResponse exact = TestHttpResponse::text(200, body.left(iconLimit));
    exact.gzip = true;
    m_server.route("GET", "/exact", exact);
    const struct
    {
        const char *path;
        tavik::ReplyKind kind;
        int expectedError;
    } cases[] = {
        { "/plain", tavik::ReplyKind::Icon, -1103 }, { "/zipped", tavik::ReplyKind::Icon, -1103 },
        { "/exact", tavik::ReplyKind::Icon, 0 },     { "/plain", tavik::ReplyKind::Page, 0 },
        { "/zipped", tavik::ReplyKind::Page, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << " " << int(c.kind));
        HttpRequest limited = request(c.path);
        limited.replyKind = c.kind;
        const HttpResult result = HttpTransport::send(limited);
        EXPECT_EQ(errorCode(result), c.expectedError);
        if (c.expectedError == 0) {
            // A passing icon reply holds exactly iconLimit bytes, and a page reply the full
            // iconLimit + 1.
            EXPECT_EQ(result.reply().body.size(),
                      c.kind == tavik::ReplyKind::Icon ? iconLimit : iconLimit + 1);
        } else {
            // The error says which limit it was.
            ASSERT_NE(result.error().underlyingError(), nullptr);
            EXPECT_TRUE(result.error().underlyingError()->description().contains(
                QStringLiteral("1 MB, the limit for icons")))
                << result.error().underlyingError()->description().toStdString();
        }
    }
}

TEST_F(HttpTransportTest, aCancelFlagOrQuittingEndsTheRequestAsCancelled)
{
    TestHttpResponse late = TestHttpResponse::text(200, "late");
    late.delayMs = 30000;
    m_server.route("GET", "/late", late);

    std::atomic<bool> cancel { false };
    HttpRequest cancelled = request("/late", 60);
    cancelled.cancelFlag = &cancel;
    // Sets the flag only once the server has the request, so the cancel falls mid-transfer, long
    // before the 30 s delay would end it.
    std::thread canceller([&] {
        while (m_server.requests().isEmpty())
            std::this_thread::yield();
        cancel = true;
    });
    EXPECT_EQ(errorCode(HttpTransport::send(cancelled)), -999);
    canceller.join();

    // Forced for the transport alone, or the program quitting: either way a
    // transfer on a thread the registry does not own (this one) is cut.
    const QList<QPair<const char *, std::function<void(bool)>>> quits = {
        { "transport", [](bool on) { HttpTransport::setQuitting(on); } },
        { "program",
          [](bool on) {
              if (on)
                  tavik::MainThread::beginQuitting();
              else
                  tavik::MainThread::resetQuittingForTests();
          } },
    };
    for (const auto &[name, setQuitting] : quits) {
        SCOPED_TRACE(name);
        setQuitting(true);
        const int whileQuitting = errorCode(get("/late"));
        setQuitting(false);
        EXPECT_EQ(whileQuitting, -999);
        EXPECT_FALSE(HttpTransport::isQuitting());
    }
}

// The thread's stop (the quit's) and the request's own deadline end a
// request while its host name is still being looked up: the lookup is held
// until the end of the test, so a request that waits for it cannot come back
// before.
TEST_F(HttpTransportTest, aStopOrTheDeadlineEndsARequestWhoseNameLookupHangs)
{
    const struct
    {
        const char *name;
        double timeout;
        bool stopThread;
        int error;
    } cases[] = {
        { "thread-stopped", 60, true, -999 },
        { "deadline", 1, false, -1001 },
    };
    QStringList held;
    // Releases every held host when the test ends, even after a failed ASSERT, so no lookup thread
    // stays blocked.
    const auto letGo = qScopeGuard([&held] {
        for (const QString &host : std::as_const(held))
            StalledLookups::instance().release(host);
    });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString host = StalledLookups::instance().newHost(QLatin1String(c.name));
        held.append(host);
        HttpRequest stalled;
        stalled.url = QUrl(QStringLiteral("http://%1/").arg(host));
        stalled.timeoutInterval = c.timeout;
        stalled.handleCookies = false;
        int error = 0;
        std::unique_ptr<QThread> thread(
            QThread::create([&] { error = errorCode(HttpTransport::send(stalled)); }));
        thread->start();
        const bool looking = StalledLookups::instance().waitUntilEntered(host);
        // The stop case interrupts the thread; the deadline case relies on its 1 s time-out alone.
        if (c.stopThread)
            thread->requestInterruption();
        const bool returned = looking && thread->wait(QDeadlineTimer(30000));
        // If the request did not come back, or its lookup never began, the host is released and
        // the thread joined without limit, so it cannot outlive the locals it uses.
        if (!returned) {
            StalledLookups::instance().release(host);
            thread->wait();
        }
        ASSERT_TRUE(looking);
        EXPECT_TRUE(returned);
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(HttpTransportTest, refusesHeaderValuesThatWouldSplitTheRequest)
{
    m_server.route("GET", "/a", TestHttpResponse::text(200, "a"));
    HttpRequest injected = request("/a");
    // The CR LF in the value would start a new header line, so the request is refused with -1000
    // and the server sees nothing.
    injected.headers.set("X-Note", "one\r\nAuthorization: Bearer stolen");
    EXPECT_EQ(errorCode(HttpTransport::send(injected)), -1000);
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(HttpTransportTest, aBodySinkTakesOnlyTheFinalReplyBeyondTheReplyLimit)
{
    const qsizetype limit = tavik::ReplyLimits::maximumBytes(tavik::ReplyKind::Other);
    // The body is 1000 bytes over the limit for this kind, so it can only come through a sink.
    const QByteArray big(limit + 1000, 'x');
    m_server.route("GET", "/moved", TestHttpResponse::redirect(302, "/big"));
    m_server.route("GET", "/big", TestHttpResponse::text(200, big));
    m_server.route("GET", "/empty", TestHttpResponse::text(204, ""));

    struct Received
    {
        QList<int> heads;
        QByteArray body;
    };
    // Records each head's status and every byte written; the head callback's return value decides
    // whether the body is taken.
    const auto streamed = [this](const QByteArray &path, bool acceptHead, Received &received) {
        tavik::HttpBodySink sink;
        sink.head = [&](int status, const tavik::HttpHeaders &) {
            received.heads << status;
            return acceptHead;
        };
        sink.write = [&](const char *data, qsizetype length) {
            received.body.append(data, length);
            return true;
        };
        HttpRequest sunk = request(path);
        sunk.bodySink = &sink;
        return HttpTransport::send(sunk);
    };

    Received redirected;
    const HttpResult result = streamed("/moved", true, redirected);
    ASSERT_TRUE(result.hasReply());
    EXPECT_EQ(result.reply().statusCode, 200);
    EXPECT_TRUE(result.reply().body.isEmpty());
    // Only the final 200's head reaches the sink, not the 302's, and the reply's own body stays
    // empty because every byte went to the sink.
    EXPECT_EQ(redirected.heads, QList<int> { 200 });
    EXPECT_EQ(redirected.body.size(), big.size());

    // An empty body still delivers its head.
    Received empty;
    EXPECT_TRUE(streamed("/empty", true, empty).hasReply());
    EXPECT_EQ(empty.heads, QList<int> { 204 });

    // A refused head ends the request as cancelled, without a byte.
    Received refused;
    // A head refused by the sink ends the request as cancelled before any byte is written.
    EXPECT_EQ(errorCode(streamed("/big", false, refused)), -999);
    EXPECT_TRUE(refused.body.isEmpty());
}
