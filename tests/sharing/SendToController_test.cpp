/*
 * Drives SendToController end to end against loopback account and note services. FakeHost and
 * FakeSheets record every page, mail link, notice, sheet and alert the controller produces. The
 * SendToFlow fixture keeps passwords in a memory backend, starts both services, points their
 * endpoint names at them and clears each account's stored name, so every test starts with no
 * account and one detached article. Tests click a row by tag or answer the account sheet, wait on
 * the event loop until enough reports arrive, and then inspect the requests the services received.
 * Tags 5, 11, 13 and 14 are the account clients.
 */
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"
#include "sharing/sendto/SendToController.h"
#include "sharing/sendto/SharingHost.h"
#include "sharing/sendto/SharingSheets.h"
#include "support/crypto/Keychain.h"
#include "support/http/HttpTransport.h"
#include "tests/common/TestSupport.h"
#include "tests/sharing/SharingTestSupport.h"
#include "tools/FormFields.h"
#include "tools/sharing/AccountServices.h"
#include "tools/sharing/NoteService.h"
#include "tools/sharing/SharePages.h"

#include <gtest/gtest.h>
#include <optional>

namespace tavik::test {
namespace {

using Account = SendToServices::Account;

// Records host calls instead of acting on them. notices decides whether a test's reports arrive as
// notifications or as alerts.
class FakeHost : public SharingHost
{
public:
    SendToContext context;
    bool notices = false;
    QStringList opened, mails, notified;

    SendToContext sendToContext() override { return context; }
    void openUrlInTab(const QString &url) override { opened.append(url); }
    void openURLInDefaultBrowser(const QString &url) override { opened.append(url); }
    void openMailLink(const QString &mailto) override { mails.append(mailto); }
    bool showWithNotification() override { return notices; }
    void growlNotify(const QByteArray &, const QString &title, const QString &description,
                     const QString &name, int sequence) override
    {
        // Each notice becomes one title|description|name|sequence string, so a whole notice is
        // compared at once.
        notified.append(title + '|' + description + '|' + name + '|' + QString::number(sequence));
    }
};

// Records account sheets and alerts, the latter as style|message|informative. The Twitter and
// compose calls do nothing here.
class FakeSheets : public SharingSheets
{
public:
    QList<Account> accountSheets;
    QStringList alerts;

    void showAccountSheet(Account account) override { accountSheets.append(account); }
    void showAlert(AlertStyle style, const QString &message, const QString &informative) override
    {
        alerts.append(QString(style == AlertStyle::Warning ? "warning|" : "info|") + message + '|'
                      + informative);
    }
    void showTwitterAuthorization(const QUrl &) override { }
    void endTwitterAuthorization() override { }
    void showCompose(const QString &) override { }
    void setComposeBusy(bool) override { }
    void closeCompose() override { }
    void reopenCompose(const QString &) override { }
    void showUnsentTweet(const QString &, const QString &, const QString &) override { }
};

class SendToFlow : public testing::Test
{
protected:
    void SetUp() override
    {
        Keychain::useMemoryBackend(true);
        MainThread::resetQuittingForTests();
        ASSERT_TRUE(m_services.start());
        ASSERT_TRUE(m_notes.start());
        // The overrides are optional members because the origins are known only once the services
        // have started.
        m_endpoints.emplace(
            m_services.origin(),
            std::initializer_list<const char *> { "instapaper", "readitlater", "diigo" });
        m_noteEndpoint.emplace(m_notes.origin(),
                               std::initializer_list<const char *> { "evernote" });
        // Clearing every account name means a click with no stored account reaches the sheet,
        // rather than reusing a name from an earlier test.
        for (Account account :
             { Account::Instapaper, Account::Readitlater, Account::Diigo, Account::Evernote })
            UserDefaults::standardUserDefaults().removeObject(
                SendToController::accountDefaultsKey(account));
        ArticlePtr article = Article::createDetached();
        article->setTitle(QStringLiteral("Salt & pepper"));
        // The link holds a blank and the title an "&", so each test also sees how both are
        // escaped.
        article->setLinkurl(QStringLiteral("http://x.example/a b"));
        article->setContent(QStringLiteral("<p>The text</p>"));
        m_host.context.selectedArticle = article;
    }

