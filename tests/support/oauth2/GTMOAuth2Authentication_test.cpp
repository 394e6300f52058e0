/*
 * Unit tests of GTMOAuth2Authentication that need no server. They cover which token combinations
 * can authorize, and how synchronous and asynchronous signing add the bearer header or refuse a
 * request. They also cover how priming, reset, description and reading a token response change the
 * stored state. A final test checks where OAuth2Provider takes its client identity and token
 * endpoint from. Each test creates its own authentication object, so state is shared between tests
 * only through the notification centre, user defaults and environment variables, and the last test
 * resets the latter two.
 */
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/http/HttpRequest.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "support/oauth2/GTMOAuth2Errors.h"
#include "support/oauth2/OAuth2Provider.h"

#include <QObject>
#include <gtest/gtest.h>

using tavik::Error;
using tavik::GTMOAuth2Authentication;
using tavik::GTMOAuth2Errors;
using tavik::HttpRequest;
using tavik::NotificationCenter;

namespace {

HttpRequest requestTo(const char *url)
{
    HttpRequest request;
    request.url = QUrl(QString::fromLatin1(url));
    return request;
}

// The provider's own signed endpoint: the reader service's registers itself
// from the data layer.
const char ReaderURL[] = "https://www.googleapis.com/oauth2/v1/userinfo";

} // namespace

TEST(CanAuthorize, anEmptyRefreshTokenOutweighsAnAccessToken)
{
    // A held empty refresh token rules out authorization even with an access token. With no
    // refresh token at all, the access token alone decides: nonempty passes, empty fails.
    const struct
    {
        const char *refreshToken; // nullptr: none held
        const char *accessToken;
        bool expected;
    } cases[] = {
        { "1/r", nullptr, true }, { "1/r", "a", true },   { "", "a", false },
        { nullptr, "a", true },   { nullptr, "", false }, { nullptr, nullptr, false },
    };
    for (const auto &c : cases) {
        auto auth = GTMOAuth2Authentication::authentication();
        if (c.refreshToken)
            auth->setRefreshToken(QString::fromLatin1(c.refreshToken));
        if (c.accessToken)
            auth->setAccessToken(QString::fromLatin1(c.accessToken));
        EXPECT_EQ(auth->canAuthorize(), c.expected)
            << (c.refreshToken ? c.refreshToken : "(none)") << " "
            << (c.accessToken ? c.accessToken : "(none)");
    }
}

TEST(SynchronousSigning, addsTheBearerTokenAndNeverRefreshes)
{
    auto auth = GTMOAuth2Authentication::authentication();
    auth->setRefreshToken(QStringLiteral("1/r"));
    HttpRequest request = requestTo(ReaderURL);
    // With only a refresh token, the synchronous path fails and adds nothing, because it never
    // fetches a new access token.
    EXPECT_FALSE(auth->authorizeRequest(&request));
    EXPECT_FALSE(request.headers.contains("Authorization"));
    EXPECT_FALSE(auth->isAuthorizedRequest(request));
    EXPECT_FALSE(request.carriesSecret);

    auth->setAccessToken(QStringLiteral("ya29.token"));
    // Once an access token is set, the same request is signed in place.
    EXPECT_TRUE(auth->authorizeRequest(&request));
    EXPECT_EQ(request.headers.value("Authorization"), QByteArray("Bearer ya29.token"));
    EXPECT_TRUE(auth->isAuthorizedRequest(request));
    // From here on the transport keeps it on its origin.
    EXPECT_TRUE(request.carriesSecret);
}

TEST(SynchronousSigning, neverSendsTheTokenToAnotherHostOrInTheClear)
{
    auto auth = GTMOAuth2Authentication::authentication();
    auth->setAccessToken(QStringLiteral("ya29.token"));
    auth->setShouldAuthorizeAllRequests(true);
    // Even with shouldAuthorizeAllRequests set, a foreign host, plain http and the token
    // endpoint's own host are each refused and left without a header.
    for (const char *url :
         { "https://media.example.net/episode.mp3", "http://www.google.com/reader/api/0/user-info",
           "https://accounts.google.com/o/oauth2/token" }) {
        HttpRequest request = requestTo(url);
        EXPECT_FALSE(auth->authorizeRequest(&request)) << url;
        EXPECT_FALSE(request.headers.contains("Authorization")) << url;
    }
}

