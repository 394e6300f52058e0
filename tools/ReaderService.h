#pragma once

#include "tools/ReaderRoute.h"
#include "tools/TestHttpServer.h"

#include <QUrl>
#include <functional>
#include <memory>

namespace tavik {

// The stand-in reader service: the reader API, its Atom stream, the OAuth
// 2.0 provider, a URL shortener and the images of item bodies, all on one
// loopback port, over an account kept in memory. Tests start it on a free
// port; tavik-standin runs it as the demo service. Requests are recorded
// in a bounded log, and failures can be injected per route.
//
// Not a service to expose: its consent page hands a sign-in code to anyone
// who asks, and its URL shortener takes writes without a signature. That is
// right for tests and a demo on the loopback interface, which is the only
// address it listens on.
//
// Authorisation: every /reader/api/0/ request needs "Authorization: Bearer
// <an access token issued here>" (401 otherwise) and every write a live
// edit token from /reader/api/0/token in T= (400 otherwise); the Atom
// stream paths need neither.
class ReaderService
{
public:
    // Without an account: the sample account of the shipped seed.
    explicit ReaderService(std::unique_ptr<ReaderAccount> account = nullptr);
    ~ReaderService();
    ReaderService(const ReaderService &) = delete;
    ReaderService &operator=(const ReaderService &) = delete;

    // 0: a free port. False when it cannot listen.
    bool start(quint16 port = 0);
    void stop();
    quint16 port() const { return m_server.port(); }
    QUrl url(const QByteArray &pathAndQuery = "/") const { return m_server.url(pathAndQuery); }

    // Tokens as if the user had signed in: (refresh token, access token).
    QPair<QString, QString> issueTokens();
    void expireAccessTokens();

    // `route` is a route's path ("/reader/api/0/unread-count", or a prefix
    // route's "/reader/atom/").
    void injectFailure(const QByteArray &route, const InjectedFailure &failure);
    void clearFailures();

    QList<TestHttpRequest> requests() const { return m_server.requests(); }
    QList<TestHttpRequest> requests(const QByteArray &path) const;
    void clearRequests() { m_server.clearRequests(); }

    // Runs `access` with the state, between requests.
    void withState(const std::function<void(ReaderServiceState &)> &access);
    // The underlying server, for routes a test adds or replaces.
    TestHttpServer &server() { return m_server; }

private:
    static TestHttpResponse dispatch(const QList<ReaderRoute> &routes,
                                     const TestHttpRequest &request, ReaderServiceState &state);

    TestHttpServer m_server;
};

} // namespace tavik
