#include "sharing/shorteners/BitlyLinker.h"
#include "sharing/shorteners/FirstLineLinker.h"
#include "sharing/shorteners/FlickrAPI.h"
#include "sharing/shorteners/InstagramAPI.h"
#include "sharing/shorteners/KeyedShortLinker.h"
#include "sharing/shorteners/PlainShortLinker.h"
#include "sharing/shorteners/ShortenerChoice.h"
#include "tests/sharing/SharingTestSupport.h"
#include "tools/FormFields.h"
#include "tools/TestHttpServer.h"
#include "tools/sharing/ShortenerService.h"

#include <gtest/gtest.h>
#include <optional>

namespace tavik::test {
namespace {

using Shortener = ShortenerChoice::Shortener;

class Shorteners : public testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running when the service cannot start
    // listening.
    void SetUp() override { ASSERT_TRUE(m_service.start()); }

    // Kept out of SetUp so that a test such as the redirect one can point the lookups at another
    // host instead.
    void pointEndpoints()
    {
        m_endpoints.emplace(
            m_service.origin(),
            std::initializer_list<const char *> { "plainShortener", "bitly", "keyedShortener",
                                                  "firstLineShortener", "flickr", "instagram" });
    }

    ShortenerService m_service;
    // Held in an optional so a test can install the override late; declared after m_service, so it
    // is destroyed before the service.
    std::optional<EndpointOverride> m_endpoints;
};

TEST(ShortenerChoiceTable, valuesPickTheirShortener)
{
    // Each value pairs with the shortener forValue must pick: 0, 2 and 4 all fall to Plain, and
    // both 8 and -1 give None.
    const struct
    {
        qint64 value;
        Shortener shortener;
    } cases[] = {
        { 0, Shortener::Plain },         { 1, Shortener::Bitly },
        { 2, Shortener::Plain },         { 3, Shortener::Keyed },
        { 4, Shortener::Plain },         { 5, Shortener::FirstLine },
        { 6, Shortener::ReaderService }, { 7, Shortener::BitlyShortDomain },
        { 8, Shortener::None },          { -1, Shortener::None },
    };
    // Streaming the value into the failure message names the row that broke.
    for (const auto &c : cases)
        EXPECT_EQ(ShortenerChoice::forValue(c.value), c.shortener) << c.value;
}

// Every choice asks its own service once, with the whole long URL; choices
// without a shortener make no request at all.
TEST_F(Shorteners, eachChoiceAsksOneServiceOnceWithTheWholeUrl)
{
    pointEndpoints();
    // The '&' and the space check that the long URL arrives whole and decodes back to exactly this
    // text.
    const QString longUrl = QStringLiteral("http://example.com/a?b=1&c=2 d");
    const struct
    {
        qint64 value;
        QByteArray path; // empty: no request
        const char *linkPrefix;
    } cases[] = {
        { 0, "/api.php", "/p" },
        { 2, "/api.php", "/p" },
        { 4, "/api.php", "/p" },
        { 1, "/v3/shorten", "/b" },
        { 7, "/v3/shorten", "/b" },
        { 3, "/api/v1/kelvo/create", "/k" },
        { 5, "/tweak/shorten", "/t" },
        { 8, "", "" },
        { -1, "", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // Clearing first makes the count of one request belong to this row alone.
        m_service.clearRequests();
        const QString link
            = ShortenerChoice::shorten(ShortenerChoice::forValue(c.value), longUrl, nullptr);
        const QList<TestHttpRequest> requests = m_service.requests();
        // Rows without a path are the None choices: they must return an empty link without
        // touching the network.
        if (c.path.isEmpty()) {
            EXPECT_TRUE(requests.isEmpty());
            EXPECT_EQ(link, QStringLiteral(""));
            continue;
        }
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].path, c.path);
        EXPECT_TRUE(link.startsWith(m_service.origin() + QLatin1String(c.linkPrefix)))
            << link.toStdString();
        // The last URL the service received is this row's, and it must equal the long URL
        // character for character.
        EXPECT_EQ(m_service.receivedLongUrls().constLast(), longUrl);
    }
}

