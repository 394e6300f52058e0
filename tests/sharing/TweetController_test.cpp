#include "platform/MainThread.h"
#include "platform/UserDefaults.h"
#include "sharing/sendto/SharingHost.h"
#include "sharing/sendto/SharingSheets.h"
#include "sharing/twitter/TweetController.h"
#include "sharing/twitter/YHOAuthTwitterEngine.h"
#include "support/crypto/Keychain.h"
#include "support/http/HttpTransport.h"
#include "tests/common/TestSupport.h"
#include "tests/sharing/SharingTestSupport.h"
#include "tools/sharing/MicroblogService.h"
#include "tools/sharing/ShortenerService.h"

#include <gtest/gtest.h>

namespace tavik::test {
namespace {

// Records notifications with their descriptions in a parallel list; showWithNotification returns
// notices, so a test switches between notices and alert sheets by setting that flag.
class TweetHost : public SharingHost
{
public:
    SendToContext context;
    bool notices = false;
    QStringList notified;

    SendToContext sendToContext() override { return context; }
    void openUrlInTab(const QString &) override { }
    void openURLInDefaultBrowser(const QString &) override { }
    void openMailLink(const QString &) override { }
    bool showWithNotification() override { return notices; }
    void growlNotify(const QByteArray &, const QString &title, const QString &description,
                     const QString &name, int) override
    {
        // Title and name are joined with '|' so that one string pins both.
        notified.append(title + '|' + name);
        descriptions.append(description);
    }
    QStringList descriptions;
};

// Loads the authorise page as the sheet's web view would (following the
// service's redirect) and reports the address it finished on.
class TweetSheets : public SharingSheets
{
public:
    // The fixture sets this before any action; the posted callbacks use it, so it must point at
    // whichever controller is running, which the deleted-item test swaps.
    TweetController *controller = nullptr;
    QStringList alerts, composed, reopened;
    int authorizationSheets = 0, closedComposes = 0;
    bool busy = false;

    void showAccountSheet(SendToServices::Account) override { }
    void showAlert(AlertStyle style, const QString &message, const QString &) override
    {
        // The style is folded into the text, so a test compares one string for both.
        alerts.append(QString(style == AlertStyle::Warning ? "warning|" : "info|") + message);
    }
    void showTwitterAuthorization(const QUrl &url) override
    {
        ++authorizationSheets;
        // The load runs later on the main thread, after showTwitterAuthorization has returned to
        // the controller.
        MainThread::post([this, url] {
            HttpRequest request;
            request.url = url;
            request.handleCookies = false;
            const HttpResult result = HttpTransport::send(request);
            // Only a load that got a reply reports its final address, the one reached after the
            // service's redirect; a failed load reports nothing.
            if (result.hasReply())
                controller->authorizationPageLoaded(result.reply().url);
        });
    }
    void endTwitterAuthorization() override
    {
        // Also posted, so the controller hears the sheet end only after endTwitterAuthorization
        // has returned; 100 is passed through as given.
        MainThread::post([this] { controller->authorizationSheetEnded(100); });
    }
    void showCompose(const QString &text) override { composed.append(text); }
    void setComposeBusy(bool on) override { busy = on; }
    void closeCompose() override { ++closedComposes; }
    // Reopening also clears busy, so a test can check that busy is off after a refused tweet.
    void reopenCompose(const QString &text) override
    {
        busy = false;
        reopened.append(text);
    }
    // Unsent tweets land in alerts together with their message and text, so the alert checks catch
    // them too.
    void showUnsentTweet(const QString &message, const QString &, const QString &text) override
    {
        alerts.append("unsent|" + message + '|' + text);
    }
};

class TweetFlow : public testing::Test
{
protected:
    void SetUp() override
    {
        // Tokens are kept in memory for the run, so one test's stored items can be set and deleted
        // freely.
        Keychain::useMemoryBackend(true);
        MainThread::resetQuittingForTests();
        ASSERT_TRUE(m_service.start());
        ASSERT_TRUE(m_shortener.start());
        m_endpoints.emplace(m_service.origin(),
                            std::initializer_list<const char *> { "twitterApi", "twitterWeb" });
        m_shortEndpoint.emplace(m_shortener.origin(),
                                std::initializer_list<const char *> { "plainShortener" });
        // With no stored account, the first action must go through authorisation.
        UserDefaults::standardUserDefaults().removeObject(TweetController::accountDefaultsKey());
        // Choice 0 is the plain shortener in the choice table.
        UserDefaults::standardUserDefaults().setInteger(QStringLiteral("urlshortening"), 0);
        ArticlePtr article = Article::createDetached();
        article->setTitle(QStringLiteral("A title"));
        // The '&' in the link lets the first test check that it reaches the shortener encoded and
        // whole.
        article->setLinkurl(QStringLiteral("http://x.example/a?b=1&c=2"));
        m_host.context.selectedArticle = article;
        m_sheets.controller = &m_controller;
    }
    QString storedToken(const QString &name)
    {
        // Reads the token stored under the keychain account the engine derives from the screen
        // name.
        return Keychain::defaultKeychain()->passwordForGenericService(
            Keychain::serviceName(), YHOAuthTwitterEngine::keychainAccount(name));
    }
    // Waits a moment for anything that should not happen.
    void settle()
    {
        // A condition that is never true makes spinUntil run the full 500 ms, so late callbacks
        // can arrive before the checks.
        spinUntil([] { return false; }, 500);
    }

