/*
 * Sends every request the loopback server receives through a table of routes, under one mutex that
 * also guards adding routes, injected failures and the subclasses' state.
 */
#include "tools/sharing/StandInService.h"

namespace tavik {

StandInService::StandInService()
{
    // The server's own state argument goes unused; dispatch decides everything.
    m_server.setFallback(
        [this](const TestHttpRequest &request, TestServerState &) { return dispatch(request); });
}

StandInService::~StandInService()
{
    stop();
}

bool StandInService::start(quint16 port)
{
    return m_server.start(port);
}

void StandInService::stop()
{
    m_server.stop();
}

void StandInService::injectFailure(const QByteArray &route, const InjectedFailure &failure)
{
    QMutexLocker locker(&m_mutex);
    m_failures.insert(route, failure);
}

void StandInService::clearFailures()
{
    QMutexLocker locker(&m_mutex);
    m_failures.clear();
}

void StandInService::locked(const std::function<void()> &access)
{
    QMutexLocker locker(&m_mutex);
    access();
}

void StandInService::addRoute(const QByteArray &method, const QByteArray &path, Handler handler,
                              bool isPrefix)
{
    QMutexLocker locker(&m_mutex);
    m_routes.append({ method, path, isPrefix, std::move(handler) });
}

TestHttpResponse StandInService::dispatch(const TestHttpRequest &request)
{
    QMutexLocker locker(&m_mutex);
    const Route *route = nullptr;
    bool wrongMethod = false;
    // Routes are tried in the order added and the first matching both path and method wins; a path
    // match with another method only sets wrongMethod, so a later route can still serve it, and
    // 405 comes only when none does.
    for (const Route &candidate : m_routes) {
        const bool pathMatches = candidate.isPrefix ? request.path.startsWith(candidate.path)
                                                    : request.path == candidate.path;
        if (!pathMatches)
            continue;
        if (candidate.method == "*" || candidate.method == request.method) {
            route = &candidate;
            break;
        }
        wrongMethod = true;
    }
    if (!route)
        return wrongMethod ? TestHttpResponse::text(405, "method not allowed")
                           : TestHttpResponse::notFound();

    const Handler &handler = route->handler;
    // The lock stays held while the handler runs, so handlers run one at a time and must not call
    // locked() or addRoute.
    return playInjectedFailure(takeInjectedFailure(m_failures, route->path),
                               [&] { return handler(request); });
}

} // namespace tavik