TEST_F(Shorteners, bitlyQueriesCarryTheKeysAndTheShortDomainOnlyForChoiceSeven)
{
    pointEndpoints();
    // With one argument this is the ordinary Bitly form; the extra argument 1 gives the
    // short-domain form.
    BitlyLinker().getShortForURL(QStringLiteral("http://a.example/"));
    BitlyLinker().getShortForURL(QStringLiteral("http://a.example/"), 1);
    const QList<TestHttpRequest> requests = m_service.requestsTo("/v3/shorten");
    ASSERT_EQ(requests.size(), 2);
    // Both queries carry the same login and key, and longUrl appears with its ':' and '/'
    // unescaped; only the second adds a domain parameter, placed ahead of longUrl, so the
    // parameter order is pinned too.
    EXPECT_EQ(requests[0].query,
              "format=json&longUrl=http://a.example/&login=tavik"
              "&apiKey=R_afd87af5f12632ccc35664d8d1cbd20e");
    EXPECT_EQ(requests[1].query,
              "format=json&domain=j.mp&longUrl=http://a.example/&login=tavik"
              "&apiKey=R_afd87af5f12632ccc35664d8d1cbd20e");
}

TEST_F(Shorteners, choiceSixAsksTheReaderServiceShortener)
{
    pointEndpoints();
    QStringList asked;
    // The callback stands in for the reader service's own shortener, and its return value becomes
    // the link as it is.
    const QString link = ShortenerChoice::shorten(
        Shortener::ReaderService, QStringLiteral("http://x/"), [&](const QString &url) {
            asked.append(url);
            return QStringLiteral("http://goo.example/1");
        });
    EXPECT_EQ(link, QStringLiteral("http://goo.example/1"));
    EXPECT_EQ(asked, QStringList { QStringLiteral("http://x/") });
    EXPECT_TRUE(m_service.requests().isEmpty());
}

TEST_F(Shorteners, aNullUrlMakesNoRequest)
{
    pointEndpoints();
    // Each client gives an empty string for a null URL, and the check below shows that none of
    // them sent anything.
    EXPECT_EQ(PlainShortLinker().getShortForURL(QString()), QStringLiteral(""));
    // The argument 1 covers the short-domain path as well.
    EXPECT_EQ(BitlyLinker().getShortForURL(QString(), 1), QStringLiteral(""));
    EXPECT_EQ(KeyedShortLinker().getShortForURL(QString()), QStringLiteral(""));
    EXPECT_EQ(FirstLineLinker().getShortForURL(QString()), QStringLiteral(""));
    EXPECT_TRUE(m_service.requests().isEmpty());
}

