#pragma once

#include "platform/UserDefaults.h"
#include "support/crypto/Keychain.h"
#include "support/oauth2/GTMOAuth2Keychain.h"
#include "tools/TestHttpServer.h"

#include <QUrl>
#include <gtest/gtest.h>

namespace tavik::test {

// A scripted OAuth 2.0 provider on the loopback server, configured as both
// the accounts host and the API host, and an empty in-memory keychain.
class ProviderFixture : public ::testing::Test
{
protected:
    static constexpr const char *AuthPath = "/o/oauth2/auth";
    static constexpr const char *TokenPath = "/o/oauth2/token";
    static constexpr const char *UserInfoPath = "/oauth2/v1/userinfo";
    static constexpr const char *RevokePath = "/o/oauth2/revoke";
    static inline const QString ItemName = QStringLiteral("Tavik");

    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        const QByteArray base = m_server.url("/").toString(QUrl::RemovePath).toLatin1();
        qputenv("TAVIK_ENDPOINT_OAUTHACCOUNTS", base);
        qputenv("TAVIK_ENDPOINT_OAUTHAPI", base);
        Keychain::useMemoryBackend(true);
        // The standard defaults outlive a test's home within one process.
        UserDefaults::standardUserDefaults().removeObject(
            GTMOAuth2Keychain::prefsKeyForName(ItemName));

        m_server.route("GET", AuthPath,
                       TestHttpResponse::text(200,
                                              "<html><head><title>Success code=4/abc</title>"
                                              "</head><body>Signed in</body></html>",
                                              "text/html; charset=utf-8"));
        m_server.route("POST", TokenPath,
                       json(200,
                            R"({"access_token":"ya29.token","refresh_token":"1/refresh",)"
                            R"("expires_in":3600,"token_type":"Bearer"})"));
        m_server.route("GET", UserInfoPath,
                       json(200, R"({"email":"reader@example.com","verified_email":true})"));
        m_server.route("POST", RevokePath, TestHttpResponse::text(200, ""));
    }

    void TearDown() override
    {
        qunsetenv("TAVIK_ENDPOINT_OAUTHACCOUNTS");
        qunsetenv("TAVIK_ENDPOINT_OAUTHAPI");
    }

    static TestHttpResponse json(int status, const QByteArray &body)
    {
        return TestHttpResponse::text(status, body, "application/json; charset=utf-8");
    }

    QList<TestHttpRequest> requestsTo(const QByteArray &path) const
    {
        QList<TestHttpRequest> found;
        for (const TestHttpRequest &request : m_server.requests()) {
            if (request.path == path)
                found.append(request);
        }
        return found;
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
        UserDefaults::standardUserDefaults().setBool(GTMOAuth2Keychain::prefsKeyForName(ItemName),
                                                     true);
    }
    static QVariant storedDefault()
    {
        return UserDefaults::standardUserDefaults().objectForKey(
            GTMOAuth2Keychain::prefsKeyForName(ItemName));
    }

    TestHttpServer m_server;
};

} // namespace tavik::test
