#include "support/oauth2/GTMOAuth2Authentication.h"

#include "platform/EventLoopWait.h"
#include "platform/NotificationCenter.h"
#include "support/JSON/SBJson.h"
#include "support/http/GTMHTTPFetcher.h"
#include "support/http/GTMHTTPFetcherErrors.h"
#include "support/logging/DDLog.h"
#include "support/logging/Redact.h"
#include "support/oauth2/GTMOAuth2Errors.h"
#include "support/oauth2/GTMOAuth2Rules.h"
#include "support/oauth2/GTMOAuth2TokenFetch.h"
#include "support/oauth2/OAuth2FormEncoding.h"
#include "support/oauth2/OAuth2RefreshThread.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <utility>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
}

namespace tavik {

const QString GTMOAuth2Authentication::FetchStartedNotification
    = QStringLiteral("kGTMOAuth2FetchStarted");
const QString GTMOAuth2Authentication::FetchStoppedNotification
    = QStringLiteral("kGTMOAuth2FetchStopped");
const QString GTMOAuth2Authentication::AccessTokenRefreshedNotification
    = QStringLiteral("kGTMOAuth2AccessTokenRefreshed");
const QString GTMOAuth2Authentication::RefreshTokenChangedNotification
    = QStringLiteral("kGTMOAuth2RefreshTokenChanged");
const QString GTMOAuth2Authentication::FetcherKey = QStringLiteral("fetcher");
const QString GTMOAuth2Authentication::FetchTypeKey = QStringLiteral("FetchType");
const QString GTMOAuth2Authentication::FetchTypeRefresh = QStringLiteral("refresh");
const QString GTMOAuth2Authentication::FetchTypeToken = QStringLiteral("token");
const QString GTMOAuth2Authentication::FetchTypeAssertion = QStringLiteral("assertion");
const QString GTMOAuth2Authentication::FetchTypeUserInfo = QStringLiteral("userInfo");

namespace {

const char AccessTokenKey[] = "access_token";
const char RefreshTokenKey[] = "refresh_token";
const char CodeKey[] = "code";
const char AssertionKey[] = "assertion";
const char ErrorKey[] = "error";
const char TokenTypeKey[] = "token_type";
const char ScopeKey[] = "scope";
const char ExpiresInKey[] = "expires_in";
const char ServiceProviderKey[] = "serviceProvider";
const char UserEmailKey[] = "email";
const char UserEmailIsVerifiedKey[] = "isVerified";

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

} // namespace

GTMOAuth2Authentication::GTMOAuth2Authentication(Passkey) { }

GTMOAuth2Authentication::~GTMOAuth2Authentication() = default;

std::shared_ptr<GTMOAuth2Authentication> GTMOAuth2Authentication::authentication()
{
    return std::make_shared<GTMOAuth2Authentication>(Passkey());
}

std::shared_ptr<GTMOAuth2Authentication> GTMOAuth2Authentication::authenticationWithServiceProvider(
    const QString &serviceProvider, const QUrl &tokenURL, const QString &redirectURI,
    const QString &clientID, const QString &clientSecret)
{
    const std::shared_ptr<GTMOAuth2Authentication> auth = authentication();
    auth->setServiceProvider(serviceProvider);
    auth->setTokenURL(tokenURL);
    auth->setRedirectURI(redirectURI);
    auth->setClientID(clientID);
    auth->setClientSecret(clientSecret);
    return auth;
}

// --- Plain state ----------------------------------------------------------------

#define TAVIK_LOCKED_FIELD(Type, getter, setter, member)                                           \
    Type GTMOAuth2Authentication::getter() const                                                   \
    {                                                                                              \
        QMutexLocker locker(&m_authorizationQueue.lock());                                         \
        return member;                                                                             \
    }                                                                                              \
    void GTMOAuth2Authentication::setter(const Type &value)                                        \
    {                                                                                              \
        QMutexLocker locker(&m_authorizationQueue.lock());                                         \
        member = value;                                                                            \
    }

TAVIK_LOCKED_FIELD(QString, clientID, setClientID, m_clientID)
TAVIK_LOCKED_FIELD(QString, clientSecret, setClientSecret, m_clientSecret)
TAVIK_LOCKED_FIELD(QString, redirectURI, setRedirectURI, m_redirectURI)
TAVIK_LOCKED_FIELD(QUrl, tokenURL, setTokenURL, m_tokenURL)
TAVIK_LOCKED_FIELD(QVariantMap, additionalTokenRequestParameters,
                   setAdditionalTokenRequestParameters, m_additionalTokenRequestParameters)
TAVIK_LOCKED_FIELD(QVariant, userData, setUserData, m_userData)

#undef TAVIK_LOCKED_FIELD

QVariantMap GTMOAuth2Authentication::parameters() const
{
    QMutexLocker locker(&m_authorizationQueue.lock());
    return m_parameters;
}

QString GTMOAuth2Authentication::stringValue(const char *name) const
{
    QMutexLocker locker(&m_authorizationQueue.lock());
    return m_parameters.value(key(name)).toString();
}

void GTMOAuth2Authentication::setStringValue(const char *name, const QString &value)
{
    QMutexLocker locker(&m_authorizationQueue.lock());
    if (value.isNull())
        m_parameters.remove(key(name));
    else
        m_parameters.insert(key(name), value);
}

bool GTMOAuth2Authentication::hasValueLocked(const char *name) const
{
    return !m_parameters.value(key(name)).toString().isEmpty();
}

#define TAVIK_PARAMETER(getter, setter, wireKey)                                                   \
    QString GTMOAuth2Authentication::getter() const                                                \
    {                                                                                              \
        return stringValue(wireKey);                                                               \
    }                                                                                              \
    void GTMOAuth2Authentication::setter(const QString &value)                                     \
    {                                                                                              \
        setStringValue(wireKey, value);                                                            \
    }

TAVIK_PARAMETER(accessToken, setAccessToken, AccessTokenKey)
TAVIK_PARAMETER(refreshToken, setRefreshToken, RefreshTokenKey)
TAVIK_PARAMETER(code, setCode, CodeKey)
TAVIK_PARAMETER(assertion, setAssertion, AssertionKey)
TAVIK_PARAMETER(errorString, setErrorString, ErrorKey)
TAVIK_PARAMETER(tokenType, setTokenType, TokenTypeKey)
TAVIK_PARAMETER(scope, setScope, ScopeKey)
TAVIK_PARAMETER(serviceProvider, setServiceProvider, ServiceProviderKey)
TAVIK_PARAMETER(userEmail, setUserEmail, UserEmailKey)
TAVIK_PARAMETER(userEmailIsVerified, setUserEmailIsVerified, UserEmailIsVerifiedKey)

#undef TAVIK_PARAMETER

qint64 GTMOAuth2Authentication::expiresIn() const
{
    QMutexLocker locker(&m_authorizationQueue.lock());
    return GTMOAuth2Rules::expiresInSeconds(m_parameters.value(key(ExpiresInKey))).value_or(0);
}

void GTMOAuth2Authentication::setExpiresIn(qint64 seconds)
{
    QMutexLocker locker(&m_authorizationQueue.lock());
    if (seconds == 0)
        m_parameters.remove(key(ExpiresInKey));
    else
        m_parameters.insert(key(ExpiresInKey), seconds);
    updateExpirationDateLocked();
}

void GTMOAuth2Authentication::updateExpirationDateLocked()
{
    const std::optional<qint64> seconds
        = GTMOAuth2Rules::expiresInSeconds(m_parameters.value(key(ExpiresInKey)));
    m_expirationDate = seconds ? QDateTime::currentDateTimeUtc().addSecs(*seconds) : QDateTime();
}

QDateTime GTMOAuth2Authentication::expirationDate() const
{
    QMutexLocker locker(&m_authorizationQueue.lock());
    return m_expirationDate;
}

void GTMOAuth2Authentication::setExpirationDate(const QDateTime &date)
{
    QMutexLocker locker(&m_authorizationQueue.lock());
    m_expirationDate = date;
}

bool GTMOAuth2Authentication::shouldAuthorizeAllRequests() const
{
    QMutexLocker locker(&m_authorizationQueue.lock());
    return m_shouldAuthorizeAllRequests;
}

void GTMOAuth2Authentication::setShouldAuthorizeAllRequests(bool shouldAuthorize)
{
    QMutexLocker locker(&m_authorizationQueue.lock());
    m_shouldAuthorizeAllRequests = shouldAuthorize;
}

QVariant GTMOAuth2Authentication::property(const QString &name) const
{
    QMutexLocker locker(&m_authorizationQueue.lock());
    return m_properties.value(name);
}

void GTMOAuth2Authentication::setProperty(const QString &name, const QVariant &value)
{
    QMutexLocker locker(&m_authorizationQueue.lock());
    if (value.isValid())
        m_properties.insert(name, value);
    else
        m_properties.remove(name);
}

bool GTMOAuth2Authentication::canAuthorize() const
{
    QMutexLocker locker(&m_authorizationQueue.lock());
    if (m_parameters.contains(key(RefreshTokenKey)))
        return hasValueLocked(RefreshTokenKey);
    return hasValueLocked(AccessTokenKey);
}

bool GTMOAuth2Authentication::shouldRefreshAccessToken() const
{
    QMutexLocker locker(&m_authorizationQueue.lock());
    return shouldRefreshAccessTokenLocked();
}

bool GTMOAuth2Authentication::shouldRefreshAccessTokenLocked() const
{
    return GTMOAuth2Rules::shouldRefreshAccessToken(
        hasValueLocked(RefreshTokenKey) || hasValueLocked(AssertionKey),
        hasValueLocked(AccessTokenKey), m_expirationDate, QDateTime::currentDateTimeUtc());
}

bool GTMOAuth2Authentication::primeForRefresh()
{
    QMutexLocker locker(&m_authorizationQueue.lock());
    if (!hasValueLocked(RefreshTokenKey))
        return false;
    for (const char *name : { AccessTokenKey, ExpiresInKey, ErrorKey })
        m_parameters.remove(key(name));
    m_expirationDate = QDateTime();
    return true;
}

void GTMOAuth2Authentication::reset()
{
    QMutexLocker locker(&m_authorizationQueue.lock());
    for (const char *name : { CodeKey, AccessTokenKey, RefreshTokenKey, AssertionKey, ExpiresInKey,
                              ErrorKey, UserEmailKey, UserEmailIsVerifiedKey })
        m_parameters.remove(key(name));
    m_expirationDate = QDateTime();
}

// --- Persistence ---------------------------------------------------------------

QString GTMOAuth2Authentication::persistenceResponseString() const
{
    QMutexLocker locker(&m_authorizationQueue.lock());
    QVariantMap stored;
    // With a refresh token the access token is left out: it is short-lived,
    // and a stored one would only be a secret kept for nothing.
    if (m_parameters.contains(key(RefreshTokenKey)))
        stored.insert(key(RefreshTokenKey), m_parameters.value(key(RefreshTokenKey)));
    else if (m_parameters.contains(key(AccessTokenKey)))
        stored.insert(key(AccessTokenKey), m_parameters.value(key(AccessTokenKey)));
    for (const char *name :
         { ServiceProviderKey, UserEmailKey, UserEmailIsVerifiedKey, ScopeKey }) {
        if (m_parameters.contains(key(name)))
            stored.insert(key(name), m_parameters.value(key(name)));
    }
    return OAuth2FormEncoding::encodedQueryParametersForDictionary(stored);
}

void GTMOAuth2Authentication::setKeysForPersistenceResponseString(const QString &persistenceString)
{
    setKeysForResponseString(persistenceString);
}

void GTMOAuth2Authentication::setKeysForResponseString(const QString &responseString)
{
    setKeysForResponseDictionary(OAuth2FormEncoding::dictionaryWithResponseString(responseString));
}

void GTMOAuth2Authentication::setKeysForResponseJSONData(const QByteArray &data)
{
    setKeysForResponseDictionary(dictionaryWithJSONData(data));
}

void GTMOAuth2Authentication::setKeysForResponseDictionary(const QVariantMap &dictionary)
{
    if (dictionary.isEmpty())
        return;
    bool refreshTokenChanged = false;
    {
        QMutexLocker locker(&m_authorizationQueue.lock());
        // A new token or code makes the old expiry meaningless even when the
        // reply does not say when the new one expires.
        if (dictionary.contains(key(AccessTokenKey)) || dictionary.contains(key(CodeKey)))
            m_parameters.remove(key(ExpiresInKey));
        const QVariant newRefreshToken = dictionary.value(key(RefreshTokenKey));
        refreshTokenChanged = newRefreshToken.isValid()
            && (!m_parameters.contains(key(RefreshTokenKey))
                || m_parameters.value(key(RefreshTokenKey)).toString()
                    != newRefreshToken.toString());
        m_parameters.insert(dictionary);
        updateExpirationDateLocked();
    }
    if (refreshTokenChanged)
        post(RefreshTokenChangedNotification);
}

// --- Signing ---------------------------------------------------------------------

void GTMOAuth2Authentication::decideLocked(GTMOAuth2AuthorizationArgs &args) const
{
    const QUrl url = args.request->url;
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
        if (hasValueLocked(AccessTokenKey)) {
            args.accessToken = m_parameters.value(key(AccessTokenKey)).toString();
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
    return true;
}

void GTMOAuth2Authentication::authorizeRequest(HttpRequest *request, CompletionHandler handler)
{
    if (request == nullptr)
        return;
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
            decideLocked(*args);
            m_authorizationQueue.markCompleting(args);
        }
    }
    if (refreshToStart != 0)
        startRefresh(refreshToStart);
    else
        complete(args);
}

