// The signing half of GTMOAuth2Authentication: deciding, refreshing when
// needed, and calling back on the asking thread.
#include "platform/EventLoopWait.h"
#include "support/http/GTMHTTPFetcher.h"
#include "support/http/GTMHTTPFetcherErrors.h"
#include "support/logging/DDLog.h"
#include "support/logging/Redact.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "support/oauth2/GTMOAuth2Errors.h"
#include "support/oauth2/GTMOAuth2Rules.h"
#include "support/oauth2/OAuth2RefreshThread.h"

#include <QThread>
#include <utility>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
// The key under which the access token sits in m_parameters. decideLocked and finishedRefresh both
// test it with hasValueLocked.
const char AccessTokenKey[] = "access_token";
} // namespace

namespace tavik {

// --- Signing ---------------------------------------------------------------------

void GTMOAuth2Authentication::decideLocked(GTMOAuth2AuthorizationArgs &args) const
{
    const QUrl url = args.request->url;
    // The caller holds the queue lock. The record ends either with a token and a null error, or
    // with an empty token and an error. The error chosen by the switch goes into outcome and is
    // applied only when the record carries no error yet.
    Error outcome;
    switch (GTMOAuth2Rules::signingDecision(url, m_shouldAuthorizeAllRequests)) {
    case GTMOAuth2Rules::Signing::RefusedScheme:
        DDLogWarn(QStringLiteral("Cannot authorize request with scheme %1 (%2)")
                      .arg(url.scheme(), redactUrlForLog(url)));
        outcome = GTMOAuth2Errors::error(GTMOAuth2Errors::UnauthorizableRequest, url);
        break;
    case GTMOAuth2Rules::Signing::RefusedHost:
        // Expected whenever a request to another host passes through the
        // synchronous signing (an enclosure, a web page): not worth a warning.
        DDLogVerbose(QStringLiteral("Cannot authorize request to a host that is not a signed "
                                    "endpoint (%1)")
                         .arg(redactUrlForLog(url)));
        outcome = GTMOAuth2Errors::error(GTMOAuth2Errors::UnauthorizableRequest, url);
        break;
    case GTMOAuth2Rules::Signing::Allowed:
        // Allowed but with no token held leads to AuthorizationFailed. On success any error
        // recorded earlier is cleared, so a held token always wins.
        if (hasValueLocked(AccessTokenKey)) {
            args.accessToken = m_parameters.value(QString::fromLatin1(AccessTokenKey)).toString();
            args.error = Error();
            return;
        }
        outcome = GTMOAuth2Errors::error(GTMOAuth2Errors::AuthorizationFailed, url);
        break;
    }
    // A refresh error recorded earlier says more than "no token".
    if (args.error.isNull())
        args.error = outcome;
    args.accessToken.clear();
}

// Decides under the lock but sets the header after releasing it. This path never enters the queue,
// so isAuthorizingRequest never reports such a request.
bool GTMOAuth2Authentication::authorizeRequest(HttpRequest *request)
{
    if (request == nullptr)
        return false;
    GTMOAuth2AuthorizationArgs args;
    args.request = request;
    {
        QMutexLocker locker(&m_authorizationQueue.lock());
        decideLocked(args);
    }
    if (!args.error.isNull())
        return false;
    request->headers.set("Authorization", "Bearer " + args.accessToken.toUtf8());
    request->carriesSecret = true;
    return true;
}

void GTMOAuth2Authentication::authorizeRequest(HttpRequest *request, CompletionHandler handler)
{
    if (request == nullptr)
        return;
    // Both asynchronous overloads build one record and differ only in which callback they fill:
    // the handler here, the delegate and selector in the next.
    authorizeArgs(
        GTMOAuth2AuthorizationArgs::argsWithRequest(request, nullptr, nullptr, std::move(handler)));
}

void GTMOAuth2Authentication::authorizeRequest(HttpRequest *request, QObject *delegate,
                                               FinishedSelector didFinish)
{
    if (request == nullptr)
        return;
    authorizeArgs(GTMOAuth2AuthorizationArgs::argsWithRequest(request, delegate,
                                                              std::move(didFinish), nullptr));
}

void GTMOAuth2Authentication::authorizeArgs(const Args &args)
{
    // A value of 0 means this call starts no refresh. When appendWaiting returns 0, the record
    // waits behind a refresh already under way, whose finishedRefresh will decide it.
    quint64 refreshToStart = 0;
    {
        QMutexLocker locker(&m_authorizationQueue.lock());
        // A request that may never carry the token is refused at once: it
        // must not cost a token refresh either.
        const bool maySign
            = GTMOAuth2Rules::signingDecision(args->request->url, m_shouldAuthorizeAllRequests)
            == GTMOAuth2Rules::Signing::Allowed;
        if (maySign && shouldRefreshAccessTokenLocked()) {
            DDLogVerbose(QStringLiteral("must refresh auth"));
            refreshToStart = m_authorizationQueue.appendWaiting(args);
            if (refreshToStart == 0)
                return;
        } else {
            // Decided at once and marked completing before the lock drops, so a stop can still
            // find and cancel it until complete() takes it.
            decideLocked(*args);
            m_authorizationQueue.markCompleting(args);
        }
    }
    // Both run after the lock is released, because complete() runs callbacks and no callback may
    // run under the lock.
    if (refreshToStart != 0)
        startRefresh(refreshToStart);
    else
        complete(args);
}

void GTMOAuth2Authentication::startRefresh(quint64 generation)
{
    // The lambda holds a shared pointer, keeping the authentication alive until the refresh thread
    // runs it. If posting fails, the waiting requests are finished at once with status error -1
    // instead of waiting forever.
    const std::shared_ptr<GTMOAuth2Authentication> self = shared_from_this();
    const bool posted
        = OAuth2RefreshThread::post([self, generation] { self->beginRefresh(generation); });
    if (!posted)
        finishedRefresh(generation, GTMHTTPFetcherErrors::statusError(-1));
}

void GTMOAuth2Authentication::beginRefresh(quint64 generation)
{
    {
        QMutexLocker locker(&m_authorizationQueue.lock());
        // A generation that is no longer current makes a late beginRefresh do nothing.
        if (!m_authorizationQueue.isCurrentRefresh(generation))
            return; // stopped before it could begin
    }
    // No delegate, so the callback is tied to no object. It runs on the refresh thread, the thread
    // that began the fetch.
    std::shared_ptr<GTMHTTPFetcher> fetcher = beginTokenFetchWithDelegate(
        nullptr, [generation](GTMOAuth2Authentication *auth, GTMHTTPFetcher *, const Error &error) {
            auth->finishedRefresh(generation, error);
        });
    if (!fetcher) {
        // Either the begin has reported already (and this does nothing), or
        // the grant vanished meanwhile (a reset on another thread) and the
        // waiting requests must still hear back.
        finishedRefresh(generation, GTMHTTPFetcherErrors::statusError(-1));
        return;
    }
    QMutexLocker locker(&m_authorizationQueue.lock());
    // adoptFetcher keeps the fetcher in the queue, where a stop can release it. It returns false
    // when the generation is no longer current.
    if (m_authorizationQueue.adoptFetcher(generation, fetcher))
        return;
    locker.unlock();
    // Stopped before it could be kept: releasing the last reference stops it.
    fetcher.reset();
}

void GTMOAuth2Authentication::finishedRefresh(quint64 generation, const Error &error)
{
    // The fetcher is handed out by endRefresh and outlives the locked block, so releasing it
    // happens outside the lock.
    QList<Args> finished;
    std::shared_ptr<GTMHTTPFetcher> fetcher;
    bool refreshed = false;
    {
        QMutexLocker locker(&m_authorizationQueue.lock());
        std::optional<QList<Args>> waiting = m_authorizationQueue.endRefresh(generation, fetcher);
        // Nothing returns when the generation is not current. One example is beginRefresh's
        // fallback call arriving after the failed begin has already reported here.
        if (!waiting)
            return;
        DDLogVerbose(QStringLiteral("finished refresh"));
        finished = std::move(*waiting);
        const bool hasAccessToken = hasValueLocked(AccessTokenKey);
        // The notification fires only when a token is held and the fetch reported no error.
        refreshed = hasAccessToken && error.isNull();
        for (const Args &args : std::as_const(finished)) {
            // Only when no token came back is the fetch error copied onto records still lacking
            // one. For example, a refresh failing with status 400 gives each waiting request that
            // error, which decideLocked then keeps in place of AuthorizationFailed.
            if (!hasAccessToken && args->error.isNull())
                args->error = error;
            decideLocked(*args);
            m_authorizationQueue.markCompleting(args);
        }
    }
    // The notification is posted before the records are delivered, and only after the lock is
    // released.
    if (refreshed)
        post(AccessTokenRefreshedNotification);
    for (const Args &args : std::as_const(finished))
        deliver(args);
}

void GTMOAuth2Authentication::deliver(const Args &args)
{
    // On the asking thread the record completes directly. Otherwise it is queued to the event loop
    // of args->context, with a shared pointer keeping the authentication alive.
    if (args->thread == QThread::currentThread()) {
        complete(args);
        return;
    }
    if (args->hasThreadEnded()) {
        // Nobody is left to call back; the request must not look as if it
        // were still being authorised.
        QMutexLocker locker(&m_authorizationQueue.lock());
        // Removing the record makes isAuthorizingRequest stop reporting its request.
        m_authorizationQueue.takeCompleting(args);
        return;
    }
    QMetaObject::invokeMethod(
        args->context, [self = shared_from_this(), args] { self->complete(args); },
        Qt::QueuedConnection);
}

void GTMOAuth2Authentication::complete(const Args &args)
{
    {
        QMutexLocker locker(&m_authorizationQueue.lock());
        // A record stopped in the meantime is no longer completing, so it is dropped here without
        // signing or callback.
        if (!m_authorizationQueue.takeCompleting(args))
            return; // stopped meanwhile
    }
    // When the record was made with a delegate that no longer exists, the request is neither
    // signed nor called back.
    if (args->hasDelegate && !args->delegate)
        return;
    if (args->error.isNull()) {
        args->request->headers.set("Authorization", "Bearer " + args->accessToken.toUtf8());
        args->request->carriesSecret = true;
    }
    // The selector runs before the handler, and both get the same error; a record may carry either
    // one.
    if (args->selector)
        args->selector(this, args->request, args->error);
    if (args->completionHandler)
        args->completionHandler(args->error);
}

bool GTMOAuth2Authentication::isAuthorizingRequest(const HttpRequest *request) const
{
    QMutexLocker locker(&m_authorizationQueue.lock());
    // Only records waiting for a refresh or completing count.
    return m_authorizationQueue.containsRequest(request);
}

bool GTMOAuth2Authentication::isAuthorizedRequest(const HttpRequest &request) const
{
    // Judges by the header alone: any non-empty Authorization value counts, whoever set it.
    return !request.headers.value("Authorization").isEmpty();
}

void GTMOAuth2Authentication::stopAuthorization()
{
    GTMOAuth2AuthorizationQueue::Dropped dropped;
    {
        QMutexLocker locker(&m_authorizationQueue.lock());
        dropped = m_authorizationQueue.stopAll();
    }
    // Released here, outside the lock; releasing the fetcher stops it.
}

void GTMOAuth2Authentication::stopAuthorizationForRequest(const HttpRequest *request)
{
    QList<Args> dropped;
    {
        QMutexLocker locker(&m_authorizationQueue.lock());
        // The list keeps the removed records alive until after the lock is released.
        dropped = m_authorizationQueue.stopRequest(request);
    }
}

bool GTMOAuth2Authentication::waitForCompletionWithTimeout(double seconds)
{
    // The predicate takes the lock each time it is checked, because the refresh ends on the
    // refresh thread.
    return EventLoopWait::until(
        [this] {
            QMutexLocker locker(&m_authorizationQueue.lock());
            return !m_authorizationQueue.isRefreshing();
        },
        seconds);
}

} // namespace tavik
