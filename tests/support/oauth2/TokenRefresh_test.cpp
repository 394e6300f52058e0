#include "platform/NotificationCenter.h"
#include "support/http/GTMHTTPFetcher.h"
#include "support/http/GTMHTTPFetcherErrors.h"
#include "support/http/HttpRequest.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "support/oauth2/GTMOAuth2Errors.h"
#include "support/oauth2/OAuth2FormEncoding.h"
#include "tests/common/TestSupport.h"
#include "tools/TestHttpServer.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

using namespace tavik;
using tavik::test::spinFor;
using tavik::test::spinUntil;

namespace {

const QByteArray TokenPath = "/o/oauth2/token";

TestHttpResponse jsonReply(int status, const QByteArray &body)
{
    return TestHttpResponse::text(status, body, "application/json; charset=utf-8");
}

const TestHttpResponse FreshToken
    = jsonReply(200, R"({"access_token":"ya29.new","expires_in":3600,"token_type":"Bearer"})");

// One signing and what it was answered.
struct Signing
{
    HttpRequest request;
    int calls = 0;
    Error error;

    QByteArray authorization() const { return request.headers.value("Authorization"); }
};

// A provider's token endpoint on the loopback server, and the reader service
// on the same server, so that its requests are ones the token may go to.
class TokenEndpoint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        qputenv("TAVIK_ENDPOINT_READER", m_server.url("/").toString(QUrl::RemovePath).toLatin1());
        m_auth = GTMOAuth2Authentication::authenticationWithServiceProvider(
            QStringLiteral("Google"), m_server.url(TokenPath),
            QStringLiteral("urn:ietf:wg:oauth:2.0:oob"), QStringLiteral("client-id"),
            QStringLiteral("client-secret"));
        m_auth->setShouldAuthorizeAllRequests(true);
    }
    void TearDown() override
    {
        m_auth->stopAuthorization();
        qunsetenv("TAVIK_ENDPOINT_READER");
    }

    void answerTokenRequests(const TestHttpResponse &response)
    {
        m_server.route("POST", TokenPath, response);
    }
    QList<TestHttpRequest> tokenRequests() const
    {
        QList<TestHttpRequest> found;
        for (const TestHttpRequest &request : m_server.requests()) {
            if (request.path == TokenPath)
                found.append(request);
        }
        return found;
    }
    void holdTokenExpiringIn(int seconds)
    {
        m_auth->setRefreshToken(QStringLiteral("1/refresh"));
        m_auth->setAccessToken(QStringLiteral("ya29.old"));
        m_auth->setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(seconds));
    }
    void loadFromKeychain()
    {
        m_auth->setKeysForPersistenceResponseString(
            QStringLiteral("email=reader%40example.com&isVerified=1&refresh_token=1%2Frefresh"
                           "&serviceProvider=Google"));
    }
    void sign(Signing &signing, const char *path = "/reader/api/0/user-info")
    {
        signing.request.url = m_server.url(path);
        m_auth->authorizeRequest(&signing.request, [&signing](const Error &error) {
            ++signing.calls;
            signing.error = error;
        });
    }

    TestHttpServer m_server;
    std::shared_ptr<GTMOAuth2Authentication> m_auth;
};

} // namespace

TEST_F(TokenEndpoint, refreshesOnlyWhenTheTokenExpiresWithinTheMargin)
{
    const struct
    {
        int secondsLeft;
        qsizetype expectedPosts;
        QByteArray expectedAuthorization;
    } cases[] = { { 961, 0, "Bearer ya29.old" }, { 959, 1, "Bearer ya29.new" } };
    answerTokenRequests(FreshToken);
    for (const auto &c : cases) {
        m_server.clearRequests();
        holdTokenExpiringIn(c.secondsLeft);
        Signing signing;
        sign(signing);
        ASSERT_TRUE(spinUntil([&] { return signing.calls > 0; })) << c.secondsLeft;
        EXPECT_TRUE(signing.error.isNull()) << c.secondsLeft;
        EXPECT_EQ(signing.authorization(), c.expectedAuthorization) << c.secondsLeft;
        EXPECT_EQ(tokenRequests().size(), c.expectedPosts) << c.secondsLeft;
    }
}

