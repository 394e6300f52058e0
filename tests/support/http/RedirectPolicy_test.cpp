/*
 * Exercises RedirectPolicy::follow and RedirectPolicy::carriesSecret with tables of cases. Each
 * case builds an HttpRequest and passes it with a status and a Location value, then checks either
 * the Decision's error or the request in Decision::next. The cases fix four rules. 301 and 302
 * turn only a POST into a GET, a 303 keeps GET and HEAD but turns PUT and POST into GET, and 307
 * and 308 keep the method. The body and Content-Type travel only while the method stays POST.
 * Authorization is dropped when the scheme, host or port changes. A request that holds a secret is
 * refused outright on any such change.
 */
#include "support/http/RedirectPolicy.h"

#include <gtest/gtest.h>

using tavik::HttpRequest;
using tavik::RedirectPolicy;

namespace {

// A POST with an authorisation that holds no secret, as the Atom stream
// sends it.
HttpRequest postWithToken(const char *url)
{
    HttpRequest request;
    request.url = QUrl(QString::fromLatin1(url));
    request.method = "POST";
    request.body = "a=1";
    // The auth= value is empty, so by the carriesSecret cases below this header alone does not
    // make the request secret; that is why the redirect cases see Authorization merely dropped
    // rather than the redirect refused.
    request.headers.set("Authorization", "GoogleLogin auth=");
    // Content-Type belongs with the body, so the tests expect it to vanish whenever a redirect
    // drops the body.
    request.headers.set("Content-Type", "application/x-www-form-urlencoded");
    return request;
}

} // namespace

TEST(RedirectPolicy, followsLikeABrowserAndKeepsTheTokenOnItsOrigin)
{
    struct Case
    {
        const char *from;
        int status;
        const char *location;
        const char *expectedUrl;
        const char *expectedMethod;
        bool keepsAuthorization;
    };
    const Case cases[] = {
        { "https://a.example/x", 302, "/y?q=1", "https://a.example/y?q=1", "GET", true },
        { "https://a.example/x", 301, "https://a.example:443/y", "https://a.example:443/y", "GET",
          true },
        { "https://a.example/x", 303, "y", "https://a.example/y", "GET", true },
        { "https://a.example/x", 307, "/y", "https://a.example/y", "POST", true },
        { "https://a.example/x", 308, "/y", "https://a.example/y", "POST", true },
        // Another host, another port, another scheme: the token stays behind.
        { "https://a.example/x", 307, "https://b.example/y", "https://b.example/y", "POST", false },
        { "http://127.0.0.1:8080/x", 302, "http://127.0.0.1:8081/y", "http://127.0.0.1:8081/y",
          "GET", false },
        { "http://a.example/x", 302, "https://a.example/x", "https://a.example/x", "GET", false },
        // Host names compare without regard to case.
        { "https://a.example/x", 302, "https://A.EXAMPLE/y", "https://a.example/y", "GET", true },
    };
    for (const Case &c : cases) {
        // The assertions below are shared by every case, so the trace labels a failure with the
        // inputs of the case that produced it.
        SCOPED_TRACE(testing::Message() << c.from << " " << c.status << " " << c.location);
        const RedirectPolicy::Decision decision
            = RedirectPolicy::follow(postWithToken(c.from), c.status, c.location);
        // ASSERT returns from the whole test, so one refused case also skips the cases after it.
        ASSERT_TRUE(decision.error.isNull()) << decision.error.description().toStdString();
        EXPECT_EQ(decision.next.url, QUrl(QString::fromLatin1(c.expectedUrl)));
        EXPECT_EQ(decision.next.method, QByteArray(c.expectedMethod));
        EXPECT_EQ(decision.next.headers.contains("Authorization"), c.keepsAuthorization);
        // The body expectation is derived from the resulting method: a POST sent on by 307 keeps
        // "a=1" and its Content-Type, while a POST turned into a GET by 302 loses both.
        const bool keepsBody = decision.next.method == "POST";
        EXPECT_EQ(decision.next.body.isEmpty(), !keepsBody);
        EXPECT_EQ(decision.next.headers.contains("Content-Type"), keepsBody);
    }
}

TEST(RedirectPolicy, refusesOtherSchemesAndStepsDownFromHttps)
{
    struct Case
    {
        const char *from;
        const char *location;
        int expectedCode;
    };
    // A step down from https is refused with -1022 even towards a loopback address, and any scheme
    // other than http or https, including file, ftp and javascript, gets -1002.
    const Case cases[] = {
        { "https://a.example/x", "http://a.example/x", -1022 },
        { "https://a.example/x", "http://127.0.0.1/x", -1022 },
        { "http://a.example/x", "file:///etc/passwd", -1002 },
        { "http://a.example/x", "ftp://a.example/file", -1002 },
        { "http://a.example/x", "javascript:alert(1)", -1002 },
    };
    for (const Case &c : cases) {
        const RedirectPolicy::Decision decision
            = RedirectPolicy::follow(postWithToken(c.from), 302, c.location);
        EXPECT_EQ(decision.error.code(), c.expectedCode) << c.from << " -> " << c.location;
        // Both refusals come in the same error domain, so callers can tell them apart by code
        // alone.
        EXPECT_EQ(decision.error.domain(), QStringLiteral("NSURLErrorDomain"));
    }
}

