/*
 * Runs one HTTP request at a time on the fetcher's own thread and reports its end through a
 * delegate function, a completion handler, or both. beginFetchMayDelay prepares the request
 * (service throttling, post body, authorisation, ETag, download file), and startConnection hands a
 * copy to a GTMHTTPFetcherConnection. Its outcome returns through connectionFinished to
 * connectionDidFinish or connectionDidFail, and then to a retry timer or to finishFetch. After
 * each callback a QPointer guard and the held connection are checked, because a callback may stop,
 * restart or delete the fetcher. A service, when set, hears of every stop.
 */
#include "support/http/GTMHTTPFetcher.h"

#include "platform/EventLoopWait.h"
#include "platform/NotificationCenter.h"
#include "support/http/GTMHTTPFetchHistory.h"
#include "support/http/GTMHTTPFetcherConnection.h"
#include "support/http/GTMHTTPFetcherDownloadFile.h"
#include "support/http/GTMHTTPFetcherErrors.h"
#include "support/http/GTMHTTPFetcherRules.h"
#include "support/http/GTMHTTPFetcherService.h"
#include "support/logging/DDLog.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
}

namespace tavik {

const QString GTMHTTPFetcher::StartedNotification
    = QStringLiteral("kGTMHTTPFetcherStartedNotification");
const QString GTMHTTPFetcher::StoppedNotification
    = QStringLiteral("kGTMHTTPFetcherStoppedNotification");
const QString GTMHTTPFetcher::RetryDelayStartedNotification
    = QStringLiteral("kGTMHTTPFetcherRetryDelayStartedNotification");
const QString GTMHTTPFetcher::RetryDelayStoppedNotification
    = QStringLiteral("kGTMHTTPFetcherRetryDelayStoppedNotification");

// The callbacks of one fetch, taken out of the fetcher before they run so
// that a callback may begin the fetcher again, or destroy it.
struct GTMHTTPFetcher::Callbacks
{
    // A QPointer, so a destroyed delegate reads as null. hasDelegate records that one was given: a
    // finished function set with no delegate still runs, while one whose delegate has since gone
    // does not.
    QPointer<QObject> delegate;
    bool hasDelegate = false;
    FinishedSelector finished;
    CompletionHandler completion;

