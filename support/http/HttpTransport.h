#pragma once

#include "support/http/HttpRequest.h"
#include "support/http/HttpResult.h"

#include <QHash>
#include <QUrl>
#include <atomic>
#include <functional>

namespace tavik {

// Sends HTTP requests synchronously on the calling thread through libcurl.
// Only http and https are spoken, certificates are always verified (system
// CAs plus TlsTrust's extra file), redirects are followed by
// RedirectPolicy (a request with a secret only within its origin), each
// request ends by its time-out at the latest and takes no larger reply than
// its kind allows (ReplyLimits), and every failure is a URL error
// (UrlError).
class HttpTransport
{
public:
    // What a caller may add at each hop of a request's way through its
    // redirects. Every member is optional.
    struct Hops
    {
        // The hop as it goes on the wire (the fetcher adds its jar's
        // cookies); the next hop is still built from the hop itself.
        std::function<HttpRequest(const HttpRequest &hop)> wireRequest;
        // Every reply on the way, redirect replies included.
        std::function<void(const HttpReply &reply)> replyReceived;
        // Where a redirect goes, from the current URL and the Location
        // resolved against it; RedirectPolicy still judges the result.
        std::function<QUrl(const QUrl &current, const QUrl &proposed)> redirectTarget;
        // A redirect was followed: its reply and the request sent next.
        std::function<void(const HttpReply &redirect, const HttpRequest &next)> redirected;
    };

    // Blocks until the reply is in or the request failed. Safe to call from
    // any number of threads at once; each thread reuses its own connections.
    static HttpResult send(const HttpRequest &request);
    static HttpResult send(const HttpRequest &request, const Hops &hops);

    // The process-wide jar of requests with handleCookies on: forget every
    // cookie, or those a request to `url` would carry.
    static void removeAllCookies();
    static void deleteCookiesForURL(const QUrl &url);

    // Once the program begins quitting (MainThread::beginQuitting), every
    // running and future request ends with -999 at once, on whatever thread
    // it runs, so that threads blocked on the network let the program quit.
    // setQuitting forces the same without quitting the program (tests).
    static void setQuitting(bool quitting);

    // While one lives, every request sent on its thread also stops with -999
    // once `cancelFlag` is set, as with the request's own cancelFlag: for
    // work that sends through layers that build their requests themselves.
    class CancelScope
    {
    public:
        explicit CancelScope(const std::atomic<bool> *cancelFlag);
        ~CancelScope();
        CancelScope(const CancelScope &) = delete;
        CancelScope &operator=(const CancelScope &) = delete;

    private:
        const std::atomic<bool> *m_previous;
    };
    static bool isQuitting();

    // Tests only: requests to a host named here (any port) connect to
    // 127.0.0.1 at the given port instead, so that outside addresses (site
    // icons, say) reach a loopback test server. An empty map ends it.
    static void setHostMapForTests(const QHash<QString, quint16> &hostToLoopbackPort);
};

} // namespace tavik
