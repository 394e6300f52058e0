#pragma once

#include "sharing/oauth/OAConsumer.h"
#include "sharing/oauth/OARequestParameter.h"
#include "sharing/oauth/OAToken.h"
#include "support/http/HttpRequest.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace tavik {

// A request that prepare() signs with OAuth 1.0a: the Authorization header
// carries the protocol parameters and the HMAC-SHA1 signature over them,
// the query and a form body. Nonce and clock are injectable for tests.
class OAMutableURLRequest
{
public:
    OAMutableURLRequest(const QUrl &url, const OAConsumer &consumer,
                        const std::optional<OAToken> &token = std::nullopt);

    HttpRequest &request() { return m_request; }
    const HttpRequest &request() const { return m_request; }

    void setHTTPMethod(const QByteArray &method) { m_request.method = method; }
    // The body as sent; with "Content-Type: application/x-www-form-urlencoded"
    // its pairs are signed too.
    void setHTTPBody(const QByteArray &body) { m_request.body = body; }
    // Extra protocol parameters: "oauth_callback", "oauth_verifier".
    void addProtocolParameter(const QString &name, const QString &value);

    void setNonce(const QString &nonce) { m_nonce = nonce; }
    void setTimestamp(qint64 seconds) { m_timestamp = seconds; }

    // Signs: sets the Authorization header and marks the request as carrying
    // a secret.
    void prepare();

    // What prepare() signed, for tests and logs of the signer.
    QString signatureBaseString() const { return m_baseString; }
    QString signature() const { return m_signature; }
    QList<OARequestParameter> protocolParameters() const;

private:
    HttpRequest m_request;
    OAConsumer m_consumer;
    std::optional<OAToken> m_token;
    QList<OARequestParameter> m_extra;
    QString m_nonce;
    std::optional<qint64> m_timestamp;
    QString m_baseString;
    QString m_signature;
};

} // namespace tavik
