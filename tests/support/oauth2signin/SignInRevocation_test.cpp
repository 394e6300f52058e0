/*
 * Tests revocation of a Google account's tokens against the scripted provider, through the
 * asynchronous sign-in call and through the blocking form for threads without an event loop. Each
 * test builds an authentication holding chosen tokens with authHolding. It then checks the POSTs
 * the revoke route received and what the authentication still holds.
 */
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "support/oauth2/GTMOAuth2Revocation.h"
#include "support/oauth2/GTMOAuth2SignIn.h"
#include "tests/common/TestSupport.h"
#include "tests/support/oauth2signin/ProviderFixture.h"

#include <QThread>

using namespace tavik;
using tavik::test::spinFor;
using tavik::test::spinUntil;

namespace {

class SignInRevocation : public test::ProviderFixture
{
protected:
    std::shared_ptr<GTMOAuth2Authentication> authHolding(const QVariantMap &tokens)
    {
        auto auth = GTMOAuth2SignIn::standardGoogleAuthenticationForScope("s", "id", "secret");
        auth->setKeysForResponseDictionary(tokens);
        return auth;
    }
};

TEST_F(SignInRevocation, revokingTwiceSendsOnePost)
{
    const auto auth = authHolding({ { "access_token", "ya29" }, { "refresh_token", "1/r" } });
    GTMOAuth2SignIn::revokeTokenForGoogleAuthentication(auth);
    // The tokens are forgotten at once, before the POST completes, so the second call has nothing
    // to revoke and sends no request.
    EXPECT_FALSE(auth->canAuthorize());
    GTMOAuth2SignIn::revokeTokenForGoogleAuthentication(auth);
    ASSERT_TRUE(spinUntil([this] { return !requestsTo(RevokePath).isEmpty(); }));
    // The extra wait gives a second POST time to arrive, so counting one proves there is none.
    spinFor(100);

    const QList<TestHttpRequest> posts = requestsTo(RevokePath);
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts.first().method, "POST");
    EXPECT_EQ(posts.first().header("Content-Type"), "application/x-www-form-urlencoded");
    // The refresh token is preferred over the access token and is form-encoded, 1/r becoming
    // 1%2Fr.
    EXPECT_EQ(posts.first().body, "token=1%2Fr");
}

TEST_F(SignInRevocation, anAccountWithOnlyAnAccessTokenRevokesThatToken)
{
    const auto auth = authHolding({ { "access_token", "ya29.only" } });
    GTMOAuth2SignIn::revokeTokenForGoogleAuthentication(auth);
    ASSERT_TRUE(spinUntil([this] { return !requestsTo(RevokePath).isEmpty(); }));
    EXPECT_EQ(requestsTo(RevokePath).first().body, "token=ya29.only");
    EXPECT_TRUE(auth->accessToken().isEmpty());
}

TEST_F(SignInRevocation, anotherProvidersAccountIsOnlyForgotten)
{
    const auto auth = authHolding({ { "refresh_token", "1/r" } });
    // Any provider other than Google sends no request, but the tokens are still cleared.
    auth->setServiceProvider("Elsewhere");
    GTMOAuth2SignIn::revokeTokenForGoogleAuthentication(auth);
    spinFor(100);
    EXPECT_TRUE(m_server.requests().isEmpty());
    EXPECT_TRUE(auth->refreshToken().isEmpty());
}

// A worker thread runs no event loop: the waiting form carries the request
// through all the same, and answers with the provider's verdict.
TEST_F(SignInRevocation, aThreadWithoutAnEventLoopRevokesByWaiting)
{
    const auto auth = authHolding({ { "access_token", "ya29" }, { "refresh_token", "1/r" } });
    // An authentication with no tokens makes the waiting call return false without posting.
    const auto withoutGrant = authHolding({});
    bool accepted = false;
    bool acceptedWithoutGrant = true;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        accepted = GTMOAuth2Revocation::revokeTokenForGoogleAuthenticationAndWait(auth);
        acceptedWithoutGrant
            = GTMOAuth2Revocation::revokeTokenForGoogleAuthenticationAndWait(withoutGrant);
    }));
    worker->start();
    // spinUntil keeps the main thread's event loop running while the worker blocks on its
    // requests; 30 seconds allows for slow machines.
    ASSERT_TRUE(spinUntil([&] { return worker->isFinished(); }, 30000));

    EXPECT_TRUE(accepted);
    EXPECT_FALSE(acceptedWithoutGrant);
    EXPECT_FALSE(auth->canAuthorize());
    const QList<TestHttpRequest> posts = requestsTo(RevokePath);
    // Only one POST arrived, because the empty authentication never reached the server.
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts.first().body, "token=1%2Fr");
}

TEST_F(SignInRevocation, aRefusedRevocationStillForgetsTheTokens)
{
    m_server.route("POST", RevokePath, TestHttpResponse::text(400, ""));
    const auto auth = authHolding({ { "refresh_token", "1/r" } });
    // The provider's 400 makes the call return false, yet the refresh token is cleared anyway.
    EXPECT_FALSE(GTMOAuth2Revocation::revokeTokenForGoogleAuthenticationAndWait(auth));
    EXPECT_EQ(requestsTo(RevokePath).size(), 1);
    EXPECT_TRUE(auth->refreshToken().isEmpty());
}

} // namespace