    void setAccount(Account account, const QString &name, const QString &storedPassword)
    {
        UserDefaults::standardUserDefaults().setString(
            SendToController::accountDefaultsKey(account), name);
        // A null password stores only the name and adds no keychain entry for that account.
        if (!storedPassword.isNull())
            Keychain::defaultKeychain()->addGenericPassword(
                storedPassword, Keychain::serviceName(),
                SendToController::keychainAccount(account, name), true);
    }
    QString storedPassword(Account account, const QString &name)
    {
        return Keychain::defaultKeychain()->passwordForGenericService(
            Keychain::serviceName(), SendToController::keychainAccount(account, name));
    }
    // Alerts and notices are counted together, since the route a report takes depends on notices.
    bool waitForReport(qsizetype count = 1)
    {
        return spinUntil([&] { return m_sheets.alerts.size() + m_host.notified.size() >= count; });
    }

    AccountServices m_services;
    NoteService m_notes;
    std::optional<EndpointOverride> m_endpoints, m_noteEndpoint;
    FakeHost m_host;
    FakeSheets m_sheets;
    // Declared after m_host and m_sheets, so both are constructed before the controller that takes
    // them and destroyed after it.
    SendToController m_controller { m_host, m_sheets };
};

TEST_F(SendToFlow, browserRowsOpenTheirPageAndUnknownTagsDoNothing)
{
    // Tags 1 and 18 have no row in the services table, so only tag 8 opens a page.
    m_controller.sendToServiceClicked(8);
    m_controller.sendToServiceClicked(1);
    m_controller.sendToServiceClicked(18);
    ASSERT_EQ(m_host.opened.size(), 1);
    EXPECT_EQ(m_host.opened[0],
              QStringLiteral("https://www.reddit.com/submit?url=%68%74%74%70%3a%2f"
                             "%2f%78%2e%65%78%61%6d%70%6c%65%2f%61%25%32%30%62"
                             "&title=Salt%20%26%20pepper"));
}

// Every browser row against the demo's pages: the link, the title and the
// selection each arrive whole, and the page shows them as text.
TEST_F(SendToFlow, browserRowPagesReceiveEveryValueWhole)
{
    // The local pages echo each received value inside a dd element, HTML-escaped, so the check
    // reads back what the browser would show.
    SharePages pages;
    ASSERT_TRUE(pages.start());
    EndpointOverride pointed(pages.origin(), SharePages::endpointNames());
    // The "<b>" in the title shows the value arrives as text and is escaped, not treated as
    // markup.
    m_host.context.selectedArticle->setTitle(QStringLiteral("Salt & pepper <b>"));
    m_host.context.currentSelection = QStringLiteral("Tom & Jerry");
    for (const SendToServices::Row &row : SendToServices::rows()) {
        if (row.kind != SendToServices::Kind::BrowserRow)
            continue;
        m_host.opened.clear();
        m_controller.sendToServiceClicked(row.tag);
        ASSERT_EQ(m_host.opened.size(), 1) << row.tag;
        HttpRequest request;
        request.url = QUrl(m_host.opened.first());
        const HttpResult result = HttpTransport::send(request);
        ASSERT_TRUE(result.hasReply()) << row.tag;
        const QString page = QString::fromUtf8(result.reply().body);
        // The link arrives with its blank intact, so whatever escaping the outgoing address uses
        // is undone by the page.
        EXPECT_TRUE(page.contains(QStringLiteral("<dd>http://x.example/a b</dd>"))) << row.tag;
        if (row.values.contains(SendToServices::Value::Title)) {
            EXPECT_TRUE(page.contains(QStringLiteral("<dd>Salt &amp; pepper &lt;b&gt;</dd>")))
                << row.tag;
        }
        if (row.values.contains(SendToServices::Value::Selection)) {
            EXPECT_TRUE(page.contains(QStringLiteral("<dd>Tom &amp; Jerry</dd>"))) << row.tag;
        }
    }
    // The number of requests must equal the number of endpoint names, tying the browser rows
    // fetched to the page endpoints.
    EXPECT_EQ(pages.requests().size(), SharePages::endpointNames().size());
}

TEST_F(SendToFlow, noAccountShowsTheSheetWithoutARequest)
{
    // With no stored name, tag 5 shows the Instapaper sheet and sends nothing. The form-encoded
    // title is held in pending() for when the sheet is answered.
    m_controller.sendToServiceClicked(5);
    EXPECT_EQ(m_sheets.accountSheets, QList<Account> { Account::Instapaper });
    EXPECT_TRUE(m_services.requests().isEmpty());
    EXPECT_EQ(m_controller.pending().instapapertxt, QStringLiteral("Salt%20%26%20pepper"));
}

TEST_F(SendToFlow, storedAccountIsValidatedThenSavedAndReported)
{
    // The stored name and password are checked first against /api/authenticate and are used for
    // /api/add only after that succeeds.
    setAccount(Account::Instapaper, QStringLiteral("demo"), QStringLiteral("demo"));
    m_controller.sendToServiceClicked(5);
    ASSERT_TRUE(waitForReport());
    EXPECT_EQ(
        m_sheets.alerts,
        QStringList { QStringLiteral("info|Article posted|This article has been posted to your "
                                     "Instapaper account.") });
    const QList<TestHttpRequest> requests = m_services.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].path, "/api/authenticate");
    EXPECT_EQ(requests[0].body, "username=demo&password=demo");
    EXPECT_EQ(requests[1].path, "/api/add");
    // The credentials travel in the POST body, together with the form-encoded title and an empty
    // selection.
    EXPECT_EQ(requests[1].body,
              "username=demo&password=demo&url=%68%74%74%70%3a%2f%2f%78%2e%65%78%61%6d%70%6c%65%2f"
              "%61%25%32%30%62&title=Salt%20%26%20pepper&selection=");
    ASSERT_EQ(m_services.savedItems().size(), 1);
    EXPECT_EQ(m_services.savedItems()[0].title, QStringLiteral("Salt & pepper"));
}

