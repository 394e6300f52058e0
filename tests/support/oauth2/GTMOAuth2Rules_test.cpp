/*
 * Tests the pure rules in GTMOAuth2Rules: when an access token needs refreshing, whether a URL may
 * receive the bearer token given the registered endpoints, and which token endpoints are
 * acceptable. They also cover how expires_in values are read and which grant a token request uses.
 * The signing tests register endpoints in the process-wide Endpoints registry, and some set
 * environment overrides. Their expectations therefore depend on that registration and on each
 * override being unset again afterwards.
 */
#include "support/JSON/JsonDecimal.h"
#include "support/http/Endpoints.h"
#include "support/oauth2/GTMOAuth2Rules.h"

#include <gtest/gtest.h>

using tavik::GTMOAuth2Rules;
using SigningDecision = tavik::GTMOAuth2Rules::Signing;

TEST(RefreshRule, refreshesWithinTheLast960Seconds)
{
    // A fixed clock makes the 960-second boundary exact.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    // A refresh is due when one is possible and the token is missing, has no known expiry, or has
    // fewer than 960 seconds left: 960 still counts as enough, 959 does not. Without the ability
    // to refresh, the answer is false in every case.
    const struct
    {
        bool canRefresh;
        bool hasAccessToken;
        int secondsLeft; // -1: no known expiry
        bool expected;
    } cases[] = {
        { true, true, 961, false }, { true, true, 960, false },  { true, true, 959, true },
        { true, true, 0, true },    { true, true, -1, true },    { true, false, 3600, true },
        { false, true, 10, false }, { false, false, -1, false },
    };
    for (const auto &c : cases) {
        const QDateTime expiry = c.secondsLeft < 0 ? QDateTime() : now.addSecs(c.secondsLeft);
        EXPECT_EQ(
            GTMOAuth2Rules::shouldRefreshAccessToken(c.canRefresh, c.hasAccessToken, expiry, now),
            c.expected)
            << c.canRefresh << c.hasAccessToken << " " << c.secondsLeft;
    }
}

namespace {

// What the reader client does for its own service: a signed endpoint, and an
// unsigned one on another host.
void registerSignedService()
{
    // The third field marks an endpoint as signed: service takes the token, login does not.
    tavik::Endpoints::registerEndpoint(
        { QStringLiteral("service"), QStringLiteral("https://www.google.com"), true });
    tavik::Endpoints::registerEndpoint(
        { QStringLiteral("login"), QStringLiteral("https://login.example"), false });
}

} // namespace

TEST(SigningRule, onlyTheRegistrysSignedEndpointsGetTheToken)
{
    // Checked before registerSignedService(), while the registry does not yet know this host.
    const QUrl service(QStringLiteral("https://www.google.com/reader/api/0/user-info"));
    // Nobody has said that this host takes the token.
    EXPECT_EQ(GTMOAuth2Rules::signingDecision(service, true), SigningDecision::RefusedHost);
    registerSignedService();
    EXPECT_EQ(GTMOAuth2Rules::signingDecision(service, true), SigningDecision::Allowed);
    EXPECT_EQ(
        GTMOAuth2Rules::signingDecision(QUrl(QStringLiteral("https://login.example/x")), true),
        SigningDecision::RefusedHost);
}

TEST(SigningRule, onlyConfiguredEndpointsOverHttpsGetTheToken)
{
    registerSignedService();
    // Scheme case does not matter, and the googleapis host is allowed even without authorizeAll.
    // Plain http and ftp fail on the scheme, while another port, a foreign host or the accounts
    // host fail on the host whatever the flag.
    const struct
    {
        const char *url;
        bool authorizeAll;
        SigningDecision expected;
    } cases[] = {
        { "https://www.google.com/reader/api/0/user-info", false, SigningDecision::Allowed },
        { "HTTPS://www.google.com/reader/api/0/token", false, SigningDecision::Allowed },
        { "https://www.googleapis.com/urlshortener/v1/url", false, SigningDecision::Allowed },
        { "https://www.googleapis.com/oauth2/v1/userinfo", true, SigningDecision::Allowed },
        { "http://www.google.com/reader/api/0/user-info", true, SigningDecision::RefusedScheme },
        { "ftp://www.google.com/reader", true, SigningDecision::RefusedScheme },
        { "https://media.example.net/episode.mp3", true, SigningDecision::RefusedHost },
        { "https://www.google.com:8443/reader/api/0/user-info", true, SigningDecision::RefusedHost },
        { "https://accounts.google.com/o/oauth2/token", true, SigningDecision::RefusedHost },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(GTMOAuth2Rules::signingDecision(QUrl(QString::fromLatin1(c.url)), c.authorizeAll),
                  c.expected)
            << c.url;
    }
}

