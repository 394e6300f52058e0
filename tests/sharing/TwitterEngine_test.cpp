/*
 * Tests the Twitter client layer. It covers KPTwitterXMLParser's mapping of XML replies to variant
 * maps, and how KPTwitterEngine builds requests and lets reply status and call type decide what
 * its delegate hears. It also covers KPTwitterRestCalls' parameter rules and the connection
 * settings of the plain and OAuth engines. Engine tests run against a ReplyServer that answers
 * every call with the reply the test last set. They then wait on the event loop until
 * RecordingDelegate has the expected events and the engine has no open connections. The last test
 * goes through the token exchange with a MicroblogService before sending.
 */
#include "platform/UserDefaults.h"
#include "sharing/twitter/KPTwitterEngine.h"
#include "sharing/twitter/KPTwitterEngineDelegate.h"
#include "sharing/twitter/KPTwitterXMLParser.h"
#include "sharing/twitter/YHOAuthTwitterEngine.h"
#include "support/http/HttpTransport.h"
#include "tests/common/TestSupport.h"
#include "tests/sharing/SharingTestSupport.h"
#include "tools/FormFields.h"
#include "tools/sharing/MicroblogService.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace tavik::test {
namespace {

using Call = KPTwitterRestCalls::Call;

// ---- parser -------------------------------------------------------------

TEST(KPTwitterXMLParser, statusKeepsItsTextWhenTheUserComesFirst)
{
    // The user element comes before the text inside the status, and the text holds an escaped '&',
    // so the parser must keep the status's own text and decode the entity.
    const QByteArray xml = "<?xml version=\"1.0\"?><statuses><status>\n"
                           "  <user><id>7</id><screen_name>ann</screen_name>"
                           "<protected>false</protected></user>\n"
                           "  <text>Salt &amp; pepper</text>\n"
                           "  <created_at>Wed Aug 27 13:08:45 +0200 2008</created_at>\n"
                           "  <truncated>true</truncated>\n"
                           "</status><status><text>second</text></status></statuses>";
    // 5 is the request type copied into each top-level object as source_api_request_type.
    const auto result = KPTwitterXMLParser::parse(xml, KPTwitterXMLParser::statuses(), 5);
    ASSERT_TRUE(result.error.isNull());
    ASSERT_EQ(result.parsedObjects.size(), 2);
    const QVariantMap status = result.parsedObjects.at(0).toMap();
    EXPECT_EQ(status.value("text"), QStringLiteral("Salt & pepper"));
    EXPECT_EQ(status.value("truncated"), true);
    EXPECT_EQ(status.value("source_api_request_type"), 5);
    // The offset is honoured: 13:08:45 at +02:00 is 11:08:45 UTC.
    EXPECT_EQ(status.value("created_at").toDateTime().toSecsSinceEpoch(),
              QDateTime::fromString("2008-08-27T11:08:45Z", Qt::ISODate).toSecsSinceEpoch());
    const QVariantMap user = status.value("user").toMap();
    EXPECT_EQ(user.value("screen_name"), QStringLiteral("ann"));
    // Booleans arrive typed, not as the text "false".
    EXPECT_EQ(user.value("protected").typeId(), QMetaType::Bool);
    EXPECT_EQ(user.value("protected"), false);
    // Only the top-level object gets the request type; the nested user does not.
    EXPECT_FALSE(user.contains("source_api_request_type"));
    EXPECT_EQ(result.parsedObjects.at(1).toMap().value("text"), QStringLiteral("second"));
}

TEST(KPTwitterXMLParser, variantsOpenTheirOwnObjects)
{
    struct Case
    {
        const char *name;
        KPTwitterXMLParser::Variant variant;
        QByteArray xml;
        QVariantMap expected; // of the first object, key -> value
    };
    // users() turns the nested status into a map inside the user, and messages() makes maps of
    // sender and recipient. misc() takes the first element itself as the object, and a created_at
    // that is no date stays text.
    const QList<Case> cases = {
        { "users: status nested in the user",
          KPTwitterXMLParser::users(),
          "<users><user><name>Ann</name><status><text>hi</text></status>"
          "<following>true</following></user></users>",
          { { "name", "Ann" },
            { "following", true },
            { "status", QVariantMap { { "text", "hi" } } },
            { "source_api_request_type", 4 } } },
        { "direct message with sender and recipient",
          KPTwitterXMLParser::messages(),
          "<direct-messages><direct_message><text>psst</text>"
          "<sender><screen_name>a</screen_name></sender>"
          "<recipient><screen_name>b</screen_name></recipient></direct_message></direct-messages>",
          { { "text", "psst" },
            { "sender", QVariantMap { { "screen_name", "a" } } },
            { "recipient", QVariantMap { { "screen_name", "b" } } },
            { "source_api_request_type", 4 } } },
        { "misc: the first element is the object",
          KPTwitterXMLParser::misc(),
          "<hash><remaining_hits>97</remaining_hits><reset_time>soon</reset_time>"
          "<created_at>not a date</created_at></hash>",
          { { "remaining_hits", 97 },
            { "reset_time", "soon" },
            { "created_at", "not a date" },
            { "source_api_request_type", 4 } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = KPTwitterXMLParser::parse(c.xml, c.variant, 4);
        ASSERT_TRUE(result.error.isNull()) << qPrintable(result.error.description());
        ASSERT_EQ(result.parsedObjects.size(), 1);
        const QVariantMap object = result.parsedObjects.first().toMap();
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
            EXPECT_EQ(object.value(it.key()), it.value()) << qPrintable(it.key());
    }
    // Numbers in misc replies come back as 64-bit integers.
    EXPECT_EQ(KPTwitterXMLParser::parse("<hash><remaining_hits>97</remaining_hits></hash>",
                                        KPTwitterXMLParser::misc(), 3)
                  .parsedObjects.first()
                  .toMap()
                  .value("remaining_hits")
                  .typeId(),
              QMetaType::LongLong);
}

TEST(KPTwitterXMLParser, emptyAndBrokenRepliesAreErrors)
{
    // An empty reply, a document cut off mid-element and plain text all give an error.
    for (const QByteArray &xml :
         { QByteArray(), QByteArray("<status><text>cut"), QByteArray("Rate limit exceeded") })
        EXPECT_FALSE(
            KPTwitterXMLParser::parse(xml, KPTwitterXMLParser::statuses(), 5).error.isNull())
            << xml.constData();
}

// ---- engine -------------------------------------------------------------

class RecordingDelegate : public KPTwitterEngineDelegate
{
public:
    // Events are kept in the order the delegate hears them.
    QStringList events;
    void requestSucceeded(const QString &) override { events.append("succeeded"); }
    void requestFailed(const QString &, const Error &error) override
    {
        // The code is added only for the HTTP domain, so a failure in another domain shows as the
        // domain alone.
        events.append("failed:" + error.domain()
                      + (error.domain() == "HTTP" ? ":" + QString::number(error.code()) : ""));
    }
    void statusesReceived(const QVariantList &statuses, const QString &) override
    {
        events.append("statuses:" + QString::number(statuses.size()));
    }
    void miscInfoReceived(const QVariantList &values, const QString &) override
    {
        events.append("misc:" + QString::number(values.size()));
    }
};

// A service that answers every request under "/1/" with `reply`.
class ReplyServer : public StandInService
{
public:
    // Read by the route on each request; tests write it through locked().
    TestHttpResponse reply;
    ReplyServer()
    {
        // The "*" method takes every verb.
        addRoute(
            "*", "/1/", [this](const TestHttpRequest &) { return reply; }, true);
    }
};

class EngineReplies : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        // The domain includes the /1 path, so every call lands under the server's "/1/" route.
        m_engine.setAPIDomain(QStringLiteral("127.0.0.1:%1/1").arg(m_server.port()));
        // Plain HTTP is accepted here only because the domain is loopback, as the settings test
        // checks.
        ASSERT_TRUE(m_engine.setUsesSecureConnection(false));
    }
    // A reply still on its way when the test ends would reach a torn-down
    // fixture: every test ends once its connections have.
    void TearDown() override
    {
        spinUntil([&] { return m_engine.numberOfConnections() == 0; });
    }
    bool waitForEvents(qsizetype count)
    {
        // Waiting for the connections as well keeps a row's late callbacks out of the next row's
        // events; false if either wait runs out.
        return spinUntil([&] { return m_delegate.events.size() >= count; })
            && spinUntil([&] { return m_engine.numberOfConnections() == 0; });
    }

    ReplyServer m_server;
    RecordingDelegate m_delegate;
    KPTwitterEngine m_engine { &m_delegate };
};

// A minimal status with a date the parser reads, used as the reply for successful calls.
const QByteArray StatusXml = "<?xml version=\"1.0\"?><status><created_at>Sun Jan 01 00:01:00 "
                             "+0000 2012</created_at><text>t</text></status>";

TEST_F(EngineReplies, statusAndTypeDecideWhatTheDelegateHears)
{
    struct Case
    {
        const char *name;
        Call call;
        TestHttpResponse reply;
        QStringList expected;
    };
    // The server closes the connection before any reply.
    TestHttpResponse dropped;
    dropped.delivery = TestHttpResponse::Delivery::DropBeforeReply;
    // A status of 400 or more gives only a failure with the code, even with a valid body, and 304
    // is a success with an empty list. A generic call such as CheckUserCredentials never parses
    // the body, and an empty 200 body succeeds and then fails in the parser.
    const QList<Case> cases = {
        { "status parsed",
          Call::SendUpdate,
          TestHttpResponse::text(200, StatusXml),
          { "succeeded", "statuses:1" } },
        { "400 and above fail with the status",
          Call::SendUpdate,
          TestHttpResponse::text(403, StatusXml),
          { "failed:HTTP:403" } },
        { "401 is a status like any other",
          Call::SendUpdate,
          TestHttpResponse::text(401, "Could not authenticate you."),
          { "failed:HTTP:401" } },
        { "304 gives an empty list",
          Call::GetPublicTimeline,
          TestHttpResponse::text(304, ""),
          { "succeeded", "statuses:0" } },
        { "generic type ignores the body",
          Call::CheckUserCredentials,
          TestHttpResponse::text(200, "not xml"),
          { "succeeded" } },
        { "empty body fails after succeeding",
          Call::SendUpdate,
          TestHttpResponse::text(200, ""),
          { "succeeded", "failed:KPTwitterXMLParser" } },
        { "misc values",
          Call::GetRateLimitStatus,
          TestHttpResponse::text(200, "<hash><remaining_hits>3</remaining_hits></hash>"),
          { "succeeded", "misc:1" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_delegate.events.clear();
        m_server.locked([&] { m_server.reply = c.reply; });
        // sendUpdate takes text, so it goes its own way; every other call goes through
        // sendRestCall with no user and no parameters.
        const QString id = c.call == Call::SendUpdate
            ? m_engine.sendUpdate(QStringLiteral("hello"))
            : m_engine.sendRestCall(c.call, QString(), {});
        // A non-empty id shows the request was started.
        ASSERT_FALSE(id.isEmpty());
        ASSERT_TRUE(waitForEvents(c.expected.size()));
        EXPECT_EQ(m_delegate.events, c.expected);
    }

    m_delegate.events.clear();
    m_server.locked([&] { m_server.reply = dropped; });
    m_engine.sendUpdate(QStringLiteral("hello"));
    ASSERT_TRUE(waitForEvents(1));
    ASSERT_EQ(m_delegate.events.size(), 1);
    // The dropped connection fails in a domain other than HTTP, so no status 0 is reported.
    EXPECT_TRUE(m_delegate.events.first().startsWith("failed:"));
    EXPECT_NE(m_delegate.events.first(), QStringLiteral("failed:HTTP:0"));
}

TEST_F(EngineReplies, closedConnectionsNeverReport)
{
    TestHttpResponse slow = TestHttpResponse::text(200, StatusXml);
    // The 300 ms delay keeps the request open long enough to close it first.
    slow.delayMs = 300;
    m_server.locked([&] { m_server.reply = slow; });
    const QString id = m_engine.sendUpdate(QStringLiteral("hello"));
    EXPECT_EQ(m_engine.connectionIdentifiers(), QStringList { id });
    // Closing drops the connection from the count at once.
    m_engine.closeConnection(id);
    EXPECT_EQ(m_engine.numberOfConnections(), 0);
    // Waiting 600 ms, well past the delay, gives a late reply time to arrive; none reaches the
    // delegate.
    spinUntil([] { return false; }, 600);
    EXPECT_TRUE(m_delegate.events.isEmpty());
}

TEST_F(EngineReplies, sendUpdateBodyCutsAndNumbers)
{
    m_server.locked([&] { m_server.reply = TestHttpResponse::text(200, StatusXml); });
    // A null status sends nothing and returns a null id.
    EXPECT_TRUE(m_engine.sendUpdate(QString()).isNull());
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two units
    struct Case
    {
        QString text;
        qint64 inReplyTo;
        QString expectedStatus;
        QString expectedReplyTo;
    };
    // 141 units are cut to 140, while 139 units plus the emoji, 141 in all, are cut to 139 because
    // unit 140 would split the pair. 4294967301 is 2^32 + 5 and must arrive in full; 0 and -1 send
    // no in_reply_to_status_id.
    const QList<Case> cases = {
        { QString(140, 'a'), 0, QString(140, 'a'), QString() },
        { QString(141, 'b'), 4294967301LL, QString(140, 'b'), "4294967301" },
        { QString(139, 'c') + emoji, -1, QString(139, 'c'), QString() },
        { "Caf\u00e9 & cr\u00e8me: 100% + tips! ~ok", 0, "Caf\u00e9 & cr\u00e8me: 100% + tips! ~ok",
          QString() },
    };
    for (const Case &c : cases) {
        m_server.clearRequests();
        m_engine.sendUpdate(c.text, c.inReplyTo);
        ASSERT_TRUE(spinUntil([&] { return m_server.requests().size() == 1; }));
        const TestHttpRequest request = m_server.requests().first();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/1/statuses/update.xml");
        const FormFields fields(request.body);
        EXPECT_EQ(fields.value("status"), c.expectedStatus);
        EXPECT_EQ(fields.value("in_reply_to_status_id"), c.expectedReplyTo);
        EXPECT_EQ(fields.contains("in_reply_to_status_id"), !c.expectedReplyTo.isNull());
        EXPECT_EQ(fields.value("source"), QStringLiteral("kptwitterengine"));
        EXPECT_EQ(request.header("X-Twitter-Client"), "KPTwitterEngine");
    }
    // Spaces become %20, and '&', ':', '%' and '+' are escaped; é goes as its UTF-8 bytes, while
    // '!' and '~' stay as they are. status comes first, then source.
    EXPECT_TRUE(m_server.requests().first().body.startsWith(
        "status=Caf%C3%A9%20%26%20cr%C3%A8me%3A%20100%25%20%2B%20tips!%20~ok&source="));
}

TEST_F(EngineReplies, otherCutsKeepSurrogatePairsWhole)
{
    m_server.locked([&] { m_server.reply = TestHttpResponse::text(200, StatusXml); });
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // 139 units plus the pair would be 141, so the message keeps 139 rather than split the pair.
    m_engine.sendDirectMessage(QString(139, 'd') + emoji, QStringLiteral("ann"));
    // The location likewise drops the pair whole and keeps its 30 units.
    m_engine.setLocation(QString(30, 'l') + emoji);
    ASSERT_TRUE(spinUntil([&] { return m_server.requests().size() == 2; }));
    // The two requests may arrive in either order, so they are indexed by path.
    QHash<QByteArray, FormFields> byPath;
    for (const TestHttpRequest &request : m_server.requests())
        byPath.insert(request.path, FormFields(request.body));
    EXPECT_EQ(byPath.value("/1/direct_messages/new.xml").value("text"), QString(139, 'd'));
    EXPECT_EQ(byPath.value("/1/direct_messages/new.xml").value("user"), QStringLiteral("ann"));
    EXPECT_EQ(byPath.value("/1/account/update_location.xml").value("location"), QString(30, 'l'));
}

TEST_F(EngineReplies, aCallsParametersTravelInItsQuery)
{
    m_server.locked([&] { m_server.reply = TestHttpResponse::text(200, StatusXml); });
    KPTwitterRestCalls::Arguments arguments;
    // A UTC time, sent below as an HTTP date.
    arguments.since = QDateTime(QDate(2012, 3, 3), QTime(23, 2, 3), Qt::UTC);
    m_engine.sendRestCall(Call::GetFollowedTimeline, QStringLiteral("ann"),
                          KPTwitterRestCalls::parameters(Call::GetFollowedTimeline, arguments));
    ASSERT_TRUE(waitForEvents(2));
    const TestHttpRequest request = m_server.requests().first();
    EXPECT_EQ(request.path, "/1/statuses/friends_timeline/ann.xml");
    // The user goes into the path, since is encoded as an HTTP date, and count falls back to 20.
    EXPECT_EQ(request.query, "since=Sat%2C%2003%20Mar%202012%2023%3A02%3A03%20GMT&count=20");
}

TEST_F(EngineReplies, basicHeaderStaysOnOneLine)
{
    m_server.locked([&] { m_server.reply = TestHttpResponse::text(200, StatusXml); });
    // 90 'n' plus ":secret" is 97 bytes, whose base64 is 4 × 33 = 132 characters, well past the
    // 76-character lines MIME base64 wraps at; the header must still be one line.
    const QString longName(90, 'n');
    m_engine.setUsername(longName, QStringLiteral("secret"));
    m_engine.sendUpdate(QStringLiteral("x"));
    ASSERT_TRUE(spinUntil([&] { return m_server.requests().size() == 1; }));
    const QByteArray header = m_server.requests().first().header("Authorization");
    EXPECT_EQ(header, "Basic " + (longName + ":secret").toUtf8().toBase64());
}

// The parameter rules of the calls nothing in the program sends yet.
TEST(KPTwitterRestCalls, parametersFollowTheirRules)
{
    using Arguments = KPTwitterRestCalls::Arguments;
    // 01:02:03 at +02:00 is the evening before in UTC.
    const QDateTime since(QDate(2012, 3, 4), QTime(1, 2, 3), Qt::OffsetFromUTC, 7200);
    // The UTC instant of since as an HTTP date, with English names.
    const QString date = QStringLiteral("Sat, 03 Mar 2012 23:02:03 GMT");
    // Builds default Arguments with one lambda applied to them.
    const auto with = [](auto change) {
        Arguments arguments;
        change(arguments);
        return arguments;
    };
    const struct
    {
        const char *name;
        Call call;
        Arguments arguments;
        KPTwitterParameters expected;
    } cases[] = {
        { "nothing given: count alone, 20", Call::GetFollowedTimeline, {}, { { "count", "20" } } },
        { "since as the HTTP date, page and count as given",
          Call::GetFollowedTimeline,
          with([&](Arguments &a) {
              a.since = since;
              a.page = 2;
              a.count = 5;
          }),
          { { "since", date }, { "page", "2" }, { "count", "5" } } },
        { "page, since_id and count below 1",
          Call::GetUserTimeline,
          with([](Arguments &a) {
              // Page -1 is dropped, count -3 falls back to 20, and the id above 2^32 is sent in
              // full.
              a.sinceID = 4294967301LL;
              a.page = -1;
              a.count = -3;
          }),
          { { "since_id", "4294967301" }, { "count", "20" } } },
        { "since_id 0 is not sent", Call::GetPublicTimeline, {}, {} },
        { "direct messages take no count",
          Call::GetSentDirectMessages,
          with([&](Arguments &a) {
              // Direct-message calls take since and page but drop count.
              a.since = since;
              a.page = 1;
              a.count = 7;
          }),
          { { "since", date }, { "page", "1" } } },
        { "page 0 is not sent", Call::GetReplies, {}, {} },
        { "followers with their status", Call::GetFollowers, {}, {} },
        { "followers without",
          Call::GetFollowers,
          with([](Arguments &a) { a.includeCurrentStatus = false; }),
          { { "lite", "true" } } },
        { "no device is \"none\"",
          Call::SetNotificationsDeliveryMethod,
          {},
          { { "device", "none" } } },
        { "a device",
          Call::SetNotificationsDeliveryMethod,
          with([](Arguments &a) { a.device = QStringLiteral("sms"); }),
          { { "device", "sms" } } },
        { "the two users",
          Call::IsUserReceivingUpdatesFor,
          with([](Arguments &a) {
              a.userA = QStringLiteral("ann");
              a.userB = QStringLiteral("bob");
          }),
          { { "user_a", "ann" }, { "user_b", "bob" } } },
        { "e-mail",
          Call::GetUserInformationForEmail,
          with([](Arguments &a) { a.email = QStringLiteral("a@b.example"); }),
          { { "email", "a@b.example" } } },
        { "a call without parameters ignores what it is given",
          Call::GetFeaturedUsers,
          with([](Arguments &a) { a.page = 3; }),
          {} },
    };
    // The user's language and zone change nothing.
    const QLocale before;
    // Under a German default locale the date must still use English day and month names.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const auto &c : cases)
        EXPECT_EQ(KPTwitterRestCalls::parameters(c.call, c.arguments), c.expected) << c.name;
    // httpDate gives the same GMT text from local time, so it converts to UTC before formatting.
    EXPECT_EQ(KPTwitterRestCalls::httpDate(since.toLocalTime()), date);
    // Reached even when a row fails, since EXPECT does not stop the test.
    QLocale::setDefault(before);
}

TEST(KPTwitterEngineSettings, plainHttpOnlyForLoopback)
{
    KPTwitterEngine engine(nullptr);
    EXPECT_TRUE(engine.usesSecureConnection());
    EXPECT_EQ(engine.APIDomain(), QStringLiteral("api.twitter.com/1"));
    // Refused for the default remote domain, which stays secure.
    EXPECT_FALSE(engine.setUsesSecureConnection(false));
    EXPECT_TRUE(engine.usesSecureConnection());
    engine.setAPIDomain(QStringLiteral("127.0.0.1:8765/1"));
    EXPECT_TRUE(engine.setUsesSecureConnection(false));
    // Switching to a domain that is not loopback turns the secure connection back on.
    engine.setAPIDomain(QStringLiteral("example.org/1"));
    EXPECT_TRUE(engine.usesSecureConnection());
    // An empty domain brings back the default.
    engine.setAPIDomain(QString());
    EXPECT_EQ(engine.APIDomain(), QStringLiteral("api.twitter.com/1"));
}

TEST(KPTwitterEngineSettings, signedEngineSendsTheStatusInTheBodyOnly)
{
    MicroblogService service;
    ASSERT_TRUE(service.start());
    EndpointOverride endpoint(service.origin(), { "twitterApi" });
    // Expected below in the X-Twitter-Client-URL header.
    UserDefaults::standardUserDefaults().setString(QStringLiteral("twitterClientURL"),
                                                   QStringLiteral("https://reader.example/"));
    RecordingDelegate delegate;
    YHOAuthTwitterEngine engine(&delegate);
    // Unlike the plain engine's default, this OAuth engine reports no secure connection here.
    EXPECT_FALSE(engine.usesSecureConnection());
    EXPECT_EQ(engine.clientName(), QStringLiteral("Tavik"));
    // A token the service knows, without going through the pages.
    engine.requestRequestToken();
    // The condition also needs no delegate events, so a failure reported during the token request
    // makes the wait fail.
    ASSERT_TRUE(spinUntil([&] { return delegate.events.isEmpty() && engine.requestToken(); }));
    HttpRequest approve;
    approve.url = engine.authorizeURL();
    const HttpResult approved = HttpTransport::send(approve);
    ASSERT_TRUE(approved.hasReply());
    engine.requestAccessToken(YHOAuthTwitterEngine::verifierFromCallback(approved.reply().url));
    ASSERT_TRUE(spinUntil([&] { return engine.accessToken().has_value(); }));

    engine.sendUpdate(QStringLiteral("Caf\u00e9 & cr\u00e8me: 100% + tips! ~ok"));
    ASSERT_TRUE(spinUntil([&] { return delegate.events.size() >= 2; }));
    EXPECT_EQ(delegate.events, (QStringList { "succeeded", "statuses:1" }));
    const TestHttpRequest update = service.requestsTo("/1/statuses/update.xml").first();
    // The signed update carries the status in the body only; the query is empty.
    EXPECT_TRUE(update.query.isEmpty());
    // The source differs from the plain engine's.
    EXPECT_TRUE(update.body.endsWith("&source=QBNetLinkDemo"));
    EXPECT_EQ(update.header("X-Twitter-Client-Version"), "0.9.3");
    EXPECT_EQ(update.header("X-Twitter-Client-URL"), "https://reader.example/");
    EXPECT_EQ(update.header("Content-Type"), "application/x-www-form-urlencoded");
    // The service decoded the status back to the original text.
    EXPECT_EQ(service.statuses(),
              QStringList { QStringLiteral("Caf\u00e9 & cr\u00e8me: 100% + tips! ~ok") });
}

} // namespace
} // namespace tavik::test