TEST_F(SendToFlow, pocketPostsAndReportsByNotice)
{
    // With notices on, success arrives as a notification named "Action succeeded" with sequence 0
    // instead of an alert.
    m_host.notices = true;
    setAccount(Account::Readitlater, QStringLiteral("demo"), QStringLiteral("demo"));
    m_controller.sendToServiceClicked(11);
    ASSERT_TRUE(waitForReport());
    EXPECT_EQ(m_host.notified,
              QStringList { QStringLiteral("Article posted|This article has been posted to your "
                                           "Pocket account.|Action succeeded|0") });
    EXPECT_EQ(m_services.requestsTo("/v2/auth").size(), 1);
    EXPECT_EQ(m_services.requestsTo("/v2/add").size(), 1);
}

TEST_F(SendToFlow, diigoWithAStoredPasswordSavesWithoutValidation)
{
    m_host.notices = true;
    setAccount(Account::Diigo, QStringLiteral("demo"), QStringLiteral("demo"));
    // With a stored password, this account sends a single POST carrying a Basic header and no
    // separate validation request.
    m_controller.sendToServiceClicked(13);
    ASSERT_TRUE(waitForReport());
    EXPECT_EQ(m_host.notified,
              QStringList { QStringLiteral("Article posted|This article has been posted to your "
                                           "Diigo account|Action succeeded|0") });
    const QList<TestHttpRequest> requests = m_services.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("Authorization"), "Basic ZGVtbzpkZW1v");

    // Without a stored password the sheet asks.
    setAccount(Account::Diigo, QStringLiteral("other"), QString());
    // "other" has no stored password, so the click opens the sheet instead of sending a request.
    m_controller.sendToServiceClicked(13);
    ASSERT_TRUE(spinUntil([&] { return !m_sheets.accountSheets.isEmpty(); }));
    EXPECT_EQ(m_sheets.accountSheets, QList<Account> { Account::Diigo });
}

