#include "sync/SignInProbe.h"

#include "data/reader/GoogleConnector.h"
#include "data/reader/ReaderRequest.h"
#include "platform/EventLoopWait.h"
#include "support/http/HttpTransport.h"
#include "support/logging/DDLog.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "sync/ReadAhead.h"

#include <QThread>
#include <atomic>
#include <memory>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;

bool isSignInRefusal(qint64 code)
{
    return code == 400 || code == 401 || code == -1012 || code == -1013;
}

bool isAuthenticationError(qint64 code)
{
    return code == -1012 || code == -1013;
}
} // namespace

namespace tavik {

SignInProbe::Decision SignInProbe::decide(Purpose purpose, Step step, qint64 code)
{
    Decision decision;
    if (step == Step::Authorise) {
        // The authoriser's refusal forgets the sign-in, but the work runs:
        // it finds no authorisation and does what it can without one.
        decision.markAuthExpired = isSignInRefusal(code);
        return decision;
    }
    decision.markAuthExpired
        = purpose == Purpose::Refresh ? isSignInRefusal(code) : isAuthenticationError(code);
    decision.goOn = !decision.markAuthExpired;
    return decision;
}

SignInProbe::Authorisation SignInProbe::authorise(GoogleConnector &connector)
{
    Authorisation authorisation;
    authorisation.auth = connector.getAuth();
    if (!authorisation.auth)
        return authorisation;
    authorisation.request = std::make_shared<HttpRequest>(
        ReaderRequest::get(ReaderRequest::readerUrl(QStringLiteral("/reader/api/0/user-info")),
                           ReplyKind::Small));
    authorisation.request->timeoutInterval = TimeoutSeconds;
    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto outcome = std::make_shared<Error>();
    authorisation.auth->authorizeRequest(authorisation.request.get(),
                                         [finished, outcome](const Error &error) {
                                             *outcome = error;
                                             finished->store(true);
                                         });
    // The handler runs on this thread, through its event loop when the
    // token has to be refreshed first; the stop button ends the wait of a
    // pass that is starting.
    EventLoopWait::until(
        [&finished] {
            return finished->load() || QThread::currentThread()->isInterruptionRequested()
                || ReadAhead::passStopped();
        },
        60.0);
    authorisation.finished = finished->load();
    if (!authorisation.finished)
        authorisation.auth->stopAuthorizationForRequest(authorisation.request.get());
    authorisation.error = *outcome;
    return authorisation;
}

bool SignInProbe::complete(GoogleConnector &connector, Purpose purpose,
                           const Authorisation &authorisation)
{
    if (!authorisation.auth)
        return purpose != Purpose::TokenCheck;
    if (!authorisation.finished)
        return false;
    Decision decision;
    if (!authorisation.error.isNull()) {
        DDLogInfo(QStringLiteral("sign-in probe: authorisation failed (%1)")
                      .arg(authorisation.error.code()));
        decision = decide(purpose, Step::Authorise, authorisation.error.code());
    } else {
        const HttpResult result = HttpTransport::send(*authorisation.request);
        if (!result.hasReply()) {
            DDLogInfo(QStringLiteral("sign-in probe: fetch failed (%1)").arg(result.error().code()));
            decision = decide(purpose, Step::Send, result.error().code());
        }
    }
    if (decision.markAuthExpired)
        connector.markAuthExpired();
    return purpose != Purpose::TokenCheck && decision.goOn;
}

bool SignInProbe::run(GoogleConnector &connector, Purpose purpose)
{
    return complete(connector, purpose, authorise(connector));
}

} // namespace tavik
