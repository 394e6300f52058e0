/*
 * Checks the OAuth 1.0 HMAC-SHA1 signer against fixed vectors. Each request test builds an
 * OAMutableURLRequest from a consumer and an optional token, then sets the method, extra protocol
 * parameters, body, nonce and timestamp. It calls prepare() only after all of these are set, and
 * then reads the base string, signature and Authorization header. Other tests call the static
 * OAuthSigner helpers directly, and the last one parses a token reply with OAToken.
 */
#include "sharing/oauth/OAMutableURLRequest.h"
#include "sharing/oauth/OAToken.h"

#include <gtest/gtest.h>

namespace tavik::test {
namespace {

// Shared consumer; its secret forms the left half of every signing key checked below.
const OAConsumer Consumer { QStringLiteral("Vk8TqR3mZp2LxW7nBc4"),
                            QStringLiteral("Pz4Hw9Kd2Lm7Qx3Rt8Vb1Nc6Jf5Gs0Ya2We7Ui4Ok9B") };

TEST(OAuthSigner, requestTokenVectorMatchesByteForByte)
{
    OAMutableURLRequest request(QUrl(QStringLiteral("http://127.0.0.1:8765/oauth/request_token")),
                                Consumer);
    request.setHTTPMethod("POST");
    request.addProtocolParameter(QStringLiteral("oauth_callback"),
                                 QStringLiteral("http://127.0.0.1:8765/oauth/access_token"));
    // A fixed nonce and timestamp replace per-request values, so the base string and signature can
    // be compared byte for byte.
    request.setNonce(QStringLiteral("4F1B8E2A-9C3D-4E5F-8A7B-6C5D4E3F2A1B"));
    request.setTimestamp(1325376000);
    request.prepare();
    // The base string is the method, the encoded base URI and the encoded sorted parameter string,
    // joined by "&". The callback is encoded twice, so ":" appears as %3A inside its parameter
    // value and as %253A in the base string.
    EXPECT_EQ(
        request.signatureBaseString(),
        QStringLiteral(
            "POST&http%3A%2F%2F127.0.0.1%3A8765%2Foauth%2Frequest_token&oauth_callback%3Dhttp%"
            "253A%252F%252F127.0.0.1%253A8765%252Foauth%252Faccess_token%26oauth_consumer_key%"
            "3DVk8TqR3mZp2LxW7nBc4%26oauth_nonce%3D4F1B8E2A-9C3D-4E5F-8A7B-6C5D4E3F2A1B%26oauth_"
            "signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1325376000%26oauth_version%3D1.0"));
    // With no token the token secret is empty, so the key is the consumer secret followed by a
    // lone "&".
    EXPECT_EQ(OAuthSigner::signingKey(Consumer.secret, QString()),
              QStringLiteral("Pz4Hw9Kd2Lm7Qx3Rt8Vb1Nc6Jf5Gs0Ya2We7Ui4Ok9B&"));
    EXPECT_EQ(request.signature(), QStringLiteral("XK7Y0KqR3p2FSlrAQu57Y5bPiLE="));
    // The header lists the protocol parameters in name order with percent-encoded values, so the
    // "=" padding of the signature becomes %3D.
    EXPECT_EQ(request.request().headers.value("Authorization"),
              "OAuth oauth_callback=\"http%3A%2F%2F127.0.0.1%3A8765%2Foauth%2Faccess_token\", "
              "oauth_consumer_key=\"Vk8TqR3mZp2LxW7nBc4\", "
              "oauth_nonce=\"4F1B8E2A-9C3D-4E5F-8A7B-6C5D4E3F2A1B\", "
              "oauth_signature=\"XK7Y0KqR3p2FSlrAQu57Y5bPiLE%3D\", "
              "oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"1325376000\", "
              "oauth_version=\"1.0\"");
    EXPECT_TRUE(request.request().carriesSecret);
}

TEST(OAuthSigner, statusUpdateVectorSignsTheDecodedBody)
{
    OAMutableURLRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:8765/1/statuses/update.xml")), Consumer,
        OAToken { QStringLiteral("18376706-Dh7Hc0Dg8Zt3Ra9Bb6Wz0Oz5Tw9Kg"),
                  QStringLiteral("Tw3Ks8Lp1Qx6Vn4Rd9Zm2Hc7Jb5Gf0Ya8We3Ui6Ok") });
    request.setHTTPMethod("POST");
    // Under OAuth 1.0, only a body sent with this content type takes part in the signature.
    request.request().headers.set("Content-Type", "application/x-www-form-urlencoded");
    // The body is decoded into pairs and each pair is re-encoded with the signer's rules. "!"
    // arrives raw and ends as %2521 in the base string, "~" is unreserved and stays as is, and
    // %C3%A9 ends as %25C3%25A9.
    request.setHTTPBody("status=Caf%C3%A9%20%26%20cr%C3%A8me%3A%20100%25%20%2B%20tips!%20~ok"
                        "&source=QBNetLinkDemo");
    request.setNonce(QStringLiteral("9A8B7C6D-5E4F-4A3B-9C2D-1E0F9A8B7C6D"));
    request.setTimestamp(1325376060);
    request.prepare();
    // Body parameters sort among the oauth_ ones by name, so source and status come after
    // oauth_version.
    EXPECT_EQ(
        request.signatureBaseString(),
        QStringLiteral(
            "POST&http%3A%2F%2F127.0.0.1%3A8765%2F1%2Fstatuses%2Fupdate.xml&oauth_consumer_key%"
            "3DVk8"
            "TqR3mZp2LxW7nBc4%26oauth_nonce%3D9A8B7C6D-5E4F-4A3B-9C2D-1E0F9A8B7C6D%26oauth_"
            "signature_"
            "method%3DHMAC-SHA1%26oauth_timestamp%3D1325376060%26oauth_token%3D18461953-"
            "Qx7Lp2Vn9Rt4"
            "Kd8Wm3Zc6Hb1Jf5Gs%26oauth_version%3D1.0%26source%3DQBNetLinkDemo%26status%3DCaf%25C3%"
            "25"
            "A9%2520%2526%2520cr%25C3%25A8me%253A%2520100%2525%2520%252B%2520tips%2521%2520~ok"));
    // With a token, the key is the consumer secret, then "&", then the token secret.
    EXPECT_EQ(OAuthSigner::signingKey(Consumer.secret,
                                      QStringLiteral("Tw3Ks8Lp1Qx6Vn4Rd9Zm2Hc7Jb5Gf0Ya8We3Ui6Ok")),
              QStringLiteral("Pz4Hw9Kd2Lm7Qx3Rt8Vb1Nc6Jf5Gs0Ya2We7Ui4Ok9B&"
                             "Tw3Ks8Lp1Qx6Vn4Rd9Zm2Hc7Jb5Gf0Ya8We3Ui6Ok"));
    // The "+" in this signature must reach the header as %2B, next to the %3D padding.
    EXPECT_EQ(request.signature(), QStringLiteral("u5sRDXul+CSXT6hBmbMyXSqq1wE="));
    EXPECT_TRUE(request.request()
                    .headers.value("Authorization")
                    .contains("oauth_signature=\"u5sRDXul%2BCSXT6hBmbMyXSqq1wE%3D\""));
    EXPECT_TRUE(request.request()
                    .headers.value("Authorization")
                    .contains("oauth_token=\"18376706-Dh7Hc0Dg8Zt3Ra9Bb6Wz0Oz5Tw9Kg\""));
}

// RFC 5849's own example request (section 3.4.1.1): query and form body
// both signed, "+" in the body read as a blank, repeated names sorted by
// value, a default port dropped.
TEST(OAuthSigner, queryAndFormBodyAreSignedTogether)
{
    // The protocol parameters are listed out of name order, so the base string has to sort them
    // itself.
    const QList<OAuthSigner::Parameter> protocol {
        { "oauth_consumer_key", "9djdj82h48djs9d2" },
        { "oauth_token", "kkg2d1bg8f75shh5" },
        { "oauth_signature_method", "HMAC-SHA1" },
        { "oauth_timestamp", "137131201" },
        { "oauth_nonce", "7d8f3e4a" },
    };
    // "post" is uppercased, the host is lowercased and port 80 is dropped. The body field "c2" has
    // no "=" and counts as an empty value, "+" reads as a blank, and the two a3 values sort as "2
    // q" before "a".
    const QString base = OAuthSigner::baseString(
        "post",
        QUrl(QStringLiteral("http://EXAMPLE.COM:80/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b")),
        protocol, "c2&a3=2+q");
    EXPECT_EQ(base,
              QStringLiteral(
                  "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da"
                  "%26b5%3D%253D%25253D%26c%2540%3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48dj"
                  "s9d2%26oauth_nonce%3D7d8f3e4a%26oauth_signature_method%3DHMAC-SHA1%26oauth_t"
                  "imestamp%3D137131201%26oauth_token%3Dkkg2d1bg8f75shh5"));
    // A non-default port stays, the query is cut off and the host is lowercased.
    EXPECT_EQ(OAuthSigner::baseUri(QUrl(QStringLiteral("https://Api.Example:8443/1/x.xml?q=1"))),
              QStringLiteral("https://api.example:8443/1/x.xml"));
}

TEST(OAuthSigner, accessTokenRequestCarriesTheVerifierOnlyWhenThereIsOne)
{
    const OAToken requestToken { QStringLiteral("req"), QStringLiteral("reqsecret") };
    // A null verifier stands for the case without one, so one loop checks both cases.
    for (const QString &verifier : { QString(), QStringLiteral("v3r1f1er") }) {
        OAMutableURLRequest request(
            QUrl(QStringLiteral("http://127.0.0.1:8765/oauth/access_token")), Consumer,
            requestToken);
        request.setHTTPMethod("POST");
        if (!verifier.isNull())
            request.addProtocolParameter(QStringLiteral("oauth_verifier"), verifier);
        request.setNonce(QStringLiteral("n"));
        request.setTimestamp(1);
        request.prepare();
        const QByteArray header = request.request().headers.value("Authorization");
        // The verifier must appear in both the header and the base string, or in neither.
        EXPECT_EQ(header.contains("oauth_verifier=\"v3r1f1er\""), !verifier.isNull());
        EXPECT_EQ(
            request.signatureBaseString().contains(QLatin1String("oauth_verifier%3Dv3r1f1er")),
            !verifier.isNull());
        // The request token's key is sent whether or not a verifier is present.
        EXPECT_TRUE(header.contains("oauth_token=\"req\""));
    }
}

TEST(OAToken, readsTheDecodedPairsOfAReplyBody)
{
    // Values are percent-decoded, so %2B becomes "+" rather than a blank. Pairs other than the
    // token and its secret, such as user_id, are not read into the token.
    const OAToken token = OAToken::fromHTTPResponseBody(
        QStringLiteral("oauth_token=a%2Bb&oauth_token_secret=s%3D1&user_id=9&screen_name=x"));
    EXPECT_EQ(token.key, QStringLiteral("a+b"));
    EXPECT_EQ(token.secret, QStringLiteral("s=1"));
    EXPECT_TRUE(token.isUsable());
    // A key without a secret, and an empty body, each give an unusable token.
    EXPECT_FALSE(OAToken::fromHTTPResponseBody(QStringLiteral("oauth_token=a")).isUsable());
    EXPECT_FALSE(OAToken::fromHTTPResponseBody(QString()).isUsable());
}

} // namespace
} // namespace tavik::test
