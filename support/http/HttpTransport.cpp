#include "support/http/HttpTransport.h"

#include "platform/MainThread.h"
#include "support/http/CurlThreadHandles.h"
#include "support/http/RedirectPolicy.h"
#include "support/http/ReplyLimits.h"
#include "support/http/TlsTrust.h"
#include "support/http/UrlError.h"
#include "support/logging/DDLog.h"
#include "support/logging/Redact.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <atomic>
#include <cmath>
#include <curl/curl.h>
#include <new>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
}

namespace tavik {

namespace {

std::atomic<bool> quittingFlag { false };

QMutex hostMapMutex;
QHash<QString, quint16> testHostMap;

// libcurl's "connect to" entry for the request's host, when tests mapped it.
curl_slist *testConnectTo(const QUrl &url)
{
    QMutexLocker locker(&hostMapMutex);
    const auto mapped = testHostMap.constFind(url.host());
    if (mapped == testHostMap.cend())
        return nullptr;
    const QByteArray entry = url.host(QUrl::FullyEncoded).toLatin1()
        + "::127.0.0.1:" + QByteArray::number(mapped.value());
    return curl_slist_append(nullptr, entry.constData());
}

// What one request/response exchange on the wire gave, before redirects and
// challenges are looked at.
struct Exchange
{
    CURLcode code = CURLE_OK;
    long osErrno = 0;
    QString detail;
    int statusCode = 0;
    HttpHeaders headers;
    QByteArray body;
    // The body went to the request's sink (its head was delivered).
    bool streamed = false;
    bool refusedBySink = false;
};

struct TransferContext
{
    const std::atomic<bool> *cancelFlag = nullptr;
    qint64 maximumReplySize = 0;
    bool tooLarge = false;
    HttpHeaders headers;
    QByteArray body;

