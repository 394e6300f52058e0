/*
 * Drives token refresh and code exchange against a loopback token endpoint, and checks what is
 * sent and how each waiting signing is answered. Each test routes a reply to the token path and
 * either loads an account or sets a code. It then signs requests through the fixture and spins the
 * event loop until the callbacks have run. Finally it inspects the recorded POSTs, request
 * headers, errors and stored parameters. The cases cover the expiry margin, notifications, shared
 * refreshes, refused, empty and redirected replies, JSON and form bodies, no retry, fetchers that
 * cannot begin, and stopped signings.
 */
#include "platform/NotificationCenter.h"
#include "platform/ThreadRegistry.h"
#include "support/http/GTMHTTPFetcher.h"
#include "support/http/GTMHTTPFetcherConnection.h"
#include "support/http/GTMHTTPFetcherErrors.h"
#include "support/http/HttpRequest.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "support/oauth2/GTMOAuth2Errors.h"
#include "support/oauth2/OAuth2FormEncoding.h"
#include "tests/common/TestSupport.h"
#include "tests/support/oauth2/TokenEndpointFixture.h"
#include "tools/TestHttpServer.h"

#include <QObject>
#include <gtest/gtest.h>
#include <optional>

using namespace tavik;
using namespace tavik::test;

TEST_F(TokenEndpoint, refreshesOnlyWhenTheTokenExpiresWithinTheMargin)
{
    // With 1000 seconds left the old token is used and nothing is POSTed, while with 900 seconds
    // left a refresh comes first; the margin therefore lies above 900 and at most 1000 seconds.
    const struct
    {
        int secondsLeft;
        qsizetype expectedPosts;
        QByteArray expectedAuthorization;
    } cases[] = { { 1000, 0, "Bearer ya29.old" }, { 900, 1, "Bearer ya29.new" } };
    answerTokenRequests(FreshToken);
    for (const auto &c : cases) {
        // Clearing the recorded requests makes each case's POST count its own rather than a
        // running total.
        m_server.clearRequests();
        // Re-seeding the old token each round makes sure the second case does not start from a
        // token the first case left behind.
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
        // The observers listen only to notifications sent by m_auth. Each one records the name
        // plus the fetch type from userInfo, which is expected to be empty for the stopped and
        // refreshed notifications.
        NotificationCenter::defaultCenter().addObserver(
            &guard, name, QVariant::fromValue(m_auth.get()), [&events](const Notification &n) {
                events.append(n.name + QLatin1Char(' ')
                              + n.userInfo.value(GTMOAuth2Authentication::FetchTypeKey).toString());
            });
    }

    Signing unsignedYet;
    unsignedYet.request.url = m_server.url("/reader/api/0/user-info");
    // The callback-less overload returns false for a keychain-loaded account, which holds no
    // access token yet. The single POST expected below shows that this call sent nothing.
    EXPECT_FALSE(m_auth->authorizeRequest(&unsignedYet.request));

    Signing signing;
    sign(signing);
    ASSERT_TRUE(spinUntil([&] { return signing.calls > 0; }));
    EXPECT_TRUE(signing.error.isNull());
    EXPECT_EQ(signing.authorization(), QByteArray("Bearer ya29.new"));
    // The started notification is the only one expected to name the fetch type, and the three
    // arrive in start, stop, refreshed order.
    EXPECT_EQ(events,
              (QStringList { "kGTMOAuth2FetchStarted refresh", "kGTMOAuth2FetchStopped ",
                             "kGTMOAuth2AccessTokenRefreshed " }));

    const QList<TestHttpRequest> posts = tokenRequests();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].method, QByteArray("POST"));
    EXPECT_EQ(posts[0].header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_TRUE(posts[0].header("User-Agent").startsWith("gtm-oauth2 Tavik/"));
    // A refresh body carries the refresh grant and client credentials but, unlike the code
    // exchange further down, no scope or redirect URI.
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
    // Both signings are still pending right after the calls return, because the refresh reply
    // arrives only through the event loop.
    EXPECT_TRUE(m_auth->isAuthorizingRequest(&first.request));
    EXPECT_TRUE(m_auth->isAuthorizingRequest(&second.request));

    ASSERT_TRUE(spinUntil([&] { return order.size() == 2; }));
    // Spinning 50 ms more catches any duplicate callback that arrives after both signings were
    // answered.
    spinFor(50);
    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));
    EXPECT_EQ(tokenRequests().size(), 1);
    EXPECT_EQ(first.authorization(), QByteArray("Bearer ya29.new"));
    EXPECT_EQ(second.authorization(), QByteArray("Bearer ya29.new"));
    // An answered request is no longer reported as being authorised.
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
    // Both signings wait on the same refused POST. Each gets the HTTP status as its error code,
    // the parsed JSON body under ErrorJSONKey, and no Authorization header.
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
    // A refused refresh leaves the stored refresh token in place.
    EXPECT_EQ(m_auth->refreshToken(), QStringLiteral("1/refresh"));
    EXPECT_EQ(tokenRequests().size(), 1);
}