TEST(RedirectPolicy, onlyHeadAndGetSurviveA303)
{
    for (const char *method : { "GET", "HEAD" }) {
        HttpRequest request;
        request.url = QUrl(QStringLiteral("https://a.example/x"));
        request.method = method;
        EXPECT_EQ(RedirectPolicy::follow(request, 303, "/y").next.method, QByteArray(method));
    }
    HttpRequest put;
    put.url = QUrl(QStringLiteral("https://a.example/x"));
    put.method = "PUT";
    put.body = "data";
    // A 303 turns a PUT into a GET as well, while the 302 below leaves it a PUT.
    EXPECT_EQ(RedirectPolicy::follow(put, 303, "/y").next.method, QByteArray("GET"));
    // 301 and 302 turn only a POST into a GET.
    EXPECT_EQ(RedirectPolicy::follow(put, 302, "/y").next.method, QByteArray("PUT"));
}

// carriesSecret counts an explicit mark, any non-empty Authorization value whatever its scheme,
// case or leading spaces, and a body field named exactly T, even one that is empty or not first.
// Field names that only contain T, or a lower-case t, do not count.
TEST(RedirectPolicy, knowsARequestWithASecretHoweverItWasBuilt)
{
    const struct
    {
        const char *authorization;
        const char *body;
        bool marked;
        bool expected;
    } cases[] = {
        { "", "a=1&i=2", false, false },
        { "", "a=1&i=2", true, true },
        { "Bearer ya29.x", "", false, true },
        { "  bearer ya29.x", "", false, true },
        { "Basic dXNlcjpwdw==", "", false, true },
        { "GoogleLogin auth=", "", false, false },
        { "", "T=tok", false, true },
        { "", "a=1&T=tok&i=2", false, true },
        { "", "a=1&T=", false, true },
        // Not the field "T": other names that merely contain it.
        { "", "a=1&AT=tok&xT=1", false, false },
        { "", "t=tok", false, false },
        { "", "aT=1", false, false },
    };
    for (const auto &c : cases) {
        HttpRequest request;
        request.url = QUrl(QStringLiteral("https://a.example/x"));
        // An empty string here means no Authorization header at all, not an empty one.
        if (*c.authorization)
            request.headers.set("Authorization", c.authorization);
        request.body = c.body;
        request.carriesSecret = c.marked;
        EXPECT_EQ(RedirectPolicy::carriesSecret(request), c.expected)
            << c.authorization << " " << c.body << " " << c.marked;
    }
}

TEST(RedirectPolicy, aRequestWithASecretStaysOnItsOriginAndOnSafeAddresses)
{
    struct Case
    {
        const char *from;
        const char *location;
        int expectedCode;
    };
    const Case cases[] = {
        { "https://a.example/x", "/y", 0 },
        { "https://a.example/x", "https://A.EXAMPLE:443/y", 0 },
        { "http://127.0.0.1:8080/x", "/y", 0 },
        { "https://a.example/x", "https://b.example/y", -1022 },
        { "https://a.example/x", "https://a.example:8443/y", -1022 },
        { "http://127.0.0.1:8080/x", "http://127.0.0.1:8081/y", -1022 },
        { "http://127.0.0.1:8080/x", "http://localhost:8080/y", -1022 },
        // Even an upgrade to https is another origin.
        { "http://127.0.0.1:8080/x", "https://127.0.0.1:8080/y", -1022 },
        { "http://127.0.0.1:8080/x", "http://192.0.2.1/y", -1022 },
        { "https://a.example/x", "ftp://a.example/y", -1002 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.location);
        HttpRequest request = postWithToken(c.from);
        request.carriesSecret = true;
        const RedirectPolicy::Decision decision = RedirectPolicy::follow(request, 307, c.location);
        EXPECT_EQ(decision.error.code(), c.expectedCode);
        // An error code of 0 means the redirect was followed; only then is the Decision's next
        // request checked.
        if (c.expectedCode == 0) {
            EXPECT_EQ(decision.next.body, QByteArray("a=1"));
            EXPECT_TRUE(decision.next.carriesSecret);
        }
    }
    // The edit token counts without the mark, and the chain stays marked
    // after a 303 has dropped the body.
    HttpRequest write = postWithToken("https://a.example/x");
    // The T field alone makes this request secret, without carriesSecret being set.
    write.body = "a=1&T=tok";
    EXPECT_EQ(RedirectPolicy::follow(write, 302, "https://b.example/").error.code(), -1022);
    const RedirectPolicy::Decision toResult = RedirectPolicy::follow(write, 303, "/result");
    EXPECT_TRUE(toResult.next.body.isEmpty());
    // The 303 empties the body but the next request stays marked, so the following cross-origin
    // hop from /result is still refused.
    EXPECT_TRUE(toResult.next.carriesSecret);
    EXPECT_EQ(RedirectPolicy::follow(toResult.next, 302, "https://b.example/").error.code(), -1022);
}

TEST(RedirectPolicy, aCopiedRequestKeepsItsMethodAndBodyExceptOnA303)
{
    for (const int status : { 301, 302, 303, 307, 308 }) {
        HttpRequest post = postWithToken("https://a.example/x");
        // With CopyRequest even 301 and 302 keep POST and its body; only a 303 still turns it into
        // a GET without a body.
        post.redirectMethod = tavik::RedirectMethod::CopyRequest;
        const HttpRequest next = RedirectPolicy::follow(post, status, "/y").next;
        const bool readsResult = status == 303;
        EXPECT_EQ(next.method, readsResult ? QByteArray("GET") : QByteArray("POST")) << status;
        EXPECT_EQ(next.body.isEmpty(), readsResult) << status;
        EXPECT_EQ(next.headers.contains("Content-Type"), !readsResult) << status;
    }
}
