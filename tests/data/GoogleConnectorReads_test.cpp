/*
 * Tests the connector's reads against the fixture's local HTTP server. It covers archived list
 * reads and their fallbacks, the query strings sent for item ids, search and likers, item details,
 * the user id and connection checks, URL shortening, replay of saved writes, edit tokens, activity
 * notifications, where the bearer token is attached and what the verbose log may hold. Each test
 * routes a reply or sets a fallback on m_server, calls the connector or a helper built on it
 * (UnreadCounts, TagList, GetPosts), then checks the answer and the requests the server recorded.
 * takeServiceDown() and a fresh MemoryReplyArchive let a test tell an answer from the network
 * apart from one taken from an archive.
 */
#include "data/archives/PersistentReplyArchive.h"
#include "data/reader/GetPosts.h"
#include "data/reader/GoogleConnector.h"
#include "data/reader/ReaderRequest.h"
#include "data/reader/TagList.h"
#include "data/reader/UnreadCounts.h"
#include "platform/NotificationCenter.h"
#include "support/JSON/SBJson.h"
#include "tests/common/CapturingLogger.h"
#include "tests/data/ReaderClientFixture.h"

namespace tavik::test {
namespace {

class GoogleConnectorReads : public ReaderClientTest
{
};

// A minimal reply in the service's object form. All four list reads accept it as a good reply.
const QByteArray GoodList = "<object><list name=\"subscriptions\"><object><string "
                            "name=\"id\">feed/http://a.example/</string></object></list></object>";
// Served with status 200 to show that a reply must also have the service's form, not only a good
// status.
const QByteArray ErrorPage = "<html><body>Service unavailable</body></html>";

// Each archived list read: what it answers for a good reply, an error page
// and no reply, with and without an archive from an earlier run. The
// subscription list's reply is kept by whoever applies it, not as it is read,
// and without a reply the read answers nothing: the kept list is no reply.
TEST_F(GoogleConnectorReads, listReadsFallBackToTheirArchives)
{
    // path and key name the request and its archive entry. emptyWhenDown marks a read that answers
    // empty rather than its archive when there is no reply at all. keptWhenRead is false only for
    // the subscription list, which this test archives itself.
    struct Read
    {
        const char *path;
        QString key;
        std::function<QString()> call;
        bool emptyWhenDown;
        bool keptWhenRead = true;
    };
    // Both helpers read through m_connector, so their replies go through its archive.
    UnreadCounts unread(&m_connector);
    TagList tags(&m_connector);
    const QList<Read> reads = {
        { "/reader/api/0/subscription/list", QStringLiteral("allSubscriptions"),
          [&] { return m_connector.getSubscriptionList(); }, false, false },
        { "/reader/api/0/preference/stream/list", QStringLiteral("subscriptionsOrder"),
          [&] { return m_connector.getFoldersOrder(); }, true },
        { "/reader/api/0/unread-count", QStringLiteral("unreadCounts"),
          [&] { return unread.getUnreadCounts(); }, false },
        { "/reader/api/0/tag/list", QStringLiteral("allTags"), [&] { return tags.getTagList(); },
          false },
    };
    for (const Read &read : reads) {
        SCOPED_TRACE(read.path);
        // Without an archive, an error page gives "".
        m_server.route("GET", read.path, TestHttpResponse::text(200, ErrorPage));
        // This runs first, before the read has any archive entry, so the error page can only give
        // an empty answer.
        EXPECT_EQ(read.call(), QString());
        m_server.route("GET", read.path, TestHttpResponse::text(200, GoodList));
        EXPECT_EQ(read.call(), QString::fromUtf8(GoodList));
        if (!read.keptWhenRead) {
            EXPECT_TRUE(m_archive->loadReply(read.key).isNull());
            // The subscription list read leaves its archive empty. The test stores the reply the
            // way code that applies the list would.
            m_archive->storeReply(read.key, QString::fromUtf8(GoodList));
        }
        EXPECT_EQ(m_archive->loadReply(read.key), QString::fromUtf8(GoodList));
        m_server.route("GET", read.path, TestHttpResponse::text(503, ErrorPage));
        // From here on, the reads that keep their reply answer the archived GoodList after a
        // failed reply. The subscription list answers nothing.
        EXPECT_EQ(read.call(), read.keptWhenRead ? QString::fromUtf8(GoodList) : QString());
        // A list is the service's word only with status 200.
        m_server.route("GET", read.path, TestHttpResponse::text(500, GoodList));
        EXPECT_EQ(read.call(), read.keptWhenRead ? QString::fromUtf8(GoodList) : QString());
        // The tag list always names the account's own streams: one that
        // names nothing is a glitch, and answers the archive.
        if (read.key == QLatin1String("allTags")) {
            m_server.route("GET", read.path,
                           TestHttpResponse::text(200, "<object><list name=\"tags\"/></object>"));
            // A 200 tag list that names no streams is treated like a failure and answers the
            // archive.
            EXPECT_EQ(read.call(), QString::fromUtf8(GoodList));
        }
        // None of the failed replies above replaced the archived entry.
        EXPECT_EQ(m_archive->loadReply(read.key), QString::fromUtf8(GoodList));
        const TestHttpRequest sent = m_server.requests().last();
        EXPECT_EQ(sent.header("Accept-Encoding"), "gzip");
        // Every read asks for gzip and sends this agent string.
        EXPECT_EQ(sent.header("User-Agent"), "Tavik 0.9/0.9 (gzip)");
    }
    takeServiceDown();
    for (const Read &read : reads) {
        SCOPED_TRACE(read.path);
        // With no reply at all, the folder order answers empty despite its archive, and the
        // subscription list answers nothing. The other two answer their archives.
        EXPECT_EQ(read.call(),
                  read.emptyWhenDown || !read.keptWhenRead ? QString()
                                                           : QString::fromUtf8(GoodList));
    }
    // Down, and no archive from an earlier run.
    m_connector.setListReplyArchive(std::make_shared<MemoryReplyArchive>());
    for (const Read &read : reads) {
        SCOPED_TRACE(read.path);
        const QString text = read.call();
        EXPECT_TRUE(text.isEmpty());
        EXPECT_FALSE(text.isNull());
    }
}

TEST_F(GoogleConnectorReads, subscriptionListSurvivesInTheAccountArchiveFile)
{
    // A second PersistentReplyArchive, built fresh, loads what the first stored. The entry
    // therefore outlives the instance that wrote it.
    auto archive = std::make_shared<PersistentReplyArchive>();
    m_connector.setListReplyArchive(archive);
    m_server.route("GET", "/reader/api/0/subscription/list", TestHttpResponse::text(200, GoodList));
    const QString read = m_connector.getSubscriptionList();
    EXPECT_EQ(read, QString::fromUtf8(GoodList));
    // Kept as the list applied, it is there for the next start.
    archive->storeReply(QStringLiteral("allSubscriptions"), read);
    EXPECT_EQ(PersistentReplyArchive().loadReply(QStringLiteral("allSubscriptions")),
              QString::fromUtf8(GoodList));
}

TEST_F(GoogleConnectorReads, itemIdReadsSendTheCallersQuery)
{
    m_server.setFallback([](const TestHttpRequest &, TestServerState &) {
        // The fallback answers every request. The ids come back as strings, including the negative
        // one.
        return TestHttpResponse::text(200, R"({"itemRefs":[{"id":"12"},{"id":"-5"}]})");
    });
    const QString query = QStringLiteral("s=user/-/state/com.google/reading-list&");
    EXPECT_EQ(m_connector.getJSONIDsForFeed(query, QStringLiteral("0"), QStringLiteral("200")),
              QStringList({ "12", "-5" }));
    // Worked example of the targets below. The caller's query, with its trailing "&", is sent
    // verbatim, followed by n. A second argument of "0" adds no ot, while "77" adds ot=77. The
    // JSON variants add output=json, and the two scroll variants add co, client and
    // includeAllDirectStreamIds.
    m_connector.getIDsForFeedAsJSON(query, QStringLiteral("77"), QStringLiteral("10000"));
    m_connector.getIDsForFeed(query, QStringLiteral("77"), QStringLiteral("50"));
    const QList<TestHttpRequest> sent = m_server.requests();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(
        sent[0].target,
        "/reader/api/0/stream/items/ids?s=user/-/state/com.google/reading-list&n=200&output=json");
    EXPECT_EQ(sent[1].target,
              "/reader/api/0/stream/items/ids?s=user/-/state/com.google/reading-list&n=10000&ot=77"
              "&output=json&co=true&client=scroll&includeAllDirectStreamIds=true");
    EXPECT_EQ(sent[2].target,
              "/reader/api/0/stream/items/ids?s=user/-/state/com.google/reading-list&n=50&ot=77"
              "&co=true&client=scroll&includeAllDirectStreamIds=true");

    m_server.setFallback([](const TestHttpRequest &, TestServerState &) {
        return TestHttpResponse::text(200, R"( {"itemRefs":[{"id":"12"}]})");
    });
    // This reply, asked for with an empty second argument and n=1, must give an empty list.
    EXPECT_TRUE(m_connector.getJSONIDsForFeed(query, {}, QStringLiteral("1")).isEmpty());
}

TEST_F(GoogleConnectorReads, searchEscapesTheQueryAndScopesOnlyWithASearchIn)
{
    m_server.setFallback([](const TestHttpRequest &, TestServerState &) {
        return TestHttpResponse::text(200, "<object></object>");
    });
    // An empty searchIn adds no s parameter. The query is percent-encoded, so "a&b c#d" is sent as
    // "a%26b%20c%23d".
    UserDefaults::standardUserDefaults().setString(QStringLiteral("searchIn"), QString(""));
    EXPECT_EQ(m_connector.getIDSForSearch(QStringLiteral("a&b c#d")),
              QStringLiteral("<object></object>"));
    // With searchIn set, it is sent as s with its slashes kept and its space escaped ("A%20B").
    // The likers request below passes the item id unescaped.
    UserDefaults::standardUserDefaults().setString(QStringLiteral("searchIn"),
                                                   QStringLiteral("user/-/label/A B"));
    m_connector.getIDSForSearch(QStringLiteral("x"));
    m_connector.getLikesForPost(QStringLiteral("tag:google.com,2005:reader/item/1"));
    const QList<TestHttpRequest> sent = m_server.requests();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].target,
              "/reader/api/0/search/items/ids?q=a%26b%20c%23d&num=50&output=xml&client=scroll");
    EXPECT_EQ(sent[1].target,
              "/reader/api/0/search/items/ids?q=x&num=50&s=user/-/label/A%20B"
              "&output=xml&client=scroll");
    EXPECT_EQ(
        sent[2].target,
        "/reader/api/0/item/likers?i=tag:google.com,2005:reader/item/1&output=xml&client=scroll");
}