    MicroblogService m_service;
    ShortenerService m_shortener;
    std::optional<EndpointOverride> m_endpoints, m_shortEndpoint;
    TweetHost m_host;
    TweetSheets m_sheets;
    // Declared after m_host and m_sheets, so both are built before the controller that takes them.
    TweetController m_controller { m_host, m_sheets };
};

TEST_F(TweetFlow, firstActionAuthorisesThenComposesAndTheSecondAsksNothing)
{
    m_controller.menuButtonTweetAction();
    // The whole chain (request token, posted page load, access token, shortening) runs while
    // spinning, until the compose sheet appears.
    ASSERT_TRUE(spinUntil([&] { return m_sheets.composed.size() == 1; }));
    EXPECT_EQ(m_sheets.authorizationSheets, 1);
    // The verifier reached the access-token request; the whole reply is kept.
    const TestHttpRequest access = m_service.requestsTo("/oauth/access_token").last();
    EXPECT_EQ(access.method, "POST");
    EXPECT_TRUE(access.header("Authorization").contains("oauth_verifier=\""));
    EXPECT_TRUE(storedToken("demo").startsWith("oauth_token="));
    EXPECT_TRUE(storedToken("demo").endsWith("&user_id=42&screen_name=demo"));
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("twitterAccount"), "demo");
    // The long link reached the shortener whole, "&" and all.
    EXPECT_TRUE(m_sheets.composed.first().startsWith("A title  http"));
    EXPECT_EQ(m_shortener.requests().size(), 1);
    // "%26c%3D2" is "&c=2" percent-encoded: the long link reached the shortener encoded once, not
    // cut at the '&'.
    EXPECT_TRUE(m_shortener.requests().first().query.contains("%26c%3D2"));