TEST_F(SendToFlow, aRefusedStoredAccountOpensTheSheetSilently)
{
    // The service refuses the stored password, so the sheet opens with no alert and nothing
    // reaches /api/add.
    setAccount(Account::Instapaper, QStringLiteral("demo"), QStringLiteral("stale"));
    m_controller.sendToServiceClicked(5);
    ASSERT_TRUE(spinUntil([&] { return !m_sheets.accountSheets.isEmpty(); }));
    EXPECT_TRUE(m_sheets.alerts.isEmpty());
    EXPECT_TRUE(m_services.requestsTo("/api/add").isEmpty());
}

TEST_F(SendToFlow, theSheetLoopsOnAWrongAccountAndKeepsOnlyLongPasswords)
{
    // The service knows "solo" only with a one-character password.
    m_services.addAccount(QStringLiteral("solo"), QStringLiteral("x"));
    m_controller.sendToServiceClicked(5);
    ASSERT_EQ(m_sheets.accountSheets.size(), 1);

    // A wrong password raises a warning and shows the sheet again, which is the second sheet
    // entry.
    m_controller.accountSheetConfirmed(Account::Instapaper, QStringLiteral("solo"),
                                       QStringLiteral("wrong"), true);
    ASSERT_TRUE(spinUntil([&] { return m_sheets.accountSheets.size() == 2; }));
    EXPECT_EQ(m_sheets.alerts,
              QStringList { QStringLiteral("warning|Wrong account|Your account information could "
                                           "not be validated!\nPlease check your data and try "
                                           "again.") });

    // A one-character password is used but never kept.
    m_controller.accountSheetConfirmed(Account::Instapaper, QStringLiteral("solo"),
                                       QStringLiteral("x"), true);
    // The two reports are the warning above and this success alert.
    ASSERT_TRUE(waitForReport(2));
    EXPECT_EQ(m_sheets.alerts.constLast(),
              QStringLiteral("info|Article posted|This article has been posted to your Instapaper "
                             "account."));
    EXPECT_TRUE(storedPassword(Account::Instapaper, QStringLiteral("solo")).isNull());

    // A four-character password is stored, and "demo" becomes the pending Instapaper account.
    m_controller.accountSheetConfirmed(Account::Instapaper, QStringLiteral("demo"),
                                       QStringLiteral("demo"), true);
    ASSERT_TRUE(waitForReport(3));
    EXPECT_EQ(storedPassword(Account::Instapaper, QStringLiteral("demo")), QStringLiteral("demo"));
    EXPECT_EQ(m_controller.pending().instapapera, QStringLiteral("demo"));
}

TEST_F(SendToFlow, cancelForgetsTheStoredPassword)
{
    setAccount(Account::Readitlater, QStringLiteral("demo"), QStringLiteral("demo"));
    // Cancelling the sheet removes the stored password without any request to the service.
    m_controller.accountSheetCancelled(Account::Readitlater, QStringLiteral("demo"));
    ASSERT_TRUE(spinUntil(
        [&] { return storedPassword(Account::Readitlater, QStringLiteral("demo")).isNull(); }));
    EXPECT_TRUE(m_services.requests().isEmpty());
}

