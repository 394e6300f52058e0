#pragma once

#include "platform/Error.h"
#include "support/http/GTMCookieStorage.h"
#include "support/http/GTMFetcherAuthorizationProtocol.h"
#include "support/http/GTMHTTPFetcherBackOff.h"
#include "support/http/HttpRequest.h"
#include "support/http/HttpResult.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace tavik {

class GTMHTTPFetcherConnection;
struct GTMHTTPFetcherConnectionOutcome;
class GTMHTTPFetcherDownloadFile;
class GTMHTTPFetcherService;
class GTMHTTPFetchHistory;

// One asynchronous HTTP request. It belongs to the thread that creates it
// and begins it: the transfer runs on a worker, but every callback, retry
// wait and notification happens on that thread, from its event loop, which
// the thread keeps running until the callback. Each fetch ends with exactly
// one callback (completion handler and/or delegate callback) unless it is
// stopped, which makes none.
//
// On top of the transport it retries transient failures with randomised
// exponential back-off, retries a 401 once through its authoriser, keeps its
// cookies in its own jar and can download into a file.
class GTMHTTPFetcher : public QObject
{
    Q_OBJECT

public:
    using CompletionHandler = std::function<void(const QByteArray &data, const Error &error)>;
    using FinishedSelector
        = std::function<void(GTMHTTPFetcher *fetcher, const QByteArray &data, const Error &error)>;
    using RetrySelector
        = std::function<bool(GTMHTTPFetcher *fetcher, bool suggestedWillRetry, const Error &error)>;
    using RetryBlock = std::function<bool(bool suggestedWillRetry, const Error &error)>;
    using SentDataBlock
        = std::function<void(qint64 bytesSent, qint64 totalBytesSent, qint64 totalBytesExpected)>;
    using ReceivedDataBlock = std::function<void(const QByteArray &dataReceivedSoFar)>;
    using RandomSource = GTMHTTPFetcherBackOff::RandomSource;

    // Which cookie jar a fetch uses.
    enum CookieStorageMethod : qint64 {
        // The process-wide jar of staticCookieStorage().
        StaticCookieStorage = 0,
        // The fetch history's jar; none without a history.
        FetchHistoryCookieStorage = 1,
        // The transport's own process-wide cookie handling.
        SystemDefaultCookieStorage = 2,
        NoCookieStorage = 3,
    };

    static const QString StartedNotification; // "kGTMHTTPFetcherStartedNotification"
    static const QString StoppedNotification; // "kGTMHTTPFetcherStoppedNotification"
    static const QString
        RetryDelayStartedNotification; // "kGTMHTTPFetcherRetryDelayStartedNotification"
    static const QString
        RetryDelayStoppedNotification; // "kGTMHTTPFetcherRetryDelayStoppedNotification"

    // Without a request, beginning fails with the fetcher error -1.
    explicit GTMHTTPFetcher(std::optional<HttpRequest> request = std::nullopt,
                            QObject *parent = nullptr);
    ~GTMHTTPFetcher() override;

    static std::unique_ptr<GTMHTTPFetcher> fetcherWithRequest(std::optional<HttpRequest> request);
    static std::unique_ptr<GTMHTTPFetcher> fetcherWithURL(const QUrl &url);
    static std::unique_ptr<GTMHTTPFetcher> fetcherWithURLString(const QString &urlString);

    // The jar shared by every fetcher of the process (method 0) and the
    // sign-in page.
    static std::shared_ptr<GTMCookieStorage> staticCookieStorage();

    // True when the fetch started, waits for the service or for the
    // authoriser. False when it failed at once; the callbacks have then
    // already been made with the error. `didFinish` is called when set and
    // while `delegate`, if one is given, still exists.
    bool beginFetchWithDelegate(QObject *delegate, FinishedSelector didFinish);
    bool beginFetchWithCompletionHandler(CompletionHandler handler);

    // Ends the fetch without any callback, also during a retry wait.
    void stopFetching();
    bool isFetching() const;
    // Runs this thread's event loop until the fetch has ended and called
    // back, or `seconds` have passed; true when it ended.
    bool waitForCompletionWithTimeout(double seconds);

