#pragma once

#include "support/http/Endpoints.h"
#include "support/http/HttpRequest.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "tools/TestHttpServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QObject>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace tavik::test {

inline const QByteArray TokenPath = "/o/oauth2/token";

inline TestHttpResponse jsonReply(int status, const QByteArray &body)
{
    return TestHttpResponse::text(status, body, "application/json; charset=utf-8");
}

inline const TestHttpResponse FreshToken
    = jsonReply(200, R"({"access_token":"ya29.new","expires_in":3600,"token_type":"Bearer"})");

// One signing and what it was answered.
struct Signing
{
    HttpRequest request;
    int calls = 0;
    Error error;

    QByteArray authorization() const { return request.headers.value("Authorization"); }
};

// A provider's token endpoint on the loopback server, and the reader service
// on the same server, so that its requests are ones the token may go to.
class TokenEndpoint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        // A signed service of the kind the reader client registers.
        Endpoints::registerEndpoint(
            { QStringLiteral("service"), QStringLiteral("https://service.example"), true });
        qputenv("TAVIK_ENDPOINT_SERVICE", m_server.url("/").toString(QUrl::RemovePath).toLatin1());
        m_auth = GTMOAuth2Authentication::authenticationWithServiceProvider(
            QStringLiteral("Google"), m_server.url(TokenPath),
            QStringLiteral("urn:ietf:wg:oauth:2.0:oob"), QStringLiteral("client-id"),
            QStringLiteral("client-secret"));
        m_auth->setShouldAuthorizeAllRequests(true);
    }
    void TearDown() override
    {
        m_auth->stopAuthorization();
        qunsetenv("TAVIK_ENDPOINT_SERVICE");
    }

    void answerTokenRequests(const TestHttpResponse &response)
    {
        m_server.route("POST", TokenPath, response);
    }
    QList<TestHttpRequest> requestsTo(const QByteArray &path) const
    {
        return m_server.requestsTo(path);
    }
    QList<TestHttpRequest> tokenRequests() const { return requestsTo(TokenPath); }
    void holdTokenExpiringIn(int seconds)
    {
        m_auth->setRefreshToken(QStringLiteral("1/refresh"));
        m_auth->setAccessToken(QStringLiteral("ya29.old"));
        m_auth->setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(seconds));
    }
    void loadFromKeychain()
    {
        m_auth->setKeysForPersistenceResponseString(
            QStringLiteral("email=reader%40example.com&isVerified=1&refresh_token=1%2Frefresh"
                           "&serviceProvider=Google"));
    }
    void sign(Signing &signing, const char *path = "/reader/api/0/user-info")
    {
        signing.request.url = m_server.url(path);
        m_auth->authorizeRequest(&signing.request, [&signing](const Error &error) {
            ++signing.calls;
            signing.error = error;
        });
    }

    TestHttpServer m_server;
    std::shared_ptr<GTMOAuth2Authentication> m_auth;
};

// A thread with an event loop of its own, as the program's timer threads
// have.
class WorkerThread
{
public:
    WorkerThread()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
    }
    ~WorkerThread() { quit(); }

    // Runs `fn` on the worker and waits for it.
    void runAndWait(const std::function<void()> &fn)
    {
        QMetaObject::invokeMethod(&m_context, fn, Qt::BlockingQueuedConnection);
    }
    void run(std::function<void()> fn) { QMetaObject::invokeMethod(&m_context, std::move(fn)); }
    // Ends the thread; whatever was queued to it and has not run never will.
    void quit()
    {
        if (m_thread.isFinished())
            return;
        runAndWait([this] { m_context.moveToThread(QCoreApplication::instance()->thread()); });
        m_thread.quit();
        m_thread.wait();
    }
    QThread *thread() { return &m_thread; }

private:
    QThread m_thread;
    QObject m_context;
};

} // namespace tavik::test
