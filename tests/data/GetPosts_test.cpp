/*
 * Tests GetPosts: building the stream path and query from a stream id, and fetching pages and
 * items through a ReaderClientTest fixture whose test HTTP server records every request. Stream
 * pages go out with an empty GoogleLogin header, while items by id go out as signed POSTs carrying
 * a token fetched first. A failure answers empty text for a stream page but a null result for
 * items by id. Stream requests go to an atom endpoint when one is set in the environment or in
 * user defaults, and to the reader server otherwise.
 */
#include "data/reader/GetPosts.h"
#include "tests/data/ReaderClientFixture.h"

namespace tavik::test {
namespace {

TEST(GetPostsStream, pathAndQueryFollowTheStreamsOwnQuery)
{
    // Fields: stream id, continuation (null and empty both mean none), unread only, oldest first,
    // and the expected target.
    struct Row
    {
        const char *stream;
        const char *cont;
        bool unread;
        bool oldestFirst;
        const char *expected;
    };
    // For a plain id the whole id is escaped as one path segment and the query gets n, c when set,
    // client=scroll, xt when unread only, ann=false and r=o when oldest first. An id carrying xt
    // keeps its own query, with n but no client and no second xt. An id carrying co=true keeps its
    // own query with neither n nor client. In every form a "#" before the id's "?" is escaped as
    // %23.
    const QList<Row> rows = {
        // A: a plain stream id.
        { "feed/x?b=1&c=2,d e", "", false, false,
          "/reader/atom/feed/x%3Fb=1%26c=2%2Cd%20e?n=20&client=scroll&ann=false" },
        { "feed/x?b=1&c=2,d e", "CAB", true, true,
          "/reader/atom/feed/x%3Fb=1%26c=2%2Cd%20e?n=20&c=CAB&client=scroll"
          "&xt=user/-/state/com.google/read&ann=false&r=o" },
        { "user/-/label/a@b", nullptr, false, false,
          "/reader/atom/user/-/label/a%40b?n=20&client=scroll&ann=false" },
        // A "#" would end the path; brackets cannot stand in it.
        { "feed/http://x.com/rss#frag[1]", "", false, false,
          "/reader/atom/feed/http://x.com/rss%23frag%5B1%5D?n=20&client=scroll&ann=false" },
        // C: the id carries its own read filter.
        { "user/-/state/com.google/reading-list?xt=user/-/state/com.google/read", "", true, false,
          "/reader/atom/user/-/state/com.google/reading-list?xt=user/-/state/com.google/read"
          "&n=20&ann=false" },
        { "feed/y?xt=user/-/state/com.google/read", "K", false, true,
          "/reader/atom/feed/y?xt=user/-/state/com.google/read&n=20&c=K&ann=false&r=o" },
        { "feed/y#1?xt=user/-/state/com.google/read", "", false, false,
          "/reader/atom/feed/y%231?xt=user/-/state/com.google/read&n=20&ann=false" },
        // B: the id carries its own continuation query.
        { "feed/z?co=true&xt=a b", "", true, false,
          "/reader/atom/feed/z?co=true&xt=a%20b&ann=false" },
        { "feed/z?co=true", "K", false, true, "/reader/atom/feed/z?co=true&c=K&ann=false&r=o" },
        { "feed/z#2?co=true", "", false, false, "/reader/atom/feed/z%232?co=true&ann=false" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.stream);
        // The page size is passed as text, "20" here.
        EXPECT_EQ(GetPosts::streamPathAndQuery(QString::fromUtf8(row.stream), QStringLiteral("20"),
                                               row.cont ? QString::fromUtf8(row.cont) : QString(),
                                               row.unread, row.oldestFirst),
                  QString::fromUtf8(row.expected));
    }
}

class GetPostsFetch : public ReaderClientTest
{
protected:
    void answerStreams(int status, const QByteArray &body)
    {
        // The fallback answers every request with the given status and body.
        m_server.setFallback([status, body](const TestHttpRequest &, TestServerState &) {
            return TestHttpResponse::text(status, body);
        });
    }
};

TEST_F(GetPostsFetch, streamPagesGoUnsignedWithTheEmptyLoginHeader)
{
    signIn();
    // These two defaults turn on unread only and oldest first, hence xt and r=o in the first
    // request.
    UserDefaults::standardUserDefaults().setBool(QStringLiteral("showonlyunread"), true);
    UserDefaults::standardUserDefaults().setBool(QStringLiteral("articlestablesortbydateasc"),
                                                 true);
    answerStreams(200, "<feed/>");
    GetPosts fetcher;
    fetcher.setGoogcon(&m_connector);
    EXPECT_EQ(fetcher.getPosts(QStringLiteral("feed/x?b=1&c=2,d e"), QStringLiteral("20"),
                               QStringLiteral("CAB")),
              QStringLiteral("<feed/>"));
    // The subscription flow's form: first page, newest first.
    fetcher.getPosts(QStringLiteral("feed/x"), QStringLiteral("1"), QString(), true);
    // Everything after a raw "#" would never reach the service.
    fetcher.getPosts(QStringLiteral("feed/http://x.com/rss#frag"), QStringLiteral("1"), QString(),
                     true);
    const QList<TestHttpRequest> sent = m_server.requests();
    // Three stream pages make three requests; no token is fetched for them.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].target,
              "/reader/atom/feed/x%3Fb=1%26c=2%2Cd%20e?n=20&c=CAB&client=scroll"
              "&xt=user/-/state/com.google/read&ann=false&r=o");
    EXPECT_EQ(sent[1].target,
              "/reader/atom/feed/x?n=1&client=scroll&xt=user/-/state/com.google/read&ann=false");
    EXPECT_EQ(sent[2].target,
              "/reader/atom/feed/http://x.com/rss%23frag?n=1&client=scroll"
              "&xt=user/-/state/com.google/read&ann=false");
    for (const TestHttpRequest &request : sent) {
        // Even after signIn, stream pages carry an empty GoogleLogin value instead of the Bearer
        // header that item requests use.
        EXPECT_EQ(request.header("Authorization"), "GoogleLogin auth=");
        EXPECT_EQ(request.header("User-Agent"), "Tavik 0.9/0.9 (gzip)");
    }
}

TEST_F(GetPostsFetch, aFailedStreamPageIsEmptyTextNotNothing)
{
    GetPosts fetcher;
    fetcher.setGoogcon(&m_connector);
    // An error status with a body answers that body; the parser finds no items in it.
    answerStreams(503, "<html>busy</html>");
    EXPECT_EQ(fetcher.getPosts(QStringLiteral("feed/x"), QStringLiteral("20"), QString()),
              QStringLiteral("<html>busy</html>"));

    takeServiceDown();
    const QString page
        = fetcher.getPosts(QStringLiteral("feed/x"), QStringLiteral("20"), QString());
    EXPECT_FALSE(page.isNull());
    // With the service down a stream page is empty but not null, while items by id come back null.
    EXPECT_TRUE(page.isEmpty());
    EXPECT_TRUE(fetcher.getPostsDataForIDs(QStringLiteral("i=1&")).isNull());
}

// Items asked for by id: a failure status is no answer, whatever its body,
// so that the loader takes it for a failed request and not for a reply
// that knows none of the ids.
TEST_F(GetPostsFetch, itemsByIdWithAFailureStatusAreNoReply)
{
    signIn();
    GetPosts fetcher;
    fetcher.setGoogcon(&m_connector);
    // Each failure status gives null from both the text and the UTF-8 form, whatever the body
    // says.
    for (const int status : { 500, 503, 404 }) {
        SCOPED_TRACE(status);
        m_server.route("POST", "/reader/api/0/stream/items/contents",
                       TestHttpResponse::text(status, "injected failure"));
        EXPECT_TRUE(fetcher.getPostsDataForIDs(QStringLiteral("i=1&it=2&")).isNull());
        EXPECT_TRUE(fetcher.getPostsDataForIDsUtf8(QStringLiteral("i=1&it=2&")).isNull());
    }
}

// Items asked for by id with a reply that is not all UTF-8 (one item's bytes,
// a reply cut in the middle of a character): the bytes as they came, for
// the parser to read the other items of.
TEST_F(GetPostsFetch, itemsByIdNotAllUtf8AreTheBytesThatCame)
{
    signIn();
    GetPosts fetcher;
    fetcher.setGoogcon(&m_connector);
    // Neither body is valid UTF-8; the UTF-8 form must return each byte for byte rather than null.
    for (const QByteArray &body : { QByteArray("<feed><entry><title>\xed\xa0\x80</title>"),
                                    QByteArray("<feed><entry><title>\xe6\x9d") }) {
        // The trace shows the body as hex since its bytes are not printable text.
        SCOPED_TRACE(body.toHex().constData());
        m_server.route("POST", "/reader/api/0/stream/items/contents",
                       TestHttpResponse::text(200, body));
        EXPECT_EQ(fetcher.getPostsDataForIDsUtf8(QStringLiteral("i=1&it=2&")), body);
    }
}

TEST_F(GetPostsFetch, theStreamFollowsTheReaderUnlessItHasAnEndpointOfItsOwn)
{
    answerStreams(200, "<feed>reader</feed>");
    TestHttpServer atom;
    ASSERT_TRUE(atom.start());
    atom.setFallback([](const TestHttpRequest &, TestServerState &) {
        return TestHttpResponse::text(200, "<feed>atom</feed>");
    });
    GetPosts fetcher;
    // This fetcher has no connector set; the test only checks which server each stream request
    // reaches.
    const auto page = [&] {
        return fetcher.getPosts(QStringLiteral("feed/x"), QStringLiteral("1"), QString());
    };

    // The environment variable sends the stream request to the atom server's origin.
    qputenv("TAVIK_ENDPOINT_ATOM", atom.url("/").toString(QUrl::RemovePath).toUtf8());
    EXPECT_EQ(page(), QStringLiteral("<feed>atom</feed>"));

    qunsetenv("TAVIK_ENDPOINT_ATOM");
    EXPECT_EQ(page(), QStringLiteral("<feed>reader</feed>"));

    const QString key = QStringLiteral("endpoint.atom");
    // With the environment variable cleared, the endpoint.atom user default redirects the request
    // the same way.
    UserDefaults::standardUserDefaults().setString(key, atom.url("/").toString(QUrl::RemovePath));
    EXPECT_EQ(page(), QStringLiteral("<feed>atom</feed>"));
    UserDefaults::standardUserDefaults().removeObject(key);

    // Two requests reached the atom server (environment and default) and one reached the reader
    // server.
    EXPECT_EQ(atom.requests().size(), 2);
    EXPECT_EQ(m_server.requests().size(), 1);
}

TEST_F(GetPostsFetch, itemContentsAreSignedAndCarryAFreshToken)
{
    signIn();
    m_server.route("POST", "/reader/api/0/stream/items/contents",
                   TestHttpResponse::text(200, "<feed></feed>"));
    GetPosts fetcher;
    fetcher.setGoogcon(&m_connector);
    EXPECT_EQ(fetcher.getPostsDataForIDs(QStringLiteral("i=1&it=2&")),
              QStringLiteral("<feed></feed>"));
    QList<TestHttpRequest> sent = m_server.requests();
    ASSERT_EQ(sent.size(), 2);
    // The token is fetched before the items request.
    EXPECT_EQ(sent[0].target, "/reader/api/0/token");
    EXPECT_EQ(sent[1].target, "/reader/api/0/stream/items/contents?ann=false");
    // The body is the ids as given, then output=atom, then T= and the token from the fixture's
    // server.
    EXPECT_EQ(sent[1].body, "i=1&it=2&output=atom&T=tok123");
    // Item requests carry the Bearer token from sign-in, unlike stream pages.
    EXPECT_EQ(sent[1].header("Authorization"), "Bearer access-1");
    EXPECT_EQ(sent[1].header("Content-Type"), "application/x-www-form-urlencoded");

    // Without a token the items are still asked for, with an empty one.
    m_server.route("GET", "/reader/api/0/token", TestHttpResponse::text(403, "denied"));
    m_server.clearRequests();
    EXPECT_EQ(fetcher.getPostsDataForIDs(QStringLiteral("i=1&it=2&")),
              QStringLiteral("<feed></feed>"));
    sent = m_server.requests();
    ASSERT_EQ(sent.size(), 2);
    // The items are still requested, with T left empty.
    EXPECT_EQ(sent[1].body, "i=1&it=2&output=atom&T=");
}

} // namespace
} // namespace tavik::test
