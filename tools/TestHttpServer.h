#pragma once

#include "tools/TestHttpRequest.h"
#include "tools/TestHttpResponse.h"
#include "tools/TestServerState.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>

class QTcpServer;

namespace tavik {

// An HTTP/1.1 server on 127.0.0.1 and a free port, running on a thread of
// its own so that a test can block its main thread in a synchronous request
// while the server answers. Answers come from a table of routes (method and
// path); requests are recorded in a bounded log; connections are kept alive
// and counted.
class TestHttpServer
{
public:
    using Handler = std::function<TestHttpResponse(const TestHttpRequest &, TestServerState &)>;
    // Matches any method in route().
    static const QByteArray AnyMethod; // "*"

    explicit TestHttpServer(std::unique_ptr<TestServerState> state = nullptr);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    // Starts listening on `port` (0: a free one); false when it cannot be had.
    bool start(quint16 port = 0);
    // The same over TLS with the given PEM certificate (chain) and key, for
    // tests of certificate checking; url() then says "https".
    bool startTls(const QByteArray &certificatePem, const QByteArray &privateKeyPem);
    // Closes every connection and ends the thread. Also done on destruction.
    void stop();

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>" (or "https://...") followed by `pathAndQuery`.
    QUrl url(const QByteArray &pathAndQuery = "/") const;

    // Routes may be added or replaced at any time, also while running. A
    // path is matched exactly, without the query. Unrouted requests get the
    // fallback, a 404 unless set.
    void route(const QByteArray &method, const QByteArray &path, Handler handler);
    void route(const QByteArray &method, const QByteArray &path, const TestHttpResponse &response);
    void setFallback(Handler handler);

    // The request log keeps the newest requests within both limits, dropping
    // the oldest first, so that a long demo run or a huge upload does not
    // hold memory for ever. A request larger than the byte limit on its own
    // is logged with its body cut to fit. Handlers always see the whole
    // request.
    static constexpr qsizetype DefaultRequestLogCount = 10000;
    static constexpr qsizetype DefaultRequestLogBytes = 64 * 1024 * 1024;
    void setRequestLogLimits(qsizetype maxRequests, qsizetype maxBytes);

    // The logged requests, in order of arrival.
    QList<TestHttpRequest> requests() const;
    // The requests received for `path` (without the query), in order of arrival.
    QList<TestHttpRequest> requestsTo(const QByteArray &path) const;
    void clearRequests();
    int acceptedConnections() const { return m_acceptedConnections.load(); }

    // Every reply waits this long before its first byte, on a timer of its
    // connection, so other connections are answered meanwhile: a network's
    // round trip, for benchmarks and the demo.
    void setReplyLatency(int ms) { m_replyLatencyMs = ms; }

    // Runs `access` with the state, never at the same time as a handler.
    void withState(const std::function<void(TestServerState &)> &access);

private:
    friend class TestServerConnection;
    // Server thread: records the request and asks its route for the answer.
    TestHttpResponse respond(const TestHttpRequest &request);
    Handler handlerFor(const TestHttpRequest &request) const;
    bool listen(const std::function<QTcpServer *()> &makeListener);

    QThread m_thread;
    QObject *m_threadContext = nullptr;
    QTcpServer *m_listener = nullptr;
    quint16 m_port = 0;
    quint16 m_requestedPort = 0;
    bool m_tls = false;
    std::atomic<int> m_acceptedConnections { 0 };
    std::atomic<int> m_replyLatencyMs { 0 };

    mutable QMutex m_routesMutex;
    QHash<QByteArray, Handler> m_routes;
    Handler m_fallback;

    void logRequest(TestHttpRequest request); // with m_requestsMutex held

    mutable QMutex m_requestsMutex;
    QList<TestHttpRequest> m_requests;
    qsizetype m_loggedBytes = 0;
    qsizetype m_maxLoggedRequests = DefaultRequestLogCount;
    qsizetype m_maxLoggedBytes = DefaultRequestLogBytes;

    QMutex m_stateMutex;
    std::unique_ptr<TestServerState> m_state;
};

} // namespace tavik