TEST_F(GoogleConnectorReads, itemDetailsPostTheIdsAfterAFreshTokenAndResetTheContinuation)
{
    // A continuation set before the call must be null afterwards.
    m_connector.set_contid(QStringLiteral("CAB"));
    m_server.route("POST", "/reader/api/0/stream/items/contents",
                   TestHttpResponse::text(200,
                                          "{\"items\":[{\"id\":\"x1\",\"title\":\"a\tb\","
                                          "\"categories\":[\"user/1/state/com.google/read\"]}]}"));
    // The ids are posted after the edit token the fixture serves ("tok123"), one i= field each in
    // order. The tab in the title is read back as a space, and the read-state category makes the
    // article read.
    const auto articles = m_connector.getItemDetails({ QStringLiteral("1"), QStringLiteral("2") });
    ASSERT_TRUE(articles.has_value());
    ASSERT_EQ(articles->size(), 1);
    EXPECT_EQ(articles->first()->title(), QStringLiteral("a b"));
    EXPECT_FALSE(articles->first()->unread());
    EXPECT_TRUE(m_connector._contid().isNull());
    const TestHttpRequest sent = m_server.requests().last();
    EXPECT_EQ(sent.target, "/reader/api/0/stream/items/contents?client=scroll");
    EXPECT_EQ(sent.body, "T=tok123&i=1&i=2");

    takeServiceDown();
    // With no reply, the call answers no value rather than an empty list.
    EXPECT_FALSE(m_connector.getItemDetails({ QStringLiteral("1") }).has_value());
}

