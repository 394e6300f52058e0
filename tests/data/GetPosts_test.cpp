#include "data/GetPosts.h"
#include "tests/data/ReaderClientFixture.h"

namespace tavik::test {
namespace {

class GetPostsFetch : public ReaderClientTest
{
};

TEST_F(GetPostsFetch, streamPagesGoUnsignedWithTheEmptyLoginHeader)
{
    signIn();
    UserDefaults::standardUserDefaults().setBool(QStringLiteral("showonlyunread"), true);
    UserDefaults::standardUserDefaults().setBool(QStringLiteral("articlestablesortbydateasc"),
                                                 true);
    m_server.setFallback([](const TestHttpRequest &, TestServerState &) {
        return TestHttpResponse::text(200, "<feed/>");
    });
    GetPosts fetcher;
    fetcher.setGoogcon(&m_connector);
    EXPECT_EQ(fetcher.getPosts(QStringLiteral("feed/x?b=1&c=2,d e"), QStringLiteral("20"),
                               QStringLiteral("CAB")),
              QStringLiteral("<feed/>"));
    // The subscription flow's form: first page, newest first.
    fetcher.getPosts(QStringLiteral("feed/x"), QStringLiteral("1"), QString(), true);
    const QList<TestHttpRequest> sent = m_server.requests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].target,
              "/reader/atom/feed/x%3Fb=1%26c=2%2Cd%20e?n=20&c=CAB&client=scroll"
              "&xt=user/-/state/com.google/read&ann=false&r=o");
    EXPECT_EQ(sent[1].target,
              "/reader/atom/feed/x?n=1&client=scroll&xt=user/-/state/com.google/read&ann=false");
    for (const TestHttpRequest &request : sent) {
        EXPECT_EQ(request.header("Authorization"), "GoogleLogin auth=");
        EXPECT_EQ(request.header("User-Agent"), "Tavik 0.9/0.9 (gzip)");
    }
}

TEST_F(GetPostsFetch, aFailedStreamPageIsEmptyTextNotNothing)
{
    GetPosts fetcher;
    fetcher.setGoogcon(&m_connector);
    takeServiceDown();
    const QString page
        = fetcher.getPosts(QStringLiteral("feed/x"), QStringLiteral("20"), QString());
    EXPECT_FALSE(page.isNull());
    EXPECT_TRUE(page.isEmpty());
    EXPECT_TRUE(fetcher.getPostsDataForIDs(QStringLiteral("i=1&")).isNull());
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
    const QList<TestHttpRequest> sent = m_server.requests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].target, "/reader/api/0/token");
    EXPECT_EQ(sent[1].target, "/reader/api/0/stream/items/contents?ann=false");
    EXPECT_EQ(sent[1].body, "i=1&it=2&output=atom&T=tok123");
    EXPECT_EQ(sent[1].header("Authorization"), "Bearer access-1");
    EXPECT_EQ(sent[1].header("Content-Type"), "application/x-www-form-urlencoded");
}

} // namespace
} // namespace tavik::test