TEST(AsynchronousSigning, refusesAForeignHostWithoutRefreshing)
{
    auto auth = GTMOAuth2Authentication::authentication();
    auth->setRefreshToken(QStringLiteral("1/r"));
    // The token-URL rule rejects this URL, so no usable token request exists and the refusal must
    // come from the host check alone.
    auth->setTokenURL(QUrl(QStringLiteral("ftp://127.0.0.1/never-asked")));
    HttpRequest request = requestTo("https://media.example.net/episode.mp3");
    int calls = 0;
    Error error;
    auth->authorizeRequest(&request, [&](const Error &e) {
        ++calls;
        error = e;
    });
    // Answered before returning: no token request was needed to refuse it.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(error.domain(), GTMOAuth2Errors::ErrorDomain);
    EXPECT_EQ(error.code(), GTMOAuth2Errors::UnauthorizableRequest);
    EXPECT_FALSE(request.headers.contains("Authorization"));
}

TEST(AsynchronousSigning, withoutAnyTokenFailsWithAuthorizationFailed)
{
    auto auth = GTMOAuth2Authentication::authentication();
    HttpRequest request = requestTo(ReaderURL);
    QObject delegate;
    int calls = 0;
    // The delegate-style overload: its callback receives the authentication, the same request
    // pointer and the error. With no token at all, it is expected to fire once before
    // authorizeRequest returns.
    auth->authorizeRequest(
        &request, &delegate,
        [&](GTMOAuth2Authentication *who, HttpRequest *signedRequest, const Error &error) {
            ++calls;
            EXPECT_EQ(who, auth.get());
            EXPECT_EQ(signedRequest, &request);
            EXPECT_EQ(error.code(), GTMOAuth2Errors::AuthorizationFailed);
        });
    EXPECT_EQ(calls, 1);
}

TEST(PrimeForRefresh, forgetsTheAccessTokenOnlyWhenARefreshIsPossible)
{
    auto auth = GTMOAuth2Authentication::authentication();
    auth->setAccessToken(QStringLiteral("a"));
    auth->setExpiresIn(3600);
    // Without a refresh token, priming refuses and keeps the access token, since nothing could
    // replace it.
    EXPECT_FALSE(auth->primeForRefresh());
    EXPECT_EQ(auth->accessToken(), QStringLiteral("a"));

    auth->setRefreshToken(QStringLiteral("1/r"));
    auth->setErrorString(QStringLiteral("invalid_grant"));
    // With a refresh token, priming clears the access token, expiry and error, so the next signing
    // must refresh.
    EXPECT_TRUE(auth->primeForRefresh());
    EXPECT_TRUE(auth->accessToken().isEmpty());
    EXPECT_EQ(auth->expiresIn(), 0);
    EXPECT_FALSE(auth->expirationDate().isValid());
    EXPECT_TRUE(auth->errorString().isNull());
    EXPECT_TRUE(auth->shouldRefreshAccessToken());
}

TEST(Reset, forgetsTheAccountButKeepsScopeProviderAndTokenType)
{
    auto auth = GTMOAuth2Authentication::authentication();
    auth->setKeysForResponseDictionary({ { "access_token", "a" },
                                         { "refresh_token", "r" },
                                         { "code", "c" },
                                         { "assertion", "j" },
                                         { "expires_in", 3600 },
                                         { "error", "e" },
                                         { "email", "m@example.com" },
                                         { "isVerified", "1" },
                                         { "scope", "s" },
                                         { "serviceProvider", "Google" },
                                         { "token_type", "Bearer" } });
    // Only scope, serviceProvider and token_type survive. Tokens, code, assertion, expiry, error,
    // email and verification state are dropped.
    auth->reset();
    EXPECT_EQ(auth->parameters(),
              (QVariantMap {
                  { "scope", "s" }, { "serviceProvider", "Google" }, { "token_type", "Bearer" } }));
    EXPECT_FALSE(auth->expirationDate().isValid());
    EXPECT_FALSE(auth->canAuthorize());
}

TEST(Description, showsOnlyWhichTokensAreHeld)
{
    auto auth = GTMOAuth2Authentication::authentication();
    auth->setAccessToken(QStringLiteral("ya29.SECRET-access"));
    auth->setRefreshToken(QStringLiteral("1/SECRET-refresh"));
    auth->setCode(QStringLiteral("4/SECRET-code"));
    auth->setAssertion(QStringLiteral("SECRET-assertion"));
    auth->setClientSecret(QStringLiteral("SECRET-client"));
    auth->setExpiresIn(3600);
    auth->setErrorString(QStringLiteral("invalid_grant"));

    // No secret value may appear, but each listed field name must, with the error string shown
    // quoted.
    const QString description = auth->description();
    EXPECT_FALSE(description.contains(QStringLiteral("SECRET"))) << description.toStdString();
    for (const char *field : { "accessToken=", "refreshToken=", "code=", "assertion=",
                               "expirationDate=", "errorString=\"invalid_grant\"" })
        EXPECT_TRUE(description.contains(QLatin1String(field))) << field;
    EXPECT_TRUE(description.startsWith(QStringLiteral("GTMOAuth2Authentication 0x")));
}

