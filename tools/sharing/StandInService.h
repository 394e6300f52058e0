#pragma once

#include "tools/ReaderRoute.h"
#include "tools/TestHttpServer.h"

#include <QHash>
#include <QMutex>
#include <functional>

namespace tavik {

// The frame of the sharing services' stand-ins: a loopback server with a
// table of routes, every request recorded, failures injected per route as
// the reader stand-in does. Handlers run one at a time under the service's
// lock, which tests take through locked() to read or change its state.
class StandInService
{
public:
    StandInService();
    virtual ~StandInService();
    StandInService(const StandInService &) = delete;
    StandInService &operator=(const StandInService &) = delete;

    bool start(quint16 port = 0);
    void stop();
    quint16 port() const { return m_server.port(); }
    QUrl url(const QByteArray &pathAndQuery = "/") const { return m_server.url(pathAndQuery); }
    // "http://127.0.0.1:<port>": what an endpoint override names.
    QString origin() const { return m_server.url("").toString(); }

    // `route` is a route's path as added (a prefix route's prefix).
    void injectFailure(const QByteArray &route, const InjectedFailure &failure);
    void clearFailures();

    QList<TestHttpRequest> requests() const { return m_server.requests(); }
    QList<TestHttpRequest> requestsTo(const QByteArray &path) const
    {
        return m_server.requestsTo(path);
    }
    void clearRequests() { m_server.clearRequests(); }

    void locked(const std::function<void()> &access);

protected:
    using Handler = std::function<TestHttpResponse(const TestHttpRequest &)>;
    // "*" matches any method; a prefix route serves its path and below.
    void addRoute(const QByteArray &method, const QByteArray &path, Handler handler,
                  bool isPrefix = false);

private:
    struct Route
    {
        QByteArray method;
        QByteArray path;
        bool isPrefix;
        Handler handler;
    };
    TestHttpResponse dispatch(const TestHttpRequest &request);

    TestHttpServer m_server;
    QMutex m_mutex;
    QList<Route> m_routes;
    QHash<QByteArray, InjectedFailure> m_failures;
};

} // namespace tavik
