#pragma once

#include "platform/Error.h"
#include "support/http/HttpRequest.h"
#include "support/oauth2/GTMOAuth2Reachability.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace tavik {

class GTMHTTPFetcher;
class GTMOAuth2Authentication;
class GTMOAuth2NetworkLossWatch;

// The OAuth 2.0 installed-application flow, without a browser of its own.
//
// The sign-in hands the authorisation request to whoever shows pages (the
// web-request callback) and is told what the page does through the page
// events below: the out-of-band end of the flow is a page title whose last
// word is "code=..." or "error=...", the other end a redirect to the
// registered redirect URI. It then exchanges the code for tokens, fetches
// the user's e-mail address, and reports once through the finished callback.
// While the page is shown it watches the network and announces a loss that
// lasts longer than networkLossTimeoutInterval().
//
// Everything runs on the thread that created the sign-in, whose event loop
// must run until the finished callback.
class GTMOAuth2SignIn : public QObject
{
    Q_OBJECT

public:
    // Shows `request` in the page; an empty URL closes the page.
    using WebRequestSelector = std::function<void(GTMOAuth2SignIn *signIn, const QUrl &request)>;
    // The end of the flow: a null error on success.
    using FinishedSelector = std::function<void(
        GTMOAuth2SignIn *signIn, const std::shared_ptr<GTMOAuth2Authentication> &auth,
        const Error &error)>;

    static const QString UserSignedInNotification; // "kGTMOAuth2UserSignedIn"
    static const QString NetworkLostNotification; // "kGTMOAuthNetworkLost"
    static const QString NetworkFoundNotification; // "kGTMOAuthNetworkFound"
    // The user-info key of a page load error that holds the failing URL.
    static const QString FailingURLKey; // "NSErrorFailingURLKey"

    // The callbacks are made while `delegate` exists, when one is given, and
    // until the first finished callback.
    GTMOAuth2SignIn(std::shared_ptr<GTMOAuth2Authentication> auth, const QUrl &authorizationURL,
                    QObject *delegate, WebRequestSelector webRequestSelector,
                    FinishedSelector finishedSelector, QObject *parent = nullptr);
    ~GTMOAuth2SignIn() override;

    // --- The provider ----------------------------------------------------------
    static QUrl googleAuthorizationURL();
    static QUrl googleTokenURL();
    static QUrl googleRevocationURL();
    static QUrl googleUserInfoURL();
    static QString nativeClientRedirectURI();
    // The scopes that let the user-info request read the e-mail address and
    // the profile, on the provider's API host.
    static QString googleUserInfoEmailScope();
    static QString googleUserInfoProfileScope();
    // Provider "Google", the token URL, the out-of-band redirect URI, the
    // client identity and the scope.
    static std::shared_ptr<GTMOAuth2Authentication>
    standardGoogleAuthenticationForScope(const QString &scope, const QString &clientID,
                                         const QString &clientSecret);
    static HttpRequest mutableURLRequestWithURL(const QUrl &url, const QString &paramString);

    // --- The flow ----------------------------------------------------------------
    // Hands the authorisation request to the page and starts the network watch.
    bool startSigningIn();
    // Ends the flow without any callback.
    void cancelSigningIn();
    // The user closed the page before the flow ended: -1000.
    void windowWasClosed();
    void closeTheWindow();

    // --- Page events: each answers whether it ended the flow ---------------------
    // A request the page is about to load.
    bool requestRedirectedToRequest(const QUrl &url);
    // The page's new title, and the address of the page that shows it: only
    // the provider's own page may end the flow.
    bool titleChanged(const QString &title, const QUrl &pageURL);
    bool cookiesChanged();
    // A page failed to load; the error's user info names the URL under
    // FailingURLKey.
    bool loadFailedWithError(const Error &error);

    // Revokes the grant at the provider without waiting for the answer, then
    // forgets the authentication's tokens; a second revocation sends nothing.
    static void
    revokeTokenForGoogleAuthentication(const std::shared_ptr<GTMOAuth2Authentication> &auth);

    // --- Accessors ---------------------------------------------------------------
    std::shared_ptr<GTMOAuth2Authentication> authentication() const { return m_auth; }
    QUrl authorizationURL() const { return m_authorizationURL; }
    QVariantMap additionalAuthorizationParameters() const
    {
        return m_additionalAuthorizationParameters;
    }
    void setAdditionalAuthorizationParameters(const QVariantMap &parameters)
    {
        m_additionalAuthorizationParameters = parameters;
    }
    QObject *delegate() const { return m_delegate; }
    bool shouldFetchGoogleUserEmail() const { return m_shouldFetchGoogleUserEmail; }
    void setShouldFetchGoogleUserEmail(bool fetch) { m_shouldFetchGoogleUserEmail = fetch; }
    bool shouldFetchGoogleUserProfile() const { return m_shouldFetchGoogleUserProfile; }
    void setShouldFetchGoogleUserProfile(bool fetch) { m_shouldFetchGoogleUserProfile = fetch; }
    QVariantMap userProfile() const { return m_userProfile; }
    double networkLossTimeoutInterval() const { return m_networkLossTimeoutInterval; }
    void setNetworkLossTimeoutInterval(double seconds) { m_networkLossTimeoutInterval = seconds; }
    bool hasHandledCallback() const { return m_hasHandledCallback; }
    GTMHTTPFetcher *pendingFetcher() const { return m_pendingFetcher.get(); }
    QVariant userData() const { return m_userData; }
    void setUserData(const QVariant &userData) { m_userData = userData; }

    // Where the network watch comes from; host-name resolution by default.
    void setReachabilityFactory(GTMOAuth2Reachability::Factory factory);

private:
    void handleCallback();
    void tokenFetchFinished(const Error &error);
    void fetchGoogleUserInfo();
    void userInfoFetchFinished(const QByteArray &data, const Error &error);
    void finishSignIn(const Error &error);

    void startReachabilityCheck();
    void stopReachabilityCheck();
    void post(const QString &name);

    std::shared_ptr<GTMOAuth2Authentication> m_auth;
    QUrl m_authorizationURL;
    QVariantMap m_additionalAuthorizationParameters;
    QPointer<QObject> m_delegate;
    bool m_hasDelegate = false;
    WebRequestSelector m_webRequestSelector;
    FinishedSelector m_finishedSelector;
    bool m_hasHandledCallback = false;
    std::shared_ptr<GTMHTTPFetcher> m_pendingFetcher;
    bool m_shouldFetchGoogleUserEmail = false;
    bool m_shouldFetchGoogleUserProfile = false;
    QVariantMap m_userProfile;
    GTMOAuth2Reachability::Factory m_reachabilityFactory;
    std::unique_ptr<GTMOAuth2NetworkLossWatch> m_networkWatch;
    double m_networkLossTimeoutInterval = 30.0;
    QVariant m_userData;
};

} // namespace tavik
