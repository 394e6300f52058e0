#include "support/http/GTMHTTPFetcherConnection.h"

#include "platform/ThreadRegistry.h"
#include "support/http/GTMHTTPFetcherRules.h"
#include "support/http/HttpTransport.h"
#include "support/http/RedirectPolicy.h"
#include "support/http/UrlError.h"

#include <QObject>

namespace tavik {

namespace {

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
    return ThreadRegistry::instance().startWorker(QStringLiteral("GTMHTTPFetcher"), [self] {
        self->deliver(run(self->m_request, self->m_jar.get(), &self->m_cancelled));
    });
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
    // Redirects are followed here rather than by the transport, so that
    // each hop's cookies reach the jar and the scheme rule of the fetcher
    // applies.
    outcome.finalRequest.followRedirects = false;
    outcome.finalRequest.cancelFlag = cancelFlag;

    for (int redirects = 0;; ++redirects) {
        HttpResult result = HttpTransport::send(withJarCookies(outcome.finalRequest, jar));
        if (!result.hasReply()) {
            outcome.result = std::move(result);
            break;
        }
        const HttpReply &reply = result.reply();
        takeCookies(jar, reply);
        const QByteArray location = reply.headers.value("Location");
        const bool followable = request.followRedirects
            && RedirectPolicy::isRedirectStatus(reply.statusCode) && !location.isEmpty();
        if (!followable) {
            outcome.result = std::move(result);
            break;
        }
        if (redirects >= RedirectPolicy::MaximumRedirects) {
            outcome.result = UrlError::make(UrlError::HTTPTooManyRedirects, reply.url);
            break;
        }
        const QUrl proposed
            = outcome.finalRequest.url.resolved(QUrl::fromEncoded(location.trimmed()));
        const QUrl target = GTMHTTPFetcherRules::redirectedURL(outcome.finalRequest.url, proposed);
        RedirectPolicy::Decision next
            = RedirectPolicy::follow(outcome.finalRequest, reply.statusCode, target.toEncoded());
        if (!next.error.isNull()) {
            outcome.result = next.error;
            break;
        }
        outcome.redirectResponses.append(reply);
        outcome.finalRequest = std::move(next.next);
    }
    outcome.finalRequest.followRedirects = request.followRedirects;
    outcome.finalRequest.cancelFlag = nullptr;
    return outcome;
}

} // namespace tavik
