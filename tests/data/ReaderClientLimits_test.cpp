// What the reader client's requests are allowed: where their secrets may go
// on a redirect, how long a reply may take and how large it may be, and
// which endpoints the client brings along.
#include "data/reader/GoogleConnector.h"
#include "data/reader/ReaderEndpoints.h"
#include "data/reader/ReaderRequest.h"
#include "support/http/Endpoints.h"
#include "support/http/ReplyLimits.h"
#include "support/oauth2/GTMOAuth2Rules.h"
#include "tests/data/ReaderClientFixture.h"

namespace tavik::test {
namespace {

TEST(ReaderEndpoints, theClientRegistersItsOwnEndpointsAtFirstUse)
{
    // Nothing registered them before this first use in the process.
    EXPECT_EQ(ReaderRequest::readerUrl(QStringLiteral("/reader/api/0/token")),
              QUrl(QStringLiteral("https://www.google.com/reader/api/0/token")));

    QHash<QString, Endpoints::Definition> byName;
    for (const Endpoints::Definition &definition : Endpoints::definitions())
        byName.insert(definition.name, definition);
    const struct
    {
        QString name;
        const char *defaultUrl;
        bool isSigned;
    } expected[] = {
        { ReaderEndpoints::Reader, "https://www.google.com", true },
        { ReaderEndpoints::Atom, "https://www.google.com", false },
        { ReaderEndpoints::Shortener, "https://www.googleapis.com", true },
        { ReaderEndpoints::AccountLogin, "https://www.google.com", false },
    };
    for (const auto &e : expected) {
        ASSERT_TRUE(byName.contains(e.name)) << e.name.toStdString();
        EXPECT_EQ(byName[e.name].defaultUrl, QString::fromLatin1(e.defaultUrl));
        EXPECT_EQ(byName[e.name].isSigned, e.isSigned) << e.name.toStdString();
    }

    // The overrides work as for every endpoint, and the signing rule of the
    // OAuth 2.0 classes follows what the client registered.
    qputenv("TAVIK_ENDPOINT_ACCOUNTLOGIN", "https://login.example");
    qputenv("TAVIK_ENDPOINT_SHORTENER", "http://127.0.0.1:9100");
    const QUrl login = ReaderRequest::accountLoginUrl(QStringLiteral("/accounts/ClientLogin"));
    const QUrl shortener = ReaderRequest::shortenerUrl(QStringLiteral("/urlshortener/v1/url"));
    EXPECT_EQ(login, QUrl(QStringLiteral("https://login.example/accounts/ClientLogin")));
    EXPECT_EQ(shortener, QUrl(QStringLiteral("http://127.0.0.1:9100/urlshortener/v1/url")));
    EXPECT_EQ(GTMOAuth2Rules::signingDecision(login, false), GTMOAuth2Rules::Signing::RefusedHost);
    EXPECT_EQ(GTMOAuth2Rules::signingDecision(shortener, false), GTMOAuth2Rules::Signing::Allowed);
    qunsetenv("TAVIK_ENDPOINT_ACCOUNTLOGIN");
    qunsetenv("TAVIK_ENDPOINT_SHORTENER");
}

class ReaderClientLimits : public ReaderClientTest
{
protected:
    void SetUp() override
    {
        ReaderClientTest::SetUp();
        ASSERT_TRUE(m_other.start());
        m_other.setFallback([](const TestHttpRequest &, TestServerState &) {
            return TestHttpResponse::text(200, "OK");
        });
    }

    QByteArray otherUrl(const QByteArray &path) const { return m_other.url(path).toEncoded(); }