void GTMOAuth2Authentication::startRefresh(quint64 generation)
{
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
        if (!m_authorizationQueue.isCurrentRefresh(generation))
            return; // stopped before it could begin
    }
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
    if (m_authorizationQueue.adoptFetcher(generation, fetcher))
        return;
    locker.unlock();
    // Stopped before it could be kept: releasing the last reference stops it.
    fetcher.reset();
}

void GTMOAuth2Authentication::finishedRefresh(quint64 generation, const Error &error)
{
    QList<Args> finished;
    std::shared_ptr<GTMHTTPFetcher> fetcher;
    bool refreshed = false;
    {
        QMutexLocker locker(&m_authorizationQueue.lock());
        std::optional<QList<Args>> waiting = m_authorizationQueue.endRefresh(generation, fetcher);
        if (!waiting)
            return;
        DDLogVerbose(QStringLiteral("finished refresh"));
        finished = std::move(*waiting);
        const bool hasAccessToken = hasValueLocked(AccessTokenKey);
        refreshed = hasAccessToken && error.isNull();
        for (const Args &args : std::as_const(finished)) {
            if (!hasAccessToken && args->error.isNull())
                args->error = error;
            decideLocked(*args);
            m_authorizationQueue.markCompleting(args);
        }
    }
    if (refreshed)
        post(AccessTokenRefreshedNotification);
    for (const Args &args : std::as_const(finished))
        deliver(args);
}