TEST_F(GoogleConnectorReads, ownUserIdIsFetchedOnceAndNotKeptOnFailure)
{
    // A reply without a userId gives "" and is not cached, so the second call asks again. After
    // the good reply, the fourth call is served from the cache: three requests in all.
    m_server.route("GET", "/reader/api/0/user-info", TestHttpResponse::text(200, R"({"x":1})"));
    EXPECT_EQ(m_connector.selfUserID(), QStringLiteral(""));
    EXPECT_EQ(m_connector.selfUserID(), QStringLiteral(""));
    m_server.route("GET", "/reader/api/0/user-info",
                   TestHttpResponse::text(200, R"({"userId":"0123","userName":"A"})"));
    EXPECT_EQ(m_connector.selfUserID(), QStringLiteral("0123"));
    EXPECT_EQ(m_connector.selfUserID(), QStringLiteral("0123"));
    EXPECT_EQ(m_server.requests().size(), 3);
    EXPECT_EQ(m_server.requests().last().target, "/reader/api/0/user-info?output=json");
}

TEST_F(GoogleConnectorReads, isConnectedOnlyForTheServicesObjectForm)
{
    // Each reply with whether it should count as connected. Only the first row's object with a
    // string field counts; a number field or an HTML page does not.
    const QList<QPair<QByteArray, bool>> rows = {
        { "<object><string name=\"userId\">1</string></object>", true },
        { "<object><number name=\"x\">1</number></object>", false },
        { "<html>Sign in</html>", false },
    };
    for (const auto &[reply, connected] : rows) {
        m_server.route("GET", "/reader/api/0/user-info", TestHttpResponse::text(200, reply));
        EXPECT_EQ(m_connector.isConnected(), connected) << reply.toStdString();
    }
    EXPECT_EQ(m_server.requests().last().target, "/reader/api/0/user-info?output=xml");
}

