/*
 * Builds an OAuth 1.0a HMAC-SHA1 signature and header from stateless static helpers. baseString
 * merges the protocol, query and form pairs through decodedPairs. It then joins the method,
 * baseUri and normalizedParameters, each encoded by encode. signingKey and signature turn that
 * base string into the Base64 digest. authorizationHeader writes out the parameter list once the
 * caller has appended the signature to it.
 */
#include "sharing/oauth/OAuthSigner.h"

#include "support/crypto/Hmac.h"

#include <QUrlQuery>
#include <algorithm>

namespace tavik {

QString OAuthSigner::encode(const QString &text)
{
    // QUrl::toPercentEncoding leaves exactly the unreserved set and writes
    // upper-case hex.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QList<OAuthSigner::Parameter> OAuthSigner::decodedPairs(const QByteArray &encoded)
{
    QList<Parameter> pairs;
    // Empty pieces, as from "a=1&&b=2" or a trailing "&", are dropped.
    for (const QByteArray &piece : encoded.split('&')) {
        if (piece.isEmpty())
            continue;
        const qsizetype equals = piece.indexOf('=');
        // Only the first "=" splits, so "a=b=c" gives value "b=c". A piece without "=" gets an
        // empty value: "flag" gives {"flag", ""}.
        const QByteArray name = equals < 0 ? piece : piece.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : piece.mid(equals + 1);
        const auto decode = [](QByteArray text) {
            // "+" is turned into a blank before percent-decoding, so an encoded plus survives:
            // "a+b%2B" decodes to "a b+".
            return QString::fromUtf8(QByteArray::fromPercentEncoding(text.replace('+', ' ')));
        };
        pairs.append({ decode(name), decode(value) });
    }
    return pairs;
}

QString OAuthSigner::baseUri(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    QString uri = scheme + QStringLiteral("://") + url.host(QUrl::FullyEncoded).toLower();
    // port() is -1 when the URL names no port.
    const int port = url.port();
    const bool defaultPort = port < 0 || (scheme == QLatin1String("http") && port == 80)
        || (scheme == QLatin1String("https") && port == 443);
    if (!defaultPort)
        uri += QLatin1Char(':') + QString::number(port);
    const QString path = url.path(QUrl::FullyEncoded);
    return uri + (path.isEmpty() ? QStringLiteral("/") : path);
}

QString OAuthSigner::normalizedParameters(QList<Parameter> parameters)
{
    QList<QPair<QString, QString>> encoded;
    encoded.reserve(parameters.size());
    // Pairs are encoded before sorting, so the order is by encoded text. Duplicate names are all
    // kept and ordered by value: "a=2", "a=1" gives "a=1&a=2".
    for (const Parameter &parameter : parameters)
        encoded.append({ encode(parameter.name), encode(parameter.value) });
    std::sort(encoded.begin(), encoded.end());
    QStringList joined;
    joined.reserve(encoded.size());
    for (const auto &[name, value] : encoded)
        joined.append(name + QLatin1Char('=') + value);
    return joined.join(QLatin1Char('&'));
}

QString OAuthSigner::baseString(const QByteArray &method, const QUrl &url,
                                const QList<Parameter> &protocol, const QByteArray &formBody)
{
    QList<Parameter> parameters = protocol;
    // The query is decoded here and re-encoded in normalizedParameters, so the client's own
    // escaping of it does not change the signature.
    parameters.append(decodedPairs(url.query(QUrl::FullyEncoded).toUtf8()));
    parameters.append(decodedPairs(formBody));
    // The normalized string is encoded again as a whole, so its "&" and "=" appear as "%26" and
    // "%3D" in the base string.
    return QString::fromLatin1(method.toUpper()) + QLatin1Char('&') + encode(baseUri(url))
        + QLatin1Char('&') + encode(normalizedParameters(parameters));
}

QString OAuthSigner::signingKey(const QString &consumerSecret, const QString &tokenSecret)
{
    // An empty token secret still leaves the separator: consumer secret "s" gives "s&".
    return encode(consumerSecret) + QLatin1Char('&') + encode(tokenSecret);
}

QString OAuthSigner::signature(const QString &key, const QString &baseString)
{
    // The key and base string go in as UTF-8 bytes. The 20-byte SHA-1 digest becomes 28 Base64
    // characters.
    return QString::fromLatin1(hmacSha1(key.toUtf8(), baseString.toUtf8()).toBase64());
}

QByteArray OAuthSigner::authorizationHeader(const QList<Parameter> &protocolWithSignature)
{
    QStringList fields;
    for (const Parameter &parameter : protocolWithSignature)
        fields.append(parameter.name + QStringLiteral("=\"") + encode(parameter.value)
                      + QLatin1Char('"'));
    return "OAuth " + fields.join(QStringLiteral(", ")).toUtf8();
}

} // namespace tavik
