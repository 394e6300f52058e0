/*
 * Starts the POST that trades a code, assertion or refresh token for tokens, and feeds the reply
 * back into the authentication. begin gets its parameters from GTMOAuth2Rules, refuses token URLs
 * that are neither https nor loopback, and builds a form POST marked as secret-bearing on an owned
 * fetcher. It reports to didFinish at most once per call. The completion reads a successful reply
 * into the authentication, or attaches the provider's JSON error body through
 * errorWithProviderReply. notifyFetchStarted and notifyFetchStopped bracket each fetch that really
 * began.
 */
#include "support/oauth2/GTMOAuth2TokenFetch.h"

#include "support/JSON/SBJson.h"
#include "support/http/GTMHTTPFetcher.h"
#include "support/http/GTMHTTPFetcherErrors.h"
#include "support/http/UrlError.h"
#include "support/logging/DDLog.h"
#include "support/logging/Redact.h"
#include "support/oauth2/GTMOAuth2Errors.h"
#include "support/oauth2/GTMOAuth2Rules.h"
#include "support/oauth2/OAuth2OwnedFetcher.h"

#include <QPointer>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
}

namespace tavik {

namespace {

// The maximum back-off of a token fetch, should anyone switch retry on.
constexpr double MaxRetryIntervalSeconds = 15.0;

// A prefix match after trimming and lowercasing, so "Application/JSON; charset=utf-8" counts.
bool isJSONContentType(const QByteArray &contentType)
{
    return contentType.trimmed().toLower().startsWith("application/json");
}

// GTMOAuth2Rules::tokenRequest works from these fields alone to give the request parameters, or
// nothing.
GTMOAuth2Rules::TokenRequestInputs inputsOf(const GTMOAuth2Authentication &auth)
{
    GTMOAuth2Rules::TokenRequestInputs inputs;
    inputs.refreshToken = auth.refreshToken();
    inputs.code = auth.code();
    inputs.assertion = auth.assertion();
    inputs.redirectURI = auth.redirectURI();
    inputs.scope = auth.scope();
    inputs.clientID = auth.clientID();
    inputs.clientSecret = auth.clientSecret();
    inputs.additionalParameters = auth.additionalTokenRequestParameters();
    return inputs;
}

void takeReply(GTMOAuth2Authentication &auth, const QByteArray &contentType, const QByteArray &body)
{
    DDLogVerbose(QStringLiteral("Succeeded; we have an access token"));
    // An empty body leaves the authentication's keys untouched; a JSON content type goes through
    // the JSON reader, and anything else is read as form-encoded text.
    if (!body.isEmpty()) {
        if (isJSONContentType(contentType))
            auth.setKeysForResponseJSONData(body);
        else
            auth.setKeysForResponseString(QString::fromUtf8(body));
    }
    const QString tokenType = auth.tokenType();
    // Only a warning: a token of another type is still kept.
    if (tokenType.compare(QLatin1String("bearer"), Qt::CaseInsensitive) != 0)
        DDLogWarn(QStringLiteral("GTMOAuth2: Unexpected token type: %1").arg(tokenType));
}

} // namespace

Error GTMOAuth2TokenFetch::errorWithProviderReply(const Error &error, const QByteArray &contentType,
                                                  const QByteArray &body)
{
    // Non-JSON or empty bodies, and JSON that yields an empty map, leave the error exactly as it
    // came.
    if (!isJSONContentType(contentType) || body.isEmpty())
        return error;
    const QVariantMap json = GTMOAuth2Authentication::dictionaryWithJSONData(body);
    if (json.isEmpty())
        return error;
    DDLogWarn(
        QStringLiteral("Error %1\nError data:\n%2")
            .arg(redactForLog(error.description()), JSONRepresentation(redactValueForLog(json))));
    QVariantMap userInfo = error.userInfo();
    userInfo.insert(GTMOAuth2Errors::ErrorJSONKey, json);
    // The error is rebuilt with the same domain and code; the underlying error is copied into new
    // shared ownership for the constructor.
    std::shared_ptr<const Error> underlying;
    if (error.underlyingError() != nullptr)
        underlying = std::make_shared<const Error>(*error.underlyingError());
    return Error(error.domain(), error.code(), userInfo, underlying);
}

std::shared_ptr<GTMHTTPFetcher>
GTMOAuth2TokenFetch::begin(const std::shared_ptr<GTMOAuth2Authentication> &auth, QObject *delegate,
                           GTMOAuth2Authentication::TokenFetchFinished didFinish)
{
    const std::optional<GTMOAuth2Rules::TokenRequest> tokenRequest
        = GTMOAuth2Rules::tokenRequest(inputsOf(*auth));
    // Unlike the later failures, this one does not call didFinish; the caller learns of it only
    // from the empty result.
    if (!tokenRequest) {
        DDLogWarn(QStringLiteral("unexpected lack of code or refresh token for fetching"));
        return {};
    }

    // Weak, so that a fetch nobody waits for does not keep the
    // authentication alive through its own fetcher.
    const std::weak_ptr<GTMOAuth2Authentication> weakAuth = auth;
    const QPointer<QObject> delegateGuard(delegate);
    // A null delegate needs no guard, but a non-null one that has since been destroyed silences
    // the report, because the QPointer has turned null by then.
    const bool hasDelegate = delegate != nullptr;
    const auto report = [weakAuth, delegateGuard, hasDelegate, didFinish](GTMHTTPFetcher *fetcher,
                                                                          const Error &error) {
        const std::shared_ptr<GTMOAuth2Authentication> strongAuth = weakAuth.lock();
        if (strongAuth && didFinish && (!hasDelegate || delegateGuard))
            didFinish(strongAuth.get(), fetcher, error);
    };
    // The same status error of -1 serves for a refused token URL and for a fetch that would not
    // begin.
    const Error cannotBegin = GTMHTTPFetcherErrors::statusError(-1);

    const QUrl tokenURL = auth->tokenURL();
    if (!GTMOAuth2Rules::isAcceptableTokenURL(tokenURL)) {
        // The body carries the client secret and a refresh token or code.
        DDLogWarn(QStringLiteral("error beginTokenFetchWithDelegate: token URL %1 is neither "
                                 "https nor a loopback address")
                      .arg(redactUrlForLog(tokenURL)));
        report(nullptr, cannotBegin);
        return {};
    }

    HttpRequest request;
    request.url = tokenURL;
    request.headers.set("Content-Type", "application/x-www-form-urlencoded");
    request.headers.set("User-Agent", GTMOAuth2Authentication::userAgent().toUtf8());
    // The body holds the client secret and the refresh token or code.
    request.carriesSecret = true;
    request.replyKind = ReplyKind::Small;

    const std::shared_ptr<GTMHTTPFetcher> fetcher = makeOwnedFetcher(request);
    // The parameters travel in the body, form-encoded with keys in case-insensitive order, and
    // never in the URL.
    fetcher->setPostData(
        GTMOAuth2Authentication::encodedQueryParametersForDictionary(tokenRequest->parameters)
            .toUtf8());
    fetcher->setRetryEnabled(false);
    fetcher->setMaxRetryInterval(MaxRetryIntervalSeconds);
    // commentFormat takes the token host as its %1.
    fetcher->setComment(tokenRequest->commentFormat.arg(tokenURL.host()));

    // A fetch that cannot begin calls back from inside the begin; that
    // report is dropped so that the caller hears of the failure once, from
    // the begin's own report below.
    const auto beginning = std::make_shared<bool>(true);
    GTMHTTPFetcher *raw = fetcher.get();
    const bool began = fetcher->beginFetchWithCompletionHandler(
        [beginning, weakAuth, raw, report](const QByteArray &data, const Error &fetchError) {
            if (*beginning)
                return;
            const std::shared_ptr<GTMOAuth2Authentication> strongAuth = weakAuth.lock();
            // With the authentication gone, the reply is neither read nor reported, because report
            // would find it gone as well.
            if (!strongAuth)
                return;
            // The stop is recorded before the reply is read and before didFinish runs.
            strongAuth->notifyFetchStopped(raw);
            const QByteArray contentType = raw->responseHeaders().value("Content-Type");
            Error error = fetchError;
            // A null error means success.
            if (error.isNull())
                takeReply(*strongAuth, contentType, data);
            else
                error = errorWithProviderReply(error, contentType, data);
            report(raw, error);
        });
    *beginning = false;

    // An empty result here and in the other failures tells the caller that no fetch is under way.
    if (!began) {
        DDLogWarn(QStringLiteral("error beginTokenFetchWithDelegate"));
        report(nullptr, cannotBegin);
        return {};
    }
    DDLogVerbose(QStringLiteral("fetcher beganFetchWithDelegate"));
    // Only a fetch that really began is announced, matching the notifyFetchStopped in the
    // completion.
    auth->notifyFetchStarted(raw, tokenRequest->fetchType);
    return fetcher;
}

} // namespace tavik
