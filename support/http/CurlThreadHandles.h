#pragma once

class QUrl;

namespace tavik {

// The libcurl easy handles of the calling thread, created on first use and
// cleaned up when the thread ends. Reusing one handle per thread keeps its
// connection cache, so a run of small requests to the same host costs one
// connection. Requests with cookies on use a second handle attached to the
// process-wide cookie jar, so that a request with cookies off can never pick
// up or store a cookie.
class CurlThreadHandles
{
public:
    // Runs curl_global_init once per process, whichever thread asks first.
    static void ensureGlobalInit();

    // A handle of the calling thread, reset to the default options (its
    // connections and, for the cookie handle, the jar stay).
    static void *handle(bool withCookies);

    // The process-wide jar: forget every cookie, or those a request to `url`
    // would carry (domain, path and, over plain http, not the secure ones).
    static void removeAllCookies();
    static void deleteCookiesForURL(const QUrl &url);
};

} // namespace tavik