TEST_F(TokenEndpoint, aKeychainLoadedAccountRefreshesOnItsFirstAsynchronousSigning)
{
    answerTokenRequests(FreshToken);
    loadFromKeychain();
    QObject guard;
    QStringList events;
    for (const QString &name : { GTMOAuth2Authentication::FetchStartedNotification,
                                 GTMOAuth2Authentication::FetchStoppedNotification,
                                 GTMOAuth2Authentication::AccessTokenRefreshedNotification }) {
        NotificationCenter::defaultCenter().addObserver(
            &guard, name, QVariant::fromValue(m_auth.get()), [&events](const Notification &n) {
                events.append(n.name + QLatin1Char(' ')
                              + n.userInfo.value(GTMOAuth2Authentication::FetchTypeKey).toString());
            });
    }

    Signing unsignedYet;
    unsignedYet.request.url = m_server.url("/reader/api/0/user-info");
    EXPECT_FALSE(m_auth->authorizeRequest(&unsignedYet.request));

    Signing signing;
    sign(signing);
    ASSERT_TRUE(spinUntil([&] { return signing.calls > 0; }));
    EXPECT_TRUE(signing.error.isNull());
    EXPECT_EQ(signing.authorization(), QByteArray("Bearer ya29.new"));
    EXPECT_EQ(events,
              (QStringList { "kGTMOAuth2FetchStarted refresh", "kGTMOAuth2FetchStopped ",
                             "kGTMOAuth2AccessTokenRefreshed " }));

    const QList<TestHttpRequest> posts = tokenRequests();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].method, QByteArray("POST"));
    EXPECT_EQ(posts[0].header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_TRUE(posts[0].header("User-Agent").startsWith("gtm-oauth2 Tavik/"));
    EXPECT_EQ(OAuth2FormEncoding::dictionaryWithResponseData(posts[0].body),
              (QVariantMap { { "grant_type", "refresh_token" },
                             { "refresh_token", "1/refresh" },
                             { "client_id", "client-id" },
                             { "client_secret", "client-secret" } }));
}

TEST_F(TokenEndpoint, signingsDuringOneRefreshShareItsPostAndAreAnsweredInOrder)
{
    answerTokenRequests(FreshToken);
    loadFromKeychain();
    std::vector<int> order;
    Signing first;
    Signing second;
    first.request.url = second.request.url = m_server.url("/reader/api/0/unread-count");
    m_auth->authorizeRequest(&first.request, [&](const Error &error) {
        order.push_back(1);
        first.error = error;
        ++first.calls;
    });
    m_auth->authorizeRequest(&second.request, [&](const Error &error) {
        order.push_back(2);
        second.error = error;
        ++second.calls;
    });
    EXPECT_TRUE(m_auth->isAuthorizingRequest(&first.request));
    EXPECT_TRUE(m_auth->isAuthorizingRequest(&second.request));

    ASSERT_TRUE(spinUntil([&] { return order.size() == 2; }));
    spinFor(50);
    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));
    EXPECT_EQ(tokenRequests().size(), 1);
    EXPECT_EQ(first.authorization(), QByteArray("Bearer ya29.new"));
    EXPECT_EQ(second.authorization(), QByteArray("Bearer ya29.new"));
    EXPECT_FALSE(m_auth->isAuthorizingRequest(&first.request));
}

TEST_F(TokenEndpoint, aRefusedRefreshReachesEveryWaitingRequestWithTheProviderReply)
{
    answerTokenRequests(jsonReply(400, R"({"error":"invalid_grant"})"));
    loadFromKeychain();
    Signing first;
    Signing second;
    sign(first);
    sign(second);
    ASSERT_TRUE(spinUntil([&] { return first.calls && second.calls; }));
    for (const Signing *signing : { &first, &second }) {
        EXPECT_EQ(signing->calls, 1);
        EXPECT_EQ(signing->error.domain(), GTMHTTPFetcherErrors::StatusDomain);
        EXPECT_EQ(signing->error.code(), 400);
        EXPECT_EQ(signing->error.userInfo()
                      .value(GTMOAuth2Errors::ErrorJSONKey)
                      .toMap()
                      .value("error")
                      .toString(),
                  QStringLiteral("invalid_grant"));
        EXPECT_FALSE(signing->request.headers.contains("Authorization"));
    }
    EXPECT_EQ(m_auth->refreshToken(), QStringLiteral("1/refresh"));
    EXPECT_EQ(tokenRequests().size(), 1);
}

