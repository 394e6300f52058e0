/*
 * Gives sign-in tests a loopback HTTP server that plays the OAuth 2.0 provider, an in-memory
 * keychain, and helpers to read and seed the stored account. SetUp starts the server and points
 * both endpoint environment variables at its base URL through EnvironmentOverride objects. It then
 * registers canned routes for the authorisation page, the token exchange, the user-info lookup and
 * revocation. Subclasses call ProviderFixture::SetUp first and ProviderFixture::TearDown last, so
 * a test can re-route a path after SetUp to script a failure. The keychain helpers and
 * storedDefault share one item name and its preference key, so a test can check both halves of a
 * stored account.
 */
#pragma once

#include "platform/UserDefaults.h"
#include "support/crypto/Keychain.h"
#include "support/oauth2/GTMOAuth2Keychain.h"
#include "support/oauth2/OAuth2FormEncoding.h"
#include "tools/TestHttpServer.h"

#include <QUrl>
#include <gtest/gtest.h>
#include <optional>

namespace tavik::test {

// Sets an environment variable for as long as it lives, then puts back what
// was there before (or nothing), so that a test leaves the process as it
// found it.
class EnvironmentOverride
{
public:
    EnvironmentOverride(const char *name, const QByteArray &value)
        : m_name(name)
    {
        // The old value is kept only when the variable is set, so a variable that was set but
        // empty is restored as empty and not unset.
        if (qEnvironmentVariableIsSet(name))
            m_previous = qgetenv(name);
        qputenv(name, value);
    }
    ~EnvironmentOverride()
    {
        // An empty optional means the variable was absent before, so it is unset rather than left
        // behind with an empty value.
        if (m_previous)
            qputenv(m_name, *m_previous);
        else
            qunsetenv(m_name);
    }
    // Each copy would restore the variable when destroyed, so one leaving scope would undo the
    // override while the other still lives.
    EnvironmentOverride(const EnvironmentOverride &) = delete;
    EnvironmentOverride &operator=(const EnvironmentOverride &) = delete;

private:
    // Points at the caller's string, which must outlive this object; the fixture passes string
    // literals.
    const char *m_name;
    std::optional<QByteArray> m_previous;
};

// A scripted OAuth 2.0 provider on the loopback server, configured as both
// the accounts host and the API host, and an empty in-memory keychain. Like
// the real provider, its user-info route answers only the token it issued.
class ProviderFixture : public ::testing::Test
{
protected:
    static constexpr const char *AuthPath = "/o/oauth2/auth";
    static constexpr const char *TokenPath = "/o/oauth2/token";
    static constexpr const char *UserInfoPath = "/oauth2/v1/userinfo";
    static constexpr const char *RevokePath = "/o/oauth2/revoke";
    static inline const QString ItemName = QStringLiteral("Tavik");
    // Must equal the access_token in the token route's reply, because the user-info route compares
    // the Authorization header against this constant.
    static constexpr const char *IssuedAccessToken = "ya29.token";

    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        // RemovePath keeps scheme, host and port, so both endpoint variables get the server's bare
        // origin.
        const QByteArray base = m_server.url("/").toString(QUrl::RemovePath).toLatin1();
        // The overrides are held in optionals so TearDown can restore the variables explicitly
        // instead of leaving it to member destruction.
        m_accountsEndpoint.emplace("TAVIK_ENDPOINT_OAUTHACCOUNTS", base);
        m_apiEndpoint.emplace("TAVIK_ENDPOINT_OAUTHAPI", base);
        Keychain::useMemoryBackend(true);
        // The standard defaults outlive a test's home within one process.
        UserDefaults::standardUserDefaults().removeObject(
            GTMOAuth2Keychain::prefsKeyForName(ItemName));

        // The title ends in a blank followed by code=..., the form the sign-in reads a code from.
        m_server.route("GET", AuthPath,
                       TestHttpResponse::text(200,
                                              "<html><head><title>Success code=4/abc</title>"
                                              "</head><body>Signed in</body></html>",
                                              "text/html; charset=utf-8"));
        m_server.route("POST", TokenPath,
                       json(200,
                            R"({"access_token":"ya29.token","refresh_token":"1/refresh",)"
                            R"("expires_in":3600,"token_type":"Bearer"})"));
        m_server.route("GET", UserInfoPath, [](const TestHttpRequest &request, TestServerState &) {
            // A missing header or any other token gets a 401, so a request signed with a stale or
            // foreign token fails.
            if (request.header("Authorization") != QByteArray("Bearer ") + IssuedAccessToken)
                return json(401, R"({"error":"invalid_token"})");
            return json(200, R"({"email":"reader@example.com","verified_email":true})");
        });
        m_server.route("POST", RevokePath, TestHttpResponse::text(200, ""));
    }

    void TearDown() override
    {
        // Restores the variables in the reverse order of SetUp.
        m_apiEndpoint.reset();
        m_accountsEndpoint.reset();
    }

    static TestHttpResponse json(int status, const QByteArray &body)
    {
        return TestHttpResponse::text(status, body, "application/json; charset=utf-8");
    }

    // A form body or query, decoded.
    static QVariantMap formOf(const QByteArray &encoded)
    {
        // Lets tests compare decoded values, such as a code of 4/abc, instead of the raw encoded
        // bytes.
        return OAuth2FormEncoding::dictionaryWithResponseString(QString::fromUtf8(encoded));
    }

    QList<TestHttpRequest> requestsTo(const QByteArray &path) const
    {
        return m_server.requestsTo(path);
    }

    static QString storedItem()
    {
        return Keychain::defaultKeychain()->passwordForGenericService(
            ItemName, GTMOAuth2Keychain::AccountName);
    }
    static void seedStoredItem(const QString &persistence)
    {
        Keychain::defaultKeychain()->addGenericPassword(persistence, ItemName,
                                                        GTMOAuth2Keychain::AccountName, true);
        // The preference flag is set too, because loading reads an item only while that flag
        // allows it; seeding the keychain alone would leave the item ignored.
        UserDefaults::standardUserDefaults().setBool(GTMOAuth2Keychain::prefsKeyForName(ItemName),
                                                     true);
    }
    // After an account is removed this returns an invalid QVariant, which tests check with
    // isValid.
    static QVariant storedDefault()
    {
        return UserDefaults::standardUserDefaults().objectForKey(
            GTMOAuth2Keychain::prefsKeyForName(ItemName));
    }

    TestHttpServer m_server;
    std::optional<EnvironmentOverride> m_accountsEndpoint;
    std::optional<EnvironmentOverride> m_apiEndpoint;
};

} // namespace tavik::test
