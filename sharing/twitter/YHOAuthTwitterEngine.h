#pragma once

#include "sharing/oauth/OAConsumer.h"
#include "sharing/oauth/OADataFetcher.h"
#include "sharing/oauth/OAToken.h"
#include "sharing/twitter/KPTwitterEngine.h"

#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

namespace tavik {

// The Twitter engine that signs every request with OAuth 1.0a, and runs the
// three-legged authorisation: request token, the user's approval on the
// service's page, access token kept in the keychain as "twit_<name>".
class YHOAuthTwitterEngine : public KPTwitterEngine
{
public:
    static std::unique_ptr<YHOAuthTwitterEngine>
    oAuthTwitterEngineWithDelegate(KPTwitterEngineDelegate *delegate);
    // Consumer from the settings; client "Tavik" "0.9.3".
    explicit YHOAuthTwitterEngine(KPTwitterEngineDelegate *delegate);
    ~YHOAuthTwitterEngine() override;

    static QString clientNameValue() { return QStringLiteral("Tavik"); }
    static QString clientVersionValue() { return QStringLiteral("0.9.3"); }
    // The "twitterClientURL" setting.
    static QString clientURLValue();

    const OAConsumer &consumer() const { return m_consumer; }
    const std::optional<OAToken> &requestToken() const { return m_requestToken; }
    const std::optional<OAToken> &accessToken() const { return m_accessToken; }
    void setAccessToken(const std::optional<OAToken> &token) { m_accessToken = token; }

    // An access token in memory, or one read back from the keychain item of
    // the engine's user name.
    bool isAuthorized();
    // The unsigned authorisation page for the pending request token; empty
    // without a usable one.
    QUrl authorizeURL() const;

    void requestRequestToken();
    // `verifier`: the oauth_verifier the service appended to the callback
    // address, sent when there is one.
    void requestAccessToken(const QString &verifier = QString());
    // Forgets the access token and deletes its keychain item.
    void clearAccessToken();

    // The access-token addresses on the API and the web host: the callback
    // the authorisation page finally loads.
    static QStringList accessTokenAddresses();
    // Whether `url` is that callback for the pending request token.
    bool isAuthorizationCallback(const QUrl &url) const;
    static QString verifierFromCallback(const QUrl &url);

    // The first "screen_name" pair of the body, not decoded; null without.
    static QString _usernameFromHTTPResponseBody(const QString &body);
    // "twit_<screen name>".
    static QString keychainAccount(const QString &screenName);

protected:
    QString _sendRequestWithMethod(const QByteArray &method, const QString &path,
                                   const KPTwitterParameters &queryParameters, const QString &body,
                                   qint32 requestType, qint32 responseType) override;

private:
    void _requestURL(const QUrl &url, const std::optional<OAToken> &token,
                     const QList<OARequestParameter> &extra, OADataFetcher::DidFinish onSuccess);
    void _setRequestToken(const OAServiceTicket &ticket, const QByteArray &data);
    void _setAccessToken(const OAServiceTicket &ticket, const QByteArray &data);
    void _fail(const OAServiceTicket &ticket, const Error &error);

    OAConsumer m_consumer;
    std::optional<OAToken> m_requestToken;
    std::optional<OAToken> m_accessToken;
    OADataFetcher m_tokenFetcher;
};

} // namespace tavik
