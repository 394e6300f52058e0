/*
 * Table tests for the pure rules of the sign-in flow. They cover reading a page title for a code
 * or error, deciding whether a page or a redirect belongs to the provider, building the
 * authorisation request and its parameters, adding the e-mail scope, judging the system clock, and
 * choosing the token to revoke. Each row holds its input and the expected result, and the input is
 * streamed into the failure message so a failing row names itself.
 */
#include "support/oauth2/GTMOAuth2SignInRules.h"

#include <gtest/gtest.h>

using tavik::GTMOAuth2SignInRules;

namespace {

// Empty text gives an empty QUrl, which the rows testing the no-URL case rely on.
QUrl url(const char *text)
{
    return QUrl(QString::fromLatin1(text));
}

TEST(SignInTitle, theLastWordCarriesTheCodeOrTheError)
{
    // Only the last blank-separated word counts, and only its code and error keys.
    // "state=1&code=x&access_token=planted" yields just code=x. A title with no blank or with an
    // empty code yields nothing, and "+" is not turned into a space.
    const struct
    {
        const char *title;
        QVariantMap expected;
    } cases[] = {
        { "Success code=4/abc", { { "code", "4/abc" } } },
        { "Whatever precedes it code=4%2Fabc", { { "code", "4/abc" } } },
        { "Denied error=access_denied", { { "error", "access_denied" } } },
        { "Success state=1&code=x&access_token=planted", { { "code", "x" } } },
        { "Success code=x&error=y", { { "code", "x" }, { "error", "y" } } },
        { "code=4/abc", {} }, // no blank
        { "Success code=", {} },
        { "Success state=xyz", {} },
        { "Success", {} },
        { "", {} },
        { "Success code=a+b", { { "code", "a+b" } } }, // "+" stays "+"
    };
    for (const auto &c : cases)
        EXPECT_EQ(GTMOAuth2SignInRules::responseFromTitle(QString::fromLatin1(c.title)), c.expected)
            << c.title;
}

TEST(SignInTitle, onlyTheProvidersOwnPageMayEndTheFlow)
{
    const QUrl provider = url("https://accounts.google.com/o/oauth2/auth?client_id=x");
    const QUrl loopback = url("http://127.0.0.1:8080/o/oauth2/auth");
    const struct
    {
        const char *page;
        QUrl authorization;
        bool expected;
    } cases[] = {
        { "https://accounts.google.com/o/oauth2/approval?as=1", provider, true },
        { "https://ACCOUNTS.google.com/signin", provider, true },
        { "https://accounts.google.com:443/x", provider, true },
        { "http://accounts.google.com/o/oauth2/approval", provider, false },
        { "https://accounts.google.com.evil.example/x", provider, false },
        { "https://evil.example/o/oauth2/auth", provider, false },
        { "https://accounts.google.com:8443/x", provider, false },
        { "data:text/html,<title>Success code=x</title>", provider, false },
        { "http://127.0.0.1:8080/o/oauth2/auth?x=1", loopback, true },
        { "http://127.0.0.1:8081/o/oauth2/auth", loopback, false },
        { "http://localhost:8080/o/oauth2/auth", loopback, false },
        { "", provider, false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(GTMOAuth2SignInRules::isProviderPage(url(c.page), c.authorization), c.expected)
            << c.page;

    // A plain http provider elsewhere than on loopback is never trusted.
    const QUrl plain = url("http://accounts.example/o/oauth2/auth");
    EXPECT_FALSE(GTMOAuth2SignInRules::isProviderPage(url("http://accounts.example/x"), plain));
}

TEST(SignInRequest, parametersFollowTheQueryOfTheAuthorizationURL)
{
    // Parameters are joined to an existing query with "&"; empty parameters leave the URL
    // unchanged, port included.
    const struct
    {
        const char *authorization;
        const char *params;
        const char *expected;
    } cases[] = {
        { "https://a.example/o/oauth2/auth", "client_id=x",
          "https://a.example/o/oauth2/auth?client_id=x" },
        { "https://a.example/auth?hl=de", "client_id=x",
          "https://a.example/auth?hl=de&client_id=x" },
        { "https://a.example:8443/auth", "", "https://a.example:8443/auth" },
        { "http://127.0.0.1:9000/auth?a=1", "", "http://127.0.0.1:9000/auth?a=1" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(GTMOAuth2SignInRules::mutableURLRequestWithURL(url(c.authorization),
                                                                 QString::fromLatin1(c.params))
                      .url.toString(QUrl::FullyEncoded),
                  QString::fromLatin1(c.expected))
            << c.authorization;
    }
}

TEST(SignInRequest, noClientOrNoRedirectMeansNoStandardParameters)
{
    const QVariantMap extra { { "hl", "de" } };
    // With both a client ID and a redirect URI, the four standard parameters are merged with the
    // extras.
    const QVariantMap full = GTMOAuth2SignInRules::authorizationParameters(
        "id", "urn:ietf:wg:oauth:2.0:oob", "s1 s2", extra);
    EXPECT_EQ(full,
              (QVariantMap { { "response_type", "code" },
                             { "client_id", "id" },
                             { "scope", "s1 s2" },
                             { "redirect_uri", "urn:ietf:wg:oauth:2.0:oob" },
                             { "hl", "de" } }));
    // An empty scope is left out rather than sent empty.
    EXPECT_FALSE(
        GTMOAuth2SignInRules::authorizationParameters("id", "urn:x", "", {}).contains("scope"));
    // Without a client ID, or without a redirect URI, only the extras are returned.
    EXPECT_EQ(GTMOAuth2SignInRules::authorizationParameters("", "urn:x", "s", extra), extra);
    EXPECT_EQ(GTMOAuth2SignInRules::authorizationParameters("id", "", "s", extra), extra);
}

TEST(SignInRequest, theEmailScopeIsAddedOnce)
{
    const QString email = QStringLiteral("https://www.googleapis.com/auth/userinfo.email");
    // The scope is appended after a blank. An empty scope becomes just the added one, and a scope
    // already present is not repeated, even when it comes first.
    EXPECT_EQ(GTMOAuth2SignInRules::scopeAddingScope("https://r/api", email),
              "https://r/api " + email);
    EXPECT_EQ(GTMOAuth2SignInRules::scopeAddingScope("", email), email);
    EXPECT_EQ(GTMOAuth2SignInRules::scopeAddingScope(email + " https://r/api", email),
              email + " https://r/api");
}

TEST(SignInRequest, theEmailIsFetchedOnlyFromTheProvider)
{
    const QUrl accounts = url("https://accounts.google.com");
    // With the standard accounts base, the Google hosts qualify, but google.com.evil.example and
    // notgoogle.com do not. A loopback host qualifies only when it equals the configured accounts
    // base.
    const struct
    {
        const char *authorization;
        QUrl accountsBase;
        bool expected;
    } cases[] = {
        { "https://accounts.google.com/o/oauth2/auth", accounts, true },
        { "https://www.google.com/o/oauth2/auth", accounts, true },
        { "https://google.com.evil.example/o/oauth2/auth", accounts, false },
        { "https://notgoogle.com/auth", accounts, false },
        { "http://127.0.0.1:9000/o/oauth2/auth", url("http://127.0.0.1:9000"), true },
        { "http://127.0.0.1:9000/o/oauth2/auth", accounts, false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(GTMOAuth2SignInRules::shouldFetchUserEmail(url(c.authorization), c.accountsBase),
                  c.expected)
            << c.authorization;
}

TEST(SignInRedirect, matchesByHostAndPath)
{
    const QString redirect = QStringLiteral("https://app.example/callback");
    // Host is compared ignoring case and path exactly, with the query ignored. An empty URL never
    // matches, and a URI without a host, such as myapp:done, matches itself.
    EXPECT_TRUE(GTMOAuth2SignInRules::isRedirectToURI(url("https://app.example/callback?code=1"),
                                                      redirect));
    EXPECT_TRUE(
        GTMOAuth2SignInRules::isRedirectToURI(url("https://APP.example/callback"), redirect));
    EXPECT_FALSE(GTMOAuth2SignInRules::isRedirectToURI(url("https://app.example/other"), redirect));
    EXPECT_FALSE(
        GTMOAuth2SignInRules::isRedirectToURI(url("https://evil.example/callback"), redirect));
    EXPECT_FALSE(GTMOAuth2SignInRules::isRedirectToURI(QUrl(), redirect));
    EXPECT_TRUE(GTMOAuth2SignInRules::isRedirectToURI(url("myapp:done"), "myapp:done"));
}

TEST(SignInClock, onlyTimesAfterTheStartOf2011AreBelieved)
{
    // The boundary instant itself and the epoch are rejected; one second past the boundary is
    // accepted.
    const QDateTime start2011 = QDateTime::fromSecsSinceEpoch(1293840000, Qt::UTC);
    EXPECT_FALSE(GTMOAuth2SignInRules::isSystemClockPlausible(start2011));
    EXPECT_FALSE(
        GTMOAuth2SignInRules::isSystemClockPlausible(QDateTime::fromSecsSinceEpoch(0, Qt::UTC)));
    EXPECT_TRUE(GTMOAuth2SignInRules::isSystemClockPlausible(start2011.addSecs(1)));
}

TEST(RevocationToken, isTheRefreshTokenElseTheAccessToken)
{
    // The refresh token is chosen when present; an empty one falls back to the access token.
    EXPECT_EQ(GTMOAuth2SignInRules::revocationToken("1/r", "ya29"), "1/r");
    EXPECT_EQ(GTMOAuth2SignInRules::revocationToken("", "ya29"), "ya29");
}

} // namespace
