/*
 * Drives the sheet-based sign-in end to end against the scripted provider, with RecordingPage
 * standing in for the web view and the user. The fixture's begin starts the session, which loads
 * the authorisation URL into the page. Tests then report titles, redirects, load failures or
 * window closes to the session and wait for the finished callback recorded in Outcome. Afterwards
 * they inspect the requests the loopback server received, the authentication, and the stored
 * keychain item and flag. RedirectSignInSheet reuses this setup with a registered redirect URI, so
 * the code arrives in a redirect instead of a title.
 */
#include "platform/NotificationCenter.h"
#include "support/http/GTMHTTPFetcher.h"
#include "support/http/GTMHTTPFetcherErrors.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "support/oauth2/GTMOAuth2Errors.h"
#include "support/oauth2/GTMOAuth2SheetSession.h"
#include "support/oauth2/GTMOAuth2SignIn.h"
#include "support/oauth2/GTMOAuth2SignInPage.h"
#include "tests/common/TestSupport.h"
#include "tests/support/oauth2signin/ProviderFixture.h"

#include <QPointer>
#include <QTimeZone>
#include <memory>

using namespace tavik;
using tavik::test::spinFor;
using tavik::test::spinUntil;

namespace {

// Records what the sheet asks of its window, and stands in for the user.
class RecordingPage : public GTMOAuth2SignInPage
{
public:
    void showWindow() override { ++shown; }
    void dismissWindow() override { ++dismissed; }
    void loadRequest(const QUrl &url) override { loaded.append(url); }
    void loadHTMLString(const QString &html) override { htmlPages.append(html); }
    void setKeychainCheckboxHidden(bool hidden) override { checkboxHidden = hidden; }
    // checkboxChecked starts true, so a successful sign-in saves the account unless a test clears
    // it.
    bool isKeychainCheckboxChecked() const override { return checkboxChecked; }
    void openInBrowser(const QUrl &url) override { openedInBrowser.append(url); }

    int shown = 0;
    int dismissed = 0;
    QList<QUrl> loaded;
    QStringList htmlPages;
    bool checkboxHidden = false;
    bool checkboxChecked = true;
    QList<QUrl> openedInBrowser;
};

// calls counts finished callbacks, so a test can prove the callback ran exactly once or not at
// all.
struct Outcome
{
    int calls = 0;
    std::shared_ptr<GTMOAuth2Authentication> auth;
    Error error;
};

class SignInSheet : public test::ProviderFixture
{
protected:
    void SetUp() override
    {
        ProviderFixture::SetUp();
        // The scope is a plain API URL; the sheet adds the e-mail scope itself, as the first test
        // checks.
        m_auth = GTMOAuth2SignIn::standardGoogleAuthenticationForScope(
            QStringLiteral("https://reader.example/api"), QStringLiteral("client-id"),
            QStringLiteral("client-secret"));
        // The session holds a raw pointer to m_page, so m_page must outlive it; TearDown destroys
        // the session first.
        m_session = std::make_unique<GTMOAuth2SheetSession>(
            m_auth, GTMOAuth2SignIn::googleAuthorizationURL(), ItemName, &m_page);
    }
    void TearDown() override
    {
        // The session goes before the base teardown restores the endpoint variables.
        m_session.reset();
        ProviderFixture::TearDown();
    }

    // Shows the sheet and waits for the authorisation page to be asked for.
    void begin()
    {
        m_session->begin(
            [this](const std::shared_ptr<GTMOAuth2Authentication> &auth, const Error &error) {
                ++m_outcome.calls;
                m_outcome.auth = auth;
                m_outcome.error = error;
            });
        // The page may be loaded after begin returns, so the helper waits for it; a failed ASSERT
        // here only returns from this helper.
        ASSERT_TRUE(spinUntil([this] { return !m_page.loaded.isEmpty(); }));
    }
    // The provider's page shows `title`.
    void showTitle(const QString &title)
    {
        // The title is reported as coming from the last loaded URL, the provider's own page, so
        // the origin check passes.
        m_session->pageTitleChanged(title, m_page.loaded.last());
    }
    bool waitForOutcome()
    {
        return spinUntil([this] { return m_outcome.calls > 0; });
    }