    // Results.
    int statusCode() const;
    HttpHeaders responseHeaders() const;
    // The last reply (its body is in downloadedData()).
    const std::optional<HttpReply> &response() const { return m_response; }
    const QByteArray &downloadedData() const { return m_downloadedData; }
    quint64 downloadedLength() const { return m_downloadedLength; }
    quint64 retryCount() const { return m_retryCount; }
    double nextRetryInterval() const { return m_backOff.nextInterval(); }

    // The request, replaced by the redirected one after a redirect.
    HttpRequest &mutableRequest();
    bool hasRequest() const { return m_request.has_value(); }
    void setRequest(std::optional<HttpRequest> request) { m_request = std::move(request); }

    // A body turns a GET into a POST.
    const QByteArray &postData() const { return m_postData; }
    void setPostData(const QByteArray &data) { m_postData = data; }

    qint64 cookieStorageMethod() const { return m_cookieStorageMethod; }
    void setCookieStorageMethod(qint64 method);
    // The jar of the current method; null for methods 2 and 3.
    std::shared_ptr<GTMCookieStorage> cookieStorage() const { return m_cookieStorage; }
    void setCookieStorage(std::shared_ptr<GTMCookieStorage> storage);

    std::shared_ptr<GTMFetcherAuthorizationProtocol> authorizer() const { return m_authorizer; }
    void setAuthorizer(std::shared_ptr<GTMFetcherAuthorizationProtocol> authorizer);

    std::shared_ptr<GTMHTTPFetchHistory> fetchHistory() const { return m_fetchHistory; }
    void setFetchHistory(std::shared_ptr<GTMHTTPFetchHistory> history);

    // The service must outlive its fetchers.
    GTMHTTPFetcherService *service() const { return m_service; }
    void setService(GTMHTTPFetcherService *service) { m_service = service; }
    QString serviceHost() const { return m_serviceHost; }
    void setServiceHost(const QString &host) { m_serviceHost = host; }
    qint64 servicePriority() const { return m_servicePriority; }
    void setServicePriority(qint64 priority) { m_servicePriority = priority; }

    QObject *delegate() const { return m_delegate; }
    void setDelegate(QObject *delegate) { m_delegate = delegate; }

    void
    setSentDataSelector(std::function<void(GTMHTTPFetcher *, qint64, qint64, qint64)> selector);
    void
    setReceivedDataSelector(std::function<void(GTMHTTPFetcher *, const QByteArray &)> selector);
    void setSentDataBlock(SentDataBlock block) { m_sentDataBlock = std::move(block); }
    void setReceivedDataBlock(ReceivedDataBlock block) { m_receivedDataBlock = std::move(block); }
    void setRetrySelector(RetrySelector selector) { m_retrySelector = std::move(selector); }
    void setRetryBlock(RetryBlock block) { m_retryBlock = std::move(block); }
    void setCompletionBlock(CompletionHandler block) { m_completionBlock = std::move(block); }

    // Back-off. Enabling retry draws a random minimum of 1 to 2 s, leaves
    // the maximum to the begin (60 s for reads, 600 s for writes) and sets
    // the factor to 2.
    bool isRetryEnabled() const { return m_backOff.isEnabled(); }
    void setRetryEnabled(bool enabled) { m_backOff.setEnabled(enabled); }
    double minRetryInterval() const { return m_backOff.minInterval(); }
    // A value of 0 or less draws a random minimum between 1 and 2 s.
    void setMinRetryInterval(double seconds) { m_backOff.setMinInterval(seconds); }
    double maxRetryInterval() const { return m_backOff.maxInterval(); }
    // A value of 0 or less leaves the maximum unset (-1).
    void setMaxRetryInterval(double seconds) { m_backOff.setMaxInterval(seconds); }
    double retryFactor() const { return m_backOff.factor(); }
    void setRetryFactor(double factor) { m_backOff.setFactor(factor); }
    // Where random minimum intervals come from; the system's by default.
    // Set it before enabling retry, which draws the minimum.
    void setRandomSource(RandomSource source) { m_backOff.setRandomSource(std::move(source)); }

