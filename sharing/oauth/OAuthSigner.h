#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

namespace tavik {

// OAuth 1.0a request signing with HMAC-SHA1 (RFC 5849), as pure functions.
// The signature covers the method, the base URI and every parameter of the
// request (protocol, query and form body), each decoded and re-encoded the
// one way both sides agree on, so a body the client wrote with its own
// escaping ("!" left raw, say) is signed as the service will read it.
class OAuthSigner
{
public:
    OAuthSigner() = delete;

    struct Parameter
    {
        QString name;
        QString value; // decoded
        bool operator==(const Parameter &) const = default;
    };

    // RFC 3986 percent-encoding of the UTF-8 bytes: only A-Z a-z 0-9 - . _ ~
    // stay, the rest is "%" and two upper-case hex digits.
    static QString encode(const QString &text);

    // The pairs of a query or form body, percent-decoded, "+" read as a blank.
    static QList<Parameter> decodedPairs(const QByteArray &encoded);

    // Scheme and host in lower case, the port only when not the scheme's
    // default, the path; no query or fragment.
    static QString baseUri(const QUrl &url);

    // Every pair encoded, sorted by name then value, "name=value" joined by "&".
    static QString normalizedParameters(QList<Parameter> parameters);

    // METHOD & enc(base URI) & enc(normalized parameters). `protocol` are the
    // oauth_ parameters without the signature; the query's pairs, and the
    // body's when it is a form, join them.
    static QString baseString(const QByteArray &method, const QUrl &url,
                              const QList<Parameter> &protocol, const QByteArray &formBody);

    // enc(consumer secret) & enc(token secret); the "&" stays without a token.
    static QString signingKey(const QString &consumerSecret, const QString &tokenSecret);

    // Base64 of HMAC-SHA1(key, base string).
    static QString signature(const QString &key, const QString &baseString);

    // "OAuth " and the parameters as name="enc(value)", joined by ", ".
    static QByteArray authorizationHeader(const QList<Parameter> &protocolWithSignature);
};

} // namespace tavik
