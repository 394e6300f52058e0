#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QString>

namespace tavik {

// The two error domains of the asynchronous fetcher. Failures of the
// connection itself keep the URL error domain (UrlError).
class GTMHTTPFetcherErrors
{
public:
    static const QString ErrorDomain; // "com.google.GTMHTTPFetcher"
    static const QString StatusDomain; // "com.google.HTTPStatus"
    // User-info key of the reply body that came with an error status.
    static const QString StatusDataKey; // "data"

    enum Code : int {
        // The fetch could not begin: already running, no request, no worker
        // thread, or the temporary download file could not be made.
        DownloadFailed = -1,
        AuthenticationChallengeFailed = -2,
        // A chunk of a resumable upload could not begin.
        ChunkUploadFailed = -3,
    };
    // In the status domain: writing the body to the download file failed.
    static constexpr int FileWriteFailed = -4;

    static Error fetcherError(int code);
    // The status error for an answer of 300 or more; the body goes under
    // "data" when it is not empty.
    static Error statusError(int statusCode, const QByteArray &body = {});
};

} // namespace tavik