    // Download to a file: the body goes to a temporary file that replaces
    // `path` only when the fetch succeeds.
    QString downloadPath() const { return m_downloadPath; }
    void setDownloadPath(const QString &path) { m_downloadPath = path; }
    QString temporaryDownloadPath() const;

    QVariant userData() const { return m_userData; }
    void setUserData(const QVariant &data) { m_userData = data; }
    QVariantMap properties() const { return m_properties; }
    void setProperties(const QVariantMap &properties) { m_properties = properties; }
    void setProperty(const QString &key, const QVariant &value);
    QVariant propertyForKey(const QString &key) const { return m_properties.value(key); }
    void addPropertiesFromDictionary(const QVariantMap &properties);
    QString comment() const { return m_comment; }
    void setComment(const QString &comment) { m_comment = comment; }

private:
    friend class GTMHTTPFetcherService;
    struct Callbacks;

    bool beginFetchMayDelay(bool mayDelay, bool mayAuthorize);
    bool authorizeRequest();
    void authorizerFinished(const Error &error);
    bool startConnection();
    std::shared_ptr<GTMCookieStorage> jarForFetch() const;
    bool failToBeginFetch(const Error &error);

    void connectionFinished(const GTMHTTPFetcherConnectionOutcome &outcome);
    void connectionDidFinish(const HttpReply &reply);
    void connectionDidFail(const Error &error);
    bool storeBody(const QByteArray &body);
    void finishFetch(const QByteArray &data, const Error &error);

    bool shouldRetryNowForStatus(int status, const Error &error, const QByteArray &body);
    void beginRetryTimer();
    void retryTimerFired();
    void destroyRetryTimer();

    void stopFetchReleasingCallbacks(bool shouldReleaseCallbacks);
    Callbacks takeCallbacks(bool release);
    void postStoppedNotificationIfNeeded();
    void postNotification(const QString &name);

    std::optional<HttpRequest> m_request;
    QByteArray m_postData;
    std::shared_ptr<GTMHTTPFetcherConnection> m_connection;
    bool m_hasConnectionEnded = false;
    bool m_isStopNotificationNeeded = false;
    bool m_isWaitingForAuthorizer = false;
    quint64 m_authorizationHandOver = 0;

    std::optional<HttpReply> m_response;
    QByteArray m_downloadedData;
    quint64 m_downloadedLength = 0;
    QString m_downloadPath;
    std::unique_ptr<GTMHTTPFetcherDownloadFile> m_downloadFile;

    QPointer<QObject> m_delegate;
    bool m_hasDelegate = false;
    FinishedSelector m_finishedSel;
    std::function<void(GTMHTTPFetcher *, qint64, qint64, qint64)> m_sentDataSel;
    std::function<void(GTMHTTPFetcher *, const QByteArray &)> m_receivedDataSel;
    RetrySelector m_retrySelector;
    CompletionHandler m_completionBlock;
    SentDataBlock m_sentDataBlock;
    ReceivedDataBlock m_receivedDataBlock;
    RetryBlock m_retryBlock;

    qint64 m_cookieStorageMethod = StaticCookieStorage;
    std::shared_ptr<GTMCookieStorage> m_cookieStorage;
    std::shared_ptr<GTMFetcherAuthorizationProtocol> m_authorizer;
    std::shared_ptr<GTMHTTPFetchHistory> m_fetchHistory;
    GTMHTTPFetcherService *m_service = nullptr;
    QString m_serviceHost;
    qint64 m_servicePriority = 0;

    GTMHTTPFetcherBackOff m_backOff;
    QTimer *m_retryTimer = nullptr;
    quint64 m_retryCount = 0;
    bool m_hasAttemptedAuthRefresh = false;

    QVariant m_userData;
    QVariantMap m_properties;
    QString m_comment;
};

} // namespace tavik
