#pragma once

#include "support/http/HttpHeaders.h"
#include "support/http/ReplyLimits.h"

#include <QByteArray>
#include <QUrl>
#include <atomic>
#include <functional>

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

// How a redirect changes the request that follows it.
enum class RedirectMethod {
    // As browsers do: 301 and 302 turn a POST into a GET, 303 turns anything
    // but GET and HEAD into a GET, 307 and 308 resend method and body.
    LikeBrowsers,
    // The request is copied, method and body included, whatever the status,
    // except that a 303 (which names a result page to read) becomes a GET
    // without body. The asynchronous fetcher's rule.
    CopyRequest,
};

// Where the final reply's body goes when it must not be held in memory (a
// file being downloaded). Both run on the sending thread, inside the
// transfer: they must be quick and must not throw. Redirect replies never
// reach the sink.
struct HttpBodySink
{
    // The final reply's status and fields, before its first byte (also for
    // an empty body); false abandons the request, which then fails with
    // -999.
    std::function<bool(int statusCode, const HttpHeaders &headers)> head;
    // One piece of the body as it arrives; false abandons the request
    // (-999).
    std::function<bool(const char *data, qsizetype length)> write;
};

// One HTTP request as the callers describe it.
struct HttpRequest
{
    QUrl url;
    QByteArray method = QByteArrayLiteral("GET");
    HttpHeaders headers;
    QByteArray body;

    // The request fails with -1001 when this many seconds pass without any
    // progress (connecting, or no byte moving), and also when the whole
    // exchange, from connecting to the last byte of the last redirect, takes
    // longer: a server that drips its reply cannot hold a caller for longer
    // than its time-out.
    double timeoutInterval = 60.0;
    // Transfers streamed to a file may run as long as bytes keep moving:
    // only the idle limit applies.
    bool idleTimeoutOnly = false;

    // A reply body larger than the kind's limit (after decoding) fails with
    // -1103 as soon as it is exceeded.
    ReplyKind replyKind = ReplyKind::Other;

    // On: cookies set by replies are kept in the process-wide jar and sent
    // back. Off: no cookie is sent or stored.
    bool handleCookies = true;

    bool followRedirects = true;
    RedirectMethod redirectMethod = RedirectMethod::LikeBrowsers;

    // The request holds a secret: a bearer token, a client secret, a refresh
    // token, a password, an edit token. Set by whoever puts the secret in
    // (the signer, the token and sign-in requests); a form body with a "T"
    // field counts as well without it (RedirectPolicy::carriesSecret). Such
    // a request follows redirects only within its origin and only to https
    // or loopback addresses.
    bool carriesSecret = false;

    AuthChallengeHandling authChallenge = AuthChallengeHandling::FailAsCancelled;

    // Set to true from any thread to stop the request with -999. Must
    // outlive the send.
    const std::atomic<bool> *cancelFlag = nullptr;

    // When set, the final reply's body goes there and not into the reply,
    // and no reply limit applies to it (the sink decides what it takes).
    // Must outlive the send.
    const HttpBodySink *bodySink = nullptr;
};

} // namespace tavik
