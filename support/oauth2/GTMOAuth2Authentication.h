#pragma once

#include "platform/Error.h"
#include "support/http/GTMFetcherAuthorizationProtocol.h"
#include "support/http/HttpRequest.h"
#include "support/oauth2/GTMOAuth2AuthorizationArgs.h"
#include "support/oauth2/GTMOAuth2AuthorizationQueue.h"
#include "support/oauth2/OAuth2FormEncoding.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>

class QObject;

namespace tavik {

class GTMHTTPFetcher;

// The OAuth 2.0 state of one account and the signing of requests with it.
//
// Token values live in `parameters()` under their wire names ("access_token",
// "refresh_token", "expires_in", ...). Requests are signed with the header
// "Authorization: Bearer <token>", but only requests to the endpoints the
// program signs (reader service, its URL shortener, the provider's API host)
// and only over https or plain http to a loopback address, whatever
// shouldAuthorizeAllRequests says: see GTMOAuth2Rules::signingDecision.
//
// Threads: every method may be called from any thread. One lock (the
// authorisation queue's) guards the state, the queue of requests waiting
// for a refresh and the refresh decision; no callback, notification or
// fetch begin runs under it. Refreshes run on one thread of their own
// (OAuth2RefreshThread), so that no asking thread has to outlive them; each
// asynchronous signing is completed and called back on the thread that asked
// for it, from that thread's event loop when the answer comes from
// elsewhere, so asking threads keep their event loops running. A signing
// whose thread has ended by then is dropped without a callback.
//
// Create instances with authenticationWithServiceProvider() (or
// authentication()): they are shared, and pending work keeps them alive.
class GTMOAuth2Authentication : public GTMFetcherAuthorizationProtocol,
                                public std::enable_shared_from_this<GTMOAuth2Authentication>
{
    struct Passkey
    {
        explicit Passkey() = default;
    };

public:
    using CompletionHandler = GTMFetcherAuthorizationProtocol::AuthorizationHandler;
    // Delegate callback of the asynchronous signing: the authentication, the
    // request and a null error on success.
    using FinishedSelector = GTMOAuth2AuthorizationArgs::DelegateSelector;
    // Delegate callback of a token request; the fetcher is null when the
    // request could not begin.
    using TokenFetchFinished = std::function<void(GTMOAuth2Authentication *auth,
                                                  GTMHTTPFetcher *fetcher, const Error &error)>;

    // Notifications; the object is the authentication (a
    // GTMOAuth2Authentication * in the QVariant).
    static const QString FetchStartedNotification; // "kGTMOAuth2FetchStarted"
    static const QString FetchStoppedNotification; // "kGTMOAuth2FetchStopped"
    static const QString AccessTokenRefreshedNotification; // "kGTMOAuth2AccessTokenRefreshed"
    static const QString RefreshTokenChangedNotification; // "kGTMOAuth2RefreshTokenChanged"
    static const QString FetcherKey; // "fetcher": a GTMHTTPFetcher *
    static const QString FetchTypeKey; // "FetchType"
    static const QString FetchTypeRefresh; // "refresh"
    static const QString FetchTypeToken; // "token"
    static const QString FetchTypeAssertion; // "assertion"
    static const QString FetchTypeUserInfo; // "userInfo"

    explicit GTMOAuth2Authentication(Passkey);
    ~GTMOAuth2Authentication() override;
    GTMOAuth2Authentication(const GTMOAuth2Authentication &) = delete;
    GTMOAuth2Authentication &operator=(const GTMOAuth2Authentication &) = delete;

    static std::shared_ptr<GTMOAuth2Authentication> authentication();
    static std::shared_ptr<GTMOAuth2Authentication>
    authenticationWithServiceProvider(const QString &serviceProvider, const QUrl &tokenURL,
                                      const QString &redirectURI, const QString &clientID,
                                      const QString &clientSecret);

    // --- Client identity and token endpoint ---------------------------------
    QString clientID() const;
    void setClientID(const QString &clientID);
    QString clientSecret() const;
    void setClientSecret(const QString &clientSecret);
    QString redirectURI() const;
    void setRedirectURI(const QString &redirectURI);
    QUrl tokenURL() const;
    void setTokenURL(const QUrl &tokenURL);
    // Added to every token request body, replacing equal keys.
    QVariantMap additionalTokenRequestParameters() const;
    void setAdditionalTokenRequestParameters(const QVariantMap &parameters);

    // --- Token values (the parameters under their wire keys) ----------------
    QVariantMap parameters() const;
    QString accessToken() const; // "access_token"
    void setAccessToken(const QString &token);
    QString refreshToken() const; // "refresh_token"
    void setRefreshToken(const QString &token);
    QString code() const; // "code"
    void setCode(const QString &code);
    QString assertion() const; // "assertion"
    void setAssertion(const QString &assertion);
    QString errorString() const; // "error"
    void setErrorString(const QString &errorString);
    QString tokenType() const; // "token_type"
    void setTokenType(const QString &tokenType);
    QString scope() const; // "scope"
    void setScope(const QString &scope);
    QString serviceProvider() const; // "serviceProvider"
    void setServiceProvider(const QString &serviceProvider);
    QString userEmail() const override; // "email"
    void setUserEmail(const QString &email);
    QString userEmailIsVerified() const; // "isVerified": "1" or "0"
    void setUserEmailIsVerified(const QString &isVerified);
    // "expires_in" in seconds, 0 when absent. Setting it recomputes the
    // expiration date (now plus the seconds; none for 0).
    qint64 expiresIn() const;
    void setExpiresIn(qint64 seconds);
    // Invalid when unknown.
    QDateTime expirationDate() const;
    void setExpirationDate(const QDateTime &date);

    // Kept with the rest of the state; signing does not depend on it, since
    // what it would add (plain http beyond loopback) is never allowed.
    bool shouldAuthorizeAllRequests() const;
    void setShouldAuthorizeAllRequests(bool shouldAuthorize);

    QVariant userData() const;
    void setUserData(const QVariant &userData);
    QVariant property(const QString &key) const;
    // An invalid value removes the key.
    void setProperty(const QString &key, const QVariant &value);

    // --- Signing -------------------------------------------------------------
    // Synchronous, never refreshes: adds the bearer token when the request
    // may carry it and a token is held. False leaves the request unchanged.
    bool authorizeRequest(HttpRequest *request);
    // Refreshes first when needed, then signs; `handler` runs once on this
    // thread (before returning when nothing had to be fetched). The request
    // must stay alive until then or until its authorisation is stopped.
    void authorizeRequest(HttpRequest *request, CompletionHandler handler) override;
    // The same with a delegate callback, made only while `delegate` exists.
    void authorizeRequest(HttpRequest *request, QObject *delegate, FinishedSelector didFinish);

    // A non-empty refresh token, or, with no refresh token at all, a
    // non-empty access token.
    bool canAuthorize() const override;
    bool shouldRefreshAccessToken() const;
    bool isAuthorizingRequest(const HttpRequest *request) const override;
    bool isAuthorizedRequest(const HttpRequest &request) const override;
    // Drops the waiting requests without callbacks and stops the refresh.
    void stopAuthorization() override;
    void stopAuthorizationForRequest(const HttpRequest *request) override;
    // Runs this thread's event loop until no refresh is under way, or
    // `seconds` have passed; true when none is.
    bool waitForCompletionWithTimeout(double seconds);
    // On a 401: forgets the access token and its expiry so that the next
    // signing refreshes. False without a refresh token.
    bool primeForRefresh() override;
    // Forgets the account: code, tokens, assertion, expiry, error, e-mail.
    // Scope, service provider and token type stay.
    void reset();

    // --- Persistence -----------------------------------------------------------
    // What the keychain keeps: refresh token (or the access token when there
    // is none), service provider, e-mail, verification and scope, URL-encoded
    // in case-insensitive key order. Never the client identity or expiry.
    QString persistenceResponseString() const;
    void setKeysForPersistenceResponseString(const QString &persistenceString);
    void setKeysForResponseString(const QString &responseString);
    // Takes every key of a token reply; an "access_token" or "code" in it
    // clears the old expiry first.
    void setKeysForResponseDictionary(const QVariantMap &dictionary);
    void setKeysForResponseJSONData(const QByteArray &data);

    // --- Token request ---------------------------------------------------------
    // Exchanges the refresh token, else the code, else the assertion at the
    // token URL. Returns the fetcher (keep it to stop it; dropping it stops
    // the fetch), whose end calls `didFinish` once on this thread, while
    // `delegate` (when given) exists. Null when nothing began: without any
    // grant there is no callback; otherwise `didFinish` has already been
    // called once, with no fetcher and the HTTP status error -1, and nothing
    // else will report.
    std::shared_ptr<GTMHTTPFetcher> beginTokenFetchWithDelegate(QObject *delegate,
                                                                TokenFetchFinished didFinish);
    // For fetches made on the authentication's behalf (the sign-in's
    // user-info request).
    void notifyFetchStarted(GTMHTTPFetcher *fetcher, const QString &fetchType);
    void notifyFetchStopped(GTMHTTPFetcher *fetcher);

    // "gtm-oauth2 <application>/<version>".
    static QString userAgent();
    // Which tokens are held and when they expire; never a token itself.
    QString description() const;

    // --- Class operations --------------------------------------------------------
    static QString encodedOAuthValueForString(const QString &text)
    {
        return OAuth2FormEncoding::encodedOAuthValueForString(text);
    }
    static QString encodedQueryParametersForDictionary(const QVariantMap &dictionary)
    {
        return OAuth2FormEncoding::encodedQueryParametersForDictionary(dictionary);
    }
    static QString unencodedOAuthParameterForString(const QString &text)
    {
        return OAuth2FormEncoding::unencodedOAuthParameterForString(text);
    }
    static QVariantMap dictionaryWithResponseString(const QString &responseString)
    {
        return OAuth2FormEncoding::dictionaryWithResponseString(responseString);
    }
    static QVariantMap dictionaryWithResponseData(const QByteArray &data)
    {
        return OAuth2FormEncoding::dictionaryWithResponseData(data);
    }
    // A JSON object, or an empty map after logging why not.
    static QVariantMap dictionaryWithJSONData(const QByteArray &data);
    static QString scopeWithStrings(const QStringList &scopes) { return scopes.join(u' '); }

private:
    using Args = GTMOAuth2AuthorizationQueue::Args;

    QString stringValue(const char *key) const;
    void setStringValue(const char *key, const QString &value);
    void updateExpirationDateLocked();
    bool shouldRefreshAccessTokenLocked() const;
    bool hasValueLocked(const char *key) const;

    void authorizeArgs(const Args &args);
    // Decides one record's outcome (a token or an error) with the lock held.
    void decideLocked(GTMOAuth2AuthorizationArgs &args) const;
    // Hands refresh `generation` to the refresh thread, where
    // beginRefresh() starts its token request.
    void startRefresh(quint64 generation);
    void beginRefresh(quint64 generation);
    void finishedRefresh(quint64 generation, const Error &error);
    // Hands a decided record to its thread.
    void deliver(const Args &args);
    // On the record's thread: signs and calls back unless it was stopped.
    void complete(const Args &args);
    void post(const QString &name, const QVariantMap &userInfo = {});

    // Also the lock of everything below.
    mutable GTMOAuth2AuthorizationQueue m_authorizationQueue;
    QString m_clientID;
    QString m_clientSecret;
    QString m_redirectURI;
    QUrl m_tokenURL;
    QVariantMap m_parameters;
    QDateTime m_expirationDate;
    QVariantMap m_additionalTokenRequestParameters;
    bool m_shouldAuthorizeAllRequests = false;
    QVariant m_userData;
    QVariantMap m_properties;
};

} // namespace tavik

Q_DECLARE_METATYPE(tavik::GTMOAuth2Authentication *)
