/*
 * Builds the routes outside the reader API: OAuth endpoints that hand each request to the matching
 * member of the state's OAuthProvider, a URL shortener that keeps its codes in the state's
 * shortLinks map, an expander that redirects those codes, and numbered PNG images. Every route
 * here is Open, so none needs a token; the "/s/" and "/images/" handlers take the rest of the path
 * as a code or file name.
 */
#include "support/JSON/SBJson.h"
#include "tools/ReaderRoute.h"
#include "tools/SamplePng.h"

#include <QUrl>

namespace tavik {

namespace {

using Access = ReaderRoute::Access;

TestHttpResponse image(const TestHttpRequest &request, ReaderServiceState &)
{
    // Takes what follows "/images/": "7.png" gives image 7, while a name without ".png" or with a
    // non-numeric stem leaves ok false and answers 404.
    const QByteArray name = request.path.mid(QByteArray("/images/").size());
    bool ok = false;
    const int number = name.endsWith(".png") ? name.chopped(4).toInt(&ok) : 0;
    if (!ok)
        return TestHttpResponse::notFound();
    return TestHttpResponse::text(200, samplePng(number), "image/png");
}

// The body is the client's {"longUrl": "..."} with the address put in as given.
TestHttpResponse shorten(const TestHttpRequest &request, ReaderServiceState &state)
{
    const QString longUrl
        = JSONValue(request.body).toMap().value(QStringLiteral("longUrl")).toString();
    if (longUrl.isEmpty())
        return TestHttpResponse::text(400, R"({"error":{"code":400,"message":"Required"}})",
                                      "application/json; charset=utf-8");
    // Reuses the code already given to the same address, so shortening it twice returns one link.
    QString code = state.shortLinks.key(longUrl);
    if (code.isEmpty()) {
        // A new code is the map's size plus one in base 36: with nine links stored, the tenth gets
        // "a".
        code = QString::number(state.shortLinks.size() + 1, 36);
        state.shortLinks.insert(code, longUrl);
    }
    const QVariantMap reply { { QStringLiteral("kind"), QStringLiteral("urlshortener#url") },
                              { QStringLiteral("id"),
                                state.baseUrl + QStringLiteral("/s/") + code },
                              { QStringLiteral("longUrl"), longUrl } };
    return jsonReply(JSONRepresentation(reply).toUtf8());
}

TestHttpResponse expand(const TestHttpRequest &request, ReaderServiceState &state)
{
    // mid(3) drops "/s/" and leaves the code; an unknown code answers 404, a known one a permanent
    // redirect to the stored address.
    const QString code = QString::fromUtf8(request.path.mid(3));
    const QString target = state.shortLinks.value(code);
    if (target.isEmpty())
        return TestHttpResponse::notFound();
    return TestHttpResponse::redirect(301, QUrl(target).toEncoded());
}

// Adapts an OAuthProvider member to the route handler signature, calling it on the provider held
// in the state, so every OAuth route works on that one provider.
ReaderRoute::Handler provider(TestHttpResponse (OAuthProvider::*call)(const TestHttpRequest &))
{
    return [call](const TestHttpRequest &request, ReaderServiceState &state) {
        return (state.oauth.*call)(request);
    };
}

} // namespace

QList<ReaderRoute> readerSideRoutes()
{
    return {
        { "GET", "/o/oauth2/auth", false, Access::Open,
          provider(&OAuthProvider::authorizationPage) },
        { "POST", "/o/oauth2/token", false, Access::Open, provider(&OAuthProvider::tokenEndpoint) },
        { "*", "/o/oauth2/revoke", false, Access::Open, provider(&OAuthProvider::revocation) },
        { "GET", "/oauth2/v1/userinfo", false, Access::Open, provider(&OAuthProvider::userInfo) },
        { "POST", "/urlshortener/v1/url", false, Access::Open, shorten },
        { "GET", "/s/", true, Access::Open, expand },
        { "GET", "/images/", true, Access::Open, image },
    };
}

} // namespace tavik