    // Streaming: the body of a reply that is not a redirect to follow goes
    // to the sink; the decision is made at its first byte, when the status
    // and fields are known.
    const HttpBodySink *sink = nullptr;
    CURL *curl = nullptr;
    bool followRedirects = true;
    bool bodyStarted = false;
    bool streaming = false;
    bool refusedBySink = false;
};

bool isRedirectToFollow(const TransferContext &context, int statusCode)
{
    return context.followRedirects && RedirectPolicy::isRedirectStatus(statusCode)
        && !context.headers.value("Location").trimmed().isEmpty();
}

// First byte of a body (or the end of an empty one): decides where it goes.
bool beginBody(TransferContext &context)
{
    context.bodyStarted = true;
    if (context.sink == nullptr)
        return true;
    long status = 0;
    curl_easy_getinfo(context.curl, CURLINFO_RESPONSE_CODE, &status);
    if (isRedirectToFollow(context, int(status)))
        return true;
    context.streaming = true;
    if (context.sink->head && !context.sink->head(int(status), context.headers)) {
        context.refusedBySink = true;
        return false;
    }
    return true;
}

// The callbacks below run inside libcurl, which is C: nothing may be thrown
// through it. Returning a short count makes it abandon the transfer.
size_t receiveBody(char *data, size_t size, size_t count, void *userData)
{
    auto *context = static_cast<TransferContext *>(userData);
    const size_t length = size * count;
    try {
        if (!context->bodyStarted && !beginBody(*context))
            return 0;
        if (context->streaming) {
            if (context->sink->write && !context->sink->write(data, qsizetype(length))) {
                context->refusedBySink = true;
                return 0;
            }
            return length;
        }
        if (context->maximumReplySize > 0
            && context->body.size() + qint64(length) > context->maximumReplySize) {
            context->tooLarge = true;
            return 0;
        }
        context->body.append(data, qsizetype(length));
    } catch (const std::bad_alloc &) {
        context->tooLarge = true;
        return 0;
    } catch (...) {
        return 0;
    }
    return length;
}

// Called once per header line of every response on the connection; a status
// line starts a new response (an interim 100 Continue, say), so only the
// final one's fields are kept.
size_t receiveHeader(char *data, size_t size, size_t count, void *userData)
{
    auto *context = static_cast<TransferContext *>(userData);
    try {
        const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
        if (line.startsWith("HTTP/")) {
            context->headers.clear();
            context->bodyStarted = false;
        } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
            context->headers.append(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
        }
    } catch (...) {
        return 0;
    }
    return size * count;
}

// A thread asked to stop (the thread registry does so at quit) abandons its
// transfer too, so that quitting never waits for a slow server.
thread_local const std::atomic<bool> *threadCancelFlag = nullptr;

bool threadAskedToStop()
{
    return QThread::currentThread()->isInterruptionRequested()
        || (threadCancelFlag != nullptr && threadCancelFlag->load());
}

int checkCancelled(void *userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *context = static_cast<TransferContext *>(userData);
    const bool cancelled = HttpTransport::isQuitting()
        || (context->cancelFlag != nullptr && context->cancelFlag->load()) || threadAskedToStop();
    return cancelled ? 1 : 0;
}

bool isCancelled(const HttpRequest &request)
{
    return HttpTransport::isQuitting()
        || (request.cancelFlag != nullptr && request.cancelFlag->load()) || threadAskedToStop();
}

bool hasControlCharacters(const QByteArray &text)
{
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

bool headersAreWellFormed(const HttpHeaders &headers)
{
    for (const HttpHeaders::Field &field : headers.fields()) {
        if (field.first.isEmpty() || field.first.contains(':') || hasControlCharacters(field.first)
            || hasControlCharacters(field.second))
            return false;
    }
    return true;
}

// Loopback addresses never go through a proxy: the test and demo services
// listen there. The user's own exceptions are kept.
const QByteArray &noProxyList()
{
    static const QByteArray list = []() -> QByteArray {
        QByteArray hosts = qgetenv("no_proxy");
        if (hosts.isEmpty())
            hosts = qgetenv("NO_PROXY");
        if (hosts.trimmed() == "*")
            return hosts;
        if (!hosts.isEmpty())
            hosts += ',';
        return hosts + "localhost,127.0.0.1,::1";
    }();
    return list;
}

curl_slist *headerList(const HttpHeaders &headers)
{
    curl_slist *list = nullptr;
    for (const HttpHeaders::Field &field : headers.fields()) {
        // libcurl's spelling for a field with an empty value is "Name;".
        const QByteArray line
            = field.second.isEmpty() ? field.first + ';' : field.first + ": " + field.second;
        list = curl_slist_append(list, line.constData());
    }
    // The test and stand-in services, like many small servers, do not answer
    // "Expect: 100-continue"; waiting for it only delays large bodies.
    if (!headers.contains("Expect"))
        list = curl_slist_append(list, "Expect:");
    return list;
}

void setMethodAndBody(CURL *curl, const HttpRequest &request)
{
    const QByteArray &method = request.method;
    const bool sendsBody
        = !request.body.isEmpty() || method == "POST" || method == "PUT" || method == "PATCH";
    if (method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (sendsBody) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.constData());
        if (method != "POST")
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.constData());
    } else if (method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.constData());
    }
}

// `remainingMs` is what is left of the request's overall deadline; negative
// for a transfer with the idle limit only.
void setTimeouts(CURL *curl, double timeoutInterval, qint64 remainingMs)
{
    const double seconds = timeoutInterval > 0 ? timeoutInterval : 60.0;
    // Waiting is limited on its own: connecting may take that long, and so
    // may any stretch in which not a single byte moves.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(std::ceil(seconds * 1000)));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, long(std::ceil(seconds))));
    if (remainingMs >= 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(std::max<qint64>(1, remainingMs)));
}