    m_service.clearRequests();
    // With the token now stored, the second action makes no request to the microblog service and
    // only opens a new compose.
    m_controller.menuButtonTweetAction();
    ASSERT_TRUE(spinUntil([&] { return m_sheets.composed.size() == 2; }));
    EXPECT_TRUE(m_service.requests().isEmpty());
}

TEST_F(TweetFlow, aDeletedKeychainItemStartsOver)
{
    // A token from an earlier run, stored under the keychain account "twit_demo" for the account
    // "demo".
    UserDefaults::standardUserDefaults().setString("twitterAccount", "demo");
    Keychain::defaultKeychain()->addGenericPassword(
        "oauth_token=42-old&oauth_token_secret=s&screen_name=demo", Keychain::serviceName(),
        "twit_demo", true);
    m_controller.menuButtonTweetAction();
    ASSERT_TRUE(spinUntil([&] { return m_sheets.composed.size() == 1; }));
    // The stored token is found, so no request token is asked for.
    EXPECT_TRUE(m_service.requestsTo("/oauth/request_token").isEmpty());

    // The next run, after the item is gone.
    Keychain::defaultKeychain()->deletePasswordForGenericService(Keychain::serviceName(),
                                                                 "twit_demo");
    // A new controller stands for the next run, and the sheets now call back into it.
    TweetController nextRun(m_host, m_sheets);
    m_sheets.controller = &nextRun;
    nextRun.menuButtonTweetAction();
    ASSERT_TRUE(spinUntil([&] { return m_sheets.composed.size() == 2; }));
    // With the item deleted, the flow starts over: one request token and one authorisation sheet,
    // since the first run showed none.
    EXPECT_EQ(m_service.requestsTo("/oauth/request_token").size(), 1);
    EXPECT_EQ(m_sheets.authorizationSheets, 1);
}

TEST_F(TweetFlow, withoutAScreenNameTheTokenServesThisRunOnly)
{
    m_service.locked([&] { m_service.screenName.clear(); });
    m_controller.menuButtonTweetAction();
    ASSERT_TRUE(spinUntil([&] { return m_sheets.composed.size() == 1; }));
    // With no screen name there is nothing to file the token under: nothing is stored and no
    // account default is set, yet the token still sends the tweet in this run.
    EXPECT_TRUE(storedToken("").isNull());
    EXPECT_TRUE(UserDefaults::standardUserDefaults().stringForKey("twitterAccount").isEmpty());
    m_controller.tweetThisTweet(QStringLiteral("sent anyway"));
    ASSERT_TRUE(spinUntil([&] { return !m_sheets.alerts.isEmpty(); }));
    EXPECT_EQ(m_sheets.alerts, QStringList { "info|Tweet sent" });
}

TEST_F(TweetFlow, tokenRequestFailuresTable)
{
    InjectedFailure dropped;
    dropped.dropConnection = true;
    // A dropped connection on the request-token call ends in a warning alert.
    m_service.injectFailure("/oauth/request_token", dropped);
    m_controller.menuButtonTweetAction();
    ASSERT_TRUE(spinUntil([&] { return !m_sheets.alerts.isEmpty(); }));
    EXPECT_EQ(m_sheets.alerts, QStringList { "warning|Twitter connection failed" });

    m_sheets.alerts.clear();
    m_service.clearFailures();
    InjectedFailure refused;
    refused.statusCode = 401;
    // A 401 from the same call ends quietly, with no alert and no sheet.
    m_service.injectFailure("/oauth/request_token", refused);
    m_service.clearRequests();
    m_controller.menuButtonTweetAction();
    // Waiting for the request first makes sure the controller has asked before settle looks for
    // anything that should not happen.
    ASSERT_TRUE(spinUntil([&] { return !m_service.requests().isEmpty(); }));
    settle();
    EXPECT_TRUE(m_sheets.alerts.isEmpty());
    EXPECT_EQ(m_sheets.authorizationSheets, 0);
}

TEST_F(TweetFlow, sendingReportsAndClosesTheSheet)
{
    m_controller.menuButtonTweetAction();
    ASSERT_TRUE(spinUntil([&] { return m_sheets.composed.size() == 1; }));

    m_controller.tweetThisTweet(QStringLiteral("first"));
    // busy is set synchronously, before any reply.
    EXPECT_TRUE(m_sheets.busy);
    ASSERT_TRUE(spinUntil([&] { return m_sheets.alerts.size() == 1; }));
    EXPECT_EQ(m_sheets.alerts.last(), QStringLiteral("info|Tweet sent"));
    EXPECT_FALSE(m_sheets.busy);
    EXPECT_EQ(m_sheets.closedComposes, 1);

    // A duplicate is refused with 403; with notices on it is a notice, and
    // the text stays in the sheet for the user.
    m_host.notices = true;
    m_controller.tweetThisTweet(QStringLiteral("first"));
    ASSERT_TRUE(spinUntil([&] { return m_host.notified.size() == 1; }));
    EXPECT_EQ(m_host.notified.last(), QStringLiteral("Not tweeted|Action failed"));
    EXPECT_EQ(m_host.descriptions.last(),
              QStringLiteral("Something wrent wrong, your Tweet could not be sent! (HTTP status "
                             "403)"));
    // The text comes back in a reopened sheet with busy off and no second close, and the service
    // still holds only the first status.
    EXPECT_EQ(m_sheets.reopened, QStringList { "first" });
    EXPECT_FALSE(m_sheets.busy);
    EXPECT_EQ(m_sheets.closedComposes, 1);
    EXPECT_EQ(m_service.statuses(), QStringList { "first" });
}

// The failure's text names the service's status; a connection that never
// answered has none to name.
TEST(TweetFailure, descriptionNamesTheHttpStatusOnly)
{
    const QString base = QStringLiteral("Something wrent wrong, your Tweet could not be sent!");
    // For the HTTP domain the code is named in the text.
    EXPECT_EQ(TweetController::failureDescription(Error(QStringLiteral("HTTP"), 500)),
              base + QStringLiteral(" (HTTP status 500)"));
    // Any other domain adds nothing to the base text.
    EXPECT_EQ(TweetController::failureDescription(Error(QStringLiteral("NSURLErrorDomain"), -1001)),
              base);
}

// An empty list of statuses ends the sheet without a word.
TEST_F(TweetFlow, anEmptyStatusesListReportsNothing)
{
    m_controller.menuButtonTweetAction();
    ASSERT_TRUE(spinUntil([&] { return m_sheets.composed.size() == 1; }));
    // busy is set by hand, so the check below shows that statusesReceived clears it.
    m_sheets.busy = true;
    m_host.notices = true;
    // Called once with notices on and once with them off; each call closes the sheet, and neither
    // says anything.
    m_controller.statusesReceived({}, QStringLiteral("id"));
    m_host.notices = false;
    m_controller.statusesReceived({}, QStringLiteral("id"));
    EXPECT_EQ(m_sheets.closedComposes, 2);
    EXPECT_FALSE(m_sheets.busy);
    EXPECT_TRUE(m_host.notified.isEmpty());
    EXPECT_TRUE(m_sheets.alerts.isEmpty());
}

TEST_F(TweetFlow, checkBoxWorksOnTheLastShortLink)
{
    m_controller.menuButtonTweetAction();
    ASSERT_TRUE(spinUntil([&] { return m_sheets.composed.size() == 1; }));
    // shorturl() is the link made for the last compose.
    const QString link = m_controller.shorturl();
    ASSERT_FALSE(link.isEmpty());
    const QString twice = "a " + link + " b " + link;
    // Unchecking removes every copy of the link but leaves the spaces around it.
    EXPECT_EQ(m_controller.tweetThisShowUrl(twice, false), QStringLiteral("a  b "));
    // Checking on a 140-unit text cuts the text so that a blank and the link fit, landing exactly
    // on 140.
    EXPECT_EQ(m_controller.tweetThisShowUrl(QString(140, 'x'), true).size(), 140);
    EXPECT_TRUE(m_controller.tweetThisShowUrl(QString(140, 'x'), true).endsWith(' ' + link));
}

} // namespace
} // namespace tavik::test
