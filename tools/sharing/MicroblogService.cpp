/*
 * Runs an OAuth 1.0a three-legged flow and a status update on one StandInService. requestToken
 * issues a request token with its secret and verifier into m_requestTokens. authorize marks the
 * token approved, directly or through a confirmation page, and redirects to its callback with the
 * verifier. accessToken trades an approved, correctly signed request token for an access token in
 * m_accessTokens, and update posts a status only when it is signed with a known access token.
 * checkedOAuth recomputes each HMAC-SHA1 signature with OAuthSigner, and m_serial numbers every
 * issued token so that names never repeat.
 */
#include "tools/sharing/MicroblogService.h"

#include "sharing/common/SharingSettings.h"
#include "sharing/oauth/OAuthSigner.h"
#include "tools/FormFields.h"

#include <QUrlQuery>

namespace tavik {

namespace {

// Splits the header after "OAuth " at commas, trims each pair, strips its quotes and
// percent-decodes the value, so oauth_token="a%20b" becomes oauth_token → "a b". Parts without '='
// are skipped.
QHash<QString, QString> oauthHeaderParameters(const QByteArray &header)
{
    QHash<QString, QString> parameters;
    if (!header.startsWith("OAuth "))
        return parameters;
    for (const QByteArray &part : header.mid(6).split(',')) {
        const QByteArray pair = part.trimmed();
        const qsizetype equals = pair.indexOf('=');
        if (equals < 0)
            continue;
        QByteArray value = pair.mid(equals + 1);
        // A value loses its quotes only when it is quoted at both ends; a lone quote stays.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        parameters.insert(QString::fromLatin1(pair.left(equals)),
                          QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return parameters;
}

QByteArray xmlText(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

QString formValue(const QString &text)
{
    // Percent-encodes all but the unreserved characters, for values placed into a redirect query
    // or a form-encoded reply.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

MicroblogService::MicroblogService()
    : consumerKey(
        SharingSettings::builtInDefaults().value(QStringLiteral("twitterConsumerKey")).toString())
    , consumerSecret(SharingSettings::builtInDefaults()
                         .value(QStringLiteral("twitterConsumerSecret"))
                         .toString())
{
    addRoute("POST", "/oauth/request_token",
             [this](const TestHttpRequest &request) { return requestToken(request); });
    addRoute("GET", "/oauth/authorize",
             [this](const TestHttpRequest &request) { return authorize(request); });
    addRoute("GET", "/oauth/access_token", [](const TestHttpRequest &) {
        return TestHttpResponse::text(
            200, "<html><body><p>The application is authorised.</p></body></html>",
            "text/html; charset=utf-8");
    });
    addRoute("POST", "/oauth/access_token",
             [this](const TestHttpRequest &request) { return accessToken(request); });
    addRoute("POST", "/1/statuses/update.xml",
             [this](const TestHttpRequest &request) { return update(request); });
}

QStringList MicroblogService::statuses()
{
    QStringList copy;
    locked([&] { copy = m_statuses; });
    return copy;
}

QHash<QString, QString> MicroblogService::checkedOAuth(const TestHttpRequest &request,
                                                       const QString &tokenSecret,
                                                       bool *valid) const
{
    const QHash<QString, QString> oauth = oauthHeaderParameters(request.header("Authorization"));
    *valid = false;
    if (oauth.value(QStringLiteral("oauth_consumer_key")) != consumerKey
        || oauth.value(QStringLiteral("oauth_signature_method")) != QLatin1String("HMAC-SHA1"))
        return oauth;
    QList<OAuthSigner::Parameter> protocol;
    for (auto it = oauth.begin(); it != oauth.end(); ++it) {
        // The signature itself and realm are left out of the base string, as OAuth 1.0a requires,
        // and every other header parameter is signed.
        if (it.key() != QLatin1String("oauth_signature") && it.key() != QLatin1String("realm"))
            protocol.append({ it.key(), it.value() });
    }
    // The URL is rebuilt from the Host header and the raw target with its query, so the signed
    // address is the one the client used.
    QUrl url(QStringLiteral("http://") + QString::fromLatin1(request.header("Host"))
             + QString::fromLatin1(request.target));
    // The body joins the base string only when it is a urlencoded form; any other body is left
    // out.
    const bool form
        = request.header("Content-Type").startsWith("application/x-www-form-urlencoded");
    const QString base = OAuthSigner::baseString(request.method, url, protocol,
                                                 form ? request.body : QByteArray());
    const QString expected
        = OAuthSigner::signature(OAuthSigner::signingKey(consumerSecret, tokenSecret), base);
    *valid = expected == oauth.value(QStringLiteral("oauth_signature"));
    return oauth;
}

TestHttpResponse MicroblogService::requestToken(const TestHttpRequest &request)
{
    bool valid = false;
    const QHash<QString, QString> oauth = checkedOAuth(request, QString(), &valid);
    if (!valid)
        return TestHttpResponse::text(401, "Failed to validate oauth signature and token");
    // With m_serial at 1, the reply is oauth_token=rq1Tk&oauth_token_secret=rq1Secret, and the
    // stored verifier is vf1.
    ++m_serial;
    const QString token = QStringLiteral("rq%1Tk").arg(m_serial);
    Token entry;
    entry.secret = QStringLiteral("rq%1Secret").arg(m_serial);
    // An empty or missing oauth_callback makes authorize redirect later to this service's own
    // /oauth/access_token page.
    entry.callback = oauth.value(QStringLiteral("oauth_callback"));
    entry.verifier = QStringLiteral("vf%1").arg(m_serial);
    m_requestTokens.insert(token, entry);
    return TestHttpResponse::text(
        200,
        QStringLiteral("oauth_token=%1&oauth_token_secret=%2&oauth_callback_confirmed=true")
            .arg(token, entry.secret)
            .toUtf8());
}

TestHttpResponse MicroblogService::authorize(const TestHttpRequest &request)
{
    const QUrlQuery query(QString::fromLatin1(request.query));
    const QString token = query.queryItemValue(QStringLiteral("oauth_token"), QUrl::FullyDecoded);
    const auto found = m_requestTokens.find(token);
    if (found == m_requestTokens.end())
        return TestHttpResponse::text(404, "Unknown request token");
    // Without autoApprove, the first visit returns a form that resubmits the same token with
    // approve=1, and only that second GET approves it.
    if (!autoApprove && query.queryItemValue(QStringLiteral("approve")) != QLatin1String("1")) {
        return TestHttpResponse::text(
            200,
            QStringLiteral("<html><body><form method=\"get\" action=\"/oauth/authorize\">"
                           "<input type=\"hidden\" name=\"oauth_token\" value=\"%1\">"
                           "<input type=\"hidden\" name=\"approve\" value=\"1\">"
                           "<button type=\"submit\">Authorize app</button></form></body></html>")
                .arg(token.toHtmlEscaped())
                .toUtf8(),
            "text/html; charset=utf-8");
    }
    found->approved = true;
    // With no callback, token rq1Tk redirects to origin() +
    // "/oauth/access_token?oauth_token=rq1Tk&oauth_verifier=vf1".
    const QString callback = found->callback.isEmpty()
        ? origin() + QStringLiteral("/oauth/access_token")
        : found->callback;
    return TestHttpResponse::redirect(
        302,
        QStringLiteral("%1?oauth_token=%2&oauth_verifier=%3")
            .arg(callback, formValue(token), formValue(found->verifier))
            .toUtf8());
}

TestHttpResponse MicroblogService::accessToken(const TestHttpRequest &request)
{
    // The request token is found first, because its secret is part of the signing key.
    const QHash<QString, QString> oauth = oauthHeaderParameters(request.header("Authorization"));
    const QString token = oauth.value(QStringLiteral("oauth_token"));
    const auto found = m_requestTokens.find(token);
    if (found == m_requestTokens.end())
        return TestHttpResponse::text(401, "Invalid request token");
    bool valid = false;
    checkedOAuth(request, found->secret, &valid);
    // A bad signature and a token never approved get the same 401.
    if (!valid || !found->approved)
        return TestHttpResponse::text(401, "Invalid request token");
    // When requireVerifier is false, a missing or wrong verifier is accepted.
    if (requireVerifier && oauth.value(QStringLiteral("oauth_verifier")) != found->verifier)
        return TestHttpResponse::text(401, "Invalid oauth_verifier parameter");
    // The request token is removed, so it can be exchanged only once.
    m_requestTokens.erase(found);
    ++m_serial;
    // After a single request token, m_serial becomes 2 and gives access token 42-ac2Tk with secret
    // ac2Secret.
    const QString access = QStringLiteral("42-ac%1Tk").arg(m_serial);
    const QString secret = QStringLiteral("ac%1Secret").arg(m_serial);
    m_accessTokens.insert(access, secret);
    QString body = QStringLiteral("oauth_token=%1&oauth_token_secret=%2&user_id=42")
                       .arg(formValue(access), formValue(secret));
    // An empty screenName leaves screen_name out of the reply.
    if (!screenName.isEmpty())
        body += QStringLiteral("&screen_name=") + screenName;
    return TestHttpResponse::text(200, body.toUtf8());
}

TestHttpResponse MicroblogService::update(const TestHttpRequest &request)
{
    const QHash<QString, QString> oauth = oauthHeaderParameters(request.header("Authorization"));
    const QString token = oauth.value(QStringLiteral("oauth_token"));
    bool valid = false;
    // An unknown access token leaves valid false, so it gets the same 401 as a bad signature.
    if (m_accessTokens.contains(token))
        checkedOAuth(request, m_accessTokens.value(token), &valid);
    if (!valid)
        return TestHttpResponse::text(
            401,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<hash><error>Could not "
            "authenticate you.</error></hash>",
            "application/xml; charset=utf-8");
    const QString status = FormFields(request.body).value(QStringLiteral("status"));
    // A status over 140 characters and a repeat of an earlier status both get this 403.
    if (status.size() > 140 || m_statuses.contains(status))
        return TestHttpResponse::text(
            403,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<hash><error>Status is a duplicate."
            "</error></hash>",
            "application/xml; charset=utf-8");
    m_statuses.append(status);
    // The id grows by one with each status posted.
    const qint64 id = 9007199254740993LL + m_statuses.size();
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<status>\n"
                     "  <created_at>Sun Jan 01 00:01:00 +0000 2012</created_at>\n"
                     "  <id>"
        + QByteArray::number(id) + "</id>\n  <text>" + xmlText(status)
        + "</text>\n  <truncated>false</truncated>\n"
          "  <user>\n    <id>42</id>\n    <screen_name>"
        + xmlText(screenName.isEmpty() ? QStringLiteral("demo") : screenName)
        + "</screen_name>\n    <protected>false</protected>\n  </user>\n</status>\n";
    return TestHttpResponse::text(200, xml, "application/xml; charset=utf-8");
}

} // namespace tavik