Exchange exchange(const HttpRequest &request, qint64 remainingMs)
{
    CURL *curl = static_cast<CURL *>(CurlThreadHandles::handle(request.handleCookies));
    TransferContext context;
    context.cancelFlag = request.cancelFlag;
    context.maximumReplySize = ReplyLimits::maximumBytes(request.replyKind);
    context.sink = request.bodySink;
    context.curl = curl;
    context.followRedirects = request.followRedirects;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray url = request.url.adjusted(QUrl::RemoveFragment).toEncoded();
    curl_slist *headers = headerList(request.headers);
    curl_slist *connectTo = testConnectTo(request.url);

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // libcurl looks names up on a thread of its own, out of reach of the
    // stop and the deadline. A transfer they end leaves that lookup to
    // finish by itself rather than waiting out a name server that does not
    // answer, which would hold a quit for as long.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxyList().constData());
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo);
    setTimeouts(curl, request.timeoutInterval, remainingMs);
    // A streamed body has no limit here; a redirect's body still has.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                     curl_off_t(request.bodySink ? 0 : context.maximumReplySize));
    TlsTrust::configure(curl);
    setMethodAndBody(curl, request);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receiveBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &context);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, receiveHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &context);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkCancelled);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &context);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    Exchange result;
    result.code = curl_easy_perform(curl);
    // Refused by the body callback; libcurl only knows a write failed.
    if (context.tooLarge)
        result.code = CURLE_FILESIZE_EXCEEDED;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // An empty final body still owes the sink its head.
    if (result.code == CURLE_OK && !context.bodyStarted)
        beginBody(context);
    result.streamed = context.streaming;
    result.refusedBySink = context.refusedBySink;
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &result.osErrno);
    // The handle outlives this frame; leave it no pointer into it.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_CONNECT_TO, nullptr);
    curl_slist_free_all(headers);
    curl_slist_free_all(connectTo);

    result.statusCode = int(status);
    result.detail = QString::fromUtf8(errorBuffer);
    if (result.detail.isEmpty() && result.code != CURLE_OK)
        result.detail = QString::fromUtf8(curl_easy_strerror(result.code));
    result.headers = std::move(context.headers);
    result.body = std::move(context.body);
    return result;
}

// A challenge the program will not answer, shown the way the platform shows
// it to synchronous callers.
int unansweredChallenge(const HttpRequest &request, const HttpReply &reply)
{
    if (request.authChallenge != AuthChallengeHandling::FailAsCancelled)
        return 0;
    if (reply.statusCode == 401 && reply.headers.contains("WWW-Authenticate"))
        return UrlError::UserCancelledAuthentication;
    if (reply.statusCode == 407 && reply.headers.contains("Proxy-Authenticate"))
        return UrlError::UserAuthenticationRequired;
    return 0;
}

// The limit is the caller's statement of what the reply can be; say which
// one was exceeded.
QString tooLargeDetail(ReplyKind kind)
{
    return QCoreApplication::translate("HttpTransport",
                                       "The reply is larger than %1 MB, the limit for %2.")
        .arg(ReplyLimits::maximumBytes(kind) / (1024 * 1024))
        .arg(ReplyLimits::description(kind));
}

// The overall deadline of a request, over all its redirects.
QDeadlineTimer overallDeadline(const HttpRequest &request)
{
    if (request.idleTimeoutOnly)
        return QDeadlineTimer(QDeadlineTimer::Forever);
    const double seconds = request.timeoutInterval > 0 ? request.timeoutInterval : 60.0;
    return QDeadlineTimer(qint64(std::ceil(seconds * 1000)), Qt::PreciseTimer);
}

HttpResult failed(const Error &error, const HttpRequest &request)
{
    DDLogInfo(QStringLiteral("%1 %2 failed: %3")
                  .arg(QString::fromLatin1(request.method), redactUrlForLog(request.url),
                       error.description()));
    return error;
}

} // namespace

HttpResult HttpTransport::send(const HttpRequest &request)
{
    return send(request, Hops());
}

