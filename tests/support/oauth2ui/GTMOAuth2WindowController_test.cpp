/*
 * Drives the real sign-in sheet and its web page against the fixture's loopback provider, with a
 * plain widget as the main window. Each test builds the controller through start(), whose
 * completion callback stores the call count, authentication and error in fixture fields. The test
 * then spins the event loop until that callback arrives. Checks cover the sheet's modality and
 * check box, the requests that reached the provider's authorization and token paths, the stored
 * item and default, and that only one callback runs.
 */
#include "platform/UserDefaults.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "support/oauth2/GTMOAuth2Errors.h"
#include "support/oauth2/GTMOAuth2Keychain.h"
#include "support/oauth2/GTMOAuth2SignIn.h"
#include "support/oauth2ui/GTMOAuth2Window.h"
#include "support/oauth2ui/GTMOAuth2WindowController.h"
#include "tests/common/TestSupport.h"
#include "tests/support/http/TestCertificates.h"
#include "tests/support/oauth2signin/ProviderFixture.h"

#include <QCheckBox>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>
#include <gtest/gtest.h>

using namespace tavik;
using tavik::test::spinFor;
using tavik::test::spinUntil;

namespace {

// Qt WebEngine's first page in a process takes a while to come up.
constexpr int PageTimeoutMs = 60000;

// The real sheet, its web page and the loopback provider, on a main window.
class SignInWindow : public test::ProviderFixture
{
protected:
    void SetUp() override
    {
        ProviderFixture::SetUp();
        m_mainWindow = new QWidget;
        m_mainWindow->show();
    }
    void TearDown() override
    {
        // Both fields are QPointers, so if a test already deleted the window, or the controller
        // was destroyed along with it, the pointer reads null and the delete does nothing. The
        // controller goes first, before the window it was shown over.
        delete m_controller;
        delete m_mainWindow;
        ProviderFixture::TearDown();
    }

    GTMOAuth2WindowController *makeController()
    {
        // The first argument is the scope. The first test expects the page's scope query to be
        // this value, then a space, then the provider's userinfo.email URL.
        return new GTMOAuth2WindowController(QStringLiteral("https://reader.example/api"),
                                             QStringLiteral("client-id"),
                                             QStringLiteral("client-secret"), ItemName);
    }
    void start()
    {
        m_controller = makeController();
        m_controller->signInSheetModalForWindow(
            m_mainWindow, &m_delegate,
            [this](GTMOAuth2WindowController *from,
                   const std::shared_ptr<GTMOAuth2Authentication> &auth, const Error &error) {
                // The controller passes itself back, and it must be the one start() stored.
                // Counting calls lets the tests require exactly one answer.
                EXPECT_EQ(from, m_controller.data());
                ++m_calls;
                m_auth = auth;
                m_error = error;
            });
    }
    bool waitForCallback()
    {
        return spinUntil([this] { return m_calls > 0; }, PageTimeoutMs);
    }

