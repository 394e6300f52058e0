#include "support/http/GTMHTTPFetcherConnection.h"

#include "platform/ThreadRegistry.h"
#include "support/http/GTMHTTPFetcherRules.h"
#include "support/http/HttpTransport.h"

#include <QObject>

namespace tavik {

namespace {

// Null: the program's registry.
std::atomic<ThreadRegistry *> threadRegistry { nullptr };

// The request as it goes on the wire: the caller's own "Cookie" field, if
// any, followed by the jar's cookies for this URL.
HttpRequest withJarCookies(const HttpRequest &request, GTMCookieStorage *jar)
{
    if (jar == nullptr)
        return request;
    const QByteArray jarCookies
        = GTMCookieStorage::cookieHeaderValue(jar->cookiesForURL(request.url));
    if (jarCookies.isEmpty())
        return request;
    HttpRequest wire = request;
    const QByteArray own = wire.headers.value("Cookie");
    wire.headers.set("Cookie", own.isEmpty() ? jarCookies : own + "; " + jarCookies);
    return wire;
}

void takeCookies(GTMCookieStorage *jar, const HttpReply &reply)
{
    if (jar == nullptr)
        return;
    const QList<QNetworkCookie> cookies
        = GTMCookieStorage::cookiesFromResponseHeaders(reply.headers, reply.url);
    if (!cookies.isEmpty())
        jar->setCookies(cookies);
}

} // namespace

GTMHTTPFetcherConnection::GTMHTTPFetcherConnection(HttpRequest request,
                                                   std::shared_ptr<GTMCookieStorage> jar)
    : m_request(std::move(request))
    , m_jar(std::move(jar))
{ }

bool GTMHTTPFetcherConnection::start(QObject *receiver, FinishedHandler finished)
{
    m_receiver = receiver;
    m_finished = std::move(finished);
    std::shared_ptr<GTMHTTPFetcherConnection> self = shared_from_this();
    ThreadRegistry *registry = threadRegistry.load();
    if (registry == nullptr)
        registry = &ThreadRegistry::instance();
    return registry->startWorker(QStringLiteral("GTMHTTPFetcher"), [self] {
        self->deliver(run(self->m_request, self->m_jar.get(), &self->m_cancelled));
    });
}

void GTMHTTPFetcherConnection::setThreadRegistry(ThreadRegistry *registry)
{
    threadRegistry.store(registry);
}

void GTMHTTPFetcherConnection::cancel()
{
    m_cancelled.store(true);
    QMutexLocker locker(&m_receiverLock);
    m_receiver = nullptr;
}

void GTMHTTPFetcherConnection::deliver(Outcome outcome)
{
    // Posting under the lock means the receiver cannot be destroyed between
    // the check and the post; a post to a receiver destroyed later is
    // discarded with its pending events.
    QMutexLocker locker(&m_receiverLock);
    if (m_receiver == nullptr)
        return;
    std::shared_ptr<GTMHTTPFetcherConnection> self = shared_from_this();
    QMetaObject::invokeMethod(
        m_receiver,
        [self, outcome = std::move(outcome)] {
            if (!self->m_cancelled.load() && self->m_finished)
                self->m_finished(outcome);
        },
        Qt::QueuedConnection);
}

GTMHTTPFetcherConnection::Outcome GTMHTTPFetcherConnection::run(const HttpRequest &request,
                                                                GTMCookieStorage *jar,
                                                                const std::atomic<bool> *cancelFlag)
{
    Outcome outcome;
    outcome.finalRequest = request;
    // Each hop's cookies go through the fetcher's jar, and its redirects
    // follow the fetcher's scheme rule (an https request stays https).
    HttpTransport::Hops hops;
    hops.wireRequest = [jar](const HttpRequest &hop) { return withJarCookies(hop, jar); };
    hops.replyReceived = [jar](const HttpReply &reply) { takeCookies(jar, reply); };
    hops.redirectTarget = &GTMHTTPFetcherRules::redirectedURL;
    hops.redirected = [&outcome](const HttpReply &redirect, const HttpRequest &next) {
        outcome.redirectResponses.append(redirect);
        outcome.finalRequest = next;
    };
    HttpRequest first = request;
    first.cancelFlag = cancelFlag;
    outcome.result = HttpTransport::send(first, hops);
    outcome.finalRequest.cancelFlag = nullptr;
    return outcome;
}

} // namespace tavik