    TestHttpServer m_other;
};

const QByteArray ArchivedList = "<object><list name=\"archived\"></list></object>";
const QString LimitedItemId = QStringLiteral("tag:google.com,2005:reader/item/5d0cfa30041d4348");

// The probe: a configured service that answers 307 with another port. A
// write (its body carries the edit token) or a signed read is not sent
// there, and the other server's "OK" or list never counts.
TEST_F(ReaderClientLimits, aWriteOrASignedReadIsNotResentToAnotherServer)
{
    signIn();
    m_archive->storeReply(QStringLiteral("allSubscriptions"), QString::fromUtf8(ArchivedList));
    m_server.route("GET", "/reader/api/0/subscription/list",
                   TestHttpResponse::redirect(302, otherUrl("/reader/api/0/subscription/list")));
    m_server.route("POST", "/reader/api/0/edit-tag",
                   TestHttpResponse::redirect(307, otherUrl("/reader/api/0/edit-tag")));
    ArticlePtr article = Article::createDetached();
    article->setPostID(LimitedItemId);

    // The password sign-in is not signed, but its body is the password.
    m_server.route("POST", "/accounts/ClientLogin",
                   TestHttpResponse::redirect(307, otherUrl("/accounts/ClientLogin")));

    // No list: neither the one refused nor the kept one, which is no reply.
    EXPECT_EQ(m_connector.getSubscriptionList(), QString());
    EXPECT_TRUE(m_connector
                    .checkAccount(QStringLiteral("a@example.com"), QStringLiteral("pw"), QString(),
                                  QString())
                    .isEmpty());
    EXPECT_FALSE(m_connector.setRead(article));
    // Not done, so queued for a later replay to the configured service.
    ASSERT_EQ(queued().size(), 1);
    EXPECT_EQ(queued()[0].url, serverUrl("/reader/api/0/edit-tag?client=scroll"));
    EXPECT_TRUE(m_other.requests().isEmpty());

    // Within the service's own origin a write follows, body and all.
    m_server.route("POST", "/reader/api/0/subscription/edit",
                   TestHttpResponse::redirect(307, "/reader/api/0/subscription/edit2"));
    m_server.route("POST", "/reader/api/0/subscription/edit2", TestHttpResponse::text(200, "OK"));
    EXPECT_TRUE(m_connector.setName(QStringLiteral("t"), QStringLiteral("feed/x")));
    const QList<TestHttpRequest> landed = m_server.requestsTo("/reader/api/0/subscription/edit2");
    ASSERT_EQ(landed.size(), 1);
    EXPECT_TRUE(landed[0].body.endsWith("&T=tok123"));
    EXPECT_EQ(landed[0].header("Authorization"), "Bearer access-1");
}

// The probe: a list that arrives a byte at a time, for longer than the
// client's 10 s time-out. The read ends at the time-out and answers no
// list, never the dripped one.
TEST_F(ReaderClientLimits, aDrippingListEndsAtTheTimeOut)
{
    signIn();
    m_archive->storeReply(QStringLiteral("allSubscriptions"), QString::fromUtf8(ArchivedList));
    const QByteArray dripped
        = "<object><list name=\"dripped\"></list></object>" + QByteArray(20, ' ');
    ASSERT_GT(dripped.size() * 250, int(ReaderRequest::DefaultTimeout * 1000));
    TestHttpResponse drip = TestHttpResponse::text(200, dripped);
    drip.delivery = TestHttpResponse::Delivery::Trickle;
    drip.trickleIntervalMs = 250;
    m_server.route("GET", "/reader/api/0/subscription/list", drip);

    // No list: neither the one refused nor the kept one, which is no reply.
    EXPECT_EQ(m_connector.getSubscriptionList(), QString());
    EXPECT_EQ(m_server.requestsTo("/reader/api/0/subscription/list").size(), 1);
}

// Each read names what its reply is: the same 17 MB is too much for a list
// but fine for an id list, and a token over 1 MB is no token.
TEST_F(ReaderClientLimits, eachReadIsCappedByItsKind)
{
    signIn();
    m_archive->storeReply(QStringLiteral("allSubscriptions"), QString::fromUtf8(ArchivedList));
    const qint64 listLimit = ReplyLimits::maximumBytes(ReplyKind::List);
    ASSERT_LT(listLimit, ReplyLimits::maximumBytes(ReplyKind::IdList));
    const QByteArray large = "<object>" + QByteArray(listLimit, ' ') + "</object>";
    m_server.route("GET", "/reader/api/0/subscription/list", TestHttpResponse::text(200, large));
    m_server.route("GET", "/reader/api/0/stream/items/ids", TestHttpResponse::text(200, large));

    // No list: neither the one refused nor the kept one, which is no reply.
    EXPECT_EQ(m_connector.getSubscriptionList(), QString());
    EXPECT_EQ(m_connector
                  .getIDsForFeed(QStringLiteral("s=feed/x&"), QStringLiteral("0"),
                                 QStringLiteral("50000"))
                  .size(),
              large.size());

    const qint64 smallLimit = ReplyLimits::maximumBytes(ReplyKind::Small);
    m_server.route("GET", "/reader/api/0/token",
                   TestHttpResponse::text(200, QByteArray(smallLimit + 1, 't')));
    EXPECT_EQ(m_connector.getToken(), QString());
}

} // namespace
} // namespace tavik::test
