// A program shaped the way programs usually are (an application object, its
// event loop, return from main) that refreshes a token once. It must end by
// itself: the refresh thread and every other registry thread have to stop
// after main has returned, when the application object is already gone.
#include "support/http/Endpoints.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "tools/TestHttpServer.h"

#include <QCoreApplication>
#include <cstdio>

using namespace tavik;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestHttpServer server;
    if (!server.start())
        return 2;
    server.route("POST", "/o/oauth2/token",
                 TestHttpResponse::text(200,
                                        R"({"access_token":"ya29.new","expires_in":3600,)"
                                        R"("token_type":"Bearer"})",
                                        "application/json"));
    // The service the token is for: a signed endpoint, as the reader client
    // registers its own.
    qputenv("TAVIK_ENDPOINT_READER", server.url("/").toString(QUrl::RemovePath).toLatin1());
    Endpoints::registerEndpoint(
        { QStringLiteral("reader"), QStringLiteral("https://www.google.com"), true });

    const auto auth = GTMOAuth2Authentication::authenticationWithServiceProvider(
        QStringLiteral("Google"), server.url("/o/oauth2/token"),
        QStringLiteral("urn:ietf:wg:oauth:2.0:oob"), QStringLiteral("client-id"),
        QStringLiteral("client-secret"));
    auth->setShouldAuthorizeAllRequests(true);
    auth->setRefreshToken(QStringLiteral("1/refresh"));

    HttpRequest request;
    request.url = server.url("/reader/api/0/user-info");
    auth->authorizeRequest(&request, [&request, &app](const Error &error) {
        const bool signedWithNewToken
            = error.isNull() && request.headers.value("Authorization") == "Bearer ya29.new";
        std::puts(signedWithNewToken ? "signed" : "not signed");
        std::fflush(stdout);
        // Queued: a request refused at once calls back before the loop runs,
        // and an exit asked for then would be lost.
        QMetaObject::invokeMethod(
            &app, [signedWithNewToken] { QCoreApplication::exit(signedWithNewToken ? 0 : 1); },
            Qt::QueuedConnection);
    });
    return app.exec();
}