    RecordingPage m_page;
    std::shared_ptr<GTMOAuth2Authentication> m_auth;
    std::unique_ptr<GTMOAuth2SheetSession> m_session;
    Outcome m_outcome;
};

TEST_F(SignInSheet, asksTheConfiguredProviderForACodeWithTheEmailScope)
{
    begin();
    const QUrl page = m_page.loaded.first();
    EXPECT_EQ(page.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(page.port(), m_server.port());
    EXPECT_EQ(page.path(), QString::fromLatin1(AuthPath));
    const QVariantMap query = formOf(page.query(QUrl::FullyEncoded).toUtf8());
    EXPECT_EQ(query.value("response_type"), "code");
    EXPECT_EQ(query.value("client_id"), "client-id");
    EXPECT_EQ(query.value("redirect_uri"), "urn:ietf:wg:oauth:2.0:oob");
    // The configured provider counts as the provider: the e-mail scope of
    // its API host is asked for.
    EXPECT_EQ(query.value("scope").toString(),
              QStringLiteral("https://reader.example/api ")
                  + m_server.url("/auth/userinfo.email").toString());
    // The window is shown once, and the keychain checkbox stays visible because an item name is
    // set.
    EXPECT_EQ(m_page.shown, 1);
    EXPECT_FALSE(m_page.checkboxHidden);
}

TEST_F(SignInSheet, codeInTheTitleSignsInFetchesTheEmailAndSavesTheAccount)
{
    // Counts the global signed-in notice, which a successful sign-in posts once.
    int signedInPosts = 0;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        GTMOAuth2SignIn::UserSignedInNotification, {},
        [&](const Notification &) { ++signedInPosts; });
    begin();
    showTitle(QStringLiteral("Success code=4/abc"));
    ASSERT_TRUE(waitForOutcome());
    NotificationCenter::defaultCenter().removeObserver(token);

    EXPECT_TRUE(m_outcome.error.isNull()) << m_outcome.error.description().toStdString();
    EXPECT_EQ(m_page.dismissed, 1);
    EXPECT_EQ(signedInPosts, 1);

    const QList<TestHttpRequest> tokenRequests = requestsTo(TokenPath);
    ASSERT_EQ(tokenRequests.size(), 1);
    const QVariantMap form = formOf(tokenRequests.first().body);
    // The code from the title is exchanged with the authorization_code grant.
    EXPECT_EQ(form.value("grant_type"), "authorization_code");
    EXPECT_EQ(form.value("code"), "4/abc");

    const QList<TestHttpRequest> userInfo = requestsTo(UserInfoPath);
    ASSERT_EQ(userInfo.size(), 1);
    EXPECT_EQ(userInfo.first().method, "GET");
    // The user-info fetch asks for no cached answer.
    EXPECT_EQ(userInfo.first().header("Cache-Control"), "no-cache");
    // Signed although the loopback provider speaks plain http, as the
    // program's own authentication (which signs only what it must) does it.
    EXPECT_FALSE(m_auth->shouldAuthorizeAllRequests());
    EXPECT_EQ(userInfo.first().header("Authorization"), QByteArray("Bearer ") + IssuedAccessToken);

    EXPECT_EQ(m_auth->userEmail(), QStringLiteral("reader@example.com"));
    EXPECT_EQ(m_auth->userEmailIsVerified(), QStringLiteral("1"));
    EXPECT_EQ(m_session->signIn()->userProfile().value("email"), "reader@example.com");
    // The stored item is the authentication's persistence string, which keeps the refresh token
    // encoded as 1%2Frefresh.
    EXPECT_EQ(storedItem(), m_auth->persistenceResponseString());
    EXPECT_TRUE(storedItem().contains(QStringLiteral("refresh_token=1%2Frefresh")));
    EXPECT_EQ(storedDefault().toString(), QStringLiteral("YES"));
}

TEST_F(SignInSheet, onlyCodeAndErrorAreTakenFromTheTitle)
{
    begin();
    // Only code is read, so the planted access token and e-mail never reach the authentication.
    showTitle(QStringLiteral("Success access_token=planted&code=4/abc&email=evil@example.com"));
    ASSERT_TRUE(waitForOutcome());
    EXPECT_TRUE(m_outcome.error.isNull());
    // The token reply and the user-info reply decide these, never the page.
    EXPECT_EQ(m_auth->accessToken(), QStringLiteral("ya29.token"));
    EXPECT_EQ(m_auth->userEmail(), QStringLiteral("reader@example.com"));
}

TEST_F(SignInSheet, providerErrorEndsWithAuthorizationFailedAndLeavesTheKeychain)
{
    // A prior account is seeded so the test can show that a provider error leaves it untouched.
    seedStoredItem(QStringLiteral("refresh_token=1%2Fold&serviceProvider=Google"));
    begin();
    showTitle(QStringLiteral("Denied error=access_denied"));
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(m_outcome.error.domain(), GTMOAuth2Errors::ErrorDomain);
    EXPECT_EQ(m_outcome.error.code(), GTMOAuth2Errors::AuthorizationFailed);
    EXPECT_EQ(m_outcome.error.userInfo().value(GTMOAuth2Errors::ErrorMessageKey), "access_denied");
    // Without a code there is no token exchange.
    EXPECT_TRUE(requestsTo(TokenPath).isEmpty());
    EXPECT_EQ(storedItem(), QStringLiteral("refresh_token=1%2Fold&serviceProvider=Google"));
    EXPECT_EQ(storedDefault().toString(), QStringLiteral("YES"));
}

TEST_F(SignInSheet, titlesThatEndNothingAreIgnored)
{
    begin();
    // None of these titles yields a code or an error: no blank, no key, a state-only word, or an
    // empty code.
    for (const char *title :
         { "Sign in - Accounts", "Success", "Success state=xyz", "Success code=" })
        showTitle(QString::fromLatin1(title));
    spinFor(50);
    EXPECT_EQ(m_outcome.calls, 0);
    // hasHandledCallback stays false, so a later valid title can still end the flow.
    EXPECT_FALSE(m_session->signIn()->hasHandledCallback());
    EXPECT_EQ(m_page.dismissed, 0);
}

TEST_F(SignInSheet, aTitleFromAnotherSiteIsIgnored)
{
    begin();
    const QUrl provider = m_page.loaded.last();
    // Another host, another loopback address and a file URL are all refused, even with a code in
    // the title.
    for (const char *other : { "https://evil.example/o/oauth2/auth",
                               "http://127.0.0.2/o/oauth2/auth", "file:///tmp/page.html" }) {
        m_session->pageTitleChanged(QStringLiteral("Success code=planted"),
                                    QUrl(QString::fromLatin1(other)));
    }
    // Same host and path on the next port also fails the origin check.
    QUrl otherPort = provider;
    otherPort.setPort(provider.port() + 1);
    m_session->pageTitleChanged(QStringLiteral("Success code=planted"), otherPort);
    spinFor(50);
    EXPECT_EQ(m_outcome.calls, 0);
    // No planted code led to any request.
    EXPECT_TRUE(m_server.requests().isEmpty());

    // The provider's own page still ends the flow afterwards.
    showTitle(QStringLiteral("Success code=4/abc"));
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(formOf(requestsTo(TokenPath).value(0).body).value("code"), "4/abc");
}

TEST_F(SignInSheet, aSecondTitleNeitherRefetchesNorCallsBackAgain)
{
    begin();
    showTitle(QStringLiteral("Success code=4/abc"));
    // The second title comes while the first exchange is pending, and the third after the end;
    // neither is acted on.
    showTitle(QStringLiteral("Success code=4/other"));
    ASSERT_TRUE(waitForOutcome());
    showTitle(QStringLiteral("Success code=4/third"));
    spinFor(100);
    EXPECT_EQ(m_outcome.calls, 1);
    EXPECT_EQ(requestsTo(TokenPath).size(), 1);
    EXPECT_EQ(requestsTo(UserInfoPath).size(), 1);
}

TEST_F(SignInSheet, closingTheWindowEndsWithWindowClosedOnce)
{
    seedStoredItem(QStringLiteral("refresh_token=1%2Fold"));
    begin();
    // The first windowWillClose ends the flow with WindowClosed; the later closeWindow and the
    // second report must not call back again.
    m_session->windowWillClose();
    m_session->closeWindow();
    m_session->windowWillClose();
    spinFor(50);
    EXPECT_EQ(m_outcome.calls, 1);
    EXPECT_EQ(m_outcome.error.code(), GTMOAuth2Errors::WindowClosed);
    // A closed window leaves the seeded item as it was and sends no requests.
    EXPECT_EQ(storedItem(), QStringLiteral("refresh_token=1%2Fold"));
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(SignInSheet, theWindowClosingAfterTheFlowEndedChangesNothing)
{
    begin();
    showTitle(QStringLiteral("Success code=4/abc"));
    // The sign-in closed the window itself; its close report follows.
    m_session->windowWillClose();
    ASSERT_TRUE(waitForOutcome());
    spinFor(50);
    EXPECT_EQ(m_outcome.calls, 1);
    EXPECT_TRUE(m_outcome.error.isNull());
}

TEST_F(SignInSheet, cancellingCallsNobody)
{
    begin();
    showTitle(QStringLiteral("Success code=4/abc"));
    // Cancelling after the code was taken suppresses every callback, including the one a window
    // close would bring, and nothing is saved.
    m_session->cancelSigningIn();
    m_session->windowWillClose();
    spinFor(200);
    EXPECT_EQ(m_outcome.calls, 0);
    EXPECT_TRUE(storedItem().isNull());
}

TEST_F(SignInSheet, checkboxOffRemovesTheStoredAccount)
{
    seedStoredItem(QStringLiteral("refresh_token=1%2Fold"));
    // With the box unchecked, a successful sign-in removes the seeded item and its flag instead of
    // saving.
    m_page.checkboxChecked = false;
    begin();
    showTitle(QStringLiteral("Success code=4/abc"));
    ASSERT_TRUE(waitForOutcome());
    EXPECT_TRUE(m_outcome.error.isNull());
    EXPECT_TRUE(storedItem().isNull());
    EXPECT_FALSE(storedDefault().isValid());
}

TEST_F(SignInSheet, aSecondSignInReplacesTheStoredString)
{
    seedStoredItem(QStringLiteral("refresh_token=1%2Fold"));
    begin();
    showTitle(QStringLiteral("Success code=4/abc"));
    ASSERT_TRUE(waitForOutcome());
    // The new persistence string replaces the seeded one.
    EXPECT_EQ(storedItem(), m_auth->persistenceResponseString());
    EXPECT_EQ(storedDefault().toString(), QStringLiteral("YES"));
}

TEST_F(SignInSheet, userInfoFailureEndsWithItsErrorAndLeavesTheKeychain)
{
    seedStoredItem(QStringLiteral("refresh_token=1%2Fold"));
    // Routing the path again after SetUp replaces the fixture's user-info route with a 403.
    m_server.route("GET", UserInfoPath, json(403, R"({"error":"forbidden"})"));
    begin();
    showTitle(QStringLiteral("Success code=4/abc"));
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(m_outcome.error.domain(), GTMHTTPFetcherErrors::StatusDomain);
    // The HTTP status becomes the error code in the fetcher's status domain.
    EXPECT_EQ(m_outcome.error.code(), 403);
    // The tokens were obtained all the same; only the keychain stays as it was.
    EXPECT_EQ(m_auth->refreshToken(), QStringLiteral("1/refresh"));
    EXPECT_TRUE(m_auth->userEmail().isEmpty());
    EXPECT_EQ(storedItem(), QStringLiteral("refresh_token=1%2Fold"));
}

TEST_F(SignInSheet, tokenFailureEndsWithTheProvidersReply)
{
    // The 400 reply's JSON body reaches the error under ErrorJSONKey.
    m_server.route("POST", TokenPath, json(400, R"({"error":"invalid_grant"})"));
    begin();
    showTitle(QStringLiteral("Success code=4/abc"));
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(m_outcome.error.code(), 400);
    EXPECT_EQ(
        m_outcome.error.userInfo().value(GTMOAuth2Errors::ErrorJSONKey).toMap().value("error"),
        "invalid_grant");
    // A failed exchange skips the user-info fetch and stores nothing.
    EXPECT_TRUE(requestsTo(UserInfoPath).isEmpty());
    EXPECT_TRUE(storedItem().isNull());
}

TEST_F(SignInSheet, aClockBefore2011ShowsTheClockPageAndRequestsNothing)
{
    // The injected clock returns a time before the plausibility boundary, so the session shows its
    // clock warning instead of the provider.
    m_session->setClock([] { return QDateTime(QDate(2010, 12, 31), QTime(23, 0), Qt::UTC); });
    m_session->begin([this](const std::shared_ptr<GTMOAuth2Authentication> &, const Error &error) {
        ++m_outcome.calls;
        m_outcome.error = error;
    });
    spinFor(100);
    // On the warning page no URL is loaded, the checkbox is hidden and the server sees nothing.
    EXPECT_TRUE(m_page.loaded.isEmpty());
    ASSERT_EQ(m_page.htmlPages.size(), 1);
    EXPECT_TRUE(m_page.htmlPages.first().contains(QStringLiteral("System Clock Incorrect")));
    EXPECT_TRUE(m_page.checkboxHidden);
    EXPECT_TRUE(m_server.requests().isEmpty());

    // Closing the warning window ends the flow with WindowClosed, checked with no spin, so the
    // callback runs synchronously.
    m_session->windowWillClose();
    EXPECT_EQ(m_outcome.calls, 1);
    EXPECT_EQ(m_outcome.error.code(), GTMOAuth2Errors::WindowClosed);
}

TEST_F(SignInSheet, onlyTheAuthorizationPageFailingEndsTheFlow)
{
    begin();
    const QUrl authorizationPage = m_page.loaded.last();
    // Builds a load error that carries the failing URL under FailingURLKey, which is what lets the
    // session tell the pages apart.
    const auto loadError = [](const QUrl &url) {
        return Error(QStringLiteral("QWebEngineLoadingInfo"), -105,
                     { { GTMOAuth2SignIn::FailingURLKey, url } });
    };
    // A failed sub-resource such as an image leaves the flow running.
    m_session->pageLoadFailed(loadError(m_server.url("/static/logo.png")));
    spinFor(20);
    EXPECT_EQ(m_outcome.calls, 0);

    // Only the authorisation page failing ends the flow; the load error's code is passed on and
    // the window dismissed.
    m_session->pageLoadFailed(loadError(authorizationPage));
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(m_outcome.error.code(), -105);
    EXPECT_EQ(m_page.dismissed, 1);
}

TEST_F(SignInSheet, newWindowsOpenInTheBrowserOnlyForWebLinks)
{
    begin();
    // Only http and https links open in the browser; the file, javascript and mailto links are
    // dropped.
    for (const char *url : { "https://support.example/help", "http://example.com/terms",
                             "file:///etc/passwd", "javascript:alert(1)", "mailto:a@example.com" })
        m_session->pageRequestedNewWindow(QUrl(QString::fromLatin1(url)));
    EXPECT_EQ(
        m_page.openedInBrowser,
        (QList<QUrl> { QUrl("https://support.example/help"), QUrl("http://example.com/terms") }));
}

TEST_F(SignInSheet, withoutAKeychainNameTheCheckboxIsHiddenAndNothingIsStored)
{
    // An empty item name hides the checkbox and skips saving, even though the box is checked.
    m_session->setKeychainItemName(QString());
    begin();
    EXPECT_TRUE(m_page.checkboxHidden);
    showTitle(QStringLiteral("Success code=4/abc"));
    ASSERT_TRUE(waitForOutcome());
    EXPECT_TRUE(m_outcome.error.isNull());
    EXPECT_TRUE(storedItem().isNull());
}

TEST_F(SignInSheet, theUserInfoFetchRetriesForUpToFifteenSecondsAndSaysWhatItIs)
{
    // A 300 ms delay keeps the fetch pending long enough to inspect its fetcher.
    TestHttpResponse slow = json(200, R"({"email":"reader@example.com"})");
    slow.delayMs = 300;
    m_server.route("GET", UserInfoPath, slow);
    begin();
    showTitle(QStringLiteral("Success code=4/abc"));
    ASSERT_TRUE(spinUntil([this] { return !requestsTo(UserInfoPath).isEmpty(); }));

    // pendingFetcher exposes the in-flight user-info fetch and is null again once the flow
    // finishes.
    const GTMHTTPFetcher *fetcher = m_session->signIn()->pendingFetcher();
    ASSERT_NE(fetcher, nullptr);
    EXPECT_TRUE(fetcher->isRetryEnabled());
    // Retries are enabled with a ceiling of 15 seconds between attempts.
    EXPECT_EQ(fetcher->maxRetryInterval(), 15.0);
    EXPECT_EQ(fetcher->comment(), QStringLiteral("user info"));
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(m_session->signIn()->pendingFetcher(), nullptr);
}

// A provider that sends the browser to a registered redirect URI instead of
// showing the code in the title.
class RedirectSignInSheet : public SignInSheet
{
protected:
    void SetUp() override
    {
        SignInSheet::SetUp();
        // The redirect URI is on the loopback server, so it shares the provider's host and port.
        m_redirectURI = m_server.url("/oauth2callback").toString();
        m_auth->setRedirectURI(m_redirectURI);
    }
    // The query is appended as given, so tests pass it already encoded.
    QUrl redirectTo(const QByteArray &query) const { return QUrl(m_redirectURI + "?" + query); }

    QString m_redirectURI;
};

TEST_F(RedirectSignInSheet, theRedirectToTheRegisteredURIEndsTheFlowWithItsCode)
{
    begin();
    EXPECT_EQ(formOf(m_page.loaded.first().query(QUrl::FullyEncoded).toUtf8())
                  .value("redirect_uri")
                  .toString(),
              m_redirectURI);

    // Every other page loads as usual, also one on the same host.
    EXPECT_FALSE(m_session->pageWillLoadRequest(m_server.url("/o/oauth2/approve")));
    // A code in the query of another path is not taken; only the registered redirect path counts.
    EXPECT_FALSE(m_session->pageWillLoadRequest(m_server.url("/elsewhere?code=planted")));

    // Returning true intercepts the load, and the code is decoded from 4%2Fredirected to
    // 4/redirected.
    EXPECT_TRUE(m_session->pageWillLoadRequest(redirectTo("code=4%2Fredirected&state=x")));
    // The redirect is not loaded again once the flow has its answer.
    EXPECT_FALSE(m_session->pageWillLoadRequest(redirectTo("code=4%2Fsecond")));
    ASSERT_TRUE(waitForOutcome());

    EXPECT_TRUE(m_outcome.error.isNull()) << m_outcome.error.description().toStdString();
    EXPECT_EQ(m_page.dismissed, 1);
    const QList<TestHttpRequest> tokenRequests = requestsTo(TokenPath);
    ASSERT_EQ(tokenRequests.size(), 1);
    const QVariantMap form = formOf(tokenRequests.first().body);
    EXPECT_EQ(form.value("code"), "4/redirected");
    // The exchange sends the registered redirect URI, the same one the authorisation request
    // carried.
    EXPECT_EQ(form.value("redirect_uri").toString(), m_redirectURI);
    EXPECT_EQ(m_auth->userEmail(), QStringLiteral("reader@example.com"));
}

TEST_F(RedirectSignInSheet, aRedirectWithTheProvidersErrorEndsWithAuthorizationFailed)
{
    begin();
    // An error in the redirect query ends the flow the same way an error in a title does.
    EXPECT_TRUE(m_session->pageWillLoadRequest(redirectTo("error=access_denied")));
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(m_outcome.error.code(), GTMOAuth2Errors::AuthorizationFailed);
    EXPECT_EQ(m_outcome.error.userInfo().value(GTMOAuth2Errors::ErrorMessageKey), "access_denied");
    EXPECT_TRUE(requestsTo(TokenPath).isEmpty());
}

// The sign-in on its own, without a sheet: its receiver may delete it from
// the finished callback, even when that callback comes from inside the
// token request's begin.
TEST_F(SignInSheet, aTokenURLWithARefusedSchemeEndsTheSignInOnceWithMinusOne)
{
    // With an ftp token URL, the exchange fails without reaching the server.
    m_auth->setTokenURL(QUrl(QStringLiteral("ftp://127.0.0.1/o/oauth2/token")));
    QUrl shown;
    int calls = 0;
    Error finishedError;
    // Allocated with new because the finished callback deletes it.
    auto *signIn = new GTMOAuth2SignIn(
        m_auth, GTMOAuth2SignIn::googleAuthorizationURL(), nullptr,
        [&](GTMOAuth2SignIn *, const QUrl &request) {
            // The show callback may also pass an empty URL; only a non-empty one, the
            // authorisation page, is kept.
            if (!request.isEmpty())
                shown = request;
        },
        [&](GTMOAuth2SignIn *from, const std::shared_ptr<GTMOAuth2Authentication> &,
            const Error &error) {
            ++calls;
            finishedError = error;
            delete from;
        });
    // The QPointer becomes null when the sign-in is deleted, which the test checks right after
    // titleChanged.
    const QPointer<GTMOAuth2SignIn> guard(signIn);
    signIn->startSigningIn();
    ASSERT_FALSE(shown.isEmpty());

    signIn->titleChanged(QStringLiteral("Success code=4/abc"), shown);
    // The callback ran and deleted the sign-in before titleChanged returned.
    EXPECT_TRUE(guard.isNull());
    spinFor(50);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(finishedError.domain(), GTMHTTPFetcherErrors::StatusDomain);
    // The refused scheme surfaces as status -1 in the fetcher's status domain, and the callback
    // ran only once.
    EXPECT_EQ(finishedError.code(), -1);
    EXPECT_TRUE(m_server.requests().isEmpty());
}

} // namespace
