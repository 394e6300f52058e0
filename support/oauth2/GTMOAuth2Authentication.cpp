/*
 * Holds one OAuth 2 authorization, with the client settings in separate fields and the token state
 * in m_parameters, a map keyed mostly by the token reply's field names. Every accessor locks the
 * mutex owned by m_authorizationQueue, and methods ending in Locked expect that lock to be held
 * already. Replies, whether form-encoded, JSON or a restored persistence string, all end in
 * setKeysForResponseDictionary. It merges them, recomputes m_expirationDate from expires_in, and
 * posts RefreshTokenChanged when the refresh token differs. Token requests are delegated to
 * GTMOAuth2TokenFetch with a shared_ptr to this object, and fetch progress is announced through
 * NotificationCenter.
 */
#include "support/oauth2/GTMOAuth2Authentication.h"

#include "platform/NotificationCenter.h"
#include "support/JSON/SBJson.h"
#include "support/http/GTMHTTPFetcher.h"
#include "support/logging/DDLog.h"
#include "support/logging/Redact.h"
#include "support/oauth2/GTMOAuth2Rules.h"
#include "support/oauth2/GTMOAuth2TokenFetch.h"
#include "support/oauth2/OAuth2FormEncoding.h"

#include <QCoreApplication>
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

// Keys of m_parameters; those that are token reply fields let a reply dictionary merge into
// m_parameters unchanged.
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
    // The object is created inside a shared_ptr, which shared_from_this in
    // beginTokenFetchWithDelegate requires.
    return std::make_shared<GTMOAuth2Authentication>(Passkey());
}

std::shared_ptr<GTMOAuth2Authentication> GTMOAuth2Authentication::authenticationWithServiceProvider(
    const QString &serviceProvider, const QUrl &tokenURL, const QString &redirectURI,
    const QString &clientID, const QString &clientSecret)
{
    const std::shared_ptr<GTMOAuth2Authentication> auth = authentication();
    // The service provider is stored in m_parameters, while the other four values go to separate
    // fields.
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

// Each generated accessor holds the lock only for its own copy, so reading two fields is not
// atomic as a pair.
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
    // A missing key gives a null QString.
    return m_parameters.value(key(name)).toString();
}

void GTMOAuth2Authentication::setStringValue(const char *name, const QString &value)
{
    QMutexLocker locker(&m_authorizationQueue.lock());
    // A null string removes the key, but an empty one is stored. setAccessToken(QString()) deletes
    // access_token, while setAccessToken("") keeps an entry that hasValueLocked treats as absent.
    if (value.isNull())
        m_parameters.remove(key(name));
    else
        m_parameters.insert(key(name), value);
}

bool GTMOAuth2Authentication::hasValueLocked(const char *name) const
{
    // The caller holds the lock; a present but empty value counts as no value.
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

// Each accessor goes through stringValue and setStringValue, so it takes the lock and follows the
// rule that a null string removes the key.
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
    // Gives 0 when expires_in is missing or GTMOAuth2Rules cannot read it.
    return GTMOAuth2Rules::expiresInSeconds(m_parameters.value(key(ExpiresInKey))).value_or(0);
}

void GTMOAuth2Authentication::setExpiresIn(qint64 seconds)
{
    QMutexLocker locker(&m_authorizationQueue.lock());
    // Zero clears expires_in, which makes the recomputed expiration date invalid.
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
    // The date counts from the moment of this call, not from when the token was issued: expires_in
    // 3600 gives a date one hour after the call.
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
    // Sets the date without touching expires_in; the next response or setExpiresIn recomputes it
    // and replaces this value.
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
    // A refresh-token entry, even an empty one, decides alone: refresh "" with access token "abc"
    // gives false.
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
    // A refresh is possible with either a refresh token or an assertion; GTMOAuth2Rules weighs
    // that, the access token and the expiry against the current UTC time.
    return GTMOAuth2Rules::shouldRefreshAccessToken(
        hasValueLocked(RefreshTokenKey) || hasValueLocked(AssertionKey),
        hasValueLocked(AccessTokenKey), m_expirationDate, QDateTime::currentDateTimeUtc());
}

