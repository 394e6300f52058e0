/*
 * Exercises how the authentication object answers signings across threads, using the loopback
 * token endpoint fixture. A worker thread with its own event loop asks for a signing, and the main
 * thread spins its loop until the callback reports which thread ran it. Other tests end a worker
 * while its refresh is still in flight, and let a callback sign a further request. Each test
 * checks that one token POST serves every signing and that callbacks run in the expected order.
 */
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "tests/common/TestSupport.h"
#include "tests/support/oauth2/TokenEndpointFixture.h"
#include "tools/TestHttpServer.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <vector>

using namespace tavik;
using namespace tavik::test;

TEST_F(TokenEndpoint, aWorkerThreadIsAnsweredOnItsOwnThread)
{
    answerTokenRequests(FreshToken);
    const struct
    {
        const char *name;
        bool mainThreadRefreshesFirst;
    } cases[] = { { "refresh asked for by the worker", false },
                  { "refresh asked for by the main thread", true } };
    // Each case starts from a reset object reloaded from the keychain string, so it holds a
    // refresh token but no access token and must refresh before it can sign.
    for (const auto &c : cases) {
        m_auth->reset();
        loadFromKeychain();
        Signing onMain;
        // In the second case the main thread starts the refresh first, so the worker's signing
        // joins a refresh it did not start and must still be answered on the worker.
        if (c.mainThreadRefreshesFirst)
            sign(onMain);

        WorkerThread worker;
        HttpRequest request;
        request.url = m_server.url("/reader/api/0/user-info");
        // These are atomics because the callback writes them on the worker while spinUntil reads
        // them on the main thread.
        std::atomic<QThread *> answeredOn { nullptr };
        std::atomic<bool> succeeded { false };
        worker.run([&] {
            m_auth->authorizeRequest(&request, [&](const Error &error) {
                succeeded = error.isNull();
                answeredOn = QThread::currentThread();
            });
        });
        ASSERT_TRUE(spinUntil([&] { return answeredOn.load() != nullptr; })) << c.name;
        EXPECT_EQ(answeredOn.load(), worker.thread()) << c.name;
        EXPECT_TRUE(succeeded.load()) << c.name;
        EXPECT_EQ(request.headers.value("Authorization"), QByteArray("Bearer ya29.new")) << c.name;
        if (c.mainThreadRefreshesFirst) {
            ASSERT_TRUE(spinUntil([&] { return onMain.calls > 0; }));
            EXPECT_EQ(onMain.authorization(), QByteArray("Bearer ya29.new"));
        }
    }
}

TEST_F(TokenEndpoint, aRefreshOutlivesTheThreadThatAskedForIt)
{
    TestHttpResponse slowToken = FreshToken;
    // The 300 ms delay keeps the token reply pending after the worker thread has been quit at the
    // end of the inner block.
    slowToken.delayMs = 300;
    answerTokenRequests(slowToken);
    loadFromKeychain();

    HttpRequest onWorker;
    onWorker.url = m_server.url("/reader/api/0/user-info");
    int workerCalls = 0;
    {
        WorkerThread worker;
        // runAndWait returns once authorizeRequest has been called on the worker; the worker's
        // destructor then quits the thread before the slow reply can arrive.
        worker.runAndWait(
            [&] { m_auth->authorizeRequest(&onWorker, [&](const Error &) { ++workerCalls; }); });
        // The worker ends while its refresh is still under way.
    }

    Signing onMain;
    sign(onMain);
    ASSERT_TRUE(spinUntil([&] { return onMain.calls > 0; }));
    EXPECT_TRUE(onMain.error.isNull()) << onMain.error.description().toStdString();
    EXPECT_EQ(onMain.authorization(), QByteArray("Bearer ya29.new"));
    // A single POST shows that the main thread's signing joined the refresh the ended worker
    // started, rather than sending a new one.
    EXPECT_EQ(tokenRequests().size(), 1);
    // Nobody is left to answer on the worker, and its request is no longer
    // counted as being authorised.
    EXPECT_EQ(workerCalls, 0);
    EXPECT_FALSE(m_auth->isAuthorizingRequest(&onWorker));
}

TEST_F(TokenEndpoint, aCallbackMaySignAnotherRequest)
{
    answerTokenRequests(FreshToken);
    loadFromKeychain();
    HttpRequest first;
    HttpRequest second;
    HttpRequest fromCallback;
    first.url = second.url = fromCallback.url = m_server.url("/reader/api/0/unread-count");
    std::vector<int> order;
    // The expected order is 1, 3, 2: the request signed inside the first callback is answered at
    // once with the fresh token before the second waiting callback runs, so a callback may call
    // authorizeRequest again.
    m_auth->authorizeRequest(&first, [&](const Error &) {
        order.push_back(1);
        // The token is fresh by now: this one is answered at once.
        m_auth->authorizeRequest(&fromCallback, [&](const Error &) { order.push_back(3); });
    });
    m_auth->authorizeRequest(&second, [&](const Error &) { order.push_back(2); });

    ASSERT_TRUE(spinUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int> { 1, 3, 2 }));
    EXPECT_EQ(fromCallback.headers.value("Authorization"), QByteArray("Bearer ya29.new"));
    // The nested signing reuses the refreshed token, so the whole sequence still sends one POST.
    EXPECT_EQ(tokenRequests().size(), 1);
}
