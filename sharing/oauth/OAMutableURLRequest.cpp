/*
 * Signs an HTTP request with OAuth 1.0a. prepare() fixes a nonce and a timestamp unless tests set
 * them, collects the protocol parameters, has OAuthSigner build the base string and the HMAC-SHA1
 * signature, and writes the Authorization header. protocolParameters() shows the set before it is
 * signed. The method, the body, extra parameters and the nonce must be set before prepare().
 */
#include "sharing/oauth/OAMutableURLRequest.h"

#include "sharing/common/SharingRequest.h"
#include "support/crypto/UUID.h"

#include <QDateTime>

namespace tavik {

OAMutableURLRequest::OAMutableURLRequest(const QUrl &url, const OAConsumer &consumer,
                                         const std::optional<OAToken> &token)
    : m_consumer(consumer)
    , m_token(token)
{
    m_request.url = url;
    m_request.handleCookies = false;
}

void OAMutableURLRequest::addProtocolParameter(const QString &name, const QString &value)
{
    // Duplicates are kept, and every copy goes into the signed set.
    m_extra.append({ name, value });
}

QList<OARequestParameter> OAMutableURLRequest::protocolParameters() const
{
    QList<OARequestParameter> parameters = m_extra;
    parameters.append({ QStringLiteral("oauth_consumer_key"), m_consumer.key });
    parameters.append({ QStringLiteral("oauth_nonce"), m_nonce });
    parameters.append({ QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1") });
    parameters.append(
        { QStringLiteral("oauth_timestamp"),
          QString::number(m_timestamp.value_or(QDateTime::currentSecsSinceEpoch())) });
    // An empty token key is left out like a missing token, although the signing key in prepare()
    // still uses the secret of any token object that is present.
    if (m_token && !m_token->key.isEmpty())
        parameters.append({ QStringLiteral("oauth_token"), m_token->key });
    parameters.append({ QStringLiteral("oauth_version"), QStringLiteral("1.0") });
    // Sorted by name only, and std::sort is not stable, so parameters with the same name may come
    // out in any order.
    std::sort(
        parameters.begin(), parameters.end(),
        [](const OARequestParameter &a, const OARequestParameter &b) { return a.name < b.name; });
    return parameters;
}

void OAMutableURLRequest::prepare()
{
    // Only unset values are filled in, so a second prepare() signs with the same nonce and
    // timestamp.
    if (m_nonce.isEmpty())
        m_nonce = stringWithNewUUID();
    if (!m_timestamp)
        m_timestamp = QDateTime::currentSecsSinceEpoch();
    QList<OARequestParameter> protocol = protocolParameters();
    const bool formBody
        = m_request.headers.value("Content-Type").startsWith("application/x-www-form-urlencoded");
    m_baseString = OAuthSigner::baseString(m_request.method, m_request.url, protocol,
                                           formBody ? m_request.body : QByteArray());
    m_signature = OAuthSigner::signature(
        OAuthSigner::signingKey(m_consumer.secret, m_token ? m_token->secret : QString()),
        m_baseString);
    // Added after signing, since the signature cannot be part of what it signs.
    protocol.append({ QStringLiteral("oauth_signature"), m_signature });
    std::sort(
        protocol.begin(), protocol.end(),
        [](const OARequestParameter &a, const OARequestParameter &b) { return a.name < b.name; });
    m_request.headers.set("Authorization", OAuthSigner::authorizationHeader(protocol));
    SharingRequest::markCarriesSecret(m_request);
}

} // namespace tavik