TEST_F(TokenEndpoint, anEmptyTokenReplyChangesNothing)
{
    answerTokenRequests(TestHttpResponse::text(200, ""));
    const struct
    {
        bool holdsOldToken;
        qint64 expectedCode;
        QByteArray expectedAuthorization;
    } cases[] = { { false, GTMOAuth2Errors::AuthorizationFailed, QByteArray() },
                  { true, 0, "Bearer ya29.old" } };
    for (const auto &c : cases) {
        if (c.holdsOldToken)
            holdTokenExpiringIn(10);
        else
            loadFromKeychain();
        const QVariantMap before = m_auth->parameters();
        Signing signing;
        sign(signing);
        ASSERT_TRUE(spinUntil([&] { return signing.calls > 0; }));
        EXPECT_EQ(signing.error.code(), c.expectedCode) << c.holdsOldToken;
        EXPECT_EQ(signing.authorization(), c.expectedAuthorization) << c.holdsOldToken;
        EXPECT_EQ(m_auth->parameters(), before);
    }
}

TEST_F(TokenEndpoint, readsJsonAndFormReplies)
{
    const struct
    {
        TestHttpResponse reply;
        const char *expectedToken;
    } cases[] = {
        { FreshToken, "ya29.new" },
        { jsonReply(200,
                    R"({"access_token":"ya29.str","expires_in":"3600","token_type":"bearer"})"),
          "ya29.str" },
        { TestHttpResponse::text(200, "access_token=ya29.form&expires_in=3600&token_type=Bearer",
                                 "text/plain"),
          "ya29.form" },
    };
    for (const auto &c : cases) {
        answerTokenRequests(c.reply);
        loadFromKeychain();
        m_auth->setAccessToken(QString());
        Signing signing;
        sign(signing);
        ASSERT_TRUE(spinUntil([&] { return signing.calls > 0; })) << c.expectedToken;
        EXPECT_EQ(m_auth->accessToken(), QString::fromLatin1(c.expectedToken));
        EXPECT_EQ(m_auth->expiresIn(), 3600) << c.expectedToken;
        EXPECT_GT(m_auth->expirationDate(), QDateTime::currentDateTimeUtc().addSecs(3500));
        EXPECT_FALSE(m_auth->shouldRefreshAccessToken());
    }
}

TEST_F(TokenEndpoint, aTokenRequestIsNotRetried)
{
    answerTokenRequests(TestHttpResponse::text(503, "busy"));
    loadFromKeychain();
    Signing signing;
    sign(signing);
    ASSERT_TRUE(spinUntil([&] { return signing.calls > 0; }));
    EXPECT_EQ(signing.error.code(), 503);
    spinFor(100);
    EXPECT_EQ(tokenRequests().size(), 1);
}

TEST_F(TokenEndpoint, theCodeIsExchangedAtTheEndOfASignIn)
{
    answerTokenRequests(jsonReply(
        200,
        R"({"access_token":"ya29.new","refresh_token":"1/new","expires_in":3600,"token_type":"Bearer"})"));
    m_auth->setScope(QStringLiteral("scope-a scope-b"));
    m_auth->setCode(QStringLiteral("4/code"));
    int calls = 0;
    Error error;
    GTMHTTPFetcher *reported = nullptr;
    QObject delegate;
    std::shared_ptr<GTMHTTPFetcher> fetcher = m_auth->beginTokenFetchWithDelegate(
        &delegate, [&](GTMOAuth2Authentication *, GTMHTTPFetcher *f, const Error &e) {
            ++calls;
            reported = f;
            error = e;
        });
    ASSERT_TRUE(fetcher);
    ASSERT_TRUE(spinUntil([&] { return calls > 0; }));
    EXPECT_EQ(reported, fetcher.get());
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(m_auth->refreshToken(), QStringLiteral("1/new"));
    EXPECT_TRUE(m_auth->canAuthorize());
    ASSERT_EQ(tokenRequests().size(), 1);
    EXPECT_EQ(OAuth2FormEncoding::dictionaryWithResponseData(tokenRequests()[0].body),
              (QVariantMap { { "grant_type", "authorization_code" },
                             { "code", "4/code" },
                             { "redirect_uri", "urn:ietf:wg:oauth:2.0:oob" },
                             { "scope", "scope-a scope-b" },
                             { "client_id", "client-id" },
                             { "client_secret", "client-secret" } }));
}