    void invoke(GTMHTTPFetcher *fetcher, QByteArray data, const Error &error) const
    {
        // When both are set, both run, the delegate function first.
        if (finished && (!hasDelegate || delegate))
            finished(fetcher, data, error);
        if (completion)
            completion(data, error);
    }
};

// Every fetcher starts on the process-wide jar. setFetchHistory and setCookieStorageMethod can
// point it elsewhere.
GTMHTTPFetcher::GTMHTTPFetcher(std::optional<HttpRequest> request, QObject *parent)
    : QObject(parent)
    , m_request(std::move(request))
    , m_cookieStorage(staticCookieStorage())
{ }

GTMHTTPFetcher::~GTMHTTPFetcher()
{
    // Stopping clears the callbacks without calling them, so a fetcher destroyed in mid-fetch
    // never reports.
    if (isFetching())
        stopFetching();
    if (m_connection)
        m_connection->cancel();
    // Whatever state it is in, a fetcher must leave the service's lists
    // before it is gone.
    if (m_service != nullptr)
        m_service->fetcherDidStop(this);
}

std::unique_ptr<GTMHTTPFetcher>
GTMHTTPFetcher::fetcherWithRequest(std::optional<HttpRequest> request)
{
    return std::make_unique<GTMHTTPFetcher>(std::move(request));
}

std::unique_ptr<GTMHTTPFetcher> GTMHTTPFetcher::fetcherWithURL(const QUrl &url)
{
    HttpRequest request;
    request.url = url;
    return fetcherWithRequest(request);
}

std::unique_ptr<GTMHTTPFetcher> GTMHTTPFetcher::fetcherWithURLString(const QString &urlString)
{
    return fetcherWithURL(QUrl(urlString));
}

std::shared_ptr<GTMCookieStorage> GTMHTTPFetcher::staticCookieStorage()
{
    // A function-local static is built once, on the first call, even under concurrent calls. It is
    // the one jar that every fetcher using StaticCookieStorage shares.
    static const std::shared_ptr<GTMCookieStorage> jar = std::make_shared<GTMCookieStorage>();
    return jar;
}

// --- Beginning -----------------------------------------------------------

bool GTMHTTPFetcher::beginFetchWithDelegate(QObject *delegate, FinishedSelector didFinish)
{
    if (isFetching()) {
        // The fetch under way keeps its own callbacks; only this caller
        // learns that nothing began.
        DDLogWarn(QStringLiteral("GTMHTTPFetcher began again while fetching"));
        // Built from this caller's arguments alone, with no completion handler. The finished
        // function still obeys the delegate check in invoke.
        Callbacks refused { delegate, delegate != nullptr, std::move(didFinish), nullptr };
        refused.invoke(this, {},
                       GTMHTTPFetcherErrors::fetcherError(GTMHTTPFetcherErrors::DownloadFailed));
        return false;
    }
    m_delegate = delegate;
    m_hasDelegate = delegate != nullptr;
    m_finishedSel = std::move(didFinish);
    return beginFetchMayDelay(true, true);
}

bool GTMHTTPFetcher::beginFetchWithCompletionHandler(CompletionHandler handler)
{
    if (isFetching()) {
        DDLogWarn(QStringLiteral("GTMHTTPFetcher began again while fetching"));
        if (handler)
            handler({}, GTMHTTPFetcherErrors::fetcherError(GTMHTTPFetcherErrors::DownloadFailed));
        return false;
    }
    m_completionBlock = std::move(handler);
    // The handler rides on the delegate path: the current delegate stays, and the finished
    // function is cleared, so a fetch begun this way reports only through the handler.
    return beginFetchWithDelegate(m_delegate, nullptr);
}

bool GTMHTTPFetcher::beginFetchMayDelay(bool mayDelay, bool mayAuthorize)
{
    const Error cannotBegin
        = GTMHTTPFetcherErrors::fetcherError(GTMHTTPFetcherErrors::DownloadFailed);
    // A connection still held, or no request at all, refuses the begin. failToBeginFetch reports
    // DownloadFailed and returns false.
    if (m_connection || !m_request)
        return failToBeginFetch(cannotBegin);
    if (QThread::currentThread() != thread()) {
        // Callbacks go to the fetcher's own thread; beginning elsewhere
        // would leave the caller waiting on a loop that never hears back.
        DDLogError(QStringLiteral("GTMHTTPFetcher begun on a thread other than its own"));
        return failToBeginFetch(cannotBegin);
    }

    // This is cleared before the service check, so a fetch the service holds back later starts
    // from empty data.
    m_downloadedData.clear();
    m_downloadedLength = 0;

    // True is returned with nothing sent. isFetching keeps reporting true while the service says
    // it is delaying this fetcher.
    if (mayDelay && m_service != nullptr && !m_service->fetcherShouldBeginFetching(this))
        return true;

    QByteArray method = GTMHTTPFetcherRules::effectiveMethod(*m_request);
    bool isGet = method == "GET";
    // Post data turns a GET into a POST: a GET with post data "a=1" goes out as a POST with body
    // "a=1". Any other method keeps its verb and only takes the body. isGet is then false, so no
    // ETag condition is added.
    if (!m_postData.isEmpty()) {
        if (isGet) {
            m_request->method = QByteArrayLiteral("POST");
            method = m_request->method;
            isGet = false;
        }
        m_request->body = m_postData;
    }

    // Authorisation comes before the history and back-off steps. authorizerFinished re-enters with
    // both flags false, so the service is not asked again and the signed request is not handed
    // back to the authoriser.
    if (mayAuthorize && m_authorizer && !m_authorizer->isAuthorizedRequest(*m_request))
        return authorizeRequest();

    if (m_fetchHistory)
        m_fetchHistory->updateRequest(*m_request, isGet);

    m_backOff.chooseMaxIntervalIfUnset(method);

    if (!m_downloadPath.isEmpty()) {
        m_downloadFile = std::make_unique<GTMHTTPFetcherDownloadFile>(m_downloadPath);
        // If the temporary file cannot be made, the fetch ends before any connection is opened.
        if (!m_downloadFile->create(m_backOff.randomNumber())) {
            DDLogWarn(QStringLiteral("GTMHTTPFetcher cannot create a temporary download file"));
            return failToBeginFetch(cannotBegin);
        }
    }

    if (!startConnection())
        return failToBeginFetch(cannotBegin);
    // Set only once the connection has started, so a failed begin posts neither Started nor
    // Stopped.
    m_hasConnectionEnded = false;
    m_isStopNotificationNeeded = true;
    postNotification(StartedNotification);
    return true;
}

bool GTMHTTPFetcher::startConnection()
{
    // Transport settings go on a copy only. m_request keeps the caller's values, which
    // connectionFinished copies back onto the final request.
    HttpRequest wire = *m_request;
    // The fetcher's jar is the only one, unless the caller asked for the
    // transport's; and the fetcher must see a 401 to refresh its token.
    wire.handleCookies = m_cookieStorageMethod == SystemDefaultCookieStorage;
    wire.authChallenge = AuthChallengeHandling::ReturnStatus;
    wire.cancelFlag = nullptr;
    // A redirect sends a copy of the current request, body included.
    wire.redirectMethod = RedirectMethod::CopyRequest;
    if (m_downloadFile) {
        // The body goes to a file and is never parsed: a large download may
        // take as long as it keeps moving.
        wire.idleTimeoutOnly = true;
        wire.replyKind = ReplyKind::Download;
    }

    // jarForFetch is null for the system method, where the transport keeps cookies itself through
    // handleCookies.
    auto connection = std::make_shared<GTMHTTPFetcherConnection>(wire, jarForFetch());
    m_connection = connection;
    GTMHTTPFetcherConnection *started = connection.get();
    const bool didStart = connection->start(
        this, [this, started](const GTMHTTPFetcherConnection::Outcome &outcome) {
            // The raw pointer of the connection this call started is compared with the one now
            // held. An outcome from a connection that was cancelled, or replaced by a retry, is
            // dropped.
            if (m_connection.get() == started)
                connectionFinished(outcome);
        });
    if (!didStart)
        m_connection.reset();
    return didStart;
}

std::shared_ptr<GTMCookieStorage> GTMHTTPFetcher::jarForFetch() const
{
    // With FetchHistoryCookieStorage and no history, m_cookieStorage is null as well, so the fetch
    // then uses no jar.
    if (m_cookieStorageMethod == StaticCookieStorage
        || m_cookieStorageMethod == FetchHistoryCookieStorage)
        return m_cookieStorage;
    return nullptr;
}

bool GTMHTTPFetcher::failToBeginFetch(const Error &error)
{
    // The callbacks are taken and cleared before the service hears of the stop and before they
    // run. A callback that begins again therefore installs its own callbacks without losing them.
    const Callbacks callbacks = takeCallbacks(true);
    if (m_service != nullptr)
        m_service->fetcherDidStop(this);
    m_authorizer.reset();
    m_downloadFile.reset();
    callbacks.invoke(this, {}, error);
    return false;
}

// --- Authoriser hand-over -------------------------------------------------

bool GTMHTTPFetcher::authorizeRequest()
{
    m_isWaitingForAuthorizer = true;
    // Each hand-over gets a new number. If fetch A waits with number 1, is stopped and begins
    // again with number 2, the late answer to 1 finds 2 and is ignored.
    const quint64 handOver = ++m_authorizationHandOver;
    // A local copy keeps the authoriser alive through the call, even if a handler run before
    // returning reaches failToBeginFetch, which resets m_authorizer.
    const std::shared_ptr<GTMFetcherAuthorizationProtocol> authorizer = m_authorizer;
    QPointer<GTMHTTPFetcher> guard(this);
    authorizer->authorizeRequest(&*m_request, [guard, handOver](const Error &error) {
        // A stopped or restarted fetch no longer listens to this answer.
        if (!guard || !guard->m_isWaitingForAuthorizer
            || guard->m_authorizationHandOver != handOver)
            return;
        guard->authorizerFinished(error);
    });
    // True only means the hand-over began. A failure reaches the callbacks, possibly before this
    // returns.
    return true;
}

void GTMHTTPFetcher::authorizerFinished(const Error &error)
{
    m_isWaitingForAuthorizer = false;
    if (!error.isNull()) {
        failToBeginFetch(error);
        return;
    }
    // The service is not consulted again, and the request is not sent back for signing.
    beginFetchMayDelay(false, false);
}

// --- The connection's end -------------------------------------------------

void GTMHTTPFetcher::connectionFinished(const GTMHTTPFetcherConnectionOutcome &outcome)
{
    HttpRequest finalRequest = outcome.finalRequest;
    finalRequest.handleCookies = m_request->handleCookies;
    finalRequest.authChallenge = m_request->authChallenge;
    finalRequest.redirectMethod = m_request->redirectMethod;
    finalRequest.idleTimeoutOnly = m_request->idleTimeoutOnly;
    finalRequest.replyKind = m_request->replyKind;
    // The request after redirects replaces m_request, so a retry goes to the final URL. The
    // transport fields come back from m_request, so wire settings never stay in the caller's
    // request.
    m_request = std::move(finalRequest);

    if (!outcome.result.hasReply()) {
        connectionDidFail(outcome.result.error());
        return;
    }
    const HttpReply &reply = outcome.result.reply();
    QPointer<GTMHTTPFetcher> guard(this);

    // Upload progress is reported once, after the reply: a 2048-byte body gives (2048, 2048,
    // 2048). A progress callback may stop or delete the fetcher, hence the check.
    if (const qint64 sent = m_request->body.size(); sent > 0) {
        if (m_sentDataSel)
            m_sentDataSel(this, sent, sent, sent);
        if (guard && m_sentDataBlock)
            m_sentDataBlock(sent, sent, sent);
        if (!guard || !m_connection)
            return;
    }

    m_response = reply;
    // m_response keeps status and headers. The body lives in m_downloadedData, or in the file.
    m_response->body.clear();
    if (!storeBody(reply.body)) {
        connectionDidFail(
            Error(GTMHTTPFetcherErrors::StatusDomain, GTMHTTPFetcherErrors::FileWriteFailed,
                  { { Error::LocalizedDescriptionKey,
                      QCoreApplication::translate(
                          "GTMHTTPFetcher", "The download could not be written to disk.") } }));
        return;
    }
    // The whole body arrives in one call. With a download file it is empty, since storeBody leaves
    // m_downloadedData as cleared at the begin.
    if (m_receivedDataSel)
        m_receivedDataSel(this, m_downloadedData);
    if (guard && m_receivedDataBlock)
        m_receivedDataBlock(m_downloadedData);
    if (!guard || !m_connection)
        return;
    connectionDidFinish(reply);
}

bool GTMHTTPFetcher::storeBody(const QByteArray &body)
{
    // Counted the same way whether the bytes go to memory or to the file.
    m_downloadedLength = quint64(body.size());
    if (m_downloadFile)
        return m_downloadFile->write(body);
    m_downloadedData = body;
    return true;
}

void GTMHTTPFetcher::connectionDidFinish(const HttpReply &reply)
{
    m_hasConnectionEnded = true;
    int status = reply.statusCode;
    if (m_fetchHistory) {
        // Bodies written to a file are not cached, so the URL is forgotten.
        if (m_downloadFile)
            m_fetchHistory->removeCachedDataForRequest(*m_request);
        else
            m_fetchHistory->updateFetchHistoryWithRequest(*m_request, reply, m_downloadedData);
        // A 304 with body caching on becomes a 200 carrying the remembered body. With nothing
        // remembered it stays 304 and takes the status-error path below.
        if (status == 304 && m_fetchHistory->shouldCacheETaggedData()) {
            if (const std::optional<QByteArray> cached
                = m_fetchHistory->cachedDataForRequest(*m_request)) {
                status = 200;
                storeBody(*cached);
            }
        }
    }

    // Posted before the retry decision. Each attempt posts Stopped, and the next begin posts
    // Started again.
    postStoppedNotificationIfNeeded();

    Error error;
    if (status >= 300) {
        QPointer<GTMHTTPFetcher> guard(this);
        // A null error makes shouldRetryNowForStatus build the status error from status and body.
        const bool retry = shouldRetryNowForStatus(status, Error(), reply.body);
        if (!guard || !m_connection)
            return;
        if (retry) {
            beginRetryTimer();
            return;
        }
        error = GTMHTTPFetcherErrors::statusError(status, reply.body);
    } else if (m_downloadFile && !m_downloadFile->moveIntoPlace()) {
        DDLogWarn(QStringLiteral("GTMHTTPFetcher cannot move the download into place"));
        error = GTMHTTPFetcherErrors::fetcherError(GTMHTTPFetcherErrors::DownloadFailed);
    }
    finishFetch(m_downloadedData, error);
}

void GTMHTTPFetcher::connectionDidFail(const Error &error)
{
    DDLogInfo(QStringLiteral("connection didFailWithError %1").arg(error.description()));
    // An outcome arriving after a stop is dropped.
    if (!m_connection)
        return;
    m_hasConnectionEnded = true;
    postStoppedNotificationIfNeeded();

    QPointer<GTMHTTPFetcher> guard(this);
    // Status 0 means no HTTP status, so the transport error is judged as it is.
    const bool retry = shouldRetryNowForStatus(0, error, {});
    if (!guard || !m_connection)
        return;
    if (retry) {
        beginRetryTimer();
        return;
    }
    finishFetch({}, error);
}

void GTMHTTPFetcher::finishFetch(const QByteArray &data, const Error &error)
{
    const Callbacks callbacks = takeCallbacks(true);
    // Stopped before calling back, so that a callback may begin again.
    stopFetchReleasingCallbacks(true);
    callbacks.invoke(this, data, error);
}

// --- Retry ---------------------------------------------------------------

bool GTMHTTPFetcher::shouldRetryNowForStatus(int status, const Error &error, const QByteArray &body)
{
    bool forced = false;
    // The flag allows one forced retry per fetcher on a 401. Removing the Authorization header
    // makes isAuthorizedRequest false, so the next begin signs again with the refreshed token. A
    // forced retry also skips the back-off's allowance.
    if (m_authorizer && !m_hasAttemptedAuthRefresh && status == 401
        && m_authorizer->primeForRefresh()) {
        m_hasAttemptedAuthRefresh = true;
        m_request->headers.remove("Authorization");
        forced = true;
    }
    if (!forced && !m_backOff.isRetryAllowed())
        return false;

    const Error reported
        = (error.isNull() && status != 0) ? GTMHTTPFetcherErrors::statusError(status, body) : error;
    bool willRetry = forced || GTMHTTPFetcherRules::isRetryableError(reported);

    QPointer<GTMHTTPFetcher> guard(this);
    const RetrySelector selector = m_retrySelector;
    // The delegate function and then the block may each overturn the decision, and each is given
    // the one before it. The block is read only if the fetcher survived the delegate function.
    if (selector && (!m_hasDelegate || m_delegate))
        willRetry = selector(this, willRetry, reported);
    const RetryBlock block = guard ? m_retryBlock : RetryBlock();
    if (block)
        willRetry = block(willRetry, reported);
    return willRetry;
}

void GTMHTTPFetcher::beginRetryTimer()
{
    destroyRetryTimer();
    // startWait is in seconds and is rounded up to milliseconds: 1.2345 s waits 1235 ms.
    const double wait = m_backOff.startWait();
    // Parented to the fetcher, so it goes with the fetcher.
    m_retryTimer = new QTimer(this);
    m_retryTimer->setSingleShot(true);
    m_retryTimer->setTimerType(Qt::PreciseTimer);
    connect(m_retryTimer, &QTimer::timeout, this, &GTMHTTPFetcher::retryTimerFired);
    m_retryTimer->start(int(std::ceil(wait * 1000)));
    postNotification(RetryDelayStartedNotification);
}

void GTMHTTPFetcher::retryTimerFired()
{
    destroyRetryTimer();
    ++m_retryCount;
    // False keeps the callbacks, so the retry reports to the same callers. The service is told of
    // the stop, and the begin may again be delayed.
    stopFetchReleasingCallbacks(false);
    beginFetchMayDelay(true, true);
}

void GTMHTTPFetcher::destroyRetryTimer()
{
    if (m_retryTimer == nullptr)
        return;
    m_retryTimer->stop();
    // deleteLater, because retryTimerFired runs inside this timer's own timeout signal.
    m_retryTimer->deleteLater();
    m_retryTimer = nullptr;
    // Posted whenever a timer is torn down, whether it fired or the fetch was stopped.
    postNotification(RetryDelayStoppedNotification);
}

// --- Stopping --------------------------------------------------------------

void GTMHTTPFetcher::stopFetching()
{
    stopFetchReleasingCallbacks(true);
}

void GTMHTTPFetcher::stopFetchReleasingCallbacks(bool shouldReleaseCallbacks)
{
    destroyRetryTimer();
    if (m_connection) {
        m_connection->cancel();
        m_connection.reset();
    }
    postStoppedNotificationIfNeeded();
    if (m_authorizer && m_request)
        m_authorizer->stopAuthorizationForRequest(&*m_request);
    m_isWaitingForAuthorizer = false;
    if (shouldReleaseCallbacks) {
        takeCallbacks(true);
        // The authoriser goes only with the callbacks, so a retry keeps it for the 401 refresh.
        m_authorizer.reset();
    }
    if (m_service != nullptr)
        m_service->fetcherDidStop(this);
    m_downloadFile.reset();
}

GTMHTTPFetcher::Callbacks GTMHTTPFetcher::takeCallbacks(bool release)
{
    // Progress and retry blocks are not returned, yet release clears them too.
    Callbacks callbacks { m_delegate, m_hasDelegate, m_finishedSel, m_completionBlock };
    if (release) {
        m_delegate.clear();
        m_hasDelegate = false;
        m_finishedSel = nullptr;
        m_completionBlock = nullptr;
        m_sentDataBlock = nullptr;
        m_receivedDataBlock = nullptr;
        m_retryBlock = nullptr;
    }
    return callbacks;
}

bool GTMHTTPFetcher::isFetching() const
{
    // Each stage counts as fetching: a connection, a retry wait, an authoriser wait, the
    // authoriser's own record, or a service delay.
    if (m_connection || m_retryTimer != nullptr || m_isWaitingForAuthorizer)
        return true;
    if (m_authorizer && m_request && m_authorizer->isAuthorizingRequest(&*m_request))
        return true;
    return m_service != nullptr && m_service->isDelayingFetcher(this);
}

bool GTMHTTPFetcher::waitForCompletionWithTimeout(double seconds)
{
    // Both callbacks must be cleared as well. takeCallbacks does that when a fetch ends, fails to
    // begin or is stopped.
    return EventLoopWait::until(
        [this] { return !isFetching() && !m_finishedSel && !m_completionBlock; }, seconds);
}

void GTMHTTPFetcher::postStoppedNotificationIfNeeded()
{
    if (!m_isStopNotificationNeeded)
        return;
    m_isStopNotificationNeeded = false;
    postNotification(StoppedNotification);
}

void GTMHTTPFetcher::postNotification(const QString &name)
{
    // The fetcher itself is the notification's object.
    NotificationCenter::defaultCenter().postNotification(name, QVariant::fromValue(this));
}

// --- Properties ------------------------------------------------------------

int GTMHTTPFetcher::statusCode() const
{
    return m_response ? m_response->statusCode : 0;
}

HttpHeaders GTMHTTPFetcher::responseHeaders() const
{
    return m_response ? m_response->headers : HttpHeaders();
}

HttpRequest &GTMHTTPFetcher::mutableRequest()
{
    // An empty request is made on first use, so a caller can fill one in before beginning.
    if (!m_request)
        m_request.emplace();
    return *m_request;
}

void GTMHTTPFetcher::setCookieStorageMethod(qint64 method)
{
    m_cookieStorageMethod = method;
    // Each method points m_cookieStorage at its own jar. The fetch-history method without a
    // history leaves it null.
    if (method == StaticCookieStorage)
        m_cookieStorage = staticCookieStorage();
    else if (method == FetchHistoryCookieStorage)
        m_cookieStorage = m_fetchHistory ? m_fetchHistory->cookieStorage() : nullptr;
    else
        m_cookieStorage = nullptr;
}

void GTMHTTPFetcher::setCookieStorage(std::shared_ptr<GTMCookieStorage> storage)
{
    // The method is left unchanged. jarForFetch uses this jar only under the static or
    // fetch-history method.
    m_cookieStorage = std::move(storage);
}

void GTMHTTPFetcher::setAuthorizer(std::shared_ptr<GTMFetcherAuthorizationProtocol> authorizer)
{
    m_authorizer = std::move(authorizer);
}

void GTMHTTPFetcher::setFetchHistory(std::shared_ptr<GTMHTTPFetchHistory> history)
{
    m_fetchHistory = std::move(history);
    // A new history brings its own jar. Clearing the history falls back to the static jar only if
    // the history's jar was in use.
    if (m_fetchHistory)
        setCookieStorageMethod(FetchHistoryCookieStorage);
    else if (m_cookieStorageMethod == FetchHistoryCookieStorage)
        setCookieStorageMethod(StaticCookieStorage);
}

void GTMHTTPFetcher::setSentDataSelector(
    std::function<void(GTMHTTPFetcher *, qint64, qint64, qint64)> selector)
{
    m_sentDataSel = std::move(selector);
}

void GTMHTTPFetcher::setReceivedDataSelector(
    std::function<void(GTMHTTPFetcher *, const QByteArray &)> selector)
{
    m_receivedDataSel = std::move(selector);
}

QString GTMHTTPFetcher::temporaryDownloadPath() const
{
    return m_downloadFile ? m_downloadFile->temporaryPath() : QString();
}

void GTMHTTPFetcher::setProperty(const QString &key, const QVariant &value)
{
    m_properties.insert(key, value);
}

void GTMHTTPFetcher::addPropertiesFromDictionary(const QVariantMap &properties)
{
    // Keys already present take the new values.
    m_properties.insert(properties);
}

} // namespace tavik
