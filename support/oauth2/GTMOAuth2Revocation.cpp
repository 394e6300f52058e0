#include "support/oauth2/GTMOAuth2Revocation.h"

#include "support/http/GTMHTTPFetcher.h"
#include "support/logging/DDLog.h"
#include "support/logging/Redact.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "support/oauth2/GTMOAuth2Rules.h"
#include "support/oauth2/GTMOAuth2SignInRules.h"
#include "support/oauth2/OAuth2OwnedFetcher.h"
#include "support/oauth2/OAuth2Provider.h"

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
}

namespace tavik {

void GTMOAuth2Revocation::revokeTokenForGoogleAuthentication(
    const std::shared_ptr<GTMOAuth2Authentication> &auth)
{
    if (!auth)
        return;
    if (auth->canAuthorize() && auth->serviceProvider() == OAuth2Provider::ServiceProviderGoogle) {
        const QUrl url = OAuth2Provider::revocationURL();
        if (!GTMOAuth2Rules::isAcceptableTokenURL(url)) {
            DDLogWarn(QStringLiteral("Not revoking at %1: neither https nor a loopback address")
                          .arg(redactUrlForLog(url)));
        } else {
            HttpRequest request;
            request.url = url;
            request.headers.set("Content-Type", "application/x-www-form-urlencoded");
            request.headers.set("User-Agent", GTMOAuth2Authentication::userAgent().toUtf8());
            const std::shared_ptr<GTMHTTPFetcher> fetcher = makeOwnedFetcher(request);
            const QString token
                = GTMOAuth2SignInRules::revocationToken(auth->refreshToken(), auth->accessToken());
            fetcher->setPostData(
                "token=" + GTMOAuth2Authentication::encodedOAuthValueForString(token).toUtf8());
            fetcher->setRetryEnabled(false);
            fetcher->setComment(QStringLiteral("revoke token"));
            // Nobody waits for the answer: the fetch keeps itself alive until
            // it has one.
            auto keepAlive = std::make_shared<std::shared_ptr<GTMHTTPFetcher>>(fetcher);
            fetcher->beginFetchWithCompletionHandler(
                [keepAlive](const QByteArray &, const Error &) { keepAlive->reset(); });
        }
    }
    auth->reset();
}

} // namespace tavik
