#pragma once

#include "platform/Error.h"

#include <QString>
#include <QUrl>

namespace tavik {

// The platform's URL loading errors, which callers branch on by code (the
// reader client treats -1012 and -1013 as an expired sign-in, the fetcher
// retries -1001 and -1005). Every transport failure ends up as one of these.
class UrlError
{
public:
    static const QString Domain; // "NSURLErrorDomain"
    // The user-info key holding the failing URL, without query or user info
    // so that no key or token reaches a log through it.
    static const QString FailingURLStringKey; // "NSErrorFailingURLStringKey"

    enum Code : int {
        Cancelled = -999,
        BadURL = -1000,
        TimedOut = -1001,
        UnsupportedURL = -1002,
        CannotFindHost = -1003,
        CannotConnectToHost = -1004,
        NetworkConnectionLost = -1005,
        HTTPTooManyRedirects = -1007,
        NotConnectedToInternet = -1009,
        BadServerResponse = -1011,
        UserCancelledAuthentication = -1012,
        UserAuthenticationRequired = -1013,
        CannotDecodeContentData = -1016,
        InsecureRedirect = -1022,
        DataLengthExceedsMaximum = -1103,
        SecureConnectionFailed = -1200,
        ServerCertificateUntrusted = -1202,
    };

    // The URL error for a libcurl result code; `osErrno` is the system error
    // of the failed connect (CURLINFO_OS_ERRNO), which alone tells "no
    // network" from "nobody listening". 0 for CURLE_OK.
    //
    //   libcurl result                                  URL error
    //   ABORTED_BY_CALLBACK                             -999  cancelled
    //   URL_MALFORMAT                                   -1000 bad URL
    //   OPERATION_TIMEDOUT                              -1001 timed out
    //   UNSUPPORTED_PROTOCOL                            -1002 unsupported URL
    //   COULDNT_RESOLVE_HOST, COULDNT_RESOLVE_PROXY     -1003 host not found
    //   COULDNT_CONNECT (refused, host unreachable)     -1004 cannot connect
    //   COULDNT_CONNECT (ENETUNREACH, ENETDOWN)         -1009 not connected
    //   SEND_ERROR, RECV_ERROR, GOT_NOTHING,
    //   PARTIAL_FILE, HTTP2, HTTP2_STREAM, HTTP3        -1005 connection lost
    //   TOO_MANY_REDIRECTS                              -1007
    //   BAD_CONTENT_ENCODING                            -1016 cannot decode
    //   FILESIZE_EXCEEDED                               -1103
    //   PEER_FAILED_VERIFICATION, SSL_ISSUER_ERROR,
    //   SSL_PINNEDPUBKEYNOTMATCH, SSL_INVALIDCERTSTATUS -1202 bad certificate
    //   other TLS failures (SSL_CONNECT_ERROR, ...)     -1200 secure connection failed
    //   anything else                                   -1011 bad server response
    //
    // Codes that do not come from libcurl: -1012 for a 401 carrying
    // WWW-Authenticate and -1013 for a 407 carrying Proxy-Authenticate, both
    // on the synchronous path only (no credentials are ever offered); -1022
    // for a redirect from https to http, and for a request carrying a secret
    // sent or redirected where it may not go (RedirectPolicy); -1002 for a URL or redirect whose
    // scheme is not http or https.
    static int codeForCurlResult(int curlCode, int osErrno = 0);

    // A URL error with the program's description of the code; `detail` (the
    // library's own message) becomes the underlying error.
    static Error make(int code, const QUrl &url, const QString &detail = {});

    // The URL as it may appear in logs and errors: no user info, no query,
    // no fragment.
    static QString loggableUrl(const QUrl &url);
};

} // namespace tavik