TEST(ResponseKeys, expiresInAsNumberOrNumericStringSetsTheExpiry)
{
    const QVariant values[] = { QVariant(qint64(3600)), QVariant(QStringLiteral("3600")) };
    for (const QVariant &expiresIn : values) {
        auto auth = GTMOAuth2Authentication::authentication();
        // The two clock readings around the call bound the computed expiration between before +
        // 3600 s and after + 3600 s.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        auth->setKeysForResponseDictionary(
            { { "access_token", "a" }, { "expires_in", expiresIn } });
        const QDateTime after = QDateTime::currentDateTimeUtc();
        EXPECT_EQ(auth->expiresIn(), 3600);
        EXPECT_GE(auth->expirationDate(), before.addSecs(3600));
        EXPECT_LE(auth->expirationDate(), after.addSecs(3600));
    }
}

TEST(ResponseKeys, aNewTokenWithoutExpiryClearsTheOldExpiry)
{
    auto auth = GTMOAuth2Authentication::authentication();
    auth->setKeysForResponseDictionary({ { "access_token", "a" }, { "expires_in", 3600 } });
    // A later response without expires_in must not carry the previous expiration over to the new
    // token.
    auth->setKeysForResponseDictionary({ { "access_token", "b" } });
    EXPECT_FALSE(auth->expirationDate().isValid());
    EXPECT_EQ(auth->accessToken(), QStringLiteral("b"));
}

TEST(ResponseKeys, announcesOnlyARefreshTokenThatChanged)
{
    auto auth = GTMOAuth2Authentication::authentication();
    QObject guard;
    int changes = 0;
    // The observer listens only to notifications whose object is this authentication.
    NotificationCenter::defaultCenter().addObserver(
        &guard, GTMOAuth2Authentication::RefreshTokenChangedNotification,
        QVariant::fromValue(auth.get()), [&](const tavik::Notification &) { ++changes; });

    auth->setKeysForResponseDictionary({ { "refresh_token", "1/first" } });
    EXPECT_EQ(changes, 1);
    // Repeating the same refresh token posts nothing, even alongside a new access token.
    auth->setKeysForResponseDictionary({ { "refresh_token", "1/first" }, { "access_token", "a" } });
    EXPECT_EQ(changes, 1);
    auth->setKeysForResponseDictionary({ { "refresh_token", "1/second" } });
    EXPECT_EQ(changes, 2);
    // Another authentication's change is not this one's.
    GTMOAuth2Authentication::authentication()->setRefreshToken(QStringLiteral("x"));
    GTMOAuth2Authentication::authentication()->setKeysForResponseDictionary(
        { { "refresh_token", "y" } });
    EXPECT_EQ(changes, 2);
}

TEST(OAuth2Provider, clientIdentityIsASettingWithTheRegisteredDefault)
{
    using tavik::OAuth2Provider;
    // With no settings, the registered default values are returned.
    EXPECT_EQ(OAuth2Provider::clientID(),
              QStringLiteral("149579141795.llbn.hqyxygotepwjshxu.mcwz"));
    EXPECT_EQ(OAuth2Provider::clientSecret(), QStringLiteral("Qm7rT2kWx9Lp4Vn8Zc-aHs3J"));

    // A user-defaults value overrides the default, and the environment variable overrides both.
    // Both are removed again so later code sees the defaults, and EXPECT rather than ASSERT lets
    // that cleanup run even when a check fails.
    tavik::UserDefaults::standardUserDefaults().setString(QStringLiteral("oauthClientID"),
                                                          QStringLiteral("from-defaults"));
    EXPECT_EQ(OAuth2Provider::clientID(), QStringLiteral("from-defaults"));
    qputenv("TAVIK_OAUTH_CLIENT_ID", "from-environment");
    EXPECT_EQ(OAuth2Provider::clientID(), QStringLiteral("from-environment"));
    qunsetenv("TAVIK_OAUTH_CLIENT_ID");
    tavik::UserDefaults::standardUserDefaults().removeObject(QStringLiteral("oauthClientID"));

    // The accounts override is a base URL; the token path is appended to it.
    qputenv("TAVIK_ENDPOINT_OAUTHACCOUNTS", "http://127.0.0.1:4567");
    EXPECT_EQ(OAuth2Provider::tokenURL(),
              QUrl(QStringLiteral("http://127.0.0.1:4567/o/oauth2/token")));
    qunsetenv("TAVIK_ENDPOINT_OAUTHACCOUNTS");
    EXPECT_EQ(OAuth2Provider::userInfoURL(),
              QUrl(QStringLiteral("https://www.googleapis.com/oauth2/v1/userinfo")));
}
