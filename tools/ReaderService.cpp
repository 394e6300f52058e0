/*
 * Serves the reader routes on a TestHttpServer. The constructor gathers the read routes, the write
 * routes (each wrapped so that the account's listings are invalidated after it runs) and the side
 * routes into one list, and installs a fallback that passes every request to dispatch. dispatch
 * runs the test's beforeAnswer hook, finds the route, picks any injected failure, and only then
 * checks access and calls the handler. The public methods for tests change the shared state
 * through withState, which invalidates the listings afterwards.
 */
#include "tools/ReaderService.h"

#include "tools/FormFields.h"
#include "tools/SampleAccountGenerator.h"

namespace tavik {

namespace {

const ReaderRoute *routeFor(const QList<ReaderRoute> &routes, const TestHttpRequest &request,
                            bool *wrongMethod)
{
    // Returns the first route that fits both path and method. wrongMethod can be set by an earlier
    // route even when a later one matches, but the caller reads it only when the result is null.
    for (const ReaderRoute &route : routes) {
        const bool pathMatches
            = route.isPrefix ? request.path.startsWith(route.path) : request.path == route.path;
        if (!pathMatches)
            continue;
        if (route.method == "*" || route.method == request.method)
            return &route;
        *wrongMethod = true;
    }
    return nullptr;
}

TestHttpResponse unauthorized()
{
    // A 401 with a Bearer challenge header, answered to requests without a valid token.
    return TestHttpResponse::text(401, "<HTML><HEAD><TITLE>Unauthorized</TITLE></HEAD></HTML>",
                                  "text/html; charset=utf-8")
        .withHeader("WWW-Authenticate", "Bearer realm=\"reader\"");
}

} // namespace

ReaderService::ReaderService(std::unique_ptr<ReaderAccount> account)
    : m_server(std::make_unique<ReaderServiceState>(
        account ? std::move(account) : SampleAccountGenerator::sampleAccount()))
{
    QList<ReaderRoute> routes = readerReadRoutes();
    // Writes edit the account in place (feeds, comments, states), so the
    // listing index is dropped after each.
    for (ReaderRoute write : readerWriteRoutes()) {
        write.handler
            = [handler = write.handler](const TestHttpRequest &request, ReaderServiceState &state) {
                  // The listings are invalidated whatever the handler returned, including error
                  // replies, because the write may have changed the account before failing.
                  TestHttpResponse response = handler(request, state);
                  state.account->invalidateListings();
                  return response;
              };
        routes.append(write);
    }
    // Side routes come last. Because routeFor takes the first fit, read routes win over write and
    // side routes on any shared path and method.
    routes.append(readerSideRoutes());
    m_server.setFallback([routes](const TestHttpRequest &request, TestServerState &state) {
        // The routes are captured by value. The cast holds because the server's state was built as
        // a ReaderServiceState.
        return dispatch(routes, request, static_cast<ReaderServiceState &>(state));
    });
}

ReaderService::~ReaderService()
{
    // Stops the server before the state it holds goes away.
    stop();
}

bool ReaderService::start(quint16 port)
{
    if (!m_server.start(port))
        return false;
    // Stored only once the server is listening, because handlers build self and item links from
    // baseUrl. Before start, baseUrl is empty.
    const QString base = m_server.url("").toString();
    withState([base](ReaderServiceState &state) { state.baseUrl = base; });
    return true;
}

void ReaderService::stop()
{
    m_server.stop();
}

QPair<QString, QString> ReaderService::issueTokens()
{
    QPair<QString, QString> tokens;
    withState([&tokens](ReaderServiceState &state) { tokens = state.oauth.issueTokens(); });
    return tokens;
}

void ReaderService::expireAccessTokens()
{
    withState([](ReaderServiceState &state) { state.oauth.expireAccessTokens(); });
}

void ReaderService::injectFailure(const QByteArray &route, const InjectedFailure &failure)
{
    withState([&](ReaderServiceState &state) { state.failures.insert(route, failure); });
}

void ReaderService::clearFailures()
{
    withState([](ReaderServiceState &state) { state.failures.clear(); });
}

QList<TestHttpRequest> ReaderService::requests(const QByteArray &path) const
{
    QList<TestHttpRequest> matching;
    for (const TestHttpRequest &request : m_server.requests()) {
        // Compares the path only, so requests that differ only in their query are all returned.
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

void ReaderService::withState(const std::function<void(ReaderServiceState &)> &access)
{
    m_server.withState([&access](TestServerState &state) {
        auto &service = static_cast<ReaderServiceState &>(state);
        // The listings are invalidated after every access, whether or not it changed anything.
        access(service);
        // The access may have replaced the account or edited it in place.
        if (service.account)
            service.account->invalidateListings();
    });
}

TestHttpResponse ReaderService::dispatch(const QList<ReaderRoute> &routes,
                                         const TestHttpRequest &request, ReaderServiceState &state)
{
    // The hook runs before routing, so it also runs for requests that end in 404 or 405. The
    // listings are invalidated only when it reports a change.
    if (state.beforeAnswer && state.beforeAnswer(request, state) && state.account)
        state.account->invalidateListings();
    bool wrongMethod = false;
    const ReaderRoute *route = routeFor(routes, request, &wrongMethod);
    if (!route)
        return wrongMethod ? TestHttpResponse::text(405, "method not allowed")
                           : TestHttpResponse::notFound();

    std::optional<InjectedFailure> failure
        = takeInjectedFailure(state.failures, route->path, request);
    if (!failure && state.failureFor)
        failure = state.failureFor(request, state);
    return playInjectedFailure(failure, [&]() -> TestHttpResponse {
        // The access checks run inside the answer, so an injected status or dropped connection
        // takes effect even for a request without a valid token.
        if (route->access != ReaderRoute::Access::Open && !state.oauth.isAuthorized(request))
            return unauthorized();
        if (route->access == ReaderRoute::Access::BearerAndEditToken
            && !state.isValidEditToken(
                FormFields::ofRequest(request.query, request.body).value(QStringLiteral("T"))))
            return TestHttpResponse::text(400, "invalid edit token")
                .withHeader("X-Reader-Google-Bad-Token", "true");
        return route->handler(request, state);
    });
}

} // namespace tavik
