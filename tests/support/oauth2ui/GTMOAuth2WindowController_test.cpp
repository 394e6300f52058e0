#include "platform/UserDefaults.h"
#include "support/crypto/Keychain.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "support/oauth2/GTMOAuth2Keychain.h"
#include "support/oauth2/GTMOAuth2SignIn.h"
#include "support/oauth2ui/GTMOAuth2Window.h"
#include "support/oauth2ui/GTMOAuth2WindowController.h"
#include "tests/common/TestSupport.h"
#include "tools/TestHttpServer.h"

#include <QCheckBox>
#include <QWidget>
#include <gtest/gtest.h>

using namespace tavik;
using tavik::test::spinUntil;

namespace {

TestHttpResponse json(const QByteArray &body)
{
    return TestHttpResponse::text(200, body, "application/json; charset=utf-8");
}

// The whole sheet against a loopback provider: a real web page whose title
// carries the code, the token exchange, the user-info request, the keychain.
TEST(GTMOAuth2WindowController, signsInThroughTheProvidersPageAndRemembersTheAccount)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    const QByteArray base = server.url("/").toString(QUrl::RemovePath).toLatin1();
    qputenv("TAVIK_ENDPOINT_OAUTHACCOUNTS", base);
    qputenv("TAVIK_ENDPOINT_OAUTHAPI", base);
    Keychain::useMemoryBackend(true);
    server.route("GET", "/o/oauth2/auth",
                 TestHttpResponse::text(200,
                                        "<html><head><title>Success code=4/abc</title></head>"
                                        "<body>You may close this window.</body></html>",
                                        "text/html; charset=utf-8"));
    server.route("POST", "/o/oauth2/token",
                 json(R"({"access_token":"ya29.t","refresh_token":"1/r","expires_in":3600,)"
                      R"("token_type":"Bearer"})"));
    server.route("GET", "/oauth2/v1/userinfo",
                 json(R"({"email":"reader@example.com","verified_email":false})"));

    QWidget mainWindow;
    mainWindow.show();
    auto *controller = new GTMOAuth2WindowController(
        QStringLiteral("https://reader.example/api"), QStringLiteral("client-id"),
        QStringLiteral("client-secret"), QStringLiteral("Tavik"));
    controller->authentication()->setShouldAuthorizeAllRequests(true);
    EXPECT_TRUE(controller->keychainCheckbox()->isChecked());

    int calls = 0;
    Error finishedError;
    controller->signInSheetModalForWindow(&mainWindow, &mainWindow,
                                          [&](GTMOAuth2WindowController *from,
                                              const std::shared_ptr<GTMOAuth2Authentication> &,
                                              const Error &error) {
                                              EXPECT_EQ(from, controller);
                                              ++calls;
                                              finishedError = error;
                                              from->deleteLater();
                                          });
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_EQ(controller->window()->windowModality(), Qt::WindowModal);
    const std::shared_ptr<GTMOAuth2Authentication> auth = controller->authentication();

    ASSERT_TRUE(spinUntil([&] { return calls > 0; }, 60000));
    EXPECT_TRUE(finishedError.isNull()) << finishedError.description().toStdString();
    EXPECT_EQ(auth->refreshToken(), QStringLiteral("1/r"));
    EXPECT_EQ(auth->userEmail(), QStringLiteral("reader@example.com"));
    EXPECT_EQ(auth->userEmailIsVerified(), QStringLiteral("0"));
    EXPECT_EQ(Keychain::defaultKeychain()->passwordForGenericService(
                  QStringLiteral("Tavik"), GTMOAuth2Keychain::AccountName),
              auth->persistenceResponseString());
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("OAuth2: Tavik")),
              QStringLiteral("YES"));
    test::spinFor(100);
    EXPECT_EQ(calls, 1);

    qunsetenv("TAVIK_ENDPOINT_OAUTHACCOUNTS");
    qunsetenv("TAVIK_ENDPOINT_OAUTHAPI");
}

} // namespace
