/*
 * Runs an authorized fetcher against a local test server, with the token endpoint supplied by the
 * TokenEndpoint fixture. One test checks that a 401 on a resource leads to a single token refresh
 * and a resend carrying the new bearer token. The other checks that stopping a fetch still waiting
 * for its authorizer drops its callback and sends nothing, while the refresh itself finishes.
 */
#include "support/http/GTMHTTPFetcher.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "tests/common/TestSupport.h"
#include "tests/support/http/FetcherTestSupport.h"
#include "tests/support/oauth2/TokenEndpointFixture.h"
#include "tools/TestHttpServer.h"

#include <gtest/gtest.h>

using namespace tavik;
using namespace tavik::test;

namespace {

const QByteArray ResourcePath = "/reader/api/0/subscription/list";

} // namespace

TEST_F(TokenEndpoint, aFetcherAnswered401RefreshesOnceAndResendsSigned)
{
    answerTokenRequests(FreshToken);
    // Answers 200 only to the new token, so a success proves the request was resent after the
    // refresh.
    m_server.route("GET", ResourcePath, [](const TestHttpRequest &request, TestServerState &) {
        return request.header("Authorization") == "Bearer ya29.new"
            ? TestHttpResponse::text(200, "subscriptions")
            : TestHttpResponse::text(401, "token expired");
    });
    // A token the client believes in and the server no longer accepts.
    holdTokenExpiringIn(3600);
    auto fetcher = GTMHTTPFetcher::fetcherWithURL(m_server.url(ResourcePath));
    fetcher->setAuthorizer(m_auth);

    const FetchRecord record = fetchToEnd(*fetcher);

    // Expects one completion, one token request, and exactly two resource requests: the old token
    // first, the new one second.
    EXPECT_EQ(record.calls, 1);
    EXPECT_TRUE(record.error.isNull()) << record.error.description().toStdString();
    EXPECT_EQ(record.data, QByteArray("subscriptions"));
    EXPECT_EQ(tokenRequests().size(), 1);
    const QList<TestHttpRequest> sent = requestsTo(ResourcePath);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].header("Authorization"), QByteArray("Bearer ya29.old"));
    EXPECT_EQ(sent[1].header("Authorization"), QByteArray("Bearer ya29.new"));
}

TEST_F(TokenEndpoint, stoppingAFetcherThatWaitsForItsAuthorizerMakesNoCallback)
{
    TestHttpResponse slowToken = FreshToken;
    // The delay keeps the token response pending long enough for stopFetching() to run while the
    // fetcher still waits on the authorizer.
    slowToken.delayMs = 300;
    answerTokenRequests(slowToken);
    m_server.route("GET", ResourcePath, TestHttpResponse::text(200, "subscriptions"));
    loadFromKeychain();
    auto fetcher = GTMHTTPFetcher::fetcherWithURL(m_server.url(ResourcePath));
    fetcher->setAuthorizer(m_auth);
    FetchRecord record;

    ASSERT_TRUE(fetcher->beginFetchWithCompletionHandler(recordInto(record)));
    EXPECT_TRUE(fetcher->isFetching());
    EXPECT_TRUE(m_auth->isAuthorizingRequest(&fetcher->mutableRequest()));
    fetcher->stopFetching();
    EXPECT_FALSE(fetcher->isFetching());
    EXPECT_FALSE(m_auth->isAuthorizingRequest(&fetcher->mutableRequest()));

    // The refresh itself goes on for whoever else waits.
    ASSERT_TRUE(m_auth->waitForCompletionWithTimeout(10));
    // Leaves time for any queued completion to arrive before checking that none did.
    spinFor(50);
    EXPECT_EQ(record.calls, 0);
    EXPECT_EQ(m_auth->accessToken(), QStringLiteral("ya29.new"));
    EXPECT_TRUE(requestsTo(ResourcePath).isEmpty());
}