bool GTMOAuth2Authentication::primeForRefresh()
{
    QMutexLocker locker(&m_authorizationQueue.lock());
    // Without a non-empty refresh token, nothing is cleared and false is returned.
    if (!hasValueLocked(RefreshTokenKey))
        return false;
    // Removing the access token, its lifetime and any old error leaves only what a refresh request
    // needs, with no stale expiry.
    for (const char *name : { AccessTokenKey, ExpiresInKey, ErrorKey })
        m_parameters.remove(key(name));
    m_expirationDate = QDateTime();
    return true;
}

void GTMOAuth2Authentication::reset()
{
    QMutexLocker locker(&m_authorizationQueue.lock());
    // Service provider, scope and token type survive, as do the client settings held outside
    // m_parameters.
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
    // These keys are copied whenever present, even with empty values, and the result is
    // form-encoded as query parameters.
    for (const char *name :
         { ServiceProviderKey, UserEmailKey, UserEmailIsVerifiedKey, ScopeKey }) {
        if (m_parameters.contains(key(name)))
            stored.insert(key(name), m_parameters.value(key(name)));
    }
    return OAuth2FormEncoding::encodedQueryParametersForDictionary(stored);
}

void GTMOAuth2Authentication::setKeysForPersistenceResponseString(const QString &persistenceString)
{
    // A restored string takes the normal reply path, so it posts RefreshTokenChanged when it
    // brings a refresh token different from the current one.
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
    // An empty dictionary, as a failed JSON parse gives, leaves the state and expiry untouched and
    // posts nothing.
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
        // Counts as changed only when the reply carries a refresh_token and the stored one is
        // missing or a different string; repeating the same token posts nothing.
        refreshTokenChanged = newRefreshToken.isValid()
            && (!m_parameters.contains(key(RefreshTokenKey))
                || m_parameters.value(key(RefreshTokenKey)).toString()
                    != newRefreshToken.toString());
        // Reply values overwrite existing keys, so an expires_in in this reply replaces the one
        // removed above; keys the reply lacks are kept.
        m_parameters.insert(dictionary);
        updateExpirationDateLocked();
    }
    // Posted after the lock is released, so observers may call this object's accessors.
    if (refreshTokenChanged)
        post(RefreshTokenChangedNotification);
}

// --- Token request ---------------------------------------------------------------------

std::shared_ptr<GTMHTTPFetcher>
GTMOAuth2Authentication::beginTokenFetchWithDelegate(QObject *delegate,
                                                     TokenFetchFinished didFinish)
{
    // Requires the object to be owned by a shared_ptr, as authentication() ensures.
    return GTMOAuth2TokenFetch::begin(shared_from_this(), delegate, std::move(didFinish));
}

void GTMOAuth2Authentication::post(const QString &name, const QVariantMap &userInfo)
{
    // The notification's object is the raw this pointer; observers get no ownership.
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
    // Without an application name the agent is the bare "gtm-oauth2", with no version.
    if (application.isEmpty())
        return agent;
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral(TAVIK_PROJECT_VERSION);
    agent += QLatin1Char(' ') + application;
    // If the fallback is empty too, the name stands without a slash.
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
            // Presence is tested with contains, so an empty secret is still listed as redacted.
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
    // The pointer, printed in hex, tells instances apart in logs.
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
    // Parse failures are logged with the data redacted and give an empty map, which
    // setKeysForResponseDictionary ignores.
    if (!value.isValid()) {
        DDLogWarn(QStringLiteral("SBJsonParser error %1 parsing %2")
                      .arg(error.description(), redactForLog(data)));
        return {};
    }
    // A valid JSON value that is not an object, such as an array, is refused the same way.
    if (value.typeId() != QMetaType::QVariantMap) {
        DDLogWarn(QStringLiteral("GTMOAuth2Authentication: JSON reply is not an object: %1")
                      .arg(redactForLog(data)));
        return {};
    }
    return value.toMap();
}

} // namespace tavik