void GTMOAuth2Authentication::deliver(const Args &args)
{
    if (args->thread == QThread::currentThread()) {
        complete(args);
        return;
    }
    if (args->hasThreadEnded()) {
        // Nobody is left to call back; the request must not look as if it
        // were still being authorised.
        QMutexLocker locker(&m_authorizationQueue.lock());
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
        if (!m_authorizationQueue.takeCompleting(args))
            return; // stopped meanwhile
    }
    if (args->hasDelegate && !args->delegate)
        return;
    if (args->error.isNull())
        args->request->headers.set("Authorization", "Bearer " + args->accessToken.toUtf8());
    if (args->selector)
        args->selector(this, args->request, args->error);
    if (args->completionHandler)
        args->completionHandler(args->error);
}

bool GTMOAuth2Authentication::isAuthorizingRequest(const HttpRequest *request) const
{
    QMutexLocker locker(&m_authorizationQueue.lock());
    return m_authorizationQueue.containsRequest(request);
}

bool GTMOAuth2Authentication::isAuthorizedRequest(const HttpRequest &request) const
{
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
        dropped = m_authorizationQueue.stopRequest(request);
    }
}

bool GTMOAuth2Authentication::waitForCompletionWithTimeout(double seconds)
{
    return EventLoopWait::until(
        [this] {
            QMutexLocker locker(&m_authorizationQueue.lock());
            return !m_authorizationQueue.isRefreshing();
        },
        seconds);
}