// The probe: the configured token endpoint answers 307 with another port.
// The refresh token and client secret are not sent there, and what that
// server would answer is never taken as a token.
TEST_F(TokenEndpoint, aTokenRequestRedirectedToAnotherServerIsNotResent)
{
    // The other server would answer any request with a valid token, so its empty request list
    // shows that nothing was resent there.
    TestHttpServer other;
    ASSERT_TRUE(other.start());
    other.setFallback([](const TestHttpRequest &, TestServerState &) { return FreshToken; });
    answerTokenRequests(TestHttpResponse::redirect(307, other.url(TokenPath).toEncoded()));
    loadFromKeychain();

    Signing signing;
    sign(signing);
    ASSERT_TRUE(spinUntil([&] { return signing.calls > 0; }));
    // The signing fails with this code, carries no header, and no access token is stored from the
    // redirected exchange.
    EXPECT_EQ(signing.error.code(), -1022);
    EXPECT_FALSE(signing.request.headers.contains("Authorization"));
    EXPECT_TRUE(m_auth->accessToken().isEmpty());
    EXPECT_EQ(tokenRequests().size(), 1);
    EXPECT_TRUE(other.requests().isEmpty());

    // Within the provider's own origin the request follows, body and all.
    m_server.route("POST", "/moved-token", FreshToken);
    // A relative 308 location stays on the provider's origin, so the POST is replayed there with
    // its form body intact.
    answerTokenRequests(TestHttpResponse::redirect(308, "/moved-token"));
    Signing again;
    sign(again);
    ASSERT_TRUE(spinUntil([&] { return again.calls > 0; }));
    EXPECT_TRUE(again.error.isNull()) << again.error.description().toStdString();
    EXPECT_EQ(again.authorization(), QByteArray("Bearer ya29.new"));
    const QList<TestHttpRequest> moved = requestsTo("/moved-token");
    ASSERT_EQ(moved.size(), 1);
    EXPECT_TRUE(moved[0].body.contains("refresh_token=1%2Frefresh"));
}

TEST_F(TokenEndpoint, anEmptyTokenReplyChangesNothing)
{
    answerTokenRequests(TestHttpResponse::text(200, ""));
    // Without an old token, the empty 200 reply fails with AuthorizationFailed and no header. With
    // an old token still valid for 10 seconds, the signing succeeds with that token and error code
    // 0. In both cases the parameters stay unchanged.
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
        // This snapshot is compared after the reply, to show that the empty body wrote nothing
        // into the account.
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
    // Three reply shapes are read: JSON with a numeric expires_in, JSON with a string expires_in
    // and lowercase token_type, and a form body sent as text/plain. Each yields its token and
    // expiresIn 3600.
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
        // Clearing the access token forces a refresh every round, even though the previous round
        // stored one.
        m_auth->setAccessToken(QString());
        Signing signing;
        sign(signing);
        ASSERT_TRUE(spinUntil([&] { return signing.calls > 0; })) << c.expectedToken;
        EXPECT_EQ(m_auth->accessToken(), QString::fromLatin1(c.expectedToken));
        EXPECT_EQ(m_auth->expiresIn(), 3600) << c.expectedToken;
        // An expiry more than 3500 seconds ahead is outside the refresh margin, so no further
        // refresh is due.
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
    // One POST after another 100 ms shows that the 503 failure is not retried.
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
    // The delegate callback is handed the same fetcher the call returns, so a caller can match the
    // two.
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
    // The code exchange sends authorization_code with the code, redirect URI, scope and client
    // credentials, and the refresh_token in the reply is stored.
    EXPECT_EQ(OAuth2FormEncoding::dictionaryWithResponseData(tokenRequests()[0].body),
              (QVariantMap { { "grant_type", "authorization_code" },
                             { "code", "4/code" },
                             { "redirect_uri", "urn:ietf:wg:oauth:2.0:oob" },
                             { "scope", "scope-a scope-b" },
                             { "client_id", "client-id" },
                             { "client_secret", "client-secret" } }));
}

