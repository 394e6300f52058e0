#pragma once

#include "support/http/HttpResult.h"

#include <QByteArray>
#include <QString>

namespace tavik {

// The requests of the read-later and bookmark clients. Credentials travel
// only in POST forms or a header, never in a URL, and every such request is
// marked as carrying a secret.
class AccountRequest
{
public:
    AccountRequest() = delete;

    // "name=value" pairs joined by "&"; values must be encoded already.
    static QByteArray form(std::initializer_list<std::pair<const char *, QString>> pairs);

    static HttpResult postForm(const QString &endpoint, const QString &path, const QByteArray &body,
                               const QByteArray &authorization = QByteArray());
    static HttpResult get(const QString &endpoint, const QString &path,
                          const QByteArray &authorization);

    // "Basic " and the Base64 (one line) of the UTF-8 "name:password".
    static QByteArray basicAuthorization(const QString &name, const QString &password);
};

} // namespace tavik
