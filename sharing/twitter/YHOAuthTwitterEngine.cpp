/*
 * Extends KPTwitterEngine with OAuth 1.0a signing. Token requests go through m_tokenFetcher via
 * _requestURL, and their replies set m_requestToken or m_accessToken and then call the delegate.
 * Ordinary API calls go through _sendRequestWithMethod, which signs them with the consumer and the
 * access token. The required order is requestRequestToken, then the user's approval on
 * authorizeURL, whose final load isAuthorizationCallback recognises, then requestAccessToken with
 * the verifier taken from that callback. The access-token reply body is stored in the keychain
 * under "twit_<screen name>", and isAuthorized reads it back in a later run.
 */
#include "sharing/twitter/YHOAuthTwitterEngine.h"

#include "sharing/common/SharingEndpoints.h"
#include "sharing/common/SharingSettings.h"
#include "sharing/oauth/OAMutableURLRequest.h"
#include "sharing/twitter/KPTwitterEngineDelegate.h"
#include "support/crypto/Keychain.h"

#include <QUrlQuery>

namespace tavik {

namespace {

QUrl apiAddress(const QString &path)
{
    // Every address of the service is built from the "twitterApi" endpoint plus a path.
    return SharingEndpoints::url(QStringLiteral("twitterApi"), path);
}

} // namespace

std::unique_ptr<YHOAuthTwitterEngine>
YHOAuthTwitterEngine::oAuthTwitterEngineWithDelegate(KPTwitterEngineDelegate *delegate)
{
    // The caller owns the engine; TweetController keeps it in a unique_ptr.
    return std::make_unique<YHOAuthTwitterEngine>(delegate);
}

YHOAuthTwitterEngine::YHOAuthTwitterEngine(KPTwitterEngineDelegate *delegate)
    : KPTwitterEngine(delegate)
    , m_consumer { SharingSettings::value(QStringLiteral("twitterConsumerKey")),
                   SharingSettings::value(QStringLiteral("twitterConsumerSecret")) }
{
    setClientName(clientNameValue(), clientVersionValue(), clientURLValue(),
                  SharingSettings::value(QStringLiteral("twitterSourceToken")));
}

YHOAuthTwitterEngine::~YHOAuthTwitterEngine() = default;

QString YHOAuthTwitterEngine::clientURLValue()
{
    return SharingSettings::value(QStringLiteral("twitterClientURL"));
}

QString YHOAuthTwitterEngine::keychainAccount(const QString &screenName)
{
    // For example, "alice" gives "twit_alice", and an empty name gives "twit_".
    return QStringLiteral("twit_%1").arg(screenName);
}

bool YHOAuthTwitterEngine::isAuthorized()
{
    // A usable token in memory spares the keychain read.
    if (m_accessToken && m_accessToken->isUsable())
        return true;
    // The item holds the whole access-token reply body, stored by _setAccessToken, and is parsed
    // the same way as that reply.
    const QString body = Keychain::defaultKeychain()->passwordForGenericService(
        Keychain::serviceName(), keychainAccount(username()));
    if (!body.isEmpty()) {
        m_accessToken = OAToken::fromHTTPResponseBody(body);
        if (m_accessToken->isUsable())
            return true;
    }
    // Whatever was read is replaced with a default token before answering no.
    m_accessToken = OAToken();
    return false;
}

QUrl YHOAuthTwitterEngine::authorizeURL() const
{
    if (!m_requestToken || !m_requestToken->isUsable())
        return QUrl();
    QUrl url = apiAddress(QStringLiteral("/oauth/authorize"));
    QUrlQuery query;
    // The key is percent-encoded by hand and set fully encoded in strict mode, so a key such as
    // "a+b" travels as "a%2Bb" and is not read back as a blank.
    query.addQueryItem(QStringLiteral("oauth_token"),
                       QString::fromLatin1(QUrl::toPercentEncoding(m_requestToken->key)));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

QStringList YHOAuthTwitterEngine::accessTokenAddresses()
{
    // The page may end its flow on either host, so both addresses are checked.
    return { SharingEndpoints::url(QStringLiteral("twitterWeb"),
                                   QStringLiteral("/oauth/access_token"))
                 .toString(QUrl::FullyEncoded),
             apiAddress(QStringLiteral("/oauth/access_token")).toString(QUrl::FullyEncoded) };
}

bool YHOAuthTwitterEngine::isAuthorizationCallback(const QUrl &url) const
{
    if (!m_requestToken || m_requestToken->key.isEmpty())
        return false;
    const QString address = url.toString(QUrl::FullyEncoded);
    // This is a prefix match, so further parameters may follow. For example,
    // ".../oauth/access_token?oauth_token=K&oauth_verifier=V" matches for key K.
    const QString suffix = QStringLiteral("?oauth_token=")
        + QString::fromLatin1(QUrl::toPercentEncoding(m_requestToken->key));
    for (const QString &accessToken : accessTokenAddresses()) {
        if (address.startsWith(accessToken + suffix))
            return true;
    }
    return false;
}

QString YHOAuthTwitterEngine::verifierFromCallback(const QUrl &url)
{
    // The result is empty when the callback carries no verifier.
    return QUrlQuery(url).queryItemValue(QStringLiteral("oauth_verifier"), QUrl::FullyDecoded);
}

QString YHOAuthTwitterEngine::_usernameFromHTTPResponseBody(const QString &body)
{
    if (body.isEmpty())
        return QString();
    // For example, "oauth_token=T&oauth_token_secret=S&screen_name=bob" gives "bob". A part
    // without exactly one '=' is skipped.
    for (const QString &part : body.split(QLatin1Char('&'))) {
        const QStringList pieces = part.split(QLatin1Char('='));
        if (pieces.size() == 2 && pieces.at(0) == QLatin1String("screen_name"))
            return pieces.at(1);
    }
    return QString();
}

void YHOAuthTwitterEngine::requestRequestToken()
{
    // A service speaking the current protocol sends the user back to this
    // address with the verifier the access-token request must carry.
    _requestURL(
        apiAddress(QStringLiteral("/oauth/request_token")), std::nullopt,
        { { QStringLiteral("oauth_callback"),
            apiAddress(QStringLiteral("/oauth/access_token")).toString(QUrl::FullyEncoded) } },
        [this](const OAServiceTicket &ticket, const QByteArray &data) {
            _setRequestToken(ticket, data);
        });
}

void YHOAuthTwitterEngine::requestAccessToken(const QString &verifier)
{
    QList<OARequestParameter> extra;
    // The verifier is added only when there is one.
    if (!verifier.isEmpty())
        extra.append({ QStringLiteral("oauth_verifier"), verifier });
    // Signed with the pending request token, which the user has approved by now.
    _requestURL(apiAddress(QStringLiteral("/oauth/access_token")), m_requestToken, extra,
                [this](const OAServiceTicket &ticket, const QByteArray &data) {
                    _setAccessToken(ticket, data);
                });
}

void YHOAuthTwitterEngine::clearAccessToken()
{
    // The item is that of the current user name; an item under another name stays.
    Keychain::defaultKeychain()->deletePasswordForGenericService(Keychain::serviceName(),
                                                                 keychainAccount(username()));
    m_accessToken.reset();
}

void YHOAuthTwitterEngine::_requestURL(const QUrl &url, const std::optional<OAToken> &token,
                                       const QList<OARequestParameter> &extra,
                                       OADataFetcher::DidFinish onSuccess)
{
    // An invalid address sends nothing, and the delegate hears nothing either.
    if (!url.isValid())
        return;
    OAMutableURLRequest request(url, m_consumer, token);
    request.setHTTPMethod("POST");
    request.request().timeoutInterval = RequestTimeout;
    for (const OARequestParameter &parameter : extra)
        request.addProtocolParameter(parameter.name, parameter.value);
    m_tokenFetcher.fetchDataWithRequest(
        std::move(request), std::move(onSuccess),
        [this](const OAServiceTicket &ticket, const Error &error) { _fail(ticket, error); });
}

void YHOAuthTwitterEngine::_setRequestToken(const OAServiceTicket &ticket, const QByteArray &data)
{
    // A failed ticket or an empty reply is dropped without telling the delegate.
    if (!ticket.didSucceed || data.isEmpty())
        return;
    const OAToken token = OAToken::fromHTTPResponseBody(QString::fromUtf8(data));
    // Without a usable token there is no page to show.
    if (!token.isUsable())
        return;
    // The pending request token is replaced only by a usable one.
    m_requestToken = token;
    if (delegate())
        delegate()->receivedRequestToken(this);
}

void YHOAuthTwitterEngine::_setAccessToken(const OAServiceTicket &ticket, const QByteArray &data)
{
    if (!ticket.didSucceed || data.isEmpty())
        return;
    const QString body = QString::fromUtf8(data);
    const OAToken token = OAToken::fromHTTPResponseBody(body);
    // A reply without a usable token stores nothing; going on would only
    // start the authorisation again, and again.
    if (!token.isUsable())
        return;
    const QString screenName = _usernameFromHTTPResponseBody(body);
    // Without a screen name, nothing is stored and the token lives in memory for this run only.
    if (!screenName.isEmpty()) {
        // The password is set to empty; the token, not a password, authorises from now on.
        setUsername(screenName, QString());
        Keychain::defaultKeychain()->addGenericPassword(body, Keychain::serviceName(),
                                                        keychainAccount(screenName), true);
    }
    // Set in memory after the keychain write, so the rerun menu action finds it even without a
    // stored account.
    m_accessToken = token;
    if (delegate())
        delegate()->receivedAccessToken(this);
}

void YHOAuthTwitterEngine::_fail(const OAServiceTicket &, const Error &error)
{
    if (delegate())
        delegate()->tokenRequestFailed(this, error);
}

QString YHOAuthTwitterEngine::_sendRequestWithMethod(const QByteArray &method, const QString &path,
                                                     const KPTwitterParameters &,
                                                     const QString &body, qint32 requestType,
                                                     qint32 responseType)
{
    // The parameters travel in the body only: the signature covers the body,
    // and a query would carry them twice.
    const QUrl url = requestURL(path);
    if (!url.isValid())
        return QString();
    const HttpRequest base = baseRequest(url, method);
    // Signed with the access token. The base request's method, address and headers are copied over
    // before the body is set.
    OAMutableURLRequest request(url, m_consumer, m_accessToken);
    request.request() = base;
    if (base.method == "POST") {
        request.setHTTPBody(postBody(body));
        request.request().headers.set("Content-Type", "application/x-www-form-urlencoded");
    }
    // Prepared after the body and header are in place, so the signature covers the final body.
    request.prepare();
    // The connection's identifier is what the delegate's answers later carry.
    return openConnection(request.request(), requestType, responseType);
}

} // namespace tavik
