#pragma once

#include "support/http/HttpRequest.h"
#include "support/http/HttpResult.h"

#include <QString>
#include <QUrl>

namespace tavik {

// The shape every request to the reader service shares, and the small
// decisions about its replies, as pure functions.
class ReaderRequest
{
public:
    ReaderRequest() = delete;

    static constexpr double DefaultTimeout = 10.0;
    static constexpr double ReplayTimeout = 20.0;
    static constexpr double AtomStreamTimeout = 15.0;

    // The configured reader service ("reader" endpoint) and a path that is
    // already percent-encoded.
    static QUrl readerUrl(const QString &pathAndQuery);
    // The same on the service's URL shortener ("shortener").
    static QUrl shortenerUrl(const QString &pathAndQuery);
    // The same on the account login ("accountLogin").
    static QUrl accountLoginUrl(const QString &pathAndQuery);
    // The Atom stream endpoint ("atom") when it is set explicitly (environment
    // or user default), else the reader service's own origin: a reader moved
    // elsewhere takes its stream with it.
    static QUrl atomUrl(const QString &pathAndQuery);

    // GET with the default time-out and cookies off; the reply may be as
    // large as `kind` allows.
    static HttpRequest get(const QUrl &url, ReplyKind kind);
    // POST of a form body (UTF-8) with the default time-out and cookies off.
    // A write's answer is short unless the caller says otherwise. A body
    // with the edit token ("T=") is a request with a secret to the
    // transport (RedirectPolicy::carriesSecret).
    static HttpRequest postForm(const QUrl &url, const QString &body,
                                ReplyKind kind = ReplyKind::Small);
    // "Accept-Encoding: gzip" and the client's User-Agent, as every list
    // request and the item fetcher send them.
    static void addListHeaders(HttpRequest &request);
    // The result with its body turned into UTF-8 when it is not, and its
    // first bytes show UTF-16 or UTF-32 or its Content-Type's charset names
    // the encoding it is in (see ReplyEncoding::bodyAsUtf8).
    static HttpResult withBodyAsUtf8(HttpResult result);

    // A write is done only when the service answered exactly "OK"; "OK\n",
    // "ok" and an empty body are refusals, whatever the status.
    static bool isAcceptedWriteReply(const HttpResult &result);

    // The bearer token may go only to the configured reader service or its
    // URL shortener, and only over https (or plain http to loopback, which
    // the endpoint configuration allows for tests and the demo).
    static bool mayCarryBearerToken(const QUrl &url);

    // Status codes with which the token endpoint refuses to give a token.
    static bool isTokenRefusal(int statusCode);
};

} // namespace tavik
