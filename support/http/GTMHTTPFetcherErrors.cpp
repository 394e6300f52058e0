/*
 * Builds the fetcher's Error values: fetcher-domain codes, and HTTP status errors with the reply
 * body attached.
 */
#include "support/http/GTMHTTPFetcherErrors.h"

#include <QVariantMap>

namespace tavik {

const QString GTMHTTPFetcherErrors::ErrorDomain = QStringLiteral("com.google.GTMHTTPFetcher");
const QString GTMHTTPFetcherErrors::StatusDomain = QStringLiteral("com.google.HTTPStatus");
const QString GTMHTTPFetcherErrors::StatusDataKey = QStringLiteral("data");

Error GTMHTTPFetcherErrors::fetcherError(int code)
{
    return Error(ErrorDomain, code);
}

Error GTMHTTPFetcherErrors::statusError(int statusCode, const QByteArray &body)
{
    QVariantMap userInfo;
    // An empty body adds no "data" entry, so readers must allow for the key being absent.
    if (!body.isEmpty())
        userInfo.insert(StatusDataKey, body);
    return Error(StatusDomain, statusCode, userInfo);
}

} // namespace tavik