TEST_F(GoogleConnectorReads, shortenerSendsJsonFromTheWriterAndChecksTheKind)
{
    signIn();
    m_server.route(
        "POST", "/urlshortener/v1/url",
        TestHttpResponse::text(200, R"({"kind":"urlshortener#url","id":"http://g.co/x"})"));
    // The address holds a quote and a backslash. Parsing the sent body as JSON and getting the
    // address back shows the body was written with proper escaping.
    const QString address = QStringLiteral("http://a.com/?q=\"x\"\\");
    EXPECT_EQ(m_connector.shortenURL(address), QStringLiteral("http://g.co/x"));
    const TestHttpRequest sent = m_server.requests().last();
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.header("Authorization"), "Bearer access-1");
    EXPECT_EQ(JSONValue(sent.body).toMap().value(QStringLiteral("longUrl")).toString(), address);

    // A reply of any other kind gives an empty answer even though it carries an id.
    m_server.route("POST", "/urlshortener/v1/url",
                   TestHttpResponse::text(200, R"({"kind":"other","id":"http://g.co/x"})"));
    EXPECT_EQ(m_connector.shortenURL(address), QString());
}

TEST_F(GoogleConnectorReads, replayAppendsAFreshTokenAndSendsOnlyToTheReaderApi)
{
    m_server.setFallback([](const TestHttpRequest &, TestServerState &) {
        return TestHttpResponse::text(200, "OK");
    });
    const QString url = serverUrl("/reader/api/0/edit-tag?client=scroll");
    // A body ending in "T=" gets a freshly fetched token appended. That fetch is the first request
    // recorded, which is why the replay is sent[1].
    EXPECT_EQ(m_connector.replaySavedRequest(url, QStringLiteral("ac=edit-tags&i=1&T=")),
              GoogleConnector::ReplayOutcome::Accepted);
    const QList<TestHttpRequest> sent = m_server.requests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].body, "ac=edit-tags&i=1&T=tok123");

    m_server.clearRequests();
    // Refused: a path outside the reader API, one that climbs out of it with dot segments, another
    // loopback host on the same port, and an https host elsewhere.
    const QStringList refused = {
        serverUrl("/elsewhere"),
        serverUrl("/reader/api/0/../../x"),
        QStringLiteral("http://127.0.0.2:%1/reader/api/0/edit-tag").arg(m_server.port()),
        QStringLiteral("https://evil.example/reader/api/0/edit-tag"),
    };
    for (const QString &bad : refused) {
        EXPECT_EQ(m_connector.replaySavedRequest(bad, QStringLiteral("a=b&T=")),
                  GoogleConnector::ReplayOutcome::Refused)
            << bad.toStdString();
        // Retired: the replay counts it as finished, though nothing went out.
        EXPECT_TRUE(m_connector.sendSavedRequestToURL(bad, QStringLiteral("a=b&T=")));
    }
    EXPECT_TRUE(m_server.requests().isEmpty());

    m_server.setFallback([](const TestHttpRequest &, TestServerState &) {
        return TestHttpResponse::text(200, "Error");
    });
    // An accepted URL whose reply is "Error" is not counted as finished, so the saved request
    // stays to be replayed.
    EXPECT_FALSE(m_connector.sendSavedRequestToURL(url, QStringLiteral("a=b&T=")));
}

TEST_F(GoogleConnectorReads, theTokenIsTheWholeReplyUnlessTheServiceRefusesIt)
{
    struct Row
    {
        int status;
        QByteArray body;
        QString token;
    };
    // Each status and body with the token expected. Status 200 and 500 return the body verbatim,
    // including its space and newline. Statuses 400, 401 and 403 give "".
    const QList<Row> rows = {
        { 200, "tok 1\n", QStringLiteral("tok 1\n") },
        { 500, "oops", QStringLiteral("oops") },
        { 400, "bad", QStringLiteral("") },
        { 401, "denied", QStringLiteral("") },
        { 403, "denied", QStringLiteral("") },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.status);
        m_server.route("GET", "/reader/api/0/token", TestHttpResponse::text(row.status, row.body));
        const QString token = m_connector.getToken();
        EXPECT_EQ(token, row.token);
        // The token is never null, even when refused or when the service is down.
        EXPECT_FALSE(token.isNull());
    }
    takeServiceDown();
    EXPECT_EQ(m_connector.getToken(), QStringLiteral(""));
}