TEST_F(TokenEndpoint, aTokenRequestThatCannotBeginReportsOnce)
{
    for (const char *tokenURL :
         { "ftp://127.0.0.1/o/oauth2/token", "http://accounts.example.com/o/oauth2/token" }) {
        m_auth->setTokenURL(QUrl(QString::fromLatin1(tokenURL)));
        m_auth->setCode(QStringLiteral("4/code"));
        int calls = 0;
        Error error;
        const auto fetcher = m_auth->beginTokenFetchWithDelegate(
            nullptr, [&](GTMOAuth2Authentication *, GTMHTTPFetcher *f, const Error &e) {
                ++calls;
                EXPECT_EQ(f, nullptr);
                error = e;
            });
        EXPECT_EQ(fetcher, nullptr);
        spinFor(50);
        EXPECT_EQ(calls, 1) << tokenURL;
        EXPECT_EQ(error.domain(), GTMHTTPFetcherErrors::StatusDomain);
        EXPECT_EQ(error.code(), -1);

        // A refresh that cannot begin answers its waiting request once too.
        m_auth->reset();
        loadFromKeychain();
        Signing signing;
        sign(signing);
        spinFor(50);
        EXPECT_EQ(signing.calls, 1) << tokenURL;
        EXPECT_EQ(signing.error.code(), -1);
        m_auth->reset();
    }
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(TokenEndpoint, stoppedSigningsAreNeverAnswered)
{
    answerTokenRequests(FreshToken);
    loadFromKeychain();
    Signing signing;
    sign(signing);
    m_auth->stopAuthorization();
    EXPECT_FALSE(m_auth->isAuthorizingRequest(&signing.request));
    spinFor(200);
    EXPECT_EQ(signing.calls, 0);
    EXPECT_FALSE(signing.request.headers.contains("Authorization"));
}

namespace {

// A thread with an event loop of its own, as the program's timer threads
// have.
class WorkerThread
{
public:
    WorkerThread()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
    }
    ~WorkerThread()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { m_context.moveToThread(QCoreApplication::instance()->thread()); },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    void run(std::function<void()> fn) { QMetaObject::invokeMethod(&m_context, std::move(fn)); }
    QThread *thread() { return &m_thread; }

private:
    QThread m_thread;
    QObject m_context;
};

} // namespace

TEST_F(TokenEndpoint, aWorkerThreadIsAnsweredOnItsOwnThread)
{
    answerTokenRequests(FreshToken);
    const struct
    {
        const char *name;
        bool mainThreadRefreshesFirst;
    } cases[] = { { "refresh on the worker", false }, { "refresh on the main thread", true } };
    for (const auto &c : cases) {
        m_auth->reset();
        loadFromKeychain();
        Signing onMain;
        if (c.mainThreadRefreshesFirst)
            sign(onMain);

        WorkerThread worker;
        HttpRequest request;
        request.url = m_server.url("/reader/api/0/user-info");
        std::atomic<QThread *> answeredOn { nullptr };
        std::atomic<bool> succeeded { false };
        worker.run([&] {
            m_auth->authorizeRequest(&request, [&](const Error &error) {
                succeeded = error.isNull();
                answeredOn = QThread::currentThread();
            });
        });
        ASSERT_TRUE(spinUntil([&] { return answeredOn.load() != nullptr; })) << c.name;
        EXPECT_EQ(answeredOn.load(), worker.thread()) << c.name;
        EXPECT_TRUE(succeeded.load()) << c.name;
        EXPECT_EQ(request.headers.value("Authorization"), QByteArray("Bearer ya29.new")) << c.name;
        if (c.mainThreadRefreshesFirst) {
            ASSERT_TRUE(spinUntil([&] { return onMain.calls > 0; }));
            EXPECT_EQ(onMain.authorization(), QByteArray("Bearer ya29.new"));
        }
    }
}
