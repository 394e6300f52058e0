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

qint64 currentUsec()
{
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

ReaderServiceState::ReaderServiceState(std::unique_ptr<ReaderAccount> givenAccount)
    : account(std::move(givenAccount))
    , oauth(account->user().userId, account->user().email)
{ }

bool ReaderServiceState::isValidEditToken(const QString &token) const
{
    return editTokens.value(token, 0) > QDateTime::currentMSecsSinceEpoch();
}

} // namespace tavik
