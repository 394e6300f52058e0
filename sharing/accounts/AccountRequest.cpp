/*
 * Builds and sends the account services' HTTP requests: it joins form bodies, makes Basic
 * credentials, and sends POST or GET calls through SharingRequest to the endpoint URL it resolves
 * by name. Every request is marked as carrying a secret before it goes out.
 */
#include "sharing/accounts/AccountRequest.h"

#include "sharing/common/SharingEndpoints.h"
#include "sharing/common/SharingRequest.h"
#include "support/crypto/Base64.h"

namespace tavik {

QByteArray AccountRequest::form(std::initializer_list<std::pair<const char *, QString>> pairs)
{
    QByteArray body;
    for (const auto &[name, value] : pairs) {
        // Pairs are joined in the order given: {"a","1"},{"b","2"} gives "a=1&b=2"; nothing is
        // escaped here.
        if (!body.isEmpty())
            body += '&';
        body += name;
        body += '=';
        body += value.toUtf8();
    }
    return body;
}

HttpResult AccountRequest::postForm(const QString &endpoint, const QString &path,
                                    const QByteArray &body, const QByteArray &authorization)
{
    HttpRequest request = SharingRequest::postForm(SharingEndpoints::url(endpoint, path), body);
    // An empty authorization sets no header, which suits the services that put their credentials
    // in the form.
    if (!authorization.isEmpty())
        request.headers.set("Authorization", authorization);
    SharingRequest::markCarriesSecret(request);
    return SharingRequest::send(request);
}

HttpResult AccountRequest::get(const QString &endpoint, const QString &path,
                               const QByteArray &authorization)
{
    HttpRequest request = SharingRequest::get(SharingEndpoints::url(endpoint, path));
    request.headers.set("Authorization", authorization);
    SharingRequest::markCarriesSecret(request);
    return SharingRequest::send(request);
}

QByteArray AccountRequest::basicAuthorization(const QString &name, const QString &password)
{
    // A line length of 0 keeps the Base64 on one line. Example: name "a" and password "b" encode
    // "a:b", giving "Basic YTpi".
    return "Basic "
        + base64EncodingWithLineLength((name + QLatin1Char(':') + password).toUtf8(), 0).toLatin1();
}

} // namespace tavik