// Only search, likers and the replay of queued writes turn the spinner on
// among the reads; the writes have their own test.
TEST_F(GoogleConnectorReads, activityIsAnnouncedOnlyForSearchLikersAndReplay)
{
    m_server.setFallback([](const TestHttpRequest &, TestServerState &) {
        return TestHttpResponse::text(200, "OK");
    });
    QStringList seen;
    auto &center = NotificationCenter::defaultCenter();
    // Both observers share one list, so a row's order of start and stop is visible. seen is
    // cleared before each row.
    const auto watch = [&](const Notification &n) { seen.append(n.name); };
    const auto start = center.addObserver(QStringLiteral("networkActivityStart"), {}, watch);
    const auto stop = center.addObserver(QStringLiteral("networkActivityStop"), {}, watch);
    GetPosts fetcher;
    fetcher.setGoogcon(&m_connector);
    UnreadCounts unread(&m_connector);
    TagList tags(&m_connector);
    const QList<QPair<const char *, std::function<void()>>> rows = {
        { "search", [&] { m_connector.getIDSForSearch(QStringLiteral("q")); } },
        { "likers", [&] { m_connector.getLikesForPost(QStringLiteral("1")); } },
        { "replay",
          [&] {
              m_connector.sendSavedRequestToURL(serverUrl("/reader/api/0/edit-tag"),
                                                QStringLiteral("a=b&T="));
          } },
        { "token", [&] { m_connector.getToken(); } },
        { "subscriptions", [&] { m_connector.getSubscriptionList(); } },
        { "folders", [&] { m_connector.getFoldersOrder(); } },
        { "unread counts", [&] { unread.getUnreadCounts(); } },
        { "tags", [&] { tags.getTagList(); } },
        { "ids",
          [&] { m_connector.getIDsForFeed(QStringLiteral("s=a&"), QStringLiteral("0"), "1"); } },
        { "item details", [&] { m_connector.getItemDetails({ QStringLiteral("1") }); } },
        { "items by id", [&] { fetcher.getPostsDataForIDs(QStringLiteral("i=1&")); } },
        { "stream page", [&] { fetcher.getPosts(QStringLiteral("feed/x"), "1", QString()); } },
    };
    for (const auto &[name, read] : rows) {
        SCOPED_TRACE(name);
        seen.clear();
        read();
        // Only the first three rows should post start then stop. Every other read must post
        // nothing.
        const bool announced = QByteArray(name) == "search" || QByteArray(name) == "likers"
            || QByteArray(name) == "replay";
        EXPECT_EQ(seen,
                  announced ? QStringList({ "networkActivityStart", "networkActivityStop" })
                            : QStringList());
    }
    // The observers capture seen by reference, so they are removed before it goes out of scope.
    center.removeObserver(start);
    center.removeObserver(stop);
}

