#pragma once

#include "support/http/HttpHeaders.h"

#include <QByteArray>
#include <QUrl>
#include <atomic>

namespace tavik {

// What the transport does with a 401 that asks for credentials. The program
// never answers such a challenge itself, so the synchronous callers see it
// as the platform shows an unanswered challenge: the URL error -1012 with no
// body. The asynchronous fetcher refreshes its token on a 401 and needs the
// status itself.
enum class AuthChallengeHandling {
    FailAsCancelled,
    ReturnStatus,
};

// One HTTP request as the callers describe it.
struct HttpRequest
{
    QUrl url;
    QByteArray method = QByteArrayLiteral("GET");
    HttpHeaders headers;
    QByteArray body;

    // Seconds without any progress (connecting, or no byte moving) after
    // which the request fails with -1001; not a cap on the whole transfer.
    double timeoutInterval = 60.0;

    // A reply body larger than this (after decoding) fails with -1103, so
    // that a broken or hostile server cannot exhaust memory.
    static constexpr qint64 DefaultMaximumReplySize = 256LL * 1024 * 1024;
    qint64 maximumReplySize = DefaultMaximumReplySize;

    // On: cookies set by replies are kept in the process-wide jar and sent
    // back. Off: no cookie is sent or stored.
    bool handleCookies = true;

    bool followRedirects = true;
    AuthChallengeHandling authChallenge = AuthChallengeHandling::FailAsCancelled;

    // Set to true from any thread to stop the request with -999. Must
    // outlive the send.
    const std::atomic<bool> *cancelFlag = nullptr;
};

} // namespace tavik
