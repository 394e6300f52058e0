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

namespace {

// Whether the provider is to be told: only a grant of its own, and only
// where the token may travel.
bool shouldSendRevocation(const GTMOAuth2Authentication &auth)
{
    if (!auth.canAuthorize() || auth.serviceProvider() != OAuth2Provider::ServiceProviderGoogle)
        return false;
    const QUrl url = OAuth2Provider::revocationURL();
    if (!GTMOAuth2Rules::isAcceptableTokenURL(url)) {
        DDLogWarn(QStringLiteral("Not revoking at %1: neither https nor a loopback address")
                      .arg(redactUrlForLog(url)));
        return false;
    }
    return true;
}

HttpRequest revocationRequest()
{
    HttpRequest request;
    request.url = OAuth2Provider::revocationURL();
    request.headers.set("Content-Type", "application/x-www-form-urlencoded");
    request.headers.set("User-Agent", GTMOAuth2Authentication::userAgent().toUtf8());
    // The body holds the token being revoked.
    request.carriesSecret = true;
    request.replyKind = ReplyKind::Small;
    return request;
}

void prepareRevocation(GTMHTTPFetcher &fetcher, const GTMOAuth2Authentication &auth)
{
    const QString token
        = GTMOAuth2SignInRules::revocationToken(auth.refreshToken(), auth.accessToken());
    fetcher.setPostData("token="
                        + GTMOAuth2Authentication::encodedOAuthValueForString(token).toUtf8());
    fetcher.setRetryEnabled(false);
    fetcher.setComment(QStringLiteral("revoke token"));
}

} // namespace

void GTMOAuth2Revocation::revokeTokenForGoogleAuthentication(
    const std::shared_ptr<GTMOAuth2Authentication> &auth)
{
    if (!auth)
        return;
    if (shouldSendRevocation(*auth)) {
        const std::shared_ptr<GTMHTTPFetcher> fetcher = makeOwnedFetcher(revocationRequest());
        prepareRevocation(*fetcher, *auth);
        // Nobody waits for the answer: the fetch keeps itself alive until it
        // has one.
        auto keepAlive = std::make_shared<std::shared_ptr<GTMHTTPFetcher>>(fetcher);
        if (!fetcher->beginFetchWithCompletionHandler(
                [keepAlive](const QByteArray &, const Error &) { keepAlive->reset(); }))
            keepAlive->reset();
    }
    auth->reset();
}

bool GTMOAuth2Revocation::revokeTokenForGoogleAuthenticationAndWait(
    const std::shared_ptr<GTMOAuth2Authentication> &auth, double timeoutSeconds)
{
    if (!auth)
        return false;
    bool accepted = false;
    if (shouldSendRevocation(*auth)) {
        // Owned here and gone before returning: nothing is left for an event
        // loop this thread may never run again.
        GTMHTTPFetcher fetcher(revocationRequest());
        prepareRevocation(fetcher, *auth);
        const bool began = fetcher.beginFetchWithCompletionHandler(
            [&accepted](const QByteArray &, const Error &error) { accepted = error.isNull(); });
        if (began && !fetcher.waitForCompletionWithTimeout(timeoutSeconds))
            DDLogInfo(QStringLiteral("revoke token: no answer within %1 s").arg(timeoutSeconds));
        fetcher.stopFetching();
    }
    auth->reset();
    return accepted;
}

} // namespace tavik