TEST_F(GoogleConnectorReads, theBearerTokenIsNotAddedForAHostThatIsNotConfigured)
{
    signIn();
    TestHttpServer elsewhere;
    ASSERT_TRUE(elsewhere.start());
    elsewhere.setFallback([](const TestHttpRequest &, TestServerState &) {
        return TestHttpResponse::text(200, "x");
    });
    m_server.setFallback([](const TestHttpRequest &, TestServerState &) {
        return TestHttpResponse::text(200, "x");
    });
    HttpRequest foreign
        = ReaderRequest::get(elsewhere.url("/reader/api/0/user-info"), tavik::ReplyKind::Small);
    // The request goes to a second local server with its own port. The bearer token is added only
    // for the configured server, as the second request shows.
    EXPECT_TRUE(m_connector.sendRequest(foreign, {}).hasReply());
    EXPECT_FALSE(elsewhere.requests().last().hasHeader("Authorization"));

    HttpRequest own
        = ReaderRequest::get(m_server.url("/reader/api/0/user-info"), tavik::ReplyKind::Small);
    EXPECT_TRUE(m_connector.sendRequest(own, {}).hasReply());
    EXPECT_EQ(m_server.requests().last().header("Authorization"), "Bearer access-1");
}

// At the verbose level replies are logged, but never one that is a secret.
TEST_F(GoogleConnectorReads, secretsStayOutOfTheVerboseLog)
{
    LogCapture capture;
    // Raised for the calls below and lowered again before the log is read, so every line checked
    // comes from these calls.
    m_connector.setLogLevel(15);
    m_server.route("GET", "/reader/api/0/token", TestHttpResponse::text(200, "edittoken77"));
    m_server.route("POST", "/accounts/ClientLogin",
                   TestHttpResponse::text(200, "SID=sid77\nLSID=lsid77\nAuth=auth77\n"));
    m_server.route("GET", "/reader/api/0/user-info", TestHttpResponse::text(200, "visible77"));
    EXPECT_EQ(m_connector.getToken(), QStringLiteral("edittoken77"));
    // The password reaches the connector here, and the ClientLogin reply holds three secrets. None
    // of them may reach the log, though the user-info reply does.
    EXPECT_EQ(
        m_connector.checkAccount(QStringLiteral("a@b.c"), QStringLiteral("pw77"), {}, {}).size(),
        4);
    m_connector.isConnected();
    // An error whose data carries an access token, delivered as if a sheet had failed with it. The
    // token must not be logged either.
    m_connector.windowControllerFinishedWithAuth(
        nullptr,
        Error(QStringLiteral("com.google.HTTPStatus"), 400,
              { { QStringLiteral("data"), QByteArray("{\"access_token\":\"bearer77\"}") } }));
    m_connector.setLogLevel(7);

    const QString log = capture.texts().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QLatin1String("visible77")));
    for (const char *secret : { "edittoken77", "sid77", "auth77", "pw77", "bearer77" })
        EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret;
}

} // namespace
} // namespace tavik::test