namespace {

// Makes every fetcher fail to begin, as at quit, while it exists: their
// connections get no worker from a registry that has stopped.
class FetchersCannotStart
{
public:
    FetchersCannotStart()
    {
        // The registry is stopped before it is installed, so connections created while this object
        // lives get no worker, as at quit.
        m_stopped.stopAll(0);
        GTMHTTPFetcherConnection::setThreadRegistry(&m_stopped);
    }
    // Removes this registry before it is destroyed, so the connection class keeps no pointer to
    // the dead member.
    ~FetchersCannotStart() { GTMHTTPFetcherConnection::setThreadRegistry(nullptr); }

private:
    ThreadRegistry m_stopped;
};

} // namespace

TEST_F(TokenEndpoint, aTokenRequestThatCannotBeginReportsOnce)
{
    // Each case must fail without a fetcher: a non-web scheme, plain http to another host, and a
    // fetcher that refuses to begin.
    const struct
    {
        const char *name;
        const char *tokenURL; // null: the server's own
        bool fetcherCannotStart;
    } cases[] = {
        { "not a web scheme", "ftp://127.0.0.1/o/oauth2/token", false },
        { "plain http to another machine", "http://accounts.example.com/o/oauth2/token", false },
        { "the fetcher refuses to begin", nullptr, true },
    };
    answerTokenRequests(FreshToken);
    for (const auto &c : cases) {
        m_auth->setTokenURL(c.tokenURL ? QUrl(QString::fromLatin1(c.tokenURL))
                                       : m_server.url(TokenPath));
        // The optional keeps the refusing registry alive only for this iteration, so later cases
        // use fetchers that can start.
        std::optional<FetchersCannotStart> refusing;
        if (c.fetcherCannotStart)
            refusing.emplace();

        m_auth->setCode(QStringLiteral("4/code"));
        int calls = 0;
        Error error;
        const auto fetcher = m_auth->beginTokenFetchWithDelegate(
            nullptr, [&](GTMOAuth2Authentication *, GTMHTTPFetcher *f, const Error &e) {
                ++calls;
                EXPECT_EQ(f, nullptr);
                error = e;
            });
        // The call returns null, yet the callback still runs, and after 50 ms of spinning it has
        // run exactly once, with the status domain and code -1.
        EXPECT_EQ(fetcher, nullptr) << c.name;
        spinFor(50);
        EXPECT_EQ(calls, 1) << c.name;
        EXPECT_EQ(error.domain(), GTMHTTPFetcherErrors::StatusDomain) << c.name;
        EXPECT_EQ(error.code(), -1) << c.name;

        // A refresh that cannot begin answers its waiting request once too.
        m_auth->reset();
        // After the reset, a refresh through the same token URL must also answer its single
        // waiting signing once and then stop tracking it.
        loadFromKeychain();
        Signing signing;
        sign(signing);
        ASSERT_TRUE(spinUntil([&] { return signing.calls > 0; })) << c.name;
        spinFor(50);
        EXPECT_EQ(signing.calls, 1) << c.name;
        EXPECT_EQ(signing.error.code(), -1) << c.name;
        EXPECT_FALSE(m_auth->isAuthorizingRequest(&signing.request)) << c.name;
        // Resetting before the next case stops the code and tokens of this case from reaching the
        // next one.
        m_auth->reset();
    }
    // No case reached the loopback server: the first two URLs point elsewhere, and in the third
    // the fetcher never started.
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(TokenEndpoint, stoppedSigningsAreNeverAnswered)
{
    answerTokenRequests(FreshToken);
    loadFromKeychain();
    Signing signing;
    sign(signing);
    // Stopping right after signing, before the event loop runs, drops the pending signing; the 200
    // ms of spinning shows that its callback never fires and no header is set.
    m_auth->stopAuthorization();
    EXPECT_FALSE(m_auth->isAuthorizingRequest(&signing.request));
    spinFor(200);
    EXPECT_EQ(signing.calls, 0);
    EXPECT_FALSE(signing.request.headers.contains("Authorization"));
}
