/*
 * Checks the log redaction helpers against whole expected strings, so a value cut too short or too
 * long, or a look-alike name that gets touched, shows up as a mismatch. The free-text table is the
 * reference for which names count as secrets and where a value ends in headers, forms, JSON,
 * property lists and percent-encoded text. The other tests cover URLs and form bodies, header
 * maps, nested variant maps and lists, and text with a broken surrogate.
 */
#include "support/logging/Redact.h"
#include "tests/common/PrintTo.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace tavik;

namespace {

// One free-text case: the UTF-8 input and the exact string redactForLog must return for it.
struct RedactCase
{
    const char *input;
    const char *expected;
};

TEST(Redact, secretsInFreeTextAreReplaced)
{
    // Each value ends at its own syntax's delimiter. In
    // "client_id=123&client_secret=s3cr3t&code=4/xyz&grant_type=authorization_code" only s3cr3t
    // and 4/xyz become <redacted>, each cut at the next &. A header value runs to the end of its
    // line, so the following header survives. The single-letter edit-token name is matched only in
    // upper case: "T" is redacted while "t" keeps its title.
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
        // "code" is the authorisation code only as a form, query or JSON field.
        { "Error Domain=org.tavik.HTTPStatus Code=401 \"Unauthorized\"",
          "Error Domain=org.tavik.HTTPStatus Code=401 \"Unauthorized\"" },
        { "(error code=5, zipcode=12345)", "(error code=5, zipcode=12345)" },
        { "code=4/abc&state=x", "code=<redacted>&state=x" },
        { "http://127.0.0.1:9/cb?state=x&code=4/abc",
          "http://127.0.0.1:9/cb?state=x&code=<redacted>" },
        { "http://127.0.0.1:9/cb#code=4/abc", "http://127.0.0.1:9/cb#code=<redacted>" },
        { R"({"code": "4/abc", "error": {"code": 401}})",
          R"({"code": "<redacted>", "error": {"code": 401}})" },
        // The revocation body, a JWT grant, the password sign-in's reply.
        { "token=1%2Fabc", "token=<redacted>" },
        { "grant_type=jwt-bearer&assertion=eyJh.eyJ.sig",
          "grant_type=jwt-bearer&assertion=<redacted>" },
        { "SID=DQAAAGx\nLSID=DQAAAGy\nAuth=DQAAAGz\n",
          "SID=<redacted>\nLSID=<redacted>\nAuth=<redacted>\n" },
        // Cookies, sent and received, whatever the case of the header name.
        { "GET /x HTTP/1.1\r\nCookie: SID=a; HSID=b\r\nAccept: */*",
          "GET /x HTTP/1.1\r\nCookie: <redacted>\r\nAccept: */*" },
        { "HTTP/1.1 200 OK\nset-cookie: NID=1; Path=/; HttpOnly\nContent-Length: 0",
          "HTTP/1.1 200 OK\nset-cookie: <redacted>\nContent-Length: 0" },
        // JSON and script literals in single or double quotes, also cut short.
        { "{'access_token': 'ya29.x', 'expires_in': 3599}",
          "{'access_token': '<redacted>', 'expires_in': 3599}" },
        { R"({'refresh_token':"1/x", "access_token" :'ya29\'y'})",
          R"({'refresh_token':"<redacted>", "access_token" :'<redacted>'})" },
        { R"(reply {"access_token":"ya29.cut-off)", R"(reply {"access_token":"<redacted>")" },
        // A bearer token's tail after characters outside its alphabet.
        { "Bearer ya29.abc|def%20ghi!jkl end", "Bearer <redacted> end" },
        { "Authorization: Bearer ya29\\x", "Authorization: <redacted>" },
        // Names and separators percent-encoded, the hex digits in either case.
        { "refresh%5Ftoken=1abc&x=1", "refresh%5Ftoken=<redacted>&x=1" },
        { "refresh%5ftoken=1abc", "refresh%5ftoken=<redacted>" },
        { "next=%2Fcb%26access_token%3Dya29.x%26state%3D1",
          "next=%2Fcb%26access_token%3D<redacted>%26state%3D1" },
        { "u=%3faccess%5Ftoken%3dya29%26s=1", "u=%3faccess%5Ftoken%3d<redacted>%26s=1" },
        { "u=http%3A%2F%2Fh%2Fcb%23id_token%3DeyJ",
          "u=http%3A%2F%2Fh%2Fcb%23id_token%3D<redacted>" },
        { "r=%26T%3DZx9%26a%3D1", "r=%26T%3D<redacted>%26a%3D1" },
        { "T%3DZx9", "T%3D<redacted>" },
        { "a=1%26client%2Dsecret%3Ds3", "a=1%26client%2Dsecret%3D<redacted>" },
        // Other spellings of the client secret.
        { "clientSecret=s3&client-secret=s4&client_id=9",
          "clientSecret=<redacted>&client-secret=<redacted>&client_id=9" },
        { R"({"clientSecret": "s3"})", R"({"clientSecret": "<redacted>"})" },
        // A field after ":" or "/", as in a path or a list of name=value.
        { "keys:oauth_token_secret=s&x=1", "keys:oauth_token_secret=<redacted>&x=1" },
        { "/cb/oauth_token_secret=s", "/cb/oauth_token_secret=<redacted>" },
        // A request token is no secret.
        { "/cb?oauth_token=t&oauth_verifier=v", "/cb?oauth_token=t&oauth_verifier=<redacted>" },
        { "cb%3Foauth%5Ftoken%3Dt", "cb%3Foauth%5Ftoken%3Dt" },
        // "name: value" lines and unquoted JSON values.
        { "user: a@b.c\npassword: hunter 2\nnext: 1",
          "user: a@b.c\npassword: <redacted>\nnext: 1" },
        { "  Password:hunter2", "  Password:<redacted>" },
        { R"({"password": 123456, "n": 1})", R"({"password": <redacted>, "n": 1})" },
        { R"({"password":true})", R"({"password":<redacted>})" },
        { R"({"auth": {"token": "x"}, "code": 401})",
          R"({"auth": {"token": "<redacted>"}, "code": 401})" },
        // Property lists.
        { "<dict><key>token</key><string>ya29.x</string><key>title</key><string>t</string>",
          "<dict><key>token</key><string><redacted></string><key>title</key><string>t</string>" },
        { "<key>refresh_token</key>\n\t<string>1/x</string>",
          "<key>refresh_token</key>\n\t<string><redacted></string>" },
        { "<key>mytoken</key><string>kept</string>", "<key>mytoken</key><string>kept</string>" },
        // The edit token as a line of its own runs to the line's end.
        { "T=Zx9 and more\nnext", "T=<redacted>\nnext" },
        { "reply:\nT=a\"b c", "reply:\nT=<redacted>" },
        // Look-alikes in the new forms keep their values.
        { "mytoken%3D3&access%5Ftokens%3D4&x%26mytoken%3D5",
          "mytoken%3D3&access%5Ftokens%3D4&x%26mytoken%3D5" },
        { "monkey: 5\ntokens: 6", "monkey: 5\ntokens: 6" },
    };
    // A failure does not stop the loop, and the raw input is streamed into the failure message so
    // the failing case can be found in the long table.
    for (const RedactCase &c : cases)
        EXPECT_EQ(redactForLog(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected))
            << c.input;
}

TEST(Redact, urlsLoseTokensInQueryAndPasswordsInUserInfo)
{
    // The user name survives while the password after the colon is dropped. The query keeps its
    // order, and only the T and access_token values are replaced.
    const QUrl url(QStringLiteral(
        "https://user:pw@example.com/reader/api/0/edit-tag?client=tavik&T=tok&access_token=a1"));
    EXPECT_EQ(redactUrlForLog(url),
              QStringLiteral("https://user@example.com/reader/api/0/edit-tag"
                             "?client=tavik&T=<redacted>&access_token=<redacted>"));
    // The form value 4%2Fq is replaced whole, percent escape included, and redirect_uri keeps its
    // value.
    EXPECT_EQ(redactFormBodyForLog("code=4%2Fq&redirect_uri=urn"),
              QStringLiteral("code=<redacted>&redirect_uri=urn"));
}

TEST(Redact, headerMapsHideAuthorizationWhateverTheScheme)
{
    // Header names in mixed case show that authorization, cookie and Set-Cookie are matched
    // whatever their case, and their values are replaced whole, scheme included.
    const QMap<QString, QString> headers = {
        { QStringLiteral("authorization"), QStringLiteral("OAuth abc") },
        { QStringLiteral("Accept-Encoding"), QStringLiteral("gzip") },
        { QStringLiteral("X-Note"), QStringLiteral("Bearer abc") },
        { QStringLiteral("cookie"), QStringLiteral("SID=a") },
        { QStringLiteral("Set-Cookie"), QStringLiteral("NID=b; HttpOnly") },
    };
    // QMap compares keys exactly, so the lookups below use the input's spelling; the redacted map
    // keeps the original names.
    const QMap<QString, QString> redacted = redactHeadersForLog(headers);
    EXPECT_EQ(redacted.value(QStringLiteral("cookie")), QStringLiteral("<redacted>"));
    EXPECT_EQ(redacted.value(QStringLiteral("Set-Cookie")), QStringLiteral("<redacted>"));
    EXPECT_EQ(redacted.value(QStringLiteral("authorization")), QStringLiteral("<redacted>"));
    EXPECT_EQ(redacted.value(QStringLiteral("Accept-Encoding")), QStringLiteral("gzip"));
    // A header that is not an authorisation header still goes through free-text redaction, so only
    // the token after Bearer is replaced.
    EXPECT_EQ(redacted.value(QStringLiteral("X-Note")), QStringLiteral("Bearer <redacted>"));
}

TEST(Redact, authorisationObjectsLoseSecretsAtAnyDepth)
{
    // accessToken is not a redacted name, while access_token is. The nested map and the list show
    // that the walk goes below the top level, and the two code entries show that the choice
    // depends on the value's type.
    const QVariantMap object = {
        { QStringLiteral("accessToken"), QStringLiteral("not a listed name, kept") },
        { QStringLiteral("access_token"), QStringLiteral("ya29") },
        { QStringLiteral("expires_in"), 3600 },
        { QStringLiteral("parameters"),
          QVariantMap { { QStringLiteral("refresh_token"), QStringLiteral("1/x") },
                        { QStringLiteral("Authorization"), QStringLiteral("Bearer y") } } },
        { QStringLiteral("log"), QVariantList { QStringLiteral("sent Bearer zz") } },
        { QStringLiteral("code"), QStringLiteral("4/abc") },
        { QStringLiteral("error"), QVariantMap { { QStringLiteral("code"), 401 } } },
    };
    // The result keeps the input's shape, so toMap and the nested toMap and toList calls reach
    // each leaf.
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
    // The authorisation code is a string; an error's code is a number.
    EXPECT_EQ(redacted.value(QStringLiteral("code")).toString(), QStringLiteral("<redacted>"));
    // Compared as a QVariant against 401, so the number must come back as a number, not as a
    // string or a marker.
    EXPECT_EQ(redacted.value(QStringLiteral("error")).toMap().value(QStringLiteral("code")), 401);
}

TEST(Redact, textWithAnUnpairedSurrogateIsStillRedacted)
{
    QString text = QStringLiteral("title ");
    // A lone high surrogate with no low surrogate after it.
    text += QChar(0xD800);
    text += QStringLiteral(" then access_token=ya29 and a pair ");
    text += QString::fromUcs4(U"\U0001F600");
    // The broken code unit comes out as U+FFFD and the valid surrogate pair after it is kept. The
    // token between them is still redacted.
    EXPECT_EQ(redactForLog(text),
              QStringLiteral("title \uFFFD then access_token=<redacted> and a pair ")
                  + QString::fromUcs4(U"\U0001F600"));
}

} // namespace