// --- Token request ---------------------------------------------------------------------

std::shared_ptr<GTMHTTPFetcher>
GTMOAuth2Authentication::beginTokenFetchWithDelegate(QObject *delegate,
                                                     TokenFetchFinished didFinish)
{
    return GTMOAuth2TokenFetch::begin(shared_from_this(), delegate, std::move(didFinish));
}

void GTMOAuth2Authentication::post(const QString &name, const QVariantMap &userInfo)
{
    NotificationCenter::defaultCenter().postNotification(name, QVariant::fromValue(this), userInfo);
}

void GTMOAuth2Authentication::notifyFetchStarted(GTMHTTPFetcher *fetcher, const QString &fetchType)
{
    post(FetchStartedNotification,
         { { FetcherKey, QVariant::fromValue(fetcher) }, { FetchTypeKey, fetchType } });
}

void GTMOAuth2Authentication::notifyFetchStopped(GTMHTTPFetcher *fetcher)
{
    post(FetchStoppedNotification, { { FetcherKey, QVariant::fromValue(fetcher) } });
}

// --- Texts -------------------------------------------------------------------------------

QString GTMOAuth2Authentication::userAgent()
{
    QString agent = QStringLiteral("gtm-oauth2");
    const QString application = QCoreApplication::applicationName();
    if (application.isEmpty())
        return agent;
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral(TAVIK_PROJECT_VERSION);
    agent += QLatin1Char(' ') + application;
    if (!version.isEmpty())
        agent += QLatin1Char('/') + version;
    return agent;
}

