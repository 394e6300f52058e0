/*
 * Carries one installed-application sign-in from the authorisation request to the finished
 * callback. startSigningIn widens the scope, builds the request and hands it to the web-request
 * callback. The page events then feed the provider's answer, from a redirect query or a page
 * title, into the authentication. handleCallback starts the token exchange, and a successful
 * exchange may be followed by a user-info fetch before finishSignIn. m_pendingFetcher holds
 * whichever fetch is under way so cancelSigningIn can stop it. Callbacks and notifications may
 * delete this object, so code after them checks a QPointer, and finishSignIn clears the callbacks
 * so the flow reports at most once.
 */
#include "support/oauth2/GTMOAuth2SignIn.h"

#include "platform/NotificationCenter.h"
#include "support/http/GTMHTTPFetcher.h"
#include "support/http/GTMHTTPFetcherErrors.h"
#include "support/logging/DDLog.h"
#include "support/logging/Redact.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "support/oauth2/GTMOAuth2Errors.h"
#include "support/oauth2/GTMOAuth2HostReachability.h"
#include "support/oauth2/GTMOAuth2NetworkLossWatch.h"
#include "support/oauth2/GTMOAuth2Revocation.h"
#include "support/oauth2/GTMOAuth2SignInRules.h"
#include "support/oauth2/OAuth2OwnedFetcher.h"
#include "support/oauth2/OAuth2Provider.h"

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
}

