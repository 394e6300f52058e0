#include "support/logging/Redact.h"
#include "tests/common/PrintTo.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace tavik;

namespace {

struct RedactCase
{
    const char *input;
    const char *expected;
};

TEST(Redact, secretsInFreeTextAreReplaced)
{
    const RedactCase cases[] = {
        { "Authorization: Bearer ya29.a0Af-_~+/x==", "Authorization: <redacted>" },
        { "GET /x\r\nauthorization: Basic dXNlcjpwYXNz\r\nAccept: */*",
          "GET /x\r\nauthorization: <redacted>\r\nAccept: */*" },
        { "Proxy-Authorization: secret", "Proxy-Authorization: <redacted>" },
        { "header value Bearer abc.def-ghi; next", "header value Bearer <redacted>; next" },
        { "auth GoogleLogin auth=DQAAAH4x_y end", "auth GoogleLogin auth=<redacted> end" },
        // The Atom stream's empty credential has nothing to hide.
        { "GoogleLogin auth=", "GoogleLogin auth=" },
        { R"({"access_token": "ya29.x", "expires_in": 3599, "token_type": "Bearer"})",
          R"({"access_token": "<redacted>", "expires_in": 3599, "token_type": "Bearer"})" },
        { R"({"refresh_token":"1/abc\"def","id_token":"eyJ","scope":"reader"})",
          R"({"refresh_token":"<redacted>","id_token":"<redacted>","scope":"reader"})" },
        { R"({"Password": "hunter2", "T": "edit-token", "t": "title"})",
          R"({"Password": "<redacted>", "T": "<redacted>", "t": "title"})" },
        { "client_id=123&client_secret=s3cr3t&code=4/xyz&grant_type=authorization_code",
          "client_id=123&client_secret=<redacted>&code=<redacted>&grant_type=authorization_code" },
        { "refresh_token=1%2Fabc&grant_type=refresh_token",
          "refresh_token=<redacted>&grant_type=refresh_token" },
        { "a=user/-/state/com.google/read&T=Zx9&async=true",
          "a=user/-/state/com.google/read&T=<redacted>&async=true" },
        { "s=feed%2Fx&t=My%20Title", "s=feed%2Fx&t=My%20Title" },
        { "Email=a@b.c&Passwd=6869&service=reader",
          "Email=a@b.c&Passwd=<redacted>&service=reader" },
        { "body: password=x", "body: password=<redacted>" },
        { "/v3/shorten?longUrl=x&login=tavik&apiKey=R_1&key=k2&api_key=k3",
          "/v3/shorten?longUrl=x&login=tavik&apiKey=<redacted>&key=<redacted>&api_key=<redacted>" },
        { "oauth_token=t&oauth_token_secret=s&oauth_verifier=v&oauth_signature=g",
          "oauth_token=t&oauth_token_secret=<redacted>&oauth_verifier=<redacted>&"
          "oauth_signature=<redacted>" },
        { "https://h/cb#access_token=abc&state=1", "https://h/cb#access_token=<redacted>&state=1" },
        // Look-alike names keep their values.
        { "barcode=12&mytoken=3&access_tokens=4&monkey=5",
          "barcode=12&mytoken=3&access_tokens=4&monkey=5" },
        { "nothing to hide here", "nothing to hide here" },
    };
    for (const RedactCase &c : cases)
        EXPECT_EQ(redactForLog(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected))
            << c.input;
}

TEST(Redact, urlsLoseTokensInQueryAndPasswordsInUserInfo)
{
    const QUrl url(QStringLiteral(
        "https://user:pw@example.com/reader/api/0/edit-tag?client=tavik&T=tok&access_token=a1"));
    EXPECT_EQ(redactUrlForLog(url),
              QStringLiteral("https://user@example.com/reader/api/0/edit-tag"
                             "?client=tavik&T=<redacted>&access_token=<redacted>"));
    EXPECT_EQ(redactFormBodyForLog("code=4%2Fq&redirect_uri=urn"),
              QStringLiteral("code=<redacted>&redirect_uri=urn"));
}

TEST(Redact, headerMapsHideAuthorizationWhateverTheScheme)
{
    const QMap<QString, QString> headers = {
        { QStringLiteral("authorization"), QStringLiteral("OAuth abc") },
        { QStringLiteral("Accept-Encoding"), QStringLiteral("gzip") },
        { QStringLiteral("X-Note"), QStringLiteral("Bearer abc") },
    };
    const QMap<QString, QString> redacted = redactHeadersForLog(headers);
    EXPECT_EQ(redacted.value(QStringLiteral("authorization")), QStringLiteral("<redacted>"));
    EXPECT_EQ(redacted.value(QStringLiteral("Accept-Encoding")), QStringLiteral("gzip"));
    EXPECT_EQ(redacted.value(QStringLiteral("X-Note")), QStringLiteral("Bearer <redacted>"));
}

TEST(Redact, authorisationObjectsLoseSecretsAtAnyDepth)
{
    const QVariantMap object = {
        { QStringLiteral("accessToken"), QStringLiteral("not a listed name, kept") },
        { QStringLiteral("access_token"), QStringLiteral("ya29") },
        { QStringLiteral("expires_in"), 3600 },
        { QStringLiteral("parameters"),
          QVariantMap { { QStringLiteral("refresh_token"), QStringLiteral("1/x") },
                        { QStringLiteral("Authorization"), QStringLiteral("Bearer y") } } },
        { QStringLiteral("log"), QVariantList { QStringLiteral("sent Bearer zz") } },
    };
    const QVariantMap redacted = redactValueForLog(object).toMap();
    EXPECT_EQ(redacted.value(QStringLiteral("accessToken")).toString(),
              QStringLiteral("not a listed name, kept"));
    EXPECT_EQ(redacted.value(QStringLiteral("access_token")).toString(),
              QStringLiteral("<redacted>"));
    EXPECT_EQ(redacted.value(QStringLiteral("expires_in")).toInt(), 3600);
    const QVariantMap parameters = redacted.value(QStringLiteral("parameters")).toMap();
    EXPECT_EQ(parameters.value(QStringLiteral("refresh_token")).toString(),
              QStringLiteral("<redacted>"));
    EXPECT_EQ(parameters.value(QStringLiteral("Authorization")).toString(),
              QStringLiteral("<redacted>"));
    EXPECT_EQ(redacted.value(QStringLiteral("log")).toList().value(0).toString(),
              QStringLiteral("sent Bearer <redacted>"));
}

} // namespace
