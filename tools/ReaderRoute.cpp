/*
 * Holds the reply helpers, the service clock, the service state's constructor and edit-token
 * check, and the failure injection. takeInjectedFailure uses up one hit of the failure stored for
 * a route. playInjectedFailure then applies that failure to the route's reply, either replacing
 * the reply or changing the one the answer callback returns.
 */
#include "tools/ReaderRoute.h"

#include <QDateTime>

namespace tavik {

TestHttpResponse xmlReply(const QByteArray &body)
{
    return TestHttpResponse::text(200, body, "text/xml; charset=utf-8");
}

TestHttpResponse jsonReply(const QByteArray &body)
{
    return TestHttpResponse::text(200, body, "application/json; charset=utf-8");
}

TestHttpResponse okReply()
{
    return TestHttpResponse::text(200, "OK");
}

TestHttpResponse badRequest(const QByteArray &why)
{
    return TestHttpResponse::text(400, why);
}

qint64 currentUsec(const ReaderServiceState &state)
{
    // Test clocks return microseconds, so the system time in milliseconds is scaled to match: 1500
    // ms becomes 1500000 us.
    return state.clock ? state.clock() : QDateTime::currentMSecsSinceEpoch() * 1000;
}

ReaderServiceState::ReaderServiceState(std::unique_ptr<ReaderAccount> givenAccount)
    : account(std::move(givenAccount))
    , oauth(account->user().userId, account->user().email)
{ }

bool ReaderServiceState::isValidEditToken(const QString &token) const
{
    // An unknown token reads as 0, which is never later than now, so it fails just like an expired
    // one.
    return editTokens.value(token, 0) > QDateTime::currentMSecsSinceEpoch();
}

std::optional<InjectedFailure> takeInjectedFailure(QHash<QByteArray, InjectedFailure> &failures,
                                                   const QByteArray &route)
{
    // An empty request has no target or body to search, so a failure with matching text never hits
    // through this overload.
    return takeInjectedFailure(failures, route, TestHttpRequest());
}

std::optional<InjectedFailure> takeInjectedFailure(QHash<QByteArray, InjectedFailure> &failures,
                                                   const QByteArray &route,
                                                   const TestHttpRequest &request)
{
    const auto found = failures.find(route);
    // times 0 means the failure is used up. -1 is never decremented, so it hits until cleared, and
    // a positive count drops by one per hit: times 2 gives two hits and then none.
    if (found == failures.end() || found->times == 0)
        return std::nullopt;
    if (!found->matching.isEmpty() && !request.target.contains(found->matching)
        && !request.body.contains(found->matching))
        return std::nullopt;
    if (found->times > 0)
        --found->times;
    return *found;
}

TestHttpResponse playInjectedFailure(const std::optional<InjectedFailure> &failure,
                                     const std::function<TestHttpResponse()> &answer)
{
    TestHttpResponse response;
    // A dropped connection takes precedence over a status. In both cases answer is not called, so
    // the handler's side effects and the access checks do not happen.
    if (failure && failure->dropConnection)
        response.delivery = TestHttpResponse::Delivery::DropBeforeReply;
    else if (failure && failure->statusCode != 0)
        response = TestHttpResponse::text(failure->statusCode, "injected failure");
    else
        response = answer();
    // The changes apply in this order, so a damage callback sees an empty body when emptyBody is
    // also set. The delay and gate are copied even when unset, as 0 and an empty function.
    if (failure) {
        if (failure->cutMidBody)
            response.delivery = TestHttpResponse::Delivery::DropMidBody;
        if (failure->emptyBody)
            response.body.clear();
        if (failure->damage)
            failure->damage(response.body);
        if (!failure->contentType.isEmpty()) {
            // Header names are compared in lower case, so a route's "content-type" in any case is
            // replaced rather than doubled.
            response.headers.removeIf(
                [](const auto &header) { return header.first.toLower() == "content-type"; });
            response.headers.append({ "Content-Type", failure->contentType });
        }
        response.delayMs = failure->delayMs;
        response.heldUntil = failure->heldUntil;
    }
    return response;
}

} // namespace tavik