namespace tavik {

const QString GTMOAuth2SignIn::UserSignedInNotification = QStringLiteral("kGTMOAuth2UserSignedIn");
const QString GTMOAuth2SignIn::NetworkLostNotification = QStringLiteral("kGTMOAuthNetworkLost");
const QString GTMOAuth2SignIn::NetworkFoundNotification = QStringLiteral("kGTMOAuthNetworkFound");
const QString GTMOAuth2SignIn::FailingURLKey = QStringLiteral("NSErrorFailingURLKey");

namespace {

// A retried user-info request gives up well before the user does.
constexpr double UserInfoMaxRetryIntervalSeconds = 15.0;

// The provider sends "verified_email" as a JSON boolean; the account keeps
// it as "1" or "0".
QString verifiedText(const QVariant &value)
{
    // Any non-boolean value is kept as its text, so a string "true" stays "true" rather than
    // becoming "1".
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return value.toString();
}

Error providerRefusedError(const QString &providerError)
{
    const Error base = GTMOAuth2Errors::error(GTMOAuth2Errors::AuthorizationFailed);
    QVariantMap userInfo = base.userInfo();
    // The domain and code come from the standard AuthorizationFailed error; the provider's word is
    // added only when the page gave one.
    if (!providerError.isEmpty())
        userInfo.insert(GTMOAuth2Errors::ErrorMessageKey, providerError);
    return Error(base.domain(), base.code(), userInfo);
}

} // namespace

// m_hasDelegate records whether a delegate was given, so that a null m_delegate later tells a
// destroyed delegate apart from none at all. Whether to fetch the e-mail is decided once here,
// from the authorisation URL.
GTMOAuth2SignIn::GTMOAuth2SignIn(std::shared_ptr<GTMOAuth2Authentication> auth,
                                 const QUrl &authorizationURL, QObject *delegate,
                                 WebRequestSelector webRequestSelector,
                                 FinishedSelector finishedSelector, QObject *parent)
    : QObject(parent)
    , m_auth(std::move(auth))
    , m_authorizationURL(authorizationURL)
    , m_delegate(delegate)
    , m_hasDelegate(delegate != nullptr)
    , m_webRequestSelector(std::move(webRequestSelector))
    , m_finishedSelector(std::move(finishedSelector))
    , m_shouldFetchGoogleUserEmail(GTMOAuth2SignInRules::shouldFetchUserEmail(
          authorizationURL, OAuth2Provider::accountsBaseURL()))
{
    // The default is host-name reachability; setReachabilityFactory replaces it for any later
    // start of the watch.
    m_reachabilityFactory = [] { return std::make_unique<GTMOAuth2HostReachability>(); };
    m_networkWatch = std::make_unique<GTMOAuth2NetworkLossWatch>();
}

GTMOAuth2SignIn::~GTMOAuth2SignIn()
{
    // The watch's callback captures this object, so the watch is stopped before the object goes.
    stopReachabilityCheck();
}

// --- The provider -------------------------------------------------------------

QUrl GTMOAuth2SignIn::googleAuthorizationURL()
{
    return OAuth2Provider::authorizationURL();
}

QUrl GTMOAuth2SignIn::googleTokenURL()
{
    return OAuth2Provider::tokenURL();
}

QUrl GTMOAuth2SignIn::googleRevocationURL()
{
    return OAuth2Provider::revocationURL();
}

QUrl GTMOAuth2SignIn::googleUserInfoURL()
{
    return OAuth2Provider::userInfoURL();
}

QString GTMOAuth2SignIn::nativeClientRedirectURI()
{
    return OAuth2Provider::NativeClientRedirectURI;
}

QString GTMOAuth2SignIn::googleUserInfoEmailScope()
{
    return OAuth2Provider::userInfoEmailScope();
}

QString GTMOAuth2SignIn::googleUserInfoProfileScope()
{
    return OAuth2Provider::userInfoProfileScope();
}

std::shared_ptr<GTMOAuth2Authentication>
GTMOAuth2SignIn::standardGoogleAuthenticationForScope(const QString &scope, const QString &clientID,
                                                      const QString &clientSecret)
{
    // With the out-of-band redirect URI, requestRedirectedToRequest claims nothing, so this flow
    // ends through the page title.
    const std::shared_ptr<GTMOAuth2Authentication> auth
        = GTMOAuth2Authentication::authenticationWithServiceProvider(
            OAuth2Provider::ServiceProviderGoogle, googleTokenURL(), nativeClientRedirectURI(),
            clientID, clientSecret);
    auth->setScope(scope);
    return auth;
}

HttpRequest GTMOAuth2SignIn::mutableURLRequestWithURL(const QUrl &url, const QString &paramString)
{
    return GTMOAuth2SignInRules::mutableURLRequestWithURL(url, paramString);
}

// --- The flow -----------------------------------------------------------------

bool GTMOAuth2SignIn::startSigningIn()
{
    // The e-mail and profile scopes are added when those fetches are wanted, and the
    // authentication is updated only if the scope actually changed.
    QString scope = m_auth->scope();
    if (m_shouldFetchGoogleUserEmail)
        scope = GTMOAuth2SignInRules::scopeAddingScope(scope, googleUserInfoEmailScope());
    if (m_shouldFetchGoogleUserProfile)
        scope = GTMOAuth2SignInRules::scopeAddingScope(scope, googleUserInfoProfileScope());
    if (scope != m_auth->scope())
        m_auth->setScope(scope);

    const QVariantMap parameters = GTMOAuth2SignInRules::authorizationParameters(
        m_auth->clientID(), m_auth->redirectURI(), scope, m_additionalAuthorizationParameters);
    const HttpRequest request = mutableURLRequestWithURL(
        m_authorizationURL,
        GTMOAuth2Authentication::encodedQueryParametersForDictionary(parameters));

    const QPointer<GTMOAuth2SignIn> self(this);
    // The page is shown only while the given delegate, if any, still exists. Showing it may delete
    // this sign-in, so the network watch starts only if the sign-in survived. The result is always
    // true.
    if (m_webRequestSelector && (!m_hasDelegate || m_delegate))
        m_webRequestSelector(this, request.url);
    if (self)
        startReachabilityCheck();
    return true;
}

void GTMOAuth2SignIn::cancelSigningIn()
{
    // Whichever token or user-info fetch is under way is stopped and released before the
    // authentication is stopped.
    if (m_pendingFetcher) {
        m_pendingFetcher->stopFetching();
        m_pendingFetcher.reset();
    }
    m_auth->stopAuthorization();
    // The page is told to close while the callbacks are still set. Clearing them afterwards means
    // no finished callback follows a cancel.
    closeTheWindow();
    m_delegate = nullptr;
    m_webRequestSelector = nullptr;
    m_finishedSelector = nullptr;
}

void GTMOAuth2SignIn::windowWasClosed()
{
    stopReachabilityCheck();
    // The watch stops first, then the flow ends with the WindowClosed error through the usual
    // single report.
    finishSignIn(GTMOAuth2Errors::error(GTMOAuth2Errors::WindowClosed));
}

void GTMOAuth2SignIn::closeTheWindow()
{
    stopReachabilityCheck();
    // An empty URL asks the web-request callback to close the page. Once finishSignIn has cleared
    // a given delegate, nothing is asked.
    if (m_webRequestSelector && (!m_hasDelegate || m_delegate))
        m_webRequestSelector(this, QUrl());
}

// --- Page events ----------------------------------------------------------------

bool GTMOAuth2SignIn::requestRedirectedToRequest(const QUrl &url)
{
    const QString redirectURI = m_auth->redirectURI();
    // Without a redirect URI, or with the out-of-band one, the answer arrives through the title,
    // so no request is claimed here.
    if (redirectURI.isEmpty() || redirectURI == nativeClientRedirectURI())
        return false;
    if (!GTMOAuth2SignInRules::isRedirectToURI(url, redirectURI))
        return false;
    // A repeated redirect is still claimed, so the page does not load it, but only the first
    // response is used.
    if (!m_hasHandledCallback) {
        m_auth->setKeysForResponseDictionary(
            GTMOAuth2SignInRules::responseFromQuery(url.query(QUrl::FullyEncoded)));
        handleCallback();
    }
    return true;
}

bool GTMOAuth2SignIn::titleChanged(const QString &title, const QUrl &pageURL)
{
    // An empty response means the title carries no "code=" or "error=" result.
    const QVariantMap response = GTMOAuth2SignInRules::responseFromTitle(title);
    if (response.isEmpty())
        return false;
    // A result in the title of any page other than the provider's is logged, with the address
    // redacted, and ignored.
    if (!GTMOAuth2SignInRules::isProviderPage(pageURL, m_authorizationURL)) {
        DDLogWarn(QStringLiteral("Sign-in: ignoring a result in the title of %1, which is not "
                                 "the provider's page")
                      .arg(redactUrlForLog(pageURL)));
        return false;
    }
    if (!m_hasHandledCallback) {
        m_auth->setKeysForResponseDictionary(response);
        handleCallback();
    }
    return true;
}

bool GTMOAuth2SignIn::cookiesChanged()
{
    // Cookie changes never end this flow.
    return false;
}

bool GTMOAuth2SignIn::loadFailedWithError(const Error &error)
{
    // Once the page has given its answer, a late failure of its load must
    // not end a flow whose token request is under way.
    if (m_hasHandledCallback)
        return false;
    // Only a failure of the authorisation page itself ends the flow; failures of other loads are
    // left to the page.
    const QUrl failingURL = error.userInfo().value(FailingURLKey).toUrl();
    if (!GTMOAuth2SignInRules::isAuthorizationPage(failingURL, m_authorizationURL))
        return false;
    // The page is closed before the failure is reported.
    closeTheWindow();
    finishSignIn(error);
    return true;
}

// --- After the page ---------------------------------------------------------------

void GTMOAuth2SignIn::handleCallback()
{
    // Set first, so that page events arriving while the window closes, or later, do not handle the
    // answer twice.
    m_hasHandledCallback = true;
    const QPointer<GTMOAuth2SignIn> self(this);
    closeTheWindow();
    if (!self)
        return;

    // Without a code the flow ends with AuthorizationFailed, carrying the provider's error string
    // when there is one.
    if (m_auth->code().isEmpty()) {
        finishSignIn(providerRefusedError(m_auth->errorString()));
        return;
    }

    // A token request that cannot begin reports from inside the begin, and
    // the receiver of that report may delete this sign-in: nothing of this
    // object is touched until it is known to be alive.
    std::shared_ptr<GTMHTTPFetcher> fetcher = m_auth->beginTokenFetchWithDelegate(
        this, [this](GTMOAuth2Authentication *, GTMHTTPFetcher *, const Error &error) {
            tokenFetchFinished(error);
        });
    if (!self)
        return;
    m_pendingFetcher = std::move(fetcher);
    // m_finishedSelector is checked because a begin that failed may already have reported through
    // tokenFetchFinished and cleared it. Otherwise a missing fetcher ends the flow with status -1.
    if (!m_pendingFetcher && m_finishedSelector)
        finishSignIn(GTMHTTPFetcherErrors::statusError(-1));
    // The signed-in notification goes out once the page's answer has been handled, provided this
    // object still exists.
    if (self)
        post(UserSignedInNotification);
}

void GTMOAuth2SignIn::tokenFetchFinished(const Error &error)
{
    m_pendingFetcher.reset();
    // The user-info fetch follows only a successful exchange with the Google provider when e-mail
    // or profile is wanted. Any error, or no such wish, ends the flow here.
    const bool wantsUserInfo = m_shouldFetchGoogleUserEmail || m_shouldFetchGoogleUserProfile;
    if (error.isNull() && wantsUserInfo
        && m_auth->serviceProvider() == OAuth2Provider::ServiceProviderGoogle) {
        fetchGoogleUserInfo();
        return;
    }
    finishSignIn(error);
}

void GTMOAuth2SignIn::fetchGoogleUserInfo()
{
    HttpRequest request;
    request.url = googleUserInfoURL();
    request.headers.set("User-Agent", GTMOAuth2Authentication::userAgent().toUtf8());
    request.headers.set("Cache-Control", "no-cache");
    request.carriesSecret = true;
    request.replyKind = ReplyKind::Small;
    m_auth->authorizeRequest(&request);

    const std::shared_ptr<GTMHTTPFetcher> fetcher = makeOwnedFetcher(request);
    // Retries are allowed, but the interval between them is capped at 15 seconds.
    fetcher->setRetryEnabled(true);
    fetcher->setMaxRetryInterval(UserInfoMaxRetryIntervalSeconds);
    fetcher->setComment(QStringLiteral("user info"));
    m_pendingFetcher = fetcher;

    // A fetch that cannot begin calls back from inside the begin, before
    // anyone was told it started.
    const auto beginning = std::make_shared<bool>(true);
    const QPointer<GTMOAuth2SignIn> self(this);
    GTMHTTPFetcher *raw = fetcher.get();
    // While begin runs, a completion skips notifyFetchStopped, since no start was announced yet.
    // Once beginning is false, started and stopped notifications pair up.
    const bool began = fetcher->beginFetchWithCompletionHandler(
        [self, raw, beginning](const QByteArray &data, const Error &error) {
            // A completion that arrives after the sign-in is deleted is dropped.
            if (!self)
                return;
            if (!*beginning)
                self->m_auth->notifyFetchStopped(raw);
            self->userInfoFetchFinished(data, error);
        });
    *beginning = false;
    // A start is announced only for a fetch that began, and only while the sign-in is alive.
    if (began && self)
        m_auth->notifyFetchStarted(raw, GTMOAuth2Authentication::FetchTypeUserInfo);
}

void GTMOAuth2SignIn::userInfoFetchFinished(const QByteArray &data, const Error &error)
{
    m_pendingFetcher.reset();
    // The profile is kept only from a non-empty reply that parses to a non-empty map. An empty
    // reply with no error still finishes as a success, without an e-mail.
    if (error.isNull() && !data.isEmpty()) {
        const QVariantMap profile = GTMOAuth2Authentication::dictionaryWithJSONData(data);
        if (!profile.isEmpty()) {
            m_userProfile = profile;
            m_auth->setUserEmail(profile.value(QStringLiteral("email")).toString());
            // A boolean "verified_email" is stored as "1" or "0".
            m_auth->setUserEmailIsVerified(
                verifiedText(profile.value(QStringLiteral("verified_email"))));
        }
    }
    finishSignIn(error);
}

void GTMOAuth2SignIn::finishSignIn(const Error &error)
{
    // The callback is the last thing this object does: its receiver may
    // delete the sign-in from inside it.
    const FinishedSelector finished = std::move(m_finishedSelector);
    m_finishedSelector = nullptr;
    // When a delegate was given, its destruction suppresses the callback. Clearing m_delegate also
    // stops later page-close requests from closeTheWindow.
    const bool delegateAlive = !m_hasDelegate || m_delegate;
    m_delegate = nullptr;
    if (finished && delegateAlive)
        finished(this, m_auth, error);
}

// --- Network watch ------------------------------------------------------------------

void GTMOAuth2SignIn::setReachabilityFactory(GTMOAuth2Reachability::Factory factory)
{
    m_reachabilityFactory = std::move(factory);
}

void GTMOAuth2SignIn::startReachabilityCheck()
{
    // The watch follows the authorisation host with the loss interval (30 seconds by default), and
    // each report becomes a NetworkLost or NetworkFound notification.
    m_networkWatch->start(
        m_authorizationURL.host(), m_networkLossTimeoutInterval, m_reachabilityFactory,
        [this](bool lost) { post(lost ? NetworkLostNotification : NetworkFoundNotification); });
}

void GTMOAuth2SignIn::stopReachabilityCheck()
{
    m_networkWatch->stop();
}

void GTMOAuth2SignIn::post(const QString &name)
{
    // Observers receive this sign-in as the notification's object.
    NotificationCenter::defaultCenter().postNotification(name, QVariant::fromValue(this));
}

// --- Revocation -----------------------------------------------------------------------

void GTMOAuth2SignIn::revokeTokenForGoogleAuthentication(
    const std::shared_ptr<GTMOAuth2Authentication> &auth)
{
    GTMOAuth2Revocation::revokeTokenForGoogleAuthentication(auth);
}

} // namespace tavik