QString GTMOAuth2Authentication::description() const
{
    QStringList fields;
    {
        QMutexLocker locker(&m_authorizationQueue.lock());
        // Secrets are shown only as present; their values never leave here.
        const std::pair<const char *, const char *> secrets[] = {
            { "accessToken", AccessTokenKey },
            { "refreshToken", RefreshTokenKey },
            { "code", CodeKey },
            { "assertion", AssertionKey },
        };
        for (const auto &[name, wireKey] : secrets) {
            if (m_parameters.contains(key(wireKey)))
                fields.append(QStringLiteral("%1=\"%2\"")
                                  .arg(QLatin1String(name), QLatin1String(RedactedText)));
        }
        if (m_expirationDate.isValid())
            fields.append(QStringLiteral("expirationDate=\"%1\"")
                              .arg(m_expirationDate.toString(Qt::ISODate)));
        if (m_parameters.contains(key(ErrorKey)))
            fields.append(QStringLiteral("errorString=\"%1\"")
                              .arg(redactForLog(m_parameters.value(key(ErrorKey)).toString())));
    }
    return QStringLiteral("GTMOAuth2Authentication 0x%1: {%2}")
        .arg(quintptr(this), 0, 16)
        .arg(fields.join(QStringLiteral(", ")));
}

// --- Class operations ------------------------------------------------------------------

QVariantMap GTMOAuth2Authentication::dictionaryWithJSONData(const QByteArray &data)
{
    SBJsonParser parser;
    Error error;
    const QVariant value = parser.objectWithString(data, &error);
    if (!value.isValid()) {
        DDLogWarn(QStringLiteral("SBJsonParser error %1 parsing %2")
                      .arg(error.description(), redactForLog(data)));
        return {};
    }
    if (value.typeId() != QMetaType::QVariantMap) {
        DDLogWarn(QStringLiteral("GTMOAuth2Authentication: JSON reply is not an object: %1")
                      .arg(redactForLog(data)));
        return {};
    }
    return value.toMap();
}

} // namespace tavik