HttpResult HttpTransport::send(const HttpRequest &original, const Hops &hops)
{
    const QString scheme = original.url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return failed(UrlError::make(UrlError::UnsupportedURL, original.url), original);
    if (!original.url.isValid() || original.url.host().isEmpty())
        return failed(UrlError::make(UrlError::BadURL, original.url), original);

    if (const Error refused = RedirectPolicy::checkDestination(original, original.url);
        !refused.isNull())
        return failed(refused, original);

    const QDeadlineTimer deadline = overallDeadline(original);
    HttpRequest request = original;
    for (int redirects = 0;; ++redirects) {
        if (isCancelled(request))
            return failed(UrlError::make(UrlError::Cancelled, request.url), request);
        if (deadline.hasExpired())
            return failed(UrlError::make(UrlError::TimedOut, request.url), request);
        const HttpRequest wire = hops.wireRequest ? hops.wireRequest(request) : request;
        // Checked on every hop: a hook may have added fields.
        if (!headersAreWellFormed(wire.headers))
            return failed(UrlError::make(UrlError::BadURL, request.url), request);
        DDLogVerbose(QStringLiteral("sendSynchronousRequest: %1 %2")
                         .arg(QString::fromLatin1(request.method), redactUrlForLog(request.url)));

        Exchange exchanged = exchange(wire, deadline.isForever() ? -1 : deadline.remainingTime());
        if (exchanged.refusedBySink)
            return failed(UrlError::make(UrlError::Cancelled, request.url), request);
        if (exchanged.code != CURLE_OK) {
            const int code = UrlError::codeForCurlResult(exchanged.code, int(exchanged.osErrno));
            const QString detail = code == UrlError::DataLengthExceedsMaximum
                ? tooLargeDetail(request.replyKind)
                : exchanged.detail;
            return failed(UrlError::make(code, request.url, detail), request);
        }
        HttpReply reply;
        reply.statusCode = exchanged.statusCode;
        reply.headers = std::move(exchanged.headers);
        reply.body = std::move(exchanged.body);
        reply.url = request.url;
        if (hops.replyReceived)
            hops.replyReceived(reply);

        const QByteArray location = reply.headers.value("Location").trimmed();
        if (!exchanged.streamed && request.followRedirects
            && RedirectPolicy::isRedirectStatus(reply.statusCode) && !location.isEmpty()) {
            if (redirects >= RedirectPolicy::MaximumRedirects)
                return failed(UrlError::make(UrlError::HTTPTooManyRedirects, request.url), request);
            QUrl target = request.url.resolved(QUrl::fromEncoded(location));
            if (hops.redirectTarget)
                target = hops.redirectTarget(request.url, target);
            // An unreadable Location must not turn into "the same URL again".
            if (!target.isValid())
                return failed(UrlError::make(UrlError::UnsupportedURL, target), request);
            RedirectPolicy::Decision next
                = RedirectPolicy::follow(request, reply.statusCode, target.toEncoded());
            if (!next.error.isNull())
                return failed(next.error, request);
            if (hops.redirected)
                hops.redirected(reply, next.next);
            request = std::move(next.next);
            continue;
        }

        if (const int code = unansweredChallenge(request, reply); code != 0)
            return failed(UrlError::make(code, request.url), request);
        return reply;
    }
}

void HttpTransport::removeAllCookies()
{
    CurlThreadHandles::removeAllCookies();
}

void HttpTransport::deleteCookiesForURL(const QUrl &url)
{
    CurlThreadHandles::deleteCookiesForURL(url);
}

void HttpTransport::setHostMapForTests(const QHash<QString, quint16> &hostToLoopbackPort)
{
    QMutexLocker locker(&hostMapMutex);
    testHostMap = hostToLoopbackPort;
}

HttpTransport::CancelScope::CancelScope(const std::atomic<bool> *cancelFlag)
    : m_previous(threadCancelFlag)
{
    threadCancelFlag = cancelFlag;
}

HttpTransport::CancelScope::~CancelScope()
{
    threadCancelFlag = m_previous;
}

void HttpTransport::setQuitting(bool quitting)
{
    quittingFlag.store(quitting);
}

bool HttpTransport::isQuitting()
{
    // The program's own quit covers transfers on threads the registry does
    // not own (operation queue pools, the main thread).
    return quittingFlag.load() || MainThread::isQuitting();
}

} // namespace tavik