// What each client makes of a reply: only a link counts, whatever else the
// service answers.
TEST(ShortenerReplies, onlyALinkIsTaken)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    // Only the four shorteners are pointed at this bare server; the photo lookups are left alone.
    EndpointOverride endpoints(
        server.url("").toString(),
        { "plainShortener", "bitly", "keyedShortener", "firstLineShortener" });
    const QString longUrl = QStringLiteral("http://example.com/");
    // Each client is wrapped so a table row can name the one to ask; every call builds a fresh
    // client.
    const std::function<QString()> plain
        = [&] { return PlainShortLinker().getShortForURL(longUrl); };
    const std::function<QString()> bitly = [&] { return BitlyLinker().getShortForURL(longUrl); };
    const std::function<QString()> keyed
        = [&] { return KeyedShortLinker().getShortForURL(longUrl); };
    const std::function<QString()> firstLine
        = [&] { return FirstLineLinker().getShortForURL(longUrl); };
    // Plain and keyed replies count only when they look like a link. Bitly needs data.url as a
    // string inside JSON. The first-line client needs a line break after the link and takes only
    // what comes before it.
    const struct
    {
        const char *name;
        QByteArray path;
        std::function<QString()> ask;
        QByteArray body;
        const char *expected;
    } cases[] = {
        { "plain link", "/api.php", plain, "http://s.example/1", "http://s.example/1" },
        { "plain error text", "/api.php", plain, "Error: bad URL", "" },
        { "bitly link", "/v3/shorten", bitly, R"({"data":{"url":"http://b.example/x"}})",
          "http://b.example/x" },
        { "bitly error", "/v3/shorten", bitly,
          R"({"status_code":500,"status_txt":"INVALID_URI","data":[]})", "" },
        { "bitly not JSON", "/v3/shorten", bitly, "<html>busy</html>", "" },
        { "bitly no url", "/v3/shorten", bitly, R"({"data":{"hash":"x"}})", "" },
        { "bitly url not text", "/v3/shorten", bitly, R"({"data":{"url":5}})", "" },
        { "keyed link", "/api/v1/kelvo/create", keyed, "https://k.example/2",
          "https://k.example/2" },
        { "keyed error", "/api/v1/kelvo/create", keyed, "ERROR: invalid key", "" },
        { "first line of two", "/tweak/shorten", firstLine, "http://t.example/3\nok",
          "http://t.example/3" },
        { "one line and a break", "/tweak/shorten", firstLine, "http://t.example/4\n",
          "http://t.example/4" },
        { "one line alone", "/tweak/shorten", firstLine, "http://t.example/5", "" },
        { "first line not a link", "/tweak/shorten", firstLine, "invalid\nhttp://t.example/6", "" },
    };
    for (const auto &c : cases) {
        // The route is set just before asking, so each row's client sees that row's body with
        // status 200.
        server.route("GET", c.path, TestHttpResponse::text(200, c.body));
        EXPECT_EQ(c.ask(), QString::fromLatin1(c.expected)) << c.name;
    }
    // No reply at all.
    server.route("GET", "/api.php", [](const TestHttpRequest &, TestServerState &) {
        TestHttpResponse response;
        response.delivery = TestHttpResponse::Delivery::DropBeforeReply;
        return response;
    });
    EXPECT_EQ(plain(), QStringLiteral(""));
}

TEST_F(Shorteners, flickrTakesTheLastSizeOfThePhotoWithoutTheSuffix)
{
    pointEndpoints();
    ActivityRecorder activity;
    // Only 5309 reaches photo_id, so the ".Flickr.JPG" ending is dropped whatever its case.
    const QString source = FlickrAPI().getDownloadForImg(QStringLiteral("5309.Flickr.JPG"));
    EXPECT_EQ(source, m_service.url("/images/5309_original.png").toString());
    const QList<TestHttpRequest> requests = m_service.requestsTo("/services/rest/");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].query,
              "method=flickr.photos.getSizes"
              "&api_key=c9a1c63a2685e88e352bdb3ed99d3f25&photo_id=5309");
    // The lookup reports its activity as one start/stop pair named after the class.
    EXPECT_EQ(
        activity.events(),
        (QStringList { QStringLiteral("start:FlickrAPI"), QStringLiteral("stop:FlickrAPI") }));

    EXPECT_EQ(FlickrAPI().getDownloadForImg(QStringLiteral("404.flickr.jpg")), QStringLiteral(""));
}

TEST_F(Shorteners, instagramDropsEveryJpgAndReadsTheOembedUrl)
{
    pointEndpoints();
    // Unlike Flickr, the whole name is the media code once ".JPG" is dropped, in any case of
    // letters.
    const QString image = InstagramAPI().getDownloadForImg(QStringLiteral("BxYz12.JPG"));
    EXPECT_EQ(image, m_service.url("/images/BxYz12.png").toString());
    const QList<TestHttpRequest> requests = m_service.requestsTo("/api/v1/oembed/");
    ASSERT_EQ(requests.size(), 1);
    // The url field is read through FormFields, so it is compared decoded; it is the post's page
    // on this service, built from the code.
    EXPECT_EQ(FormFields(requests[0].query).value(QStringLiteral("url")),
              QStringLiteral("http://127.0.0.1:%1/p/BxYz12/").arg(m_service.port()));

    // Unknown media: the service's 404 "No Media Match".
    EXPECT_EQ(InstagramAPI().getDownloadForImg(QStringLiteral("nope.jpg")), QStringLiteral(""));
}

