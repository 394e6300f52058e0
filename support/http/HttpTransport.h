#pragma once

#include "support/http/HttpRequest.h"
#include "support/http/HttpResult.h"

namespace tavik {

// Sends HTTP requests synchronously on the calling thread through libcurl.
// Only http and https are spoken, certificates are always verified (system
// CAs plus TlsTrust's extra file), redirects are followed by
// RedirectPolicy, and every failure is a URL error (UrlError).
class HttpTransport
{
public:
    // Blocks until the reply is in or the request failed. Safe to call from
    // any number of threads at once; each thread reuses its own connections.
    static HttpResult send(const HttpRequest &request);

    // Once set, every running and future request ends with -999 at once, so
    // that worker threads blocked on the network let the program quit.
    static void setQuitting(bool quitting);
    static bool isQuitting();
};

} // namespace tavik