TEST(SigningRule, plainHttpOnlyToALoopbackEndpointWhateverTheFlag)
{
    registerSignedService();
    // Points the service endpoint at a loopback http origin. From then on only that exact origin
    // is signed, whatever authorizeAll says, and the registered https origin is refused as a
    // foreign host.
    qputenv("TAVIK_ENDPOINT_SERVICE", "http://127.0.0.1:8123");
    // A different loopback port counts as the wrong host, while http to a non-loopback address
    // fails on the scheme.
    const struct
    {
        const char *url;
        bool authorizeAll;
        SigningDecision expected;
    } cases[] = {
        { "http://127.0.0.1:8123/reader/api/0/user-info", true, SigningDecision::Allowed },
        { "http://127.0.0.1:8123/reader/api/0/user-info", false, SigningDecision::Allowed },
        { "http://127.0.0.1:9999/reader/api/0/user-info", true, SigningDecision::RefusedHost },
        { "http://192.168.1.10:8123/reader/api/0/user-info", true, SigningDecision::RefusedScheme },
        { "https://www.google.com/reader/api/0/user-info", true, SigningDecision::RefusedHost },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(GTMOAuth2Rules::signingDecision(QUrl(QString::fromLatin1(c.url)), c.authorizeAll),
                  c.expected)
            << c.url << " " << c.authorizeAll;
    }
    qunsetenv("TAVIK_ENDPOINT_SERVICE");
}

TEST(TokenURLRule, secretsTravelOnlyOverHttpsOrToLoopback)
{
    // Token endpoints must use https, except http to loopback; any other scheme, even on loopback,
    // and an empty URL are rejected.
    EXPECT_TRUE(
        GTMOAuth2Rules::isAcceptableTokenURL(QUrl("https://accounts.google.com/o/oauth2/token")));
    EXPECT_TRUE(GTMOAuth2Rules::isAcceptableTokenURL(QUrl("http://127.0.0.1:4000/o/oauth2/token")));
    EXPECT_FALSE(
        GTMOAuth2Rules::isAcceptableTokenURL(QUrl("http://accounts.google.com/o/oauth2/token")));
    EXPECT_FALSE(GTMOAuth2Rules::isAcceptableTokenURL(QUrl("ftp://127.0.0.1/o/oauth2/token")));
    EXPECT_FALSE(GTMOAuth2Rules::isAcceptableTokenURL(QUrl()));
}

TEST(ExpiresIn, acceptsNumbersAndNumericStrings)
{
    // Integers and numeric strings, even with surrounding spaces, are accepted, and a decimal is
    // cut to its integer part: 3599.9 gives 3599. Zero, negative, non-numeric and null values give
    // no expiry.
    const struct
    {
        QVariant value;
        std::optional<qint64> expected;
    } cases[] = {
        { QVariant(qint64(3600)), 3600 },
        { QVariant(QStringLiteral("3600")), 3600 },
        { QVariant(QStringLiteral(" 3600 ")), 3600 },
        { QVariant::fromValue(*tavik::JsonDecimal::fromText("3599.9")), 3599 },
        { QVariant(qint64(0)), std::nullopt },
        { QVariant(QStringLiteral("-5")), std::nullopt },
        { QVariant(QStringLiteral("soon")), std::nullopt },
        { QVariant(), std::nullopt },
    };
    for (const auto &c : cases)
        EXPECT_EQ(GTMOAuth2Rules::expiresInSeconds(c.value), c.expected)
            << c.value.toString().toStdString();
}

TEST(TokenRequestBody, takesTheFirstGrantThatApplies)
{
    GTMOAuth2Rules::TokenRequestInputs inputs;
    inputs.clientID = QStringLiteral("client");
    inputs.clientSecret = QStringLiteral("secret");
    inputs.redirectURI = QStringLiteral("urn:ietf:wg:oauth:2.0:oob");
    inputs.scope = QStringLiteral("scope-a scope-b");
    // Client details alone name no grant, so there is no request.
    EXPECT_FALSE(GTMOAuth2Rules::tokenRequest(inputs).has_value());

    inputs.assertion = QStringLiteral("jwt");
    // An assertion alone gives the JWT bearer grant, without redirect URI or scope.
    auto request = GTMOAuth2Rules::tokenRequest(inputs);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->fetchType, QStringLiteral("assertion"));
    EXPECT_EQ(request->parameters,
              (QVariantMap { { "assertion", "jwt" },
                             { "grant_type", "http://oauth.net/grant_type/jwt/1.0/bearer" },
                             { "client_id", "client" },
                             { "client_secret", "secret" } }));

    inputs.code = QStringLiteral("4/code");
    // A code takes precedence over the assertion and brings redirect_uri and scope with it.
    request = GTMOAuth2Rules::tokenRequest(inputs);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->fetchType, QStringLiteral("token"));
    EXPECT_EQ(request->parameters,
              (QVariantMap { { "grant_type", "authorization_code" },
                             { "code", "4/code" },
                             { "redirect_uri", "urn:ietf:wg:oauth:2.0:oob" },
                             { "scope", "scope-a scope-b" },
                             { "client_id", "client" },
                             { "client_secret", "secret" } }));

    inputs.refreshToken = QStringLiteral("1/refresh");
    inputs.clientSecret.clear();
    inputs.additionalParameters = { { "client_id", "other" }, { "extra", "1" } };
    // The refresh token beats both other grants. With the secret cleared, no client_secret is
    // sent, and additionalParameters override client_id and add extra keys.
    request = GTMOAuth2Rules::tokenRequest(inputs);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->fetchType, QStringLiteral("refresh"));
    // commentFormat holds a placeholder that arg() fills with the host name.
    EXPECT_EQ(request->commentFormat.arg("accounts.example"),
              QStringLiteral("refresh token for accounts.example"));
    EXPECT_EQ(request->parameters,
              (QVariantMap { { "grant_type", "refresh_token" },
                             { "refresh_token", "1/refresh" },
                             { "client_id", "other" },
                             { "extra", "1" } }));
}