TEST_F(SendToFlow, aFailedSaveReportsNotPosted)
{
    setAccount(Account::Readitlater, QStringLiteral("demo"), QStringLiteral("demo"));
    // Only /v2/add is made to fail, so the failure comes from the save step.
    InjectedFailure serverError;
    serverError.statusCode = 503;
    m_services.injectFailure("/v2/add", serverError);
    m_controller.sendToServiceClicked(11);
    ASSERT_TRUE(waitForReport());
    // Notices are off here, so the failure arrives as an info alert.
    EXPECT_EQ(
        m_sheets.alerts,
        QStringList { QStringLiteral("info|Article not posted|An error occured. Please try again "
                                     "later!") });
}

TEST_F(SendToFlow, evernoteGetsRawTextsAndTheArticleTextForAShortSelection)
{
    setAccount(Account::Evernote, QStringLiteral("demo"), QStringLiteral("demo"));
    // A three-character selection is too short to use, so the article text stands in for it.
    m_host.context.currentSelection = QStringLiteral("abc");
    m_controller.sendToServiceClicked(14);
    ASSERT_TRUE(waitForReport());
    // pending() keeps the raw link with its blank and the raw content, not form-encoded values.
    EXPECT_EQ(m_controller.pending().evernoteurl, QStringLiteral("http://x.example/a b"));
    EXPECT_EQ(m_controller.pending().evernotedesc, QStringLiteral("<p>The text</p>"));
    ASSERT_EQ(m_notes.notes().size(), 1);
    EXPECT_EQ(m_notes.notes()[0].title, QStringLiteral("Salt & pepper"));
    // The note's content holds the text with break tags and a link whose HTML-escaped title is
    // shown.
    EXPECT_TRUE(m_notes.notes()[0].content.contains(QLatin1String(
        "<br/>The text <br/><a href=\"http://x.example/a b\">Salt &amp; pepper</a>")));
}

// Over every request the account services saw: credentials only in POST
// bodies or the Basic header, never in an address.
TEST_F(SendToFlow, credentialsNeverTravelInAnAddress)
{
    for (Account account : { Account::Instapaper, Account::Readitlater, Account::Diigo })
        setAccount(account, QStringLiteral("demo"), QStringLiteral("demo"));
    // Tags 5, 11 and 13 use the stored accounts, and the Diigo sheet confirmation adds a fourth
    // report.
    m_controller.sendToServiceClicked(5);
    m_controller.sendToServiceClicked(11);
    m_controller.sendToServiceClicked(13);
    m_controller.accountSheetConfirmed(Account::Diigo, QStringLiteral("demo"),
                                       QStringLiteral("demo"), false);
    ASSERT_TRUE(waitForReport(4));
    const QList<TestHttpRequest> requests = m_services.requests();
    EXPECT_EQ(requests.size(), 7);
    for (const TestHttpRequest &request : requests) {
        // target is the requested address, so the stored name must never appear in it. Requests to
        // /bookmarks must carry the Basic header, and every other request must be a POST.
        EXPECT_FALSE(request.target.contains("demo")) << request.target.constData();
        EXPECT_FALSE(request.hasHeader("Cookie"));
        if (request.path == "/bookmarks")
            EXPECT_EQ(request.header("Authorization"), "Basic ZGVtbzpkZW1v");
        else
            EXPECT_EQ(request.method, "POST");
    }
}

TEST_F(SendToFlow, mailOpensTheBuiltLinkAndShareFallsBackToIt)
{
    // Both calls must open the same mailto link. Each markup tag in the content becomes a blank,
    // so the body opens with %20, and the encoded link follows the text with no separator.
    m_controller.mailLinkToArticlePage();
    m_controller.shareML();
    ASSERT_EQ(m_host.mails.size(), 2);
    EXPECT_EQ(m_host.mails[0],
              QStringLiteral("mailto:?subject=Salt%20%26%20pepper&body=%20The%20text%20"
                             "http%3A%2F%2Fx.example%2Fa%20b"));
    EXPECT_EQ(m_host.mails[1], m_host.mails[0]);
}

} // namespace
} // namespace tavik::test