// The oEmbed request carries no key and may follow the service to its other
// host; the Flickr request carries the application's key and stays within
// its origin.
TEST_F(Shorteners, onlyTheKeyedLookupRefusesARedirectToAnotherOrigin)
{
    // Routes are set before start; both lookups are pointed at this host below, so their first
    // request always lands here.
    TestHttpServer otherHost;
    // The redirect target is on m_service, a different origin because the port differs.
    const QByteArray oembed = m_service
                                  .url("/api/v1/oembed/?url=http://127.0.0.1:"
                                       + QByteArray::number(m_service.port()) + "/p/BxYz12/")
                                  .toEncoded();
    otherHost.route("GET", "/api/v1/oembed/", TestHttpResponse::redirect(302, oembed));
    otherHost.route("GET", "/services/rest/",
                    TestHttpResponse::redirect(
                        302,
                        m_service.url("/services/rest/?method=flickr.photos.getSizes&photo_id=5309")
                            .toEncoded()));
    ASSERT_TRUE(otherHost.start());
    EndpointOverride endpoints(otherHost.url("").toString(), { "flickr", "instagram" });

    // The keyless oEmbed lookup follows the 302 across origins and ends with the image served by
    // m_service.
    EXPECT_EQ(InstagramAPI().getDownloadForImg(QStringLiteral("BxYz12.jpg")),
              m_service.url("/images/BxYz12.png").toString());
    // The keyed Flickr lookup stops at the redirect: the other host sees one request and m_service
    // sees none.
    EXPECT_EQ(FlickrAPI().getDownloadForImg(QStringLiteral("5309.flickr.jpg")), QStringLiteral(""));
    EXPECT_EQ(otherHost.requestsTo("/services/rest/").size(), 1);
    EXPECT_TRUE(m_service.requestsTo("/services/rest/").isEmpty());
}

TEST_F(Shorteners, lookupsPairStartAndStopWhenTheConnectionDrops)
{
    pointEndpoints();
    // Both routes drop the connection, so each lookup fails before any reply arrives.
    InjectedFailure dropped;
    dropped.dropConnection = true;
    m_service.injectFailure("/services/rest/", dropped);
    m_service.injectFailure("/api/v1/oembed/", dropped);
    ActivityRecorder activity;
    EXPECT_EQ(FlickrAPI().getDownloadForImg(QStringLiteral("5309.flickr.jpg")), QStringLiteral(""));
    EXPECT_EQ(InstagramAPI().getDownloadForImg(QStringLiteral("BxYz12.jpg")), QStringLiteral(""));
    // Even on failure each lookup closes its start with a stop, and the two pairs come in call
    // order.
    EXPECT_EQ(activity.events(),
              (QStringList { QStringLiteral("start:FlickrAPI"), QStringLiteral("stop:FlickrAPI"),
                             QStringLiteral("start:InstagramAPI"),
                             QStringLiteral("stop:InstagramAPI") }));
}

TEST_F(Shorteners, flickrFailureReplyAndNonXmlGiveNothing)
{
    pointEndpoints();
    // The failing flag is cleared again before the 500 case, so only one fault is active at a
    // time.
    m_service.setFailing(ShortenerService::Route::Flickr, true);
    EXPECT_EQ(FlickrAPI().getDownloadForImg(QStringLiteral("5309.flickr.jpg")), QStringLiteral(""));
    m_service.setFailing(ShortenerService::Route::Flickr, false);
    InjectedFailure serverError;
    serverError.statusCode = 500;
    m_service.injectFailure("/services/rest/", serverError);
    EXPECT_EQ(FlickrAPI().getDownloadForImg(QStringLiteral("5309.flickr.jpg")), QStringLiteral(""));
}

} // namespace
} // namespace tavik::test