    QPointer<QWidget> m_mainWindow;
    QObject m_delegate;
    QPointer<GTMOAuth2WindowController> m_controller;
    int m_calls = 0;
    std::shared_ptr<GTMOAuth2Authentication> m_auth;
    Error m_error;
};

TEST_F(SignInWindow, signsInThroughTheProvidersPageAndRemembersTheAccount)
{
    start();
    EXPECT_TRUE(m_controller->window()->isVisible());
    EXPECT_EQ(m_controller->window()->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(m_controller->keychainCheckbox()->isChecked());
    ASSERT_TRUE(waitForCallback());
    EXPECT_TRUE(m_error.isNull()) << m_error.description().toStdString();

    // The page itself asked the provider, with this client and its scope.
    const QList<TestHttpRequest> pages = requestsTo(AuthPath);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages.first().method, "GET");
    const QVariantMap query = formOf(pages.first().query);
    EXPECT_EQ(query.value("client_id"), "client-id");
    EXPECT_EQ(query.value("scope").toString(),
              QStringLiteral("https://reader.example/api ")
                  + m_server.url("/auth/userinfo.email").toString());

    EXPECT_EQ(m_auth->refreshToken(), QStringLiteral("1/refresh"));
    EXPECT_EQ(m_auth->userEmail(), QStringLiteral("reader@example.com"));
    // The keychain box was left checked, so the account lands in the fixture's stored item as the
    // authentication's persistence string, and the stored default reads "YES".
    EXPECT_EQ(storedItem(), m_auth->persistenceResponseString());
    EXPECT_EQ(storedDefault().toString(), QStringLiteral("YES"));
    EXPECT_FALSE(m_controller->window()->isVisible());
    // Spinning a little longer shows that no second callback follows the first.
    spinFor(100);
    EXPECT_EQ(m_calls, 1);
}

TEST_F(SignInWindow, eachSheetHasAPrivateProfileUnlessTheUserIsToPersist)
{
    // Starts a sheet with no parent and a no-op callback only so the controller builds its web
    // view, then reads the page's profile.
    const auto profileOf = [](GTMOAuth2WindowController *controller) {
        controller->signInSheetModalForWindow(nullptr, [](auto &&...) {});
        return controller->webView()->page()->profile();
    };
    std::unique_ptr<GTMOAuth2WindowController> first(makeController());
    std::unique_ptr<GTMOAuth2WindowController> second(makeController());
    QWebEngineProfile *firstProfile = profileOf(first.get());
    QWebEngineProfile *secondProfile = profileOf(second.get());
    EXPECT_TRUE(firstProfile->isOffTheRecord());
    EXPECT_TRUE(secondProfile->isOffTheRecord());
    // Controllers that do not persist the user get off-the-record profiles, and no two share one.
    EXPECT_NE(firstProfile, secondProfile);

    std::unique_ptr<GTMOAuth2WindowController> persistent(makeController());
    std::unique_ptr<GTMOAuth2WindowController> persistentToo(makeController());
    persistent->setShouldPersistUser(true);
    persistentToo->setShouldPersistUser(true);
    QWebEngineProfile *persistentProfile = profileOf(persistent.get());
    EXPECT_FALSE(persistentProfile->isOffTheRecord());
    EXPECT_EQ(persistentProfile->storageName(), QStringLiteral("GTMOAuth2"));
    // Controllers that persist the user instead share one profile, which is not off the record and
    // is named "GTMOAuth2".
    EXPECT_EQ(profileOf(persistentToo.get()), persistentProfile);
}

// The sheet is the parent's child and goes with it. Before the page has
// given its answer that is a premature close; after it, the flow goes on and
// the check box counts as the user left it.
TEST_F(SignInWindow, closingTheParentBeforeTheAnswerEndsWithWindowClosed)
{
    start();
    // Gone before the page's delayed first load.
    delete m_mainWindow;
    // Deleting the parent takes the sheet with it, so window() reads null at once.
    EXPECT_EQ(m_controller->window(), nullptr);
    ASSERT_TRUE(waitForCallback());
    EXPECT_EQ(m_error.domain(), GTMOAuth2Errors::ErrorDomain);
    EXPECT_EQ(m_error.code(), GTMOAuth2Errors::WindowClosed);
    spinFor(200);
    EXPECT_EQ(m_calls, 1);
    // Neither the authorization page nor the token endpoint was ever asked, because the parent
    // went before the page's first load.
    EXPECT_TRUE(requestsTo(AuthPath).isEmpty());
    EXPECT_TRUE(requestsTo(TokenPath).isEmpty());
}

TEST_F(SignInWindow, closingTheParentWhileTheTokensComeKeepsTheAccount)
{
    TestHttpResponse slowTokens
        = json(200,
               R"({"access_token":"ya29.token","refresh_token":"1/refresh",)"
               R"("expires_in":3600,"token_type":"Bearer"})");
    // The token answer is held for 500 ms. Waiting for the token request below proves the page has
    // answered, and the parent is deleted while the tokens are still on their way.
    slowTokens.delayMs = 500;
    m_server.route("POST", TokenPath, slowTokens);
    start();
    ASSERT_TRUE(spinUntil([this] { return !requestsTo(TokenPath).isEmpty(); }, PageTimeoutMs));
    delete m_mainWindow;

    ASSERT_TRUE(waitForCallback());
    // Closing after the answer is not a failure: the flow completes and saves the account, because
    // the box was still checked.
    EXPECT_TRUE(m_error.isNull()) << m_error.description().toStdString();
    EXPECT_EQ(storedItem(), m_auth->persistenceResponseString());
    EXPECT_EQ(m_calls, 1);
}

// The provider's page must prove who it is like every other https peer.
TEST_F(SignInWindow, aProviderPageWithAnUntrustedCertificateEndsWithTheLoadError)
{
    TestHttpServer tlsProvider;
    // Serves the authorization page over TLS with the test certificate, a peer the web page is
    // expected not to trust.
    ASSERT_TRUE(
        tlsProvider.startTls(test::TestServerCertificatePem, test::TestServerPrivateKeyPem));
    // The page's title offers a code, so only the certificate check keeps this from reaching the
    // token endpoint.
    tlsProvider.route("GET", AuthPath,
                      TestHttpResponse::text(200,
                                             "<html><head><title>Success code=4/abc</title>"
                                             "</head></html>",
                                             "text/html; charset=utf-8"));
    // Points the accounts endpoint at the TLS server's origin, with the path removed, for as long
    // as this object lives.
    const test::EnvironmentOverride accounts(
        "TAVIK_ENDPOINT_OAUTHACCOUNTS", tlsProvider.url("/").toString(QUrl::RemovePath).toLatin1());

    start();
    ASSERT_TRUE(waitForCallback());
    EXPECT_FALSE(m_error.isNull());
    // The error comes from the page load rather than the OAuth2 error domain, and its failing URL
    // names the authorization path.
    EXPECT_NE(m_error.domain(), GTMOAuth2Errors::ErrorDomain);
    EXPECT_EQ(m_error.userInfo().value(GTMOAuth2SignIn::FailingURLKey).toUrl().path(),
              QString::fromLatin1(AuthPath));
    EXPECT_TRUE(requestsTo(TokenPath).isEmpty());
    EXPECT_TRUE(storedItem().isNull());
}

} // namespace
